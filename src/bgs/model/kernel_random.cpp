#include "bgs/model/kernel_random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace bgs::model {

void fill_kernel_random(std::span<std::byte> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();  // the kernel's random source is gone: nothing sane to fall back on
    filled += static_cast<std::size_t>(n);
  }
}

}  // namespace bgs::model
