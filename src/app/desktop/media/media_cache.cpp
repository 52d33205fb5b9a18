#include "app/desktop/media/media_cache.hpp"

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

// What an entry counts against the budget.
std::size_t cost_of(const std::string& link, const Entry& entry) {
  if (const Ready* ready = std::get_if<Ready>(&entry)) return ready->preview->bytes();
  if (std::holds_alternative<Failed>(entry)) return failed_entry_cost(link);
  return 0;
}

// Evicts the least recently shown previews and failure marks that are not
// on screen until `needed` more bytes fit; false when they cannot be made
// to fit.
bool make_room(Cache& cache, const std::string& keep, std::size_t needed) {
  while (cache.held + needed > cache.budget) {
    const std::string* victim = nullptr;
    std::uint64_t oldest = std::numeric_limits<std::uint64_t>::max();
    for (const auto& [link, entry] : cache.entries) {
      if (link == keep || std::holds_alternative<Loading>(entry) || cache.on_screen.contains(link)) continue;
      const auto seen = cache.last_shown.find(link);
      const std::uint64_t when = seen == cache.last_shown.end() ? 0 : seen->second;
      if (when < oldest) oldest = when, victim = &link;
    }
    if (!victim) return false;
    const std::string link = *victim;
    cache.held -= cost_of(link, cache.entries[link]);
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

std::size_t failed_entry_cost(const std::string& link) { return link.size() + kFailedEntryCost; }

void store_media_entry(Cache& cache, Flag& flag, const std::string& link, Entry entry) {
  {
    std::lock_guard lock(cache.mutex);
    if (auto old = cache.entries.find(link); old != cache.entries.end()) cache.held -= cost_of(link, old->second);
    if (std::holds_alternative<Ready>(entry) && !make_room(cache, link, cost_of(link, entry))) entry = Failed{};
    // A failure mark takes its place even over budget: the entries on
    // screen hold the rest, and without a mark the link would be fetched
    // again at once.
    if (std::holds_alternative<Failed>(entry)) make_room(cache, link, cost_of(link, entry));
    cache.held += cost_of(link, entry);
    cache.entries[link] = std::move(entry);
  }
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
  ++cache.clock;
  cache.on_screen.clear();
  for (const std::string& link : links) {
    cache.on_screen.insert(link);
    cache.last_shown[link] = cache.clock;
  }
  // Links shown once and gone from the cache since leave their marks
  // behind; they go once they outnumber the rest.
  if (cache.last_shown.size() > 2 * (cache.entries.size() + cache.on_screen.size())) {
    std::erase_if(cache.last_shown, [&](const auto& seen) {
      return !cache.entries.contains(seen.first) && !cache.on_screen.contains(seen.first);
    });
  }
}

std::optional<Preview> decode_preview(const QByteArray& bytes) {
  const auto header =
      read_image_header({reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())});
  if (!header || !within_pixel_budget(*header)) return std::nullopt;
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const bool animate = may_animate(*header);
  Preview preview;
  QSize pixels;
  std::size_t held = 0;
  while (true) {
    QImage frame = reader.read();
    if (frame.isNull()) break;
    // Sized from the picture as it stands once turned upright (a photo's
    // orientation tag), not from the header's stored width and height;
    // every frame of an animation at the first one's size.
    if (pixels.isEmpty()) {
      const PreviewSize shown = preview_size(frame.width(), frame.height());
      pixels = QSize(std::max(1, int(std::lround(shown.width))), std::max(1, int(std::lround(shown.height))));
    }
    QImage scaled = frame.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    held += std::size_t(scaled.sizeInBytes());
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
