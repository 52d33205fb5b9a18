#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace app::desktop {

// When keys were typed, in milliseconds on the window's monotonic clock
// (the one that tells when keys arrive), which no key's stamp can push
// past its arrival.
//
// Keys carry the platform's stamps because keys queued behind a busy frame
// arrive bunched though they were typed apart: there the stamps'
// differences are the truth. But stamps come from more than one source (the
// keyboard's 32-bit milliseconds, which wrap; a program's own clock; none at
// all, 0), and a source's stamps say nothing of another's. So each source is
// placed on the window's clock by the smallest lag (arrival minus stamp) of
// its keys seen so far, lowered only when two of its keys in a row show a
// smaller one (one key stamped ahead, or another clock's, moves nothing),
// and a key reads its stamp so placed, never later than its arrival nor
// earlier than the key before it. A stamped key belongs to the most recent
// source that places it within a second of that span; a key no source
// places so (its stamps stepped back or leapt ahead: a wrap, another clock)
// begins a source of its own, and like a key without a stamp it reads the
// time between arrivals after the key before it, as far as the window was
// waiting for keys: time the window spent busy before the key arrived is
// no pause, since the key may have been typed at its start.
//
// Example: keys stamped 5,000, 10 and 5,060 that arrive at 100, 130 and 160
// read 100, 130 and 160; keys stamped 900, 1,000 and 2,500 that arrive at
// 1,900, 3,500 and 3,501 (the last two queued behind a busy frame) read
// 1,900, 2,000 and 3,500; keys without a stamp that arrive at 100 and 3,100,
// the window busy from 150 on, read 100 and 150.
class KeyClock {
 public:
  // The time of a key stamped `stamp` (the platform's milliseconds, 0 for
  // none) that arrived at `arrival` (the window's monotonic clock's
  // milliseconds), after the keys before it; `waited` is the last time the
  // window waited for events before it came (the arrival itself when it
  // waited until then, or when that is not known); `press` is false for a
  // key let go of. A key seen twice reads the same.
  std::uint64_t time_of(std::uint64_t stamp, std::uint64_t arrival, std::uint64_t waited, bool press = true);
  std::uint64_t time_of(std::uint64_t stamp, std::uint64_t arrival) { return time_of(stamp, arrival, arrival); }
  // The last key's time.
  std::uint64_t last() const { return time_; }

  // How far a source's placing of a key may fall outside the span between
  // the key before it and its arrival and still be that source's.
  static constexpr std::int64_t kSlackMilliseconds = 1000;
  // The sources remembered, the most recent first.
  static constexpr std::size_t kSources = 4;

 private:
  bool started_ = false;
  // The last key's stamp, and the latest arrival.
  std::uint64_t stamp_ = 0;
  std::uint64_t arrival_ = 0;
  std::uint64_t time_ = 0;
  // Per source, arrival minus stamp: its smallest lag seen so far, or for
  // a source begun by a key read before its arrival, that key's reading
  // minus its stamp; and a smaller lag its last key showed, which the next
  // must confirm.
  struct Source {
    std::int64_t offset;
    std::optional<std::int64_t> lower;
  };
  std::vector<Source> sources_;
};

}  // namespace app::desktop
