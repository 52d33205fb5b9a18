/*
 * Makes the material for testing an updater: Ed25519 keys and signatures, tar archives compressed
 * with gzip or zstd, SHA-256 digests and the JSON feed that describes releases. The pieces are
 * independent, and the caller joins them: make_feed copies the length, signature and digest it is
 * given and computes none of them. An archive must therefore be finished before it is measured and
 * signed, and the feed text comes last. Most failures end the process through fatal instead of
 * returning an error.
 */
#include "release_kit.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

namespace peers::update_feed {
namespace {

// Does not return, so code after a failed check may rely on the checked value.
[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "release kit: %s\n", what);
  std::abort();
}

}  // namespace

std::string base64(std::span<const std::uint8_t> bytes) {
  // Four characters for each started group of three bytes, plus one for the terminating zero that
  // EVP_EncodeBlock writes. For 32 bytes that is 4 * 11 + 1 = 45; the call returns 44 and the
  // resize drops the zero.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), int(bytes.size()));
  out.resize(std::size_t(n));
  return out;
}

SigningKey::SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {
  if (key_ == nullptr) fatal("cannot make an Ed25519 key");
}

// Reuses the key in the file, so public key and signatures stay the same between runs. A file that
// is missing, unreadable as PEM or holds another key type leads to a new key, which replaces the
// file.
SigningKey::SigningKey(const std::filesystem::path& file) : key_(nullptr) {
  if (std::unique_ptr<FILE, decltype(&std::fclose)> in(std::fopen(file.c_str(), "rb"), std::fclose); in) {
    key_ = PEM_read_PrivateKey(in.get(), nullptr, nullptr, nullptr);
    if (key_ != nullptr && EVP_PKEY_get_base_id(key_) != EVP_PKEY_ED25519) {
      EVP_PKEY_free(key_);
      key_ = nullptr;
    }
  }
  if (key_ != nullptr) return;
  key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (key_ == nullptr) fatal("cannot make an Ed25519 key");
  // The key is written beside the target and renamed over it, so a reader finds the old file or
  // the complete new one, never a half-written key.
  const std::string temporary = file.string() + ".new";
  // Mode 0600 keeps a newly created file private to its owner from the start, and O_NOFOLLOW
  // refuses a symbolic link at this name.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) fatal("cannot write the signing key");
  std::unique_ptr<FILE, decltype(&std::fclose)> out(::fdopen(fd, "wb"), std::fclose);
  // The flush brings out write errors still hidden in the buffer, while the target is untouched.
  if (!out || PEM_write_PrivateKey(out.get(), key_, nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      std::fflush(out.get()) != 0) {
    fatal("cannot write the signing key");
  }
  // Closed before the rename, so the file is complete when it gets its final name.
  out.reset();
  if (std::rename(temporary.c_str(), file.c_str()) != 0) fatal("cannot write the signing key");
}

SigningKey::~SigningKey() { EVP_PKEY_free(key_); }

std::string SigningKey::public_key_base64() const {
  std::uint8_t raw[32];
  std::size_t length = sizeof raw;
  // A raw Ed25519 public key is 32 bytes, giving 44 base64 characters.
  if (EVP_PKEY_get_raw_public_key(key_, raw, &length) != 1 || length != 32) fatal("no raw public key");
  return base64(raw);
}

std::string SigningKey::sign_base64(std::string_view data) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::uint8_t signature[64];
  std::size_t length = sizeof signature;
  // Ed25519 hashes internally, so no digest is named and the data must be signed in one call. The
  // signature is 64 bytes, or 88 characters in base64, and the same key and data give the same one
  // again.
  if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_) != 1 ||
      EVP_DigestSign(ctx.get(), signature, &length, reinterpret_cast<const std::uint8_t*>(data.data()), data.size()) !=
          1) {
    fatal("cannot sign");
  }
  return base64(signature);
}

std::string make_tar_gz(const std::vector<ArchiveEntry>& entries) {
  std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
  archive_write_set_format_pax_restricted(writer.get());
  archive_write_add_filter_gzip(writer.get());
  // The compressed archive must fit in these 4 MiB; the buffer does not grow.
  std::vector<char> buffer(std::size_t(4) << 20);
  std::size_t used = 0;
  if (archive_write_open_memory(writer.get(), buffer.data(), buffer.size(), &used) != ARCHIVE_OK) {
    fatal("cannot open the archive");
  }
  for (const ArchiveEntry& e : entries) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), e.name.c_str());
    archive_entry_set_perm(entry.get(), e.mode);
    switch (e.type) {
      case ArchiveEntry::Type::File:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        // With a sparse size, the header declares that size but only the contents are marked as
        // stored data. For example, 5 bytes of contents and a sparse size of 1000 give a 1000-byte
        // file with a hole after byte 5.
        archive_entry_set_size(entry.get(), la_int64_t(e.sparse_size > 0 ? e.sparse_size : e.contents.size()));
        if (e.sparse_size > 0) archive_entry_sparse_add_entry(entry.get(), 0, la_int64_t(e.contents.size()));
        break;
      case ArchiveEntry::Type::Directory: archive_entry_set_filetype(entry.get(), AE_IFDIR); break;
      case ArchiveEntry::Type::Symlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), e.contents.c_str());
        break;
      case ArchiveEntry::Type::HardLink:
        // A hard link is a regular file entry that names its target, taken from contents, and
        // carries no data of its own.
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_hardlink(entry.get(), e.contents.c_str());
        break;
      case ArchiveEntry::Type::Fifo: archive_entry_set_filetype(entry.get(), AE_IFIFO); break;
    }
    if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) fatal("cannot write an entry");
    if (e.type == ArchiveEntry::Type::File && !e.contents.empty()) {
      archive_write_data(writer.get(), e.contents.data(), e.contents.size());
    }
  }
  // Closing writes out what the compressor still holds, so the used count is final only after this
  // call.
  archive_write_close(writer.get());
  return std::string(buffer.data(), used);
}

