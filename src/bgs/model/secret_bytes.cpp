#include "bgs/model/secret_bytes.hpp"

namespace bgs::model {

error::Result<SecretBytes> SecretBytes::make(SecretBuffer bytes) {
  if (bytes.empty()) {
    return error::fail(error::Error::bgs("secret byte string cannot be empty"));
  }
  return SecretBytes(std::move(bytes));
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    wipe();
    bytes_ = std::move(other.bytes_);
  }
  return *this;
}

SecretBytes::~SecretBytes() { wipe(); }

// The secret's bytes first, then (through the allocator) every byte of the
// capacity, then the free.
void SecretBytes::wipe() noexcept {
  wipe_memory(bytes_.data(), bytes_.size());
  bytes_.clear();
  SecretBuffer().swap(bytes_);
}

}  // namespace bgs::model
