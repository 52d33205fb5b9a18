#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include <openssl/crypto.h>

namespace native::crypto {

// A fixed-size secret (a derived key, a proof) that zeros itself when
// destroyed and when moved from, so no stale copy outlives its owner.
template <std::size_t N>
class SecretArray {
 public:
  SecretArray() = default;
  SecretArray(const SecretArray&) = delete;
  SecretArray& operator=(const SecretArray&) = delete;
  SecretArray(SecretArray&& other) noexcept : bytes_(other.bytes_) { other.wipe(); }
  SecretArray& operator=(SecretArray&& other) noexcept {
    if (this != &other) {
      bytes_ = other.bytes_;
      other.wipe();
    }
    return *this;
  }
  ~SecretArray() { wipe(); }

  std::span<std::uint8_t, N> bytes() { return bytes_; }
  std::span<const std::uint8_t, N> bytes() const { return bytes_; }
  static constexpr std::size_t size() { return N; }

 private:
  void wipe() noexcept { OPENSSL_cleanse(bytes_.data(), N); }

  std::array<std::uint8_t, N> bytes_{};
};

}  // namespace native::crypto
