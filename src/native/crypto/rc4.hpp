#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace native::crypto {

// One RC4 keystream (the transport protection of one direction). The state
// is zeroed when it is destroyed. Network thread only.
class Rc4 {
 public:
  // Standard key schedule with key[k mod key length]; no keystream is
  // discarded. Example: the key "Key" turns "Plaintext" into
  // BB F3 16 E8 D9 40 AF 0A D3.
  explicit Rc4(std::span<const std::uint8_t> key);
  Rc4(const Rc4&) = delete;
  Rc4& operator=(const Rc4&) = delete;
  ~Rc4();

  // XORs the next keystream bytes into `data`, in place.
  void apply(std::span<std::uint8_t> data);

 private:
  std::array<std::uint8_t, 256> s_{};
  std::uint8_t i_ = 0;
  std::uint8_t j_ = 0;
};

}  // namespace native::crypto
