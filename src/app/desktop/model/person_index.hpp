#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "chat/chat_friend.hpp"
#include "chat/whisper_partner.hpp"

// Which identities are one person, as far as the window has been told: a
// conversation is with a person, whatever identity (account, character
// handle, character's full name) each of its lines came under. Each piece
// of news holds as long as what made it true. A character's handle and the
// account its presence names are one person's for good. A full name, and
// what a session said of it, is one with them only in that session: after
// a reconnect the name may be another character's. A friends entry's
// identities are one only while the list says so: two friends merged by the
// case of their names are one entry, and apart again once either leaves
// the list. Main thread only, like the social model.
namespace app::desktop {

class PersonIndex {
 public:
  // Whoever wrote a line: `lasting` are hers for good, the rest of
  // `identities` hers while this session lasts.
  void link(std::span<const chat::PartnerKey> lasting, std::span<const chat::PartnerKey> identities);
  // The friends list as it is now: each entry's key and aliases are one
  // person while it is listed.
  void set_friends(std::span<const chat::ChatFriend> friends);
  // Another session starts: only what is true for good stays linked, and
  // the friends listed are theirs by their keys and aliases without the
  // full names the last session gave them.
  void new_session();
  // Forgets everything.
  void clear();

  // The person some identities name: the key her conversation stands
  // under (a listed friend's key, the first in list order when the
  // identities reach two entries; else `fallback`), and every identity
  // known to be hers.
  struct Person {
    chat::PartnerKey key;
    std::vector<chat::PartnerKey> identities;
  };
  Person person_of(std::span<const chat::PartnerKey> keys, const chat::PartnerKey& fallback) const;
  // Each listed friend as a person, in list order, once each.
  std::vector<Person> friends() const;

 private:
  // The identity that stands for the set `key` belongs to.
  const chat::PartnerKey& root_of(const chat::PartnerKey& key) const;
  void join(const chat::PartnerKey& a, const chat::PartnerKey& b);
  // Each listed entry's keys indexed by the sets they reach.
  void index_friends();

  struct Node {
    chat::PartnerKey parent;
    std::size_t size = 1;
  };
  // Identities linked to another, each to its parent; a root is its own.
  // An identity never linked is not here and stands for itself.
  std::map<chat::PartnerKey, Node> nodes_;
  // Every identity of each set of two or more, by its root.
  std::map<chat::PartnerKey, std::vector<chat::PartnerKey>> members_;
  // Each listed entry's key and aliases, in list order.
  std::vector<std::vector<chat::PartnerKey>> friends_;
  // The pairs linked for good, each once: what a new session starts from.
  std::set<std::pair<chat::PartnerKey, chat::PartnerKey>> lasting_;
  // The entries that reach each set, by its root.
  std::map<chat::PartnerKey, std::set<std::size_t>> friends_by_root_;
};

}  // namespace app::desktop
