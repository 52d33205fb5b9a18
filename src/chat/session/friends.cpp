/*
 * Maintains the friends map from the server's updates and toon pages, and turns it into the list
 * the window shows. A snapshot combines each entry with what the presence tracker knows, picks
 * where a whisper to that friend should go, and folds names that differ only in case into one row.
 * The lookups by toon or by key find an entry in the map and then return its row from a fresh
 * snapshot, so they agree with the list. No state is kept here: the map and the tracker belong to
 * the caller.
 */
#include "chat/session/friends.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "chat/session/presence_tracker.hpp"
#include "chat/white_space.hpp"
#include "metadata/utf8.hpp"
#include "native/model/debug_form.hpp"
#include "native/stream/environment.hpp"

namespace chat::session {

namespace {

using native::model::FriendAccount;
using native::model::FriendCharacter;
using native::model::FriendEntry;

constexpr std::uint32_t kStarCraftProgram = 0x5332;  // "S2"

// An absent field means unchanged, not cleared, so a stored value can be replaced by an update but
// not emptied by one.
template <class T>
void merge_field(std::optional<T>& stored, const std::optional<T>& update) {
  if (update) stored = update;
}

// The presence id the directory knows for a friend, if any.
std::optional<std::uint32_t> presence_of(const FriendEntry& entry,
                                         const native::presence::PresenceDirectory& directory) {
  std::optional<std::uint32_t> id;
  if (const auto* character = std::get_if<FriendCharacter>(&entry.identity)) {
    if (auto found = directory.toons().find(toon_handle_of(*character)); found != directory.toons().end()) {
      id = found->second;
    }
  } else {
    const auto account = std::get<FriendAccount>(entry.identity).id;
    if (auto found = directory.accounts().find(account); found != directory.accounts().end()) id = found->second;
  }
  // The profile is the last resort, tried when the friend's own character or account is not in the
  // directory.
  if (!id && entry.profile) id = directory.presence_for_profile(*entry.profile);
  return id;
}

// The name a friend is listed by: display name, else full name, trimmed;
// blank leaves the friend out.
std::string listed_name(const FriendEntry& entry) {
  // The choice goes by which field is present, not by its content: a display name of blanks is
  // still chosen over a full name, and the friend is then left out.
  const std::string& chosen = entry.display_name ? *entry.display_name
                              : entry.full_name  ? *entry.full_name
                                                 : std::string();
  return std::string(trim_white_space(chosen));
}

}  // namespace

PartnerKey partner_key_of(const native::model::FriendIdentity& identity) {
  if (const auto* character = std::get_if<FriendCharacter>(&identity))
    return PartnerKey::Character{toon_handle_of(*character)};
  return PartnerKey::Account{std::get<FriendAccount>(identity).id};
}

native::model::ToonHandle toon_handle_of(const FriendCharacter& character) {
  // A region that does not fit in a byte becomes 1 instead of being cut down: 256 would otherwise
  // turn into 0. Keys and directory lookups both go through here, so they agree on the result.
  const auto region = character.region > 255 ? std::uint8_t{1} : static_cast<std::uint8_t>(character.region);
  return native::model::ToonHandle{region, character.program_id, character.realm, character.id};
}

// Updates are applied in their order, so a removal followed by a new entry for the same identity
// starts afresh, with nothing merged from the old one. Removing an unknown friend does nothing.
void apply_friend_updates(FriendMap& friends, const std::vector<native::model::FriendUpdate>& updates) {
  for (const auto& update : updates) {
    const auto& entry = update.entry;
    if (update.operation == native::model::FriendOperation::Remove) {
      friends.erase(entry.identity);
      continue;
    }
    const auto stored = friends.find(entry.identity);
    if (stored == friends.end()) {
      friends.emplace(entry.identity, entry);
      continue;
    }
    FriendEntry& known = stored->second;
    merge_field(known.display_name, entry.display_name);
    merge_field(known.full_name, entry.full_name);
    merge_field(known.note, entry.note);
    merge_field(known.profile, entry.profile);
    merge_field(known.toon_name, entry.toon_name);
  }
}

void apply_friend_toons(FriendMap& friends, const native::model::FriendToonPage& page) {
  if (native::stream::trace_switches().avatars || native::stream::trace_switches().whispers) {
    std::string lines =
        fmt::format("friend-toons-response entries={} complete={}\n", page.entries.size(), page.complete);
    for (const auto& toon : page.entries) {
      lines +=
          fmt::format("friend-toon account={} program={:08x} profile={} name={}\n", toon.account_id, toon.program_id,
                      native::model::debug_text(toon.profile), native::model::debug_text(toon.toon_name));
    }
    native::stream::trace_line(lines);
  }
  for (const auto& toon : page.entries) {
    if (toon.program_id != kStarCraftProgram) continue;
    // Looked up as an account, so friends stored under a character are not changed by these pages,
    // and accounts not in the map are not added.
    const auto found = friends.find(FriendAccount{toon.account_id});
    if (found == friends.end()) continue;
    // A missing profile keeps the stored one, while the toon name is overwritten each time. With
    // several matching toons for one account, the last on the page gives the name.
    if (toon.profile) found->second.profile = toon.profile;
    found->second.toon_name = toon.toon_name;
  }
}

std::vector<ChatFriend> friend_snapshot(const FriendMap& friends, const PresenceTracker& presence) {
  const auto& directory = presence.directory();
  // Keyed by the lowercased name, which both folds "Ann" and "ANN" into one row and gives the list
  // its order.
  std::map<std::string, ChatFriend> by_name;  // std::string orders by bytes
  for (const auto& [identity, entry] : friends) {
    const std::string name = listed_name(entry);
    if (name.empty()) continue;

    std::optional<ImageTableEntry> avatar;
    if (entry.profile) {
      if (auto cached = presence.portrait_cache().find(*entry.profile); cached != presence.portrait_cache().end()) {
        avatar = cached->second;
      }
    }
    // The target and the offline state are only initial values: one of the four branches below
    // sets the target, and a known presence id also sets the state.
    ChatFriend item{name,
                    entry.full_name,
                    entry.note,
                    WhisperTarget::Account{0},
                    avatar,
                    PresenceState::Offline,
                    partner_key_of(identity)};
    // Whoever she is known as besides, so that the window finds a
    // conversation filed under any of them.
    if (entry.toon_name) item.aliases.push_back(PartnerKey::Toon{*entry.toon_name});
    // Targets are tried from the most direct: a known presence, then the toon name, then the
    // identity the friend is stored under.
    if (const auto id = presence_of(entry, directory)) {
      const auto known = directory.identity(*id);
      item.presence_state = known.presence_state;
      item.target = WhisperTarget::Presence{*id};
      if (known.toon) item.aliases.push_back(PartnerKey::Character{*known.toon});
      if (known.account) item.aliases.push_back(PartnerKey::Account{*known.account});
    } else if (entry.toon_name) {
      item.target = WhisperTarget::ToonName{*entry.toon_name};
    } else if (const auto* character = std::get_if<FriendCharacter>(&identity)) {
      item.target = WhisperTarget::ToonHandle{toon_handle_of(*character)};
    } else {
      item.target = WhisperTarget::Account{std::get<FriendAccount>(identity).id};
    }

    // The item is passed as an lvalue and therefore copied, so it is still whole for the merge
    // below when the name is already taken.
    auto [kept, inserted] = by_name.try_emplace(metadata::utf8::to_lower(name), item);
    if (inserted) continue;
    ChatFriend& first = kept->second;
    if (!first.avatar) first.avatar = item.avatar;
    // State and target move together, so that a whisper goes to the identity that is online. If
    // "Ann" is offline and "ANN" online, the row keeps the name "Ann" but takes the target of
    // "ANN". If both are online, the first stays.
    if (is_online(item.presence_state) && !is_online(first.presence_state)) {
      first.presence_state = item.presence_state;
      first.target = std::move(item.target);
    }
    // One entry, one conversation: hers is the first's.
    first.aliases.push_back(std::move(item.key));
    first.aliases.insert(first.aliases.end(), std::make_move_iterator(item.aliases.begin()),
                         std::make_move_iterator(item.aliases.end()));
  }
  std::vector<ChatFriend> out;
  out.reserve(by_name.size());
  for (auto& [key, item] : by_name) {
    // Sorting comes first because unique drops only neighbouring duplicates. The row's own key is
    // then removed, as it can come in as an alias, for instance when the presence identity names
    // the same account.
    std::sort(item.aliases.begin(), item.aliases.end());
    item.aliases.erase(std::unique(item.aliases.begin(), item.aliases.end()), item.aliases.end());
    std::erase(item.aliases, item.key);
    out.push_back(std::move(item));
  }
  return out;
}

namespace {

// A friend as the list shows her: friends whose names differ only in
// letter case share one row, named after the first in map order.
std::optional<ChatFriend> listed_as(const FriendMap& friends, const PresenceTracker& presence,
                                    const FriendEntry& entry) {
  const std::string name = listed_name(entry);
  if (name.empty()) return std::nullopt;
  const std::string key = metadata::utf8::to_lower(name);
  // Builds the whole list to return one row, so the cost grows with the number of friends on each
  // lookup.
  for (ChatFriend& listed : friend_snapshot(friends, presence))
    if (metadata::utf8::to_lower(listed.name) == key) return std::move(listed);
  return std::nullopt;
}

}  // namespace

std::optional<ChatFriend> friend_of_toon(const FriendMap& friends, const PresenceTracker& presence,
                                         const native::model::ToonFullName& toon) {
  // An entry without a toon name equals no toon. When several entries carry the same one, the
  // first in map order is taken.
  const auto known = std::find_if(friends.begin(), friends.end(),
                                  [&](const auto& friend_entry) { return friend_entry.second.toon_name == toon; });
  if (known == friends.end()) return std::nullopt;
  return listed_as(friends, presence, known->second);
}

std::optional<ChatFriend> friend_with_key(const FriendMap& friends, const PresenceTracker& presence,
                                          const PartnerKey& key) {
  // Compares only the key made from the stored identity; a key known merely as an alias of a row
  // finds nothing here. The returned row may carry another key if the friend was folded into an
  // earlier entry.
  const auto known = std::find_if(friends.begin(), friends.end(),
                                  [&](const auto& friend_entry) { return partner_key_of(friend_entry.first) == key; });
  if (known == friends.end()) return std::nullopt;
  return listed_as(friends, presence, known->second);
}

}  // namespace chat::session
