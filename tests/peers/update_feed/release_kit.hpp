#pragma once

// What a publisher makes for a release, made at test time: an Ed25519 key
// pair and signatures, tar archives with any entries (bad ones included),
// and the feed that lists them.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct evp_pkey_st;

namespace peers::update_feed {

class SigningKey {
 public:
  // A new key.
  SigningKey();
  // The key kept in `file`, or a new one written there (owner only) when
  // the file holds none: a service that keeps it signs as the same
  // publisher after a restart.
  explicit SigningKey(const std::filesystem::path& file);
  ~SigningKey();
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  // Base64 of the 32-byte public key, as the updater is configured with it.
  std::string public_key_base64() const;
  // Base64 of the 64-byte signature over `data`.
  std::string sign_base64(std::string_view data) const;

 private:
  evp_pkey_st* key_;
};

std::string base64(std::span<const std::uint8_t> bytes);

struct ArchiveEntry {
  enum class Type { File, Directory, Symlink, HardLink, Fifo };
  std::string name;
  Type type = Type::File;
  std::string contents{};  // a file's bytes; a link's target
  unsigned mode = 0644;
  // Above 0: a sparse file of this size, `contents` at its start and a hole
  // after them, which the archive does not store.
  std::uint64_t sparse_size = 0;
};

// A gzip-compressed POSIX tar archive of the entries, names kept exactly.
std::string make_tar_gz(const std::vector<ArchiveEntry>& entries);

// A zstd-compressed POSIX tar archive of files on the disk, each under the
// name it is paired with: "bin/valtrice" for a program is written 0755,
// other files 0644, with the folders above them. Any size.
std::string make_tar_zst(const std::vector<std::pair<std::string, std::filesystem::path>>& files);

// A release whose program is a shell script that writes "started" into
// "relaunched" beside its bin folder, plus a library file and an in-tree
// link, so that unpacking touches every kind the updater accepts.
std::vector<ArchiveEntry> release_entries();

struct FeedRelease {
  std::string version;
  std::string archive_url;
  std::uint64_t length = 0;
  std::string signature_base64;
  std::string title = "Valtrice update";
  std::string description;
  std::string description_format = "markdown";
  std::string release_notes_url;     // empty: none
  std::string release_notes_sha256;  // hexadecimal; empty: none
  std::string platform;
};

// The feed's JSON text listing the releases under the serial.
std::string make_feed(const std::vector<FeedRelease>& releases, std::uint64_t serial = 1);

// SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256_hex(const std::string& bytes);

}  // namespace peers::update_feed
