#pragma once

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace app::desktop::media {

// The most bytes one download may bring (12 MiB).
inline constexpr std::size_t kMaxBytes = 12'582'912;
// What the decoded previews of one run may hold together, failure marks
// included; the least recently shown entries that no conversation shows
// make room for new ones.
inline constexpr std::size_t kCacheBudget = 96u * 1024 * 1024;
// What a failure mark counts against the budget besides its link's bytes:
// its places in the tables.
inline constexpr std::size_t kFailedEntryCost = 256;
// The frames of one animated preview; an animation that needs more plays
// only as far as they reach.
inline constexpr std::size_t kMaxAnimationBytes = 16u * 1024 * 1024;
// The decoders' own allocation limit, a second guard behind the header's
// pixel budget (4096 × 4096 × 4 bytes).
inline constexpr int kDecodeLimitMegabytes = 128;

// A decoded preview at the size it is shown, one pixel a point: its first
// frame, and for an animation every frame with its delay.
struct Preview {
  std::vector<QImage> frames;
  std::vector<int> delays_ms;  // one per frame of an animation; empty for a still picture
  bool animated() const { return frames.size() > 1; }
  std::size_t bytes() const;
};

struct Loading {
  friend bool operator==(const Loading&, const Loading&) = default;
};
// The download arrived and decoded. The bytes themselves are not kept: each
// link is decoded once, on the download thread.
struct Ready {
  std::shared_ptr<const Preview> preview;
  friend bool operator==(const Ready&, const Ready&) = default;
};
// No data, an empty or oversized body, a refused or unreachable address, no
// picture, or no room left: shown as failed, never fetched again.
struct Failed {
  friend bool operator==(const Failed&, const Failed&) = default;
};
// A media link's state, in this order.
using Entry = std::variant<Loading, Ready, Failed>;

// The cache shared with the download thread, behind its mutex, with what
// its byte budget needs.
struct Cache {
  std::mutex mutex;
  std::unordered_map<std::string, Entry> entries;
  std::size_t budget = kCacheBudget;
  std::size_t held = 0;  // bytes of every Ready preview, and the cost of every Failed mark
  std::unordered_map<std::string, std::uint64_t> last_shown;
  std::uint64_t clock = 0;
  // The links of the conversation on screen: never evicted.
  std::unordered_set<std::string> on_screen;
};
// Raised after every store; the event pump takes it.
struct Flag {
  std::mutex mutex;
  bool raised = false;
  // Called, under the lock, when the flag goes up: wakes the sleeping
  // event pump. Cheap, and never touches the flag.
  std::function<void()> waker;
};

// Never locked together: the cache is released before the flag is taken.
struct Shared {
  std::shared_ptr<Cache> cache = std::make_shared<Cache>();
  std::shared_ptr<Flag> flag = std::make_shared<Flag>();
};

// What a finished download stores: the bytes, or none for the failure mark.
using Outcome = std::optional<QByteArray>;

// The size rule: a body of 1 to kMaxBytes bytes is kept, whatever the
// response status; no body, an empty one or a larger one is a failure.
// Example: 12,582,912 bytes are kept; 12,582,913 give the failure mark.
Outcome outcome_of_body(std::optional<QByteArray> body);

// What a failure mark for `link` counts against the budget.
// Example: a link of 40 bytes counts 296.
std::size_t failed_entry_cost(const std::string& link);

// Stores the entry under the link (replacing a Loading one), releases the
// cache, then raises the flag. An entry that does not fit the budget first
// evicts the least recently shown entries not on screen (previews and
// failure marks alike; an evicted link is fetched again when next shown);
// a Ready preview they do not make room for is stored as Failed, and a
// failure mark is stored all the same. Any thread.
void store_media_entry(Cache& cache, Flag& flag, const std::string& link, Entry entry);

// Reads and clears the flag. Main thread (the event pump).
bool take_media_flag(Flag& flag);

// The link's entry, if any. Any thread.
std::optional<Entry> entry_for(Cache& cache, const std::string& link);

// The links a conversation now shows, in any order: they become the most
// recently shown and stay until the next call. Main thread (rendering).
void mark_on_screen(Cache& cache, const std::vector<std::string>& links);

// Decodes a downloaded picture into its preview: refused without a PNG,
// GIF, JPEG or WebP header or beyond the pixel budget; an animation within
// its bounds keeps its frames up to kMaxAnimationBytes. Any thread (the
// download thread); never the main one, so a large picture never stalls
// the window.
std::optional<Preview> decode_preview(const QByteArray& bytes);

}  // namespace app::desktop::media
