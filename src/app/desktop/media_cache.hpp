#pragma once

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

namespace app::desktop::media {

// The most bytes one preview may take (12 MiB).
inline constexpr std::size_t kMaxBytes = 12'582'912;
// The most memory one decoded preview may take.
inline constexpr int kDecodeLimitMegabytes = 64;

struct Loading {
  friend bool operator==(const Loading&, const Loading&) = default;
};
struct Ready {
  QByteArray bytes;  // 1 to kMaxBytes
  friend bool operator==(const Ready&, const Ready&) = default;
};
struct Failed {
  friend bool operator==(const Failed&, const Failed&) = default;
};
// A media link's download state, in this order.
using Entry = std::variant<Loading, Ready, Failed>;

// The three objects shared with the download threads; each has its own
// mutex and none is ever locked while another is held.
struct Cache {
  std::mutex mutex;
  std::unordered_map<std::string, Entry> entries;
};
struct Flag {
  std::mutex mutex;
  bool raised = false;
};
struct Decoded {
  std::mutex mutex;
  std::unordered_map<std::string, std::optional<QImage>> images;
};

struct Shared {
  std::shared_ptr<Cache> cache = std::make_shared<Cache>();
  std::shared_ptr<Flag> flag = std::make_shared<Flag>();
  std::shared_ptr<Decoded> decoded = std::make_shared<Decoded>();
};

// What a finished download stores: the bytes, or none for the failure mark.
using Outcome = std::optional<QByteArray>;

// The size rule: a body of 1 to kMaxBytes bytes is kept, whatever the
// response status; no body, an empty one or a larger one is a failure.
// Example: 12,582,912 bytes are kept; 12,582,913 give the failure mark.
Outcome outcome_of_body(std::optional<QByteArray> body);

// Stores the outcome under the link (replacing a Loading entry), releases
// the cache, then raises the flag. Any thread.
void store_media_entry(Cache& cache, Flag& flag, const std::string& link, Outcome outcome);

// Reads and clears the flag. Main thread (the event pump).
bool take_media_flag(Flag& flag);

// The link's entry, if any. Any thread.
std::optional<Entry> entry_for(Cache& cache, const std::string& link);

// Decodes an image without letting it allocate more than the limit; none
// when the bytes are no image or too large once decoded.
std::optional<QImage> decode_image(const QByteArray& bytes);

// The reader side: the decoded image for a link, decoding Ready bytes once
// and remembering the result (image or none). Main thread.
std::optional<QImage> decoded_image(Shared& shared, const std::string& link);

}  // namespace app::desktop::media
