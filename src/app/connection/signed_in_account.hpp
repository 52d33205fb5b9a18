#pragma once

#include <cstdint>

namespace app::connection {

// The Battle.net account a session signed in, by the service's number for
// it: all the window learns of whose session it is, so that it keeps the
// lists of the account signed in before only when it is the same.
struct SignedInAccount {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  friend bool operator==(const SignedInAccount&, const SignedInAccount&) = default;
};

}  // namespace app::connection
