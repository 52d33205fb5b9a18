#pragma once

#include <cstdint>
#include <span>

#include "bgs/model/wiping_allocator.hpp"
#include "error/error.hpp"

namespace bgs::model {

// A non-empty secret byte string (login ticket, web credentials, session
// keys, logon response). It is moved, never copied, has no text form, and
// zeros its bytes and then its whole allocation when released. Any thread;
// one owner at a time.
class SecretBytes {
 public:
  // Takes the buffer over as it is (no copy; the capacity is kept).
  // Example: make({}) fails with "secret byte string cannot be empty";
  // make({7}) gives a secret whose expose() has size 1.
  static error::Result<SecretBytes> make(SecretBuffer bytes);

  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes();

  // A read-only view, valid while this value lives and is not moved from.
  std::span<const std::uint8_t> expose() const { return bytes_; }

 private:
  explicit SecretBytes(SecretBuffer bytes) : bytes_(std::move(bytes)) {}
  void wipe() noexcept;

  SecretBuffer bytes_;
};

}  // namespace bgs::model
