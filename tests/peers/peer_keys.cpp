/*
 * Provides one RSA key per process for the test chat server, signs with it, and puts its public
 * modulus into client settings. test_key() chooses the key once, on first use, and both the
 * modulus and the signatures come from it, so they match. A path set after that first use has no
 * effect.
 */
#include "peer_keys.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace peers {

namespace {

[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "test peer key: %s\n", what);
  std::abort();
}

// An empty path means that no file was chosen, and the key is then not written anywhere.
std::filesystem::path& kept_file() {
  static std::filesystem::path file;
  return file;
}

// The RSA key of 4096 bits in `file`, or none.
EVP_PKEY* read_key(const std::filesystem::path& file) {
  std::unique_ptr<FILE, decltype(&std::fclose)> in(std::fopen(file.c_str(), "rb"), std::fclose);
  if (!in) return nullptr;
  EVP_PKEY* key = PEM_read_PrivateKey(in.get(), nullptr, nullptr, nullptr);
  // Other code here uses fixed buffers of 512 bytes, which is 4096 / 8. A key of another type or
  // size counts as none, so test_key() goes on to its next source.
  if (key != nullptr && (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA || EVP_PKEY_get_bits(key) != 4096)) {
    EVP_PKEY_free(key);
    return nullptr;
  }
  return key;
}

// Writes beside the target and renames over it, so a reader finds the old file or the complete new
// one, never half a key.
void write_key(const std::filesystem::path& file, EVP_PKEY* key) {
  const std::string temporary = file.string() + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) fatal("cannot write the key file");
  std::unique_ptr<FILE, decltype(&std::fclose)> out(::fdopen(fd, "wb"), std::fclose);
  // The order matters: fflush hands stdio's buffer to the kernel, and only then can fsync put it
  // on disk.
  if (!out || PEM_write_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      std::fflush(out.get()) != 0 || ::fsync(fd) != 0)
    fatal("cannot write the key file");
  out.reset();
  if (::rename(temporary.c_str(), file.c_str()) != 0) fatal("cannot write the key file");
}

EVP_PKEY* test_key() {
  // The initialiser of a local static runs once even when threads race. The key is never freed and
  // lasts as long as the process.
  static EVP_PKEY* key = [] {
    const auto& file = kept_file();
    if (!file.empty()) {
      if (EVP_PKEY* kept = read_key(file)) return kept;
    }
    // A 4096-bit key takes seconds of processor time to make, many more on a
    // loaded machine, so the test run makes one at build time and every test
    // process (and every local service it starts) shares it.
    EVP_PKEY* k = nullptr;
    if (const char* shared = std::getenv("VALTRICE_TEST_PEER_KEY"); shared != nullptr && *shared != '\0')
      k = read_key(shared);
    if (k == nullptr) k = EVP_RSA_gen(4096);
    if (k == nullptr) fatal("RSA key generation failed");
    // A key read from the shared file is copied too, so a later run finds the same one without the
    // environment variable.
    if (!file.empty()) write_key(file, k);
    return k;
  }();
  return key;
}

}  // namespace

void keep_test_key_in(const std::filesystem::path& file) { kept_file() = file; }

const std::vector<std::uint8_t>& test_thumbprint_modulus() {
  static const std::vector<std::uint8_t> modulus = [] {
    BIGNUM* n = nullptr;
    if (EVP_PKEY_get_bn_param(test_key(), OSSL_PKEY_PARAM_RSA_N, &n) != 1) fatal("no modulus");
    std::vector<std::uint8_t> out(512);
    // Pads to the full width, least significant byte first, and returns -1 if the number does not
    // fit.
    if (BN_bn2lebinpad(n, out.data(), 512) != 512) fatal("modulus is not 512 bytes");
    BN_free(n);
    return out;
  }();
  return modulus;
}

std::vector<std::uint8_t> sign_thumbprint(std::span<const std::uint8_t, 16> context) {
  // The signed message is 16 context bytes plus these 15, 31 in all.
  constexpr std::string_view suffix = "Thumbprint.IPv6";
  std::vector<std::uint8_t> message(context.begin(), context.end());
  message.insert(message.end(), suffix.begin(), suffix.end());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_PKEY_CTX* pctx = nullptr;
  // pctx belongs to ctx and is freed with it.
  if (ctx == nullptr || EVP_DigestSignInit(ctx, &pctx, EVP_sha512(), nullptr, test_key()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1) {
    fatal("sign init failed");
  }
  std::size_t length = 512;
  std::vector<std::uint8_t> signature(512);
  if (EVP_DigestSign(ctx, signature.data(), &length, message.data(), message.size()) != 1 || length != 512) {
    fatal("signing failed");
  }
  EVP_MD_CTX_free(ctx);
  // OpenSSL writes the signature most significant byte first; the reverse iterators turn it round.
  return {signature.rbegin(), signature.rend()};
}

bgs::DeploymentSettings test_settings() {
  bgs::DeploymentSettings settings;
  settings.thumbprint_modulus = test_thumbprint_modulus();
  settings.receive_label = {'t', 'e', 's', 't', '-', 'r', 'e', 'c', 'e', 'i', 'v', 'e', '-', 'l', 'b', 'l'};
  settings.send_label = {'t', 'e', 's', 't', '-', 's', 'e', 'n', 'd', '-', 'l', 'a', 'b', 'e', 'l', '!'};
  // The product wraps modulo 2^32. Input 1 with addend 0x155 gives 0x9E3779B1 ^ 0x155 =
  // 0x9E3778E4.
  settings.check_value = [](std::uint32_t input, std::uint32_t addend) { return (input * 2654435761u) ^ addend; };
  settings.toon_select_addend = 0x155;
  settings.cache_request_addend = 0x2AAAAA;
  return settings;
}

}  // namespace peers
