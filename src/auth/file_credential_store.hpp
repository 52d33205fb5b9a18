#pragma once

// The web credentials in one private file:
// $HOME/Library/Application Support/Valtrice/web-credentials.bin holds the
// raw bytes (1 to 16384, no header), mode 0600 in a folder of mode 0700,
// replaced whole through a synced temporary file in the same folder and one
// rename.

#include <cstddef>
#include <optional>
#include <string>

#include "auth/credential_store.hpp"

namespace auth {

inline constexpr std::size_t kMaxCredentialBytes = 16384;

class FileCredentialStore final : public CredentialStore {
 public:
  // The store under the home folder that HOME names. A HOME that is unset,
  // empty or not an absolute path gives a store without a path, whose every
  // operation fails with "could not locate the current user's home
  // directory". Never fails.
  // Example: HOME=/home/a gives
  // "/home/a/Library/Application Support/Valtrice/web-credentials.bin".
  static FileCredentialStore default_store();

  // A store of this exact path (none: no home folder).
  explicit FileCredentialStore(std::optional<std::string> path) : path_(std::move(path)) {}

  const std::optional<std::string>& path() const { return path_; }

  // Refuses anything that is not a regular file, a symbolic link included,
  // and sizes outside 1 to 16384; owner and mode are not examined.
  error::Result<std::optional<bgs::model::SecretBytes>> load() const override;
  // Creates the folder (0700) when missing and sets it to 0700, writes a
  // temporary file (0600), syncs it and renames it over the file.
  error::Result<void> store(const bgs::model::SecretBytes& credentials) const override;
  // Unlinks the entry (a symbolic link itself, not its target).
  error::Result<void> remove() const override;

 private:
  std::optional<std::string> path_;
};

// The stored credentials for a logon. A file that cannot be stored
// credentials at all (wrong length, not a regular file) counts as nothing
// stored, so the logon goes to the web login and the next store replaces
// it; every other failure stays a failure.
error::Result<std::optional<bgs::model::SecretBytes>> load_for_logon(const CredentialStore& store);

}  // namespace auth
