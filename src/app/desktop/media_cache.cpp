#include "app/desktop/media_cache.hpp"

#include <QBuffer>
#include <QImageReader>

namespace app::desktop::media {

Outcome outcome_of_body(std::optional<QByteArray> body) {
  if (!body || body->isEmpty() || std::size_t(body->size()) > kMaxBytes) return std::nullopt;
  return body;
}

void store_media_entry(Cache& cache, Flag& flag, const std::string& link, Outcome outcome) {
  {
    std::lock_guard lock(cache.mutex);
    if (outcome) cache.entries[link] = Ready{std::move(*outcome)};
    else cache.entries[link] = Failed{};
  }
  std::lock_guard lock(flag.mutex);
  flag.raised = true;
}

bool take_media_flag(Flag& flag) {
  std::lock_guard lock(flag.mutex);
  const bool raised = flag.raised;
  flag.raised = false;
  return raised;
}

std::optional<Entry> entry_for(Cache& cache, const std::string& link) {
  std::lock_guard lock(cache.mutex);
  auto it = cache.entries.find(link);
  if (it == cache.entries.end()) return std::nullopt;
  return it->second;
}

std::optional<QImage> decode_image(const QByteArray& bytes) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(kDecodeLimitMegabytes);
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return image;
}

std::optional<QImage> decoded_image(Shared& shared, const std::string& link) {
  {
    std::lock_guard lock(shared.decoded->mutex);
    if (auto it = shared.decoded->images.find(link); it != shared.decoded->images.end()) return it->second;
  }
  const auto entry = entry_for(*shared.cache, link);
  const Ready* ready = entry ? std::get_if<Ready>(&*entry) : nullptr;
  if (!ready) return std::nullopt;
  std::optional<QImage> image = decode_image(ready->bytes);
  std::lock_guard lock(shared.decoded->mutex);
  shared.decoded->images[link] = image;
  return image;
}

}  // namespace app::desktop::media