namespace {

// Write callback for libarchive: it must return the number of bytes taken, and the string takes
// them all.
la_ssize_t append_to_string(archive*, void* out, const void* data, std::size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return la_ssize_t(size);
}

void write_header(archive* writer, const std::string& name, mode_t type, unsigned mode, std::int64_t size) {
  std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
  archive_entry_set_pathname(entry.get(), name.c_str());
  archive_entry_set_filetype(entry.get(), type);
  archive_entry_set_perm(entry.get(), mode);
  archive_entry_set_size(entry.get(), size);
  if (archive_write_header(writer, entry.get()) != ARCHIVE_OK) fatal("cannot write an entry");
}

}  // namespace

std::string make_tar_zst(const std::vector<std::pair<std::string, std::filesystem::path>>& files) {
  std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
  archive_write_set_format_pax_restricted(writer.get());
  if (archive_write_add_filter_zstd(writer.get()) != ARCHIVE_OK) fatal("no zstd compression");
  // No zeros after the last frame, where a reader looks for another one.
  archive_write_set_bytes_in_last_block(writer.get(), 1);
  std::string out;
  if (archive_write_open(writer.get(), &out, nullptr, append_to_string, nullptr) != ARCHIVE_OK) {
    fatal("cannot open the archive");
  }
  std::set<std::string> folders;
  std::vector<char> buffer(std::size_t(1) << 20);
  for (const auto& [name, path] : files) {
    // Adds each parent folder once, outermost first, before the file needing it. For "a/b/c" it
    // writes "a" and then "a/b"; a later "a/d" adds no folder.
    for (auto slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
      if (folders.insert(name.substr(0, slash)).second)
        write_header(writer.get(), name.substr(0, slash), AE_IFDIR, 0755, 0);
    }
    struct stat st {};
    std::ifstream in(path, std::ios::binary);
    if (!in || ::stat(path.c_str(), &st) != 0) fatal("cannot read a file of the release");
    // Modes are reduced to two, so the builder's own permissions do not reach the archive: 0700
    // becomes 0755 and 0600 becomes 0644.
    write_header(writer.get(), name, AE_IFREG, (st.st_mode & 0111) != 0 ? 0755 : 0644, st.st_size);
    // The last, shorter read fails but still delivers bytes, so the count is tested too; without
    // it the file's tail would be lost.
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
      if (archive_write_data(writer.get(), buffer.data(), std::size_t(in.gcount())) < 0) fatal("cannot write data");
    }
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) fatal("cannot close the archive");
  return out;
}

// Folders come before their contents and the link after its target. The last file's mode has the
// set-user-ID and set-group-ID bits on top of 0644, and the program is a shell script that leaves
// a marker file one level above its folder when run.
std::vector<ArchiveEntry> release_entries() {
  using T = ArchiveEntry::Type;
  return {
      {"bin", T::Directory, "", 0755},
      {"bin/valtrice", T::File, "#!/bin/sh\necho started > \"$(dirname \"$0\")/../relaunched\"\n", 0755},
      {"lib", T::Directory, "", 0755},
      {"lib/libvaltrice.so.1", T::File, std::string(300'000, 'v'), 0644},
      {"lib/libvaltrice.so", T::Symlink, "libvaltrice.so.1", 0777},
      {"share/valtrice/notes.txt", T::File, "notes\n", 06644},
  };
}

std::string make_feed(const std::vector<FeedRelease>& releases, std::uint64_t serial) {
  nlohmann::json items = nlohmann::json::array();
  for (const FeedRelease& r : releases) {
    nlohmann::json item = {{"version", r.version},
                           {"display_version", r.version},
                           {"title", r.title},
                           {"description", r.description},
                           {"description_format", r.description_format},
                           {"enclosure",
                            {{"url", r.archive_url},
                             {"length", r.length},
                             {"platform", r.platform},
                             {"ed25519_signature", r.signature_base64}}}};
    // Optional keys are left out when empty, not written as empty strings.
    if (!r.release_notes_url.empty()) item["release_notes_url"] = r.release_notes_url;
    if (!r.release_notes_sha256.empty()) item["release_notes_sha256"] = r.release_notes_sha256;
    items.push_back(std::move(item));
  }
  // A signature over the feed covers this exact text, so a change of indent also needs a new
  // signature.
  return nlohmann::json{{"serial", serial}, {"items", items}}.dump(2);
}

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    // High half first: the byte 0x3f becomes "3f", so the result always has 64 lowercase
    // characters.
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace peers::update_feed
