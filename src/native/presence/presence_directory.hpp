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
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "native/model/identity.hpp"
#include "native/model/presence_records.hpp"
#include "native/presence/presence_identity.hpp"

namespace native::presence {

class PresenceDirectory {
 public:
  // Which presence ids may show another identity, link or local id since
  // the changes were last taken: every one after an announcement (field
  // definitions feed every identity), else the ids of each stored presence
  // an update touched and every id that links to it.
  struct Changes {
    bool everything = false;
    std::vector<std::uint32_t> ids;  // in no particular order, maybe repeated
  };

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

  // The changes so far, leaving none behind.
  Changes take_changes() { return std::exchange(changes_, Changes{}); }

  const AnnouncedFields& announced() const { return announced_; }
  const std::map<std::uint32_t, PresenceRecord>& records() const { return records_; }
  const std::map<std::uint32_t, std::uint32_t>& links() const { return links_; }
  const std::map<std::uint32_t, std::uint32_t>& local_ids() const { return local_ids_; }
  const std::map<std::uint32_t, bool>& online() const { return online_; }
  // Derived, brought up to date by every successful update: account id,
  // profile and character to local presence id.
  const std::map<std::uint32_t, std::uint32_t>& accounts() const { return accounts_; }
  const std::map<model::ProfileAddress, std::uint32_t>& profiles() const { return profiles_; }
  const std::map<model::ToonHandle, std::uint32_t>& toons() const { return toons_; }

 private:
  // Moves what was stored under the presence `id` linked to, when the server
  // now names `stored` for it: values (the target's own win), online flag
  // and local id (each only when the target has none), and every link.
  void relink(std::uint32_t id, std::uint32_t stored);
  void link(std::uint32_t id, std::uint32_t stored);
  std::optional<bool> online_of(std::uint32_t stored) const;

  // What one stored presence gives the lookups: it takes part only while
  // it has a local id. The account goes to the best ranked presence (the
  // lowest stored id among equals); a profile or character to the highest
  // stored id that names it.
  struct Contribution {
    std::uint32_t local = 0;
    std::optional<std::uint32_t> account;
    int rank = 0;
    std::optional<model::ProfileAddress> profile;
    std::optional<model::ToonHandle> toon;
  };
  std::optional<Contribution> contribution_of(std::uint32_t stored) const;
  // Takes the stored presence's old contribution out of the lookups and
  // puts its present one in, touching only the keys either names.
  void update_lookups(std::uint32_t stored);
  void rebuild_lookups();
  void settle_account(std::uint32_t account);
  template <class Key>
  static void settle(std::map<Key, std::uint32_t>& lookup,
                     const std::map<Key, std::map<std::uint32_t, std::uint32_t>>& candidates, const Key& key);

  AnnouncedFields announced_;
  std::map<std::uint32_t, PresenceRecord> records_;
  std::map<std::uint32_t, std::uint32_t> links_;
  std::map<std::uint32_t, std::vector<std::uint32_t>> linked_from_;  // stored id -> the ids linking to it
  std::map<std::uint32_t, std::uint32_t> local_ids_;
  std::map<std::uint32_t, std::uint32_t> accounts_;
  std::map<model::ProfileAddress, std::uint32_t> profiles_;
  std::map<model::ToonHandle, std::uint32_t> toons_;
  std::map<std::uint32_t, bool> online_;
  // The candidates behind the lookups, so that one update re-decides only
  // the keys it touches instead of walking every presence.
  std::map<std::uint32_t, Contribution> contributions_;
  std::map<std::uint32_t, std::map<std::pair<int, std::uint32_t>, std::uint32_t>>
      account_candidates_;                                                                      // (-rank, stored)
  std::map<model::ProfileAddress, std::map<std::uint32_t, std::uint32_t>> profile_candidates_;  // stored -> local
  std::map<model::ToonHandle, std::map<std::uint32_t, std::uint32_t>> toon_candidates_;
  // An announcement changes what every record means; the lookups follow at
  // the next update, as a whole.
  bool lookups_stale_ = false;
  Changes changes_;
};

}  // namespace native::presence
