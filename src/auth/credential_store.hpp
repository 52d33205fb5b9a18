#pragma once

#include <optional>

#include "bgs/model/secret_bytes.hpp"
#include "error/error.hpp"

namespace auth {

// Where the web credentials that spare the next logon a web login are kept
// between runs. Every failure is Error::Authentication. Network thread only.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The stored bytes, or nothing when none are stored.
  virtual error::Result<std::optional<bgs::model::SecretBytes>> load() const = 0;
  // Replaces whatever is stored with `credentials`.
  virtual error::Result<void> store(const bgs::model::SecretBytes& credentials) const = 0;
  // Removes what is stored; nothing stored counts as success.
  virtual error::Result<void> remove() const = 0;
};

}  // namespace auth
