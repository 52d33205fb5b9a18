#pragma once

#include <cstddef>
#include <functional>

// The allocator's free pages given back to the system as the window works.
// A busy session frees as much as it allocates (member lists replaced on
// every presence change, the oldest transcript lines dropped by the
// bound), and glibc keeps what was freed inside its heaps and per-thread
// arenas: the heap in use stays flat while resident memory creeps up a
// little with every event. Giving the free pages back after every so many
// events holds resident memory to what is in use, and costs an idle window
// nothing. Main thread only.
namespace app::desktop {

class MemoryReturn {
 public:
  // The events between two returns: a busy session (hundreds of events a
  // second) returns every half minute or so, a quiet one every few minutes.
  static constexpr std::size_t kEventsPerReturn = 5000;

  // `give_back` returns the free pages (by default glibc's malloc_trim).
  explicit MemoryReturn(std::function<void()> give_back = {});

  // `events` more were handled; gives the free pages back when another
  // kEventsPerReturn have been handled since the last return.
  void handled(std::size_t events);
  // The returns so far.
  std::size_t returns() const { return returns_; }

 private:
  std::function<void()> give_back_;
  std::size_t since_ = 0;
  std::size_t returns_ = 0;
};

}  // namespace app::desktop
