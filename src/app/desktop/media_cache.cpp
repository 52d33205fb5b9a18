/*
 * Keeps the previews within a byte budget and turns downloaded bytes into scaled frames. Storing
 * an entry corrects the count of held bytes and evicts older previews if needed, all under the
 * cache's mutex; the flag is raised after that mutex is released. A reader must take the flag
 * before it looks entries up, or a store in between could go unnoticed. Decoding touches none of
 * this shared state.
 */
#include "app/desktop/media_cache.hpp"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/media/image_header.hpp"
#include "app/media/media_link.hpp"

namespace app::desktop::media {
namespace {

// Browsers play frames that ask for less than 20 ms at 100 ms; so do we.
int frame_delay(int ms) { return ms < 20 ? 100 : ms; }

// Evicts the least recently shown Ready previews that are not on screen
// until `needed` more bytes fit; false when they cannot be made to fit.
bool make_room(Cache& cache, const std::string& keep, std::size_t needed) {
  // The caller holds the cache's mutex. With a budget of 100, 90 held and 30 needed, evicting a
  // preview of 20 leaves 70 + 30 = 100, which fits.
  while (cache.held + needed > cache.budget) {
    const std::string* victim = nullptr;
    std::uint64_t oldest = std::numeric_limits<std::uint64_t>::max();
    for (const auto& [link, entry] : cache.entries) {
      // The bytes of `keep` have already left the count, so evicting it here would subtract them
      // twice.
      if (link == keep || !std::holds_alternative<Ready>(entry) || cache.on_screen.contains(link)) continue;
      const auto seen = cache.last_shown.find(link);
      // A link that was never marked on screen counts as 0, the oldest possible stamp.
      const std::uint64_t when = seen == cache.last_shown.end() ? 0 : seen->second;
      if (when < oldest) oldest = when, victim = &link;
    }
    if (!victim) return false;
    // A copy, because erasing the entry destroys the key that `victim` points to.
    const std::string link = *victim;
    cache.held -= std::get<Ready>(cache.entries[link]).preview->bytes();
    cache.entries.erase(link);
    cache.last_shown.erase(link);
  }
  return true;
}

}  // namespace

std::size_t Preview::bytes() const {
  std::size_t n = 0;
  for (const QImage& frame : frames) n += std::size_t(frame.sizeInBytes());
  return n;
}

Outcome outcome_of_body(std::optional<QByteArray> body) {
  if (!body || body->isEmpty() || std::size_t(body->size()) > kMaxBytes) return std::nullopt;
  return body;
}

void store_media_entry(Cache& cache, Flag& flag, const std::string& link, Entry entry) {
  {
    std::lock_guard lock(cache.mutex);
    auto old = cache.entries.find(link);
    // The replaced preview's bytes leave the count first, so putting 40 bytes in place of 30 needs
    // room for only 10 more.
    if (old != cache.entries.end())
      if (const Ready* ready = std::get_if<Ready>(&old->second)) cache.held -= ready->preview->bytes();
    if (const Ready* ready = std::get_if<Ready>(&entry)) {
      const std::size_t size = ready->preview->bytes();
      if (make_room(cache, link, size))
        cache.held += size;
      else
        entry = Failed{};
    }
    cache.entries[link] = std::move(entry);
  }
  // The waker runs with this mutex held, so it must not take the flag itself.
  std::lock_guard lock(flag.mutex);
  // The pump sleeps while nothing happens: the first raise wakes it.
  if (!std::exchange(flag.raised, true) && flag.waker) flag.waker();
}

bool take_media_flag(Flag& flag) {
  std::lock_guard lock(flag.mutex);
  return std::exchange(flag.raised, false);
}

std::optional<Entry> entry_for(Cache& cache, const std::string& link) {
  std::lock_guard lock(cache.mutex);
  auto it = cache.entries.find(link);
  if (it == cache.entries.end()) return std::nullopt;
  return it->second;
}

void mark_on_screen(Cache& cache, const std::vector<std::string>& links) {
  std::lock_guard lock(cache.mutex);
  // One stamp serves the whole call: links shown together are equally old, and links no longer
  // listed keep their earlier stamp.
  ++cache.clock;
  cache.on_screen.clear();
  for (const std::string& link : links) {
    cache.on_screen.insert(link);
    cache.last_shown[link] = cache.clock;
  }
}

std::optional<Preview> decode_preview(const QByteArray& bytes) {
  const auto header =
      read_image_header({reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())});
  // Judged from the header alone, so an oversized image is turned down before any pixels are
  // decoded.
  if (!header || !within_pixel_budget(*header)) return std::nullopt;
  const PreviewSize shown = preview_size(header->width, header->height);
  // A very thin image can round to 0 on one side, and scaling to an empty size would give a null
  // frame.
  const QSize pixels(std::max(1, int(std::lround(shown.width))), std::max(1, int(std::lround(shown.height))));

  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const bool animate = may_animate(*header);
  Preview preview;
  std::size_t held = 0;
  while (true) {
    QImage frame = reader.read();
    if (frame.isNull()) break;
    QImage scaled = frame.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    held += std::size_t(scaled.sizeInBytes());
    // The first frame is kept whatever its size; a later one that passes the limit is dropped and
    // the animation ends before it.
    if (!preview.frames.empty() && held > kMaxAnimationBytes) break;
    preview.frames.push_back(std::move(scaled));
    preview.delays_ms.push_back(frame_delay(reader.nextImageDelay()));
    if (!animate || preview.frames.size() >= header->frames) break;
  }
  if (preview.frames.empty()) return std::nullopt;
  if (!preview.animated()) preview.delays_ms.clear();
  return preview;
}

}  // namespace app::desktop::media
