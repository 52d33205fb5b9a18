/*
 * Generates the keys and certificates the fake service presents, and publishes the authority that
 * clients should trust. Building the single instance does all of it: it loads or makes the
 * authority, makes a second unrelated one, signs three server pairs, and writes the authority's
 * certificate to a temporary file that is removed at normal exit. Later requests for server pairs
 * sign with the authority held as PEM text. A folder for a kept authority has to be chosen before
 * the instance is first used, and trusting the authority counts as such a use.
 */
#include "test_pki.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <tuple>
#include <utility>

namespace peers::game_service {

namespace {

[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "test PKI: %s\n", what);
  std::abort();
}

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Key make_key() {
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  if (!key) fatal("cannot make a key");
  return key;
}

// The certificate receives a copy of the extension, so the original is freed here. `ctx` supplies
// the subject and issuer that values such as "hash" and "keyid:always" are computed from.
void add_extension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  if (ext == nullptr || X509_add_ext(cert, ext, -1) != 1) fatal("cannot add an extension");
  X509_EXTENSION_free(ext);
}

// A certificate for `key`, signed by `issuer` (self-signed when null).
Cert make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                      const char* subject_alt_names, long valid_seconds = 7 * 24 * 3600) {
  // Serial numbers differ from one run to the next: a kept authority
  // issues new server certificates each time, and a browser refuses two
  // by one issuer with one serial.
  static std::atomic<long> serial = [] {
    std::uint32_t start = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&start), sizeof start) != 1) fatal("no random serial");
    // The shift leaves at most 0x3FFFFFFF, so the start lies between 1 and 0x40000000: never zero,
    // and with ample room for increments even where `long` has 32 bits.
    return long(start >> 2) + 1;
  }();
  Cert cert(X509_new(), X509_free);
  // Versions are encoded from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // Starting an hour in the past tolerates a peer whose clock runs slightly behind. The end is
  // counted from now, not from this start.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), valid_seconds);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Valtrice tests"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // The issuer name is copied, so for a self-signed certificate this has to come after the name
  // entries were added.
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
  // The absence of alternative names, not of an issuer, is what makes a certificate an authority.
  // Server certificates must therefore pass a non-null list.
  const bool authority = subject_alt_names == nullptr;
  add_extension(cert.get(), &ctx, NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
  add_extension(cert.get(), &ctx, NID_key_usage,
                authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
  // Hashes the public key, which must be set by now. Authorities need this identifier too, because
  // "keyid:always" below copies it from the issuer and fails without it.
  add_extension(cert.get(), &ctx, NID_subject_key_identifier, "hash");
  if (!authority) {
    add_extension(cert.get(), &ctx, NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), &ctx, NID_subject_alt_name, subject_alt_names);
    add_extension(cert.get(), &ctx, NID_authority_key_identifier, "keyid:always");
  }
  // Signing comes last since the signature covers all the fields above; a later change would
  // invalidate it.
  if (X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) == 0) {
    fatal("cannot sign a certificate");
  }
  return cert;
}

std::string pem_of(X509* cert) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(bio.get(), cert);
  char* data = nullptr;
  // The pointer refers to the BIO's own buffer, so the text is copied into the string before the
  // BIO is freed.
  const long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

std::string pem_of(EVP_PKEY* key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

KeyPair server_pair(const char* alt_names, X509* issuer, EVP_PKEY* issuer_key) {
  Key key = make_key();
  Cert cert = make_certificate(key.get(), "fake game service", issuer, issuer_key, alt_names);
  return KeyPair{pem_of(cert.get()), pem_of(key.get())};
}

// Holds the chosen folder, empty when no authority is kept. The constructor reads it once, so a
// later change has no effect on an existing instance.
std::filesystem::path& kept_folder() {
  static std::filesystem::path folder;
  return folder;
}

// A missing or unreadable file gives an empty string, which then fails to parse as PEM and leads
// to a new authority instead of an error.
std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes a neighbouring file, syncs it and renames it over the target, so a reader finds either
// the old text or the whole new one. A short write counts as failure and aborts.
void write_text(const std::filesystem::path& file, const std::string& text, mode_t mode) {
  const std::string temporary = file.string() + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) fatal("cannot write the kept authority");
  const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) fatal("cannot write the kept authority");
}

