/*
 * Groups identities into disjoint sets by parent links, and keeps beside them each set's members
 * and the friends entries that reach it, both filed under the set's root. Sets are merged in join
 * alone, which moves both listings to the surviving root. Friends entries never merge sets;
 * person_of follows them at each query, so a changed list leaves no trace in the sets. Sets cannot
 * be split, so new_session rebuilds them from the lasting pairs.
 */
#include "app/desktop/model/person_index.hpp"

#include <algorithm>
#include <iterator>
#include <utility>
#include <variant>

namespace app::desktop {

// The result refers either to the argument or to a parent stored in the nodes, so it lives no
// longer than these.
const chat::PartnerKey& PersonIndex::root_of(const chat::PartnerKey& key) const {
  const chat::PartnerKey* at = &key;
  // Sets join by size, so a walk is a few steps however many they hold.
  for (auto node = nodes_.find(*at); node != nodes_.end() && node->second.parent != *at; node = nodes_.find(*at))
    at = &node->second.parent;
  return *at;
}

void PersonIndex::join(const chat::PartnerKey& a, const chat::PartnerKey& b) {
  // Copies, because the two are swapped below and serve as map keys after the links have changed.
  chat::PartnerKey big = root_of(a);
  chat::PartnerKey small = root_of(b);
  if (big == small) return;
  Node* big_node = &nodes_.try_emplace(big, Node{big}).first->second;
  Node* small_node = &nodes_.try_emplace(small, Node{small}).first->second;
  // The smaller set goes under the larger, so that walks stay short.
  if (big_node->size < small_node->size) {
    std::swap(big, small);
    std::swap(big_node, small_node);
  }
  big_node->size += small_node->size;
  // From here on the smaller node's size is out of date, which does no harm: sizes are compared
  // between roots only.
  small_node->parent = big;
  std::vector<chat::PartnerKey>& all = members_[big];
  // A set of one has no list yet, so its root is entered first. Joining two unlinked identities a
  // and b lists a, b under a.
  if (all.empty()) all.push_back(big);
  if (const auto theirs = members_.find(small); theirs != members_.end()) {
    all.insert(all.end(), std::make_move_iterator(theirs->second.begin()),
               std::make_move_iterator(theirs->second.end()));
    members_.erase(theirs);
  } else {
    all.push_back(small);
  }
  if (const auto listed = friends_by_root_.find(small); listed != friends_by_root_.end()) {
    std::set<std::size_t> entries = std::move(listed->second);
    friends_by_root_.erase(listed);
    // An entry that reached both sets is kept once, as merge leaves duplicates behind.
    friends_by_root_[big].merge(entries);
  }
}

void PersonIndex::link(std::span<const chat::PartnerKey> lasting, std::span<const chat::PartnerKey> identities) {
  for (std::size_t i = 1; i < lasting.size(); ++i) {
    // A pair already recorded is already joined, here or by new_session, so it is skipped.
    if (lasting_.emplace(lasting[0], lasting[i]).second) join(lasting[0], lasting[i]);
  }
  // These links are not recorded, which is why they end with the session.
  for (std::size_t i = 1; i < identities.size(); ++i) join(identities[0], identities[i]);
  if (!lasting.empty() && !identities.empty()) join(lasting[0], identities[0]);
}

void PersonIndex::set_friends(std::span<const chat::ChatFriend> friends) {
  friends_.clear();
  for (const chat::ChatFriend& f : friends) {
    std::vector<chat::PartnerKey>& keys = friends_.emplace_back();
    keys.reserve(1 + f.aliases.size());
    // The key goes ahead of the aliases because person_of takes an entry's front as the
    // conversation's key.
    keys.push_back(f.key);
    keys.insert(keys.end(), f.aliases.begin(), f.aliases.end());
  }
  index_friends();
}

void PersonIndex::index_friends() {
  friends_by_root_.clear();
  for (std::size_t entry = 0; entry < friends_.size(); ++entry)
    for (const chat::PartnerKey& key : friends_[entry]) friends_by_root_[root_of(key)].insert(entry);
}

void PersonIndex::new_session() {
  nodes_.clear();
  members_.clear();
  friends_by_root_.clear();
  // The lasting pairs must be joined before the friends are indexed, since the index files entries
  // under the roots of that moment.
  for (const auto& [a, b] : lasting_) join(a, b);
  for (std::vector<chat::PartnerKey>& keys : friends_)
    std::erase_if(
        keys, [](const chat::PartnerKey& key) { return std::holds_alternative<chat::PartnerKey::Toon>(key.value); });
  index_friends();
}

void PersonIndex::clear() { *this = PersonIndex(); }

PersonIndex::Person PersonIndex::person_of(std::span<const chat::PartnerKey> keys,
                                           const chat::PartnerKey& fallback) const {
  std::set<chat::PartnerKey> roots;
  std::vector<chat::PartnerKey> waiting;
  for (const chat::PartnerKey& key : keys)
    if (roots.insert(root_of(key)).second) waiting.push_back(root_of(key));
  // The entries that reach her, and the sets they reach in turn: friends
  // are few, and an entry is looked at once.
  std::set<std::size_t> entries;
  // Goes from sets to entries and back until nothing new turns up. Example: entry 0 holds a and b,
  // entry 1 holds b and c, none linked; asking for c reaches entry 1, then b, entry 0 and a, so
  // the person's key is entry 0's.
  while (!waiting.empty()) {
    const chat::PartnerKey root = std::move(waiting.back());
    waiting.pop_back();
    const auto listed = friends_by_root_.find(root);
    if (listed == friends_by_root_.end()) continue;
    for (const std::size_t entry : listed->second) {
      if (!entries.insert(entry).second) continue;
      for (const chat::PartnerKey& key : friends_[entry])
        if (roots.insert(root_of(key)).second) waiting.push_back(root_of(key));
    }
  }
  Person person{entries.empty() ? fallback : friends_[*entries.begin()].front(), {}};
  for (const chat::PartnerKey& root : roots) {
    // A root without a member list was never linked and is the whole of its set.
    if (const auto all = members_.find(root); all != members_.end())
      person.identities.insert(person.identities.end(), all->second.begin(), all->second.end());
    else
      person.identities.push_back(root);
  }
  return person;
}

std::vector<PersonIndex::Person> PersonIndex::friends() const {
  std::vector<Person> people;
  std::set<chat::PartnerKey> seen;
  for (const std::vector<chat::PartnerKey>& keys : friends_) {
    Person person = person_of(keys, keys.front());
    // Entries that reach each other yield the same key, that of the first of them, so later ones
    // are dropped.
    if (seen.insert(person.key).second) people.push_back(std::move(person));
  }
  return people;
}

}  // namespace app::desktop
