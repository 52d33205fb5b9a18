#pragma once

// Buffers for secrets that pass through the network layers: received
// WebSocket messages, encoded requests carrying credentials or keys, decoded
// blobs. It sits in the lowest network layer so the socket and the Game
// Service messages above it wipe with the same code.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace wire {

// Overwrites `size` bytes at `data` with zeros in a way the compiler may not
// drop, even when the memory is freed right after (OPENSSL_cleanse).
void wipe_memory(void* data, std::size_t size) noexcept;

// An allocator that zeros every allocation before handing it back. A vector
// that grows therefore wipes the buffer it leaves behind, and a vector that is
// released wipes its whole capacity, spare bytes included.
template <class T>
struct WipingAllocator {
  using value_type = T;

  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    wipe_memory(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }

  template <class U>
  friend bool operator==(const WipingAllocator&, const WipingAllocator<U>&) noexcept {
    return true;
  }
};

// A byte buffer for anything that holds a secret for a moment.
using SecretBuffer = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

}  // namespace wire