// The authority kept in `folder` while it is good for two more days and
// its key is the certificate's.
std::pair<Cert, Key> kept_authority(const std::filesystem::path& folder) {
  const std::string cert_pem = read_text(folder / "authority.pem");
  const std::string key_pem = read_text(folder / "authority-key.pem");
  std::unique_ptr<BIO, decltype(&BIO_free)> cert_bio(BIO_new_mem_buf(cert_pem.data(), int(cert_pem.size())), BIO_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> key_bio(BIO_new_mem_buf(key_pem.data(), int(key_pem.size())), BIO_free);
  Cert cert(PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr), X509_free);
  Key key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  time_t soon = time(nullptr) + 2 * 24 * 3600;
  // The null checks must come first, as the later calls use both objects. The time comparison
  // gives 0 on error and a negative value when the end is not after `soon`, so both reject the
  // pair: a certificate with 47 hours left is replaced, one with 49 is kept.
  if (!cert || !key || X509_check_private_key(cert.get(), key.get()) != 1 ||
      X509_cmp_time(X509_get0_notAfter(cert.get()), &soon) <= 0)
    return {Cert(nullptr, X509_free), Key(nullptr, EVP_PKEY_free)};
  return {std::move(cert), std::move(key)};
}

// An exit handler takes no arguments, so the paths it needs are kept here.
std::string folder_to_remove;
std::string file_to_remove;

// The file goes first because `rmdir` removes only an empty folder.
void remove_authority_file() {
  if (!file_to_remove.empty()) ::unlink(file_to_remove.c_str());
  if (!folder_to_remove.empty()) ::rmdir(folder_to_remove.c_str());
}

}  // namespace

TestPki::TestPki() {
  constexpr const char* kLocal = "DNS:localhost,IP:127.0.0.1,IP:::1";
  Key authority_key(nullptr, EVP_PKEY_free);
  Cert authority(nullptr, X509_free);
  const std::filesystem::path& kept = kept_folder();
  if (!kept.empty()) std::tie(authority, authority_key) = kept_authority(kept);
  if (!authority) {
    authority_key = make_key();
    authority = make_certificate(authority_key.get(), "Valtrice test authority", nullptr, nullptr, nullptr,
                                 kept.empty() ? 7 * 24 * 3600 : 365 * 24 * 3600);
    if (!kept.empty()) {
      // Each file is replaced whole, but not the two together. If the process stops after the key,
      // the next start finds a key that does not match the old certificate, or no certificate, and
      // makes a new pair.
      write_text(kept / "authority-key.pem", pem_of(authority_key.get()), 0600);
      write_text(kept / "authority.pem", pem_of(authority.get()), 0644);
    }
  }
  Key stranger_key = make_key();
  // Bears the same name as the real authority but has another key, so a client that compared
  // issuer names alone would not notice the difference.
  Cert stranger = make_certificate(stranger_key.get(), "Valtrice test authority", nullptr, nullptr, nullptr);
  trusted_ = server_pair(kLocal, authority.get(), authority_key.get());
  other_authority_ = server_pair(kLocal, stranger.get(), stranger_key.get());
  other_host_ = server_pair("DNS:other-host.invalid", authority.get(), authority_key.get());
  authority_pem_ = pem_of(authority.get());
  authority_key_pem_ = pem_of(authority_key.get());

  // Must be a writable array: `mkdtemp` replaces the X characters in place with the name it
  // created.
  char folder[] = "/tmp/valtrice-test-authority-XXXXXX";
  if (::mkdtemp(folder) == nullptr) fatal("cannot make a temporary folder");
  folder_to_remove = folder;
  authority_file_ = folder_to_remove + "/authority.pem";
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before its path is handed out. The private key is not written here.
  std::ofstream(authority_file_) << pem_of(authority.get());
  file_to_remove = authority_file_;
  std::atexit(remove_authority_file);
}

// Parses the stored PEM into objects of its own on each call, so concurrent calls share only
// unchanging text and the atomic serial counter.
KeyPair TestPki::issue(const std::string& alt_names) const {
  std::unique_ptr<BIO, decltype(&BIO_free)> cert_bio(
      BIO_new_mem_buf(authority_pem_.data(), static_cast<int>(authority_pem_.size())), BIO_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> key_bio(
      BIO_new_mem_buf(authority_key_pem_.data(), static_cast<int>(authority_key_pem_.size())), BIO_free);
  Cert authority(PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr), X509_free);
  Key key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  if (!authority || !key) fatal("cannot read the test authority back");
  return server_pair(alt_names.c_str(), authority.get(), key.get());
}

void TestPki::keep_authority_in(const std::filesystem::path& folder) { kept_folder() = folder; }

const TestPki& TestPki::instance() {
  // Initialisation of a local static runs once even when several threads arrive together; the
  // others wait for it.
  static const TestPki pki;
  return pki;
}

void trust_test_authority() {
  ::setenv("SSL_CERT_FILE", TestPki::instance().authority_file().c_str(), 1);
  ::unsetenv("SSL_CERT_DIR");
}

}  // namespace peers::game_service
