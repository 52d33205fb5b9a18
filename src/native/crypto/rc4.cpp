/*
 * Implements the RC4 stream cipher; since it only XORs, the same call encrypts and decrypts.
 */
#include "native/crypto/rc4.hpp"

#include <utility>

#include <openssl/crypto.h>

namespace native::crypto {

Rc4::Rc4(std::span<const std::uint8_t> key) {
  for (int k = 0; k < 256; ++k) s_[k] = static_cast<std::uint8_t>(k);
  std::uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    // The key must not be empty, as its size is the divisor. The cast wraps j at 256.
    j = static_cast<std::uint8_t>(j + s_[k] + key[static_cast<std::size_t>(k) % key.size()]);
    std::swap(s_[k], s_[j]);
  }
}

Rc4::~Rc4() {
  OPENSSL_cleanse(s_.data(), s_.size());
  OPENSSL_cleanse(&i_, 1);
  OPENSSL_cleanse(&j_, 1);
}

// The position carries over between calls, so data must pass through once and in stream order;
// splitting it differently changes nothing.
void Rc4::apply(std::span<std::uint8_t> data) {
  for (std::uint8_t& byte : data) {
    i_ = static_cast<std::uint8_t>(i_ + 1);
    j_ = static_cast<std::uint8_t>(j_ + s_[i_]);
    std::swap(s_[i_], s_[j_]);
    byte ^= s_[static_cast<std::uint8_t>(s_[i_] + s_[j_])];
  }
}

}  // namespace native::crypto
