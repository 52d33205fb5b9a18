/*
 * Wipes memory through OpenSSL; a null pointer or zero size is skipped.
 */
#include "wire/wiping_allocator.hpp"

#include <openssl/crypto.h>

namespace wire {

void wipe_memory(void* data, std::size_t size) noexcept {
  if (data != nullptr && size != 0) OPENSSL_cleanse(data, size);
}

}  // namespace wire
