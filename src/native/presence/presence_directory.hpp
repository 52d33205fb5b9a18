#pragma once

// What the presence service has said: the announced fields, the latest
// value of every field of every presence, the links from the ids the server
// uses to one stored presence id, an online flag per presence, and lookup
// maps from account, profile and character to the local presence id that
// chat members carry. Network thread only (inside the chat session); no
// locks.

#include <cstdint>
#include <map>
#include <optional>

#include "error/error.hpp"
#include "native/model/identity.hpp"
#include "native/model/presence_records.hpp"
#include "native/presence/presence_identity.hpp"

namespace native::presence {

class PresenceDirectory {
 public:
  // Adds or replaces each announced field; later updates are cut with the
  // new definitions, stored values stay.
  void announce(const model::PresenceFields& fields);

  // Stores one update under the presence its ids lead to and returns that
  // presence's identity. Every failure leaves the directory unchanged.
  error::Result<PresenceIdentity> apply(const model::PresenceUpdate& update);

  // The identity of a presence id as received (one link followed); an id
  // never seen has nothing but the state its online flag gives.
  PresenceIdentity identity(std::uint32_t presence_id) const;

  // The local presence id stored for a profile, if any.
  std::optional<std::uint32_t> presence_for_profile(const model::ProfileAddress& address) const;

  const AnnouncedFields& announced() const { return announced_; }
  const std::map<std::uint32_t, PresenceRecord>& records() const { return records_; }
  const std::map<std::uint32_t, std::uint32_t>& links() const { return links_; }
  const std::map<std::uint32_t, std::uint32_t>& local_ids() const { return local_ids_; }
  const std::map<std::uint32_t, bool>& online() const { return online_; }
  // Derived, rebuilt by every successful update: account id, profile and
  // character to local presence id.
  const std::map<std::uint32_t, std::uint32_t>& accounts() const { return accounts_; }
  const std::map<model::ProfileAddress, std::uint32_t>& profiles() const { return profiles_; }
  const std::map<model::ToonHandle, std::uint32_t>& toons() const { return toons_; }

 private:
  // Moves what was stored under the presence `id` linked to, when the server
  // now names `stored` for it: values (the target's own win), online flag
  // and local id (each only when the target has none), and every link.
  void relink(std::uint32_t id, std::uint32_t stored);
  void rebuild_lookups();
  std::optional<bool> online_of(std::uint32_t stored) const;

  AnnouncedFields announced_;
  std::map<std::uint32_t, PresenceRecord> records_;
  std::map<std::uint32_t, std::uint32_t> links_;
  std::map<std::uint32_t, std::uint32_t> local_ids_;
  std::map<std::uint32_t, std::uint32_t> accounts_;
  std::map<model::ProfileAddress, std::uint32_t> profiles_;
  std::map<model::ToonHandle, std::uint32_t> toons_;
  std::map<std::uint32_t, bool> online_;
};

}  // namespace native::presence
