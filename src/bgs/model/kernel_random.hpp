#pragma once

#include <concepts>
#include <cstddef>
#include <span>

namespace bgs::model {

// Fills `out` from the kernel's cryptographically seeded source, retrying
// interrupted and short reads. Aborts when the source is gone: there is
// nothing sane to fall back on. Any thread.
// Example: four bytes in, four random bytes out.
void fill_kernel_random(std::span<std::byte> out);

// A uniformly random unsigned integer from the kernel's source. Any thread.
// Example: kernel_random<std::uint32_t>() gives any of the 2^32 values alike.
template <std::unsigned_integral T>
T kernel_random() {
  T value = 0;
  fill_kernel_random(std::as_writable_bytes(std::span<T, 1>(&value, 1)));
  return value;
}

}  // namespace bgs::model
