#include "app/desktop/shell/memory_return.hpp"

#include <cstdlib>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace app::desktop {
namespace {

void trim_heap() {
#if defined(__GLIBC__)
  // Every arena, and the free pages inside each heap as well as at its top.
  ::malloc_trim(0);
#endif
}

}  // namespace

MemoryReturn::MemoryReturn(std::function<void()> give_back)
    : give_back_(give_back ? std::move(give_back) : std::function<void()>(trim_heap)) {}

void MemoryReturn::handled(std::size_t events) {
  since_ += events;
  if (since_ < kEventsPerReturn) return;
  since_ = 0;
  ++returns_;
  give_back_();
}

}  // namespace app::desktop
