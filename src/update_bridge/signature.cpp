/*
 * Turns base64 and hexadecimal text into fixed-size keys, signatures and digests, and checks
 * Ed25519 signatures with OpenSSL. Keys and signatures pass through decode_base64 and then a
 * length check, so text of the wrong size is refused before it can become a key or signature.
 * ed25519_verify works on bytes in memory; ed25519_verify_file maps a file and hands the mapping
 * to it, so both share one check.
 */
#include "update_bridge/signature.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "posix/descriptor.hpp"

namespace update_bridge {
namespace {

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Bad base64 and a wrong decoded length end in the same message, which names the expected size N.
template <std::size_t N>
UpdateResult<std::array<std::uint8_t, N>> fixed_bytes(std::string_view base64, const char* what) {
  auto bytes = decode_base64(base64);
  if (!bytes || bytes->size() != N) {
    return update_failure(std::string(what) + " is not " + std::to_string(N) + " bytes of base64.");
  }
  std::array<std::uint8_t, N> out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  text = trim(text);
  // Empty text passes this test and decodes to an empty vector, which is not the same as the
  // nullopt of a failure.
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding counts only as the third or fourth character of the last group. Anywhere else '='
      // reaches base64_value, which answers -1, so "A===" fails.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++padding;
        continue;
      }
      // Padding is only allowed at the very end.
      if (padding > 0) return std::nullopt;
      v[k] = base64_value(c);
      if (v[k] < 0) return std::nullopt;
    }
    // Four 6-bit values make 24 bits. "AAE=" gives 0, 0, 4 and 0, so n is 4 << 6 = 0x000100; with
    // one padding character the bytes 0x00 and 0x01 are kept and the third is dropped.
    const std::uint32_t n =
        std::uint32_t(v[0]) << 18 | std::uint32_t(v[1]) << 12 | std::uint32_t(v[2]) << 6 | std::uint32_t(v[3]);
    out.push_back(std::uint8_t(n >> 16));
    if (padding < 2) out.push_back(std::uint8_t(n >> 8));
    if (padding < 1) out.push_back(std::uint8_t(n));
  }
  return out;
}

UpdateResult<Ed25519PublicKey> parse_public_key(std::string_view base64) {
  return fixed_bytes<32>(base64, "The update signing key");
}

UpdateResult<Ed25519Signature> parse_signature(std::string_view base64) {
  return fixed_bytes<64>(base64, "The signature");
}

bool ed25519_verify(const Ed25519PublicKey& key, std::span<const std::uint8_t> message,
                    const Ed25519Signature& signature) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // The digest argument is null because Ed25519 does its own hashing and OpenSSL accepts no
  // separate digest for it.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // Ed25519 signs the whole message at once; OpenSSL 3.0 has no streaming form.
  static const std::uint8_t kEmpty = 0;
  // An empty span may hold a null pointer, so an empty message gets a real address to go with its
  // length of 0.
  const std::uint8_t* data = message.empty() ? &kEmpty : message.data();
  // OpenSSL answers 1 only for a match; a mismatch and an internal error both count as not
  // verified.
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), data, message.size()) == 1;
}

Sha256 sha256(std::span<const std::uint8_t> bytes) {
  Sha256 out{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, EVP_sha256(), nullptr);
  return out;
}

std::optional<Sha256> parse_sha256_hex(std::string_view hex) {
  if (hex.size() != 64) return std::nullopt;
  const auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Sha256 out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int high = digit(hex[2 * i]);
    const int low = digit(hex[2 * i + 1]);
    // Checked before the digits are combined, since -1 would spoil the byte. "7f" gives 7 << 4 |
    // 15 = 127.
    if (high < 0 || low < 0) return std::nullopt;
    out[i] = std::uint8_t(high << 4 | low);
  }
  return out;
}

UpdateResult<void> ed25519_verify_file(const Ed25519PublicKey& key, const char* path,
                                       const Ed25519Signature& signature) {
  std::size_t size = 0;
  void* mapped = nullptr;
  {
    // The mapping stays valid once its descriptor is closed, so the descriptor is needed only
    // inside this block.
    const posix::Descriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return update_failure("The downloaded update could not be opened.");
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
      return update_failure("The downloaded update could not be opened.");
    size = std::size_t(st.st_size);
    // mmap refuses a length of 0, so an empty file stays unmapped and is checked as an empty
    // message.
    if (size > 0) {
      mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
      if (mapped == MAP_FAILED) return update_failure("The downloaded update could not be read.");
    }
  }
  const bool good = ed25519_verify(key, std::span(static_cast<const std::uint8_t*>(mapped), size), signature);
  // Unmapped only after the check, which reads straight from the mapping; null means there was
  // nothing to map.
  if (mapped != nullptr) ::munmap(mapped, size);
  if (!good) return update_failure("The update's signature is not valid.");
  return {};
}

}  // namespace update_bridge
