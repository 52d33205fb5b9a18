// Whispers: addressing by presence id, parking until the addressee's
// presence is known, the retry pass after every record, local echoes and
// the server's copies of our own whispers.

#include <algorithm>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "chat/chat_records_debug.hpp"
#include "chat/reply_target.hpp"
#include "chat/session/whisper_resolver.hpp"
#include "chat/session/whisper_names.hpp"
#include "chat/white_space.hpp"
#include "error/try.hpp"
#include "native/model/debug_form.hpp"
#include "native/stream/environment.hpp"

namespace chat::session {

namespace {

using native::model::debug_text;
using native::model::FriendAccount;
using native::model::FriendCharacter;
using native::model::incoming_if;
using native::model::IncomingKind;

constexpr auto kWhisperLifetime = std::chrono::seconds(10);
constexpr char kUnresolved[] = "Battle.net identity could not be resolved";
constexpr char kFriendOffline[] = "the friend is offline";
constexpr char kNoSuchCharacter[] = "no character has that name";

bool whispers_traced() { return native::stream::trace_switches().whispers; }
bool links_traced() { return native::stream::trace_switches().presence_links; }

// The presence id the directory keeps for a key, if any.
template <class Key>
std::optional<std::uint32_t> lookup(const std::map<Key, std::uint32_t>& index, const Key& key) {
  const auto found = index.find(key);
  if (found == index.end()) return std::nullopt;
  return found->second;
}

// The accounts and characters among `keys`.
struct Whose {
  std::set<std::uint32_t> accounts;
  std::set<native::model::ToonHandle> characters;
};
Whose whose(std::span<const PartnerKey> keys) {
  Whose out;
  for (const PartnerKey& key : keys) {
    if (const auto* a = std::get_if<PartnerKey::Account>(&key.value)) out.accounts.insert(a->id);
    if (const auto* c = std::get_if<PartnerKey::Character>(&key.value)) out.characters.insert(c->handle);
  }
  return out;
}

// Whether the presence `now` is, by what it names, one of `keys` (yes),
// someone else (no), or cannot tell (none): its account against theirs when
// both are known, else its character against theirs.
std::optional<bool> names_one_of(const native::presence::PresenceIdentity& now, std::span<const PartnerKey> keys) {
  const Whose known = whose(keys);
  if (now.account && !known.accounts.empty()) return known.accounts.contains(*now.account);
  if (now.toon && !known.characters.empty()) return known.characters.contains(*now.toon);
  return std::nullopt;
}

// Whom a conversation stands for, by the identities the session knows are
// hers now: a friend's, those behind her entry; anybody else's, what her
// lines said of her for good, when the conversation is keyed by one of
// them. The server numbers presences on its own, and an id it gave her may
// be another's once hers is gone: a presence is hers only when it names
// one of these.
// Example: a stranger whose lines named account 66 gives Account{66} and
// her character; a conversation under a character's full name, nothing.
std::vector<PartnerKey> hers(const WhisperPartner& peer, const std::optional<ChatFriend>& listed) {
  if (listed) {
    std::vector<PartnerKey> keys = listed->aliases;
    keys.push_back(listed->key);
    return keys;
  }
  if (std::ranges::find(peer.lasting, peer.key) == peer.lasting.end()) return {};
  return peer.lasting;
}

// The presence the peer's last line came from, while she is online there
// and it is hers: a friend listed by another of her characters, which may
// be offline, or by her account reads a reply where she wrote.
std::optional<std::uint32_t> where_she_wrote(const WhisperPartner& peer, std::span<const PartnerKey> known,
                                             const native::presence::PresenceDirectory& directory) {
  if (!peer.presence_id) return std::nullopt;
  const native::presence::PresenceIdentity now = directory.identity(*peer.presence_id);
  if (!is_online(now.presence_state) || names_one_of(now, known) != true) return std::nullopt;
  return peer.presence_id;
}

// A presence a parked whisper can go to now: of its account, its profile
// and its character, the first the directory knows that is online, else
// the first it knows at all.
enum class Via { Account, Profile, Toon };
std::optional<std::pair<std::uint32_t, Via>> presence_for(const PendingWhisper& whisper,
                                                          const native::presence::PresenceDirectory& directory) {
  std::optional<std::pair<std::uint32_t, Via>> known;
  const auto consider = [&](std::optional<std::uint32_t> id, Via via) {
    if (!id) return false;
    if (is_online(directory.identity(*id).presence_state)) {
      known = {*id, via};
      return true;
    }
    if (!known) known = {*id, via};
    return false;
  };
  if (whisper.account && consider(lookup(directory.accounts(), *whisper.account), Via::Account)) return known;
  if (whisper.profile && consider(directory.presence_for_profile(*whisper.profile), Via::Profile)) return known;
  if (whisper.toon_handle && consider(lookup(directory.toons(), *whisper.toon_handle), Via::Toon)) return known;
  return known;
}

}  // namespace

error::Result<Refusal> WhisperResolver::send(const WhisperTarget& target, const WhisperPartner& peer,
                                             std::string_view body, const WhisperContext& context, Outbox& out) {
  if (whispers_traced()) {
    native::stream::trace_line(
        fmt::format("whisper-submit peer={} target={}\n", debug_text(peer.name), native::model::debug_text(target)));
  }
  const auto& directory = context.directory;
  const auto& friends_ = context.friends;
  const std::optional<ChatFriend> listed = friend_with_key(friends_, context.presence, peer.key);
  const std::vector<PartnerKey> known = hers(peer, listed);
  // She is answered where she wrote from while she is there.
  if (const auto from = where_she_wrote(peer, known, directory)) return submit(peer, *from, body, context, out);
  return std::visit(
      [&](auto& kind) -> error::Result<Refusal> {
        using Kind = std::decay_t<decltype(kind)>;
        PendingWhisper whisper;
        whisper.peer = peer;
        whisper.text = body;
        if constexpr (std::is_same_v<Kind, WhisperTarget::Presence>) {
          // Never sent to whoever has her old number now: a friend goes by
          // the session's own target for her (the window's list may lag
          // it), anybody else by who they are for good, resolved anew.
          if (names_one_of(directory.identity(kind.presence_id), known) == false) {
            if (listed && listed->target != target) return send(listed->target, peer, body, context, out);
            if (!listed) {
              WhisperPartner anew = peer;
              anew.presence_id.reset();
              return send(reply_target(anew, {}), peer, body, context, out);
            }
          }
          return submit(peer, kind.presence_id, body, context, out);
        } else if constexpr (std::is_same_v<Kind, WhisperTarget::Account>) {
          if (auto id = lookup(directory.accounts(), kind.account_id)) return submit(peer, *id, body, context, out);
          const auto known = friends_.find(FriendAccount{kind.account_id});
          if (known != friends_.end() && known->second.profile) {
            if (auto id = directory.presence_for_profile(*known->second.profile)) {
              return submit(peer, *id, body, context, out);
            }
          }
          whisper.account = kind.account_id;
          if (known != friends_.end()) {
            whisper.profile = known->second.profile;
            whisper.toon_name = known->second.toon_name;
          }
          return park(std::move(whisper), context, out);
        } else if constexpr (std::is_same_v<Kind, WhisperTarget::ToonHandle>) {
          whisper.toon_handle = kind.handle;
          // Somebody known by her account is that account on whichever
          // character she is on now, should that one be offline.
          if (const auto* account = std::get_if<PartnerKey::Account>(&peer.key.value);
              account && std::ranges::find(peer.lasting, peer.key) != peer.lasting.end())
            whisper.account = account->id;
          return park(std::move(whisper), context, out);
        } else if constexpr (std::is_same_v<Kind, WhisperTarget::ToonName>) {
          whisper.toon_name = kind.name;
          return park(std::move(whisper), context, out);
        } else {
          for (const auto& [identity, entry] : friends_) {
            if (!names_match(entry, kind.name)) continue;
            if (const auto* character = std::get_if<FriendCharacter>(&identity)) {
              return send(WhisperTarget::ToonHandle{toon_handle_of(*character)}, peer, body, context, out);
            }
            return send(WhisperTarget::Account{std::get<FriendAccount>(identity).id}, peer, body, context, out);
          }
          whisper.typed_name = kind.name;
          return park(std::move(whisper), context, out);
        }
      },
      target.value);
}

error::Result<Refusal> WhisperResolver::park(PendingWhisper whisper, const WhisperContext& context, Outbox& out) {
  if (whisper.toon_handle) {
    if (const auto found = presence_for(whisper, context.directory))
      return submit(whisper.peer, found->first, whisper.text, context, out);
  }
  whisper.queued = context.now();
  const auto handle = whisper.toon_handle;
  const auto name = whisper.toon_name;
  const auto account = whisper.account;
  // The line shows as sent at once, as a whisper to a known presence
  // does; the failure, if it comes, is told under it.
  out.events.push_back(ChatEvent::Whisper{whisper.peer, whisper.text, true});
  pending_.push_back(std::move(whisper));

  // The whisper stays parked whatever these requests give; it fails on its
  // own after ten seconds when nothing resolves it.
  if (handle) {
    auto requested = request_temporary_presence(*handle, context, out);
    if (!requested || *requested) return requested;
  } else if (name) {
    auto requested = request_toon_name(*name, context, out);
    if (!requested || *requested) return requested;
  }
  if (account && requested_friend_toons_.insert(*account).second) return request_friend_toons(*account, context, out);
  return Refusal();
}

error::Result<Refusal> WhisperResolver::request_friend_toons(std::uint32_t account, const WhisperContext& context,
                                                             Outbox& out) {
  if (links_traced()) native::stream::trace_line(fmt::format("whisper-friend-toons account={}\n", account));
  auto request = context.protocol.friend_toons(account);
  if (!request) return Refusal(std::move(request.error()));
  out.records.push_back(std::move(*request));
  return Refusal();
}

error::Result<Refusal> WhisperResolver::request_temporary_presence(const native::model::ToonHandle& handle,
                                                                   const WhisperContext& context, Outbox& out) {
  if (!requested_presences_.insert(handle).second) return Refusal();
  auto request = context.protocol.temporary_presence(std::span(&handle, 1));
  if (!request) return Refusal(std::move(request.error()));
  if (whispers_traced()) {
    native::stream::trace_line(fmt::format("whisper-temporary-presence-request toon={} bits={} hex={}\n",
                                           debug_text(handle), request->size() * 8, native::stream::hex_run(*request)));
  }
  out.records.push_back(std::move(*request));
  return Refusal();
}

error::Result<Refusal> WhisperResolver::request_toon_name(const native::model::ToonFullName& toon,
                                                          const WhisperContext& context, Outbox& out) {
  if (!requested_toon_names_.insert(toon).second) return Refusal();
  auto request = context.protocol.resolve_toon_name(toon);
  if (!request) {
    requested_toon_names_.erase(toon);
    return Refusal(std::move(request.error()));
  }
  out.records.push_back(std::move(*request));
  return Refusal();
}

error::Result<Refusal> WhisperResolver::submit(const WhisperPartner& peer, std::uint32_t presence_id,
                                               std::string_view text, const WhisperContext& context, Outbox& out,
                                               bool shown) {
  auto request = context.protocol.chat_whisper(native::model::WhisperTarget::Presence{presence_id}, text);
  if (!request) return Refusal(std::move(request.error()));
  if (whispers_traced()) {
    const auto route =
        native::model::record("RecordRoute", "slot", std::optional<std::uint8_t>(5), "command", std::uint8_t{19});
    native::stream::trace_line(fmt::format("whisper-send route={} local_presence={} bits={} hex={}\n",
                                           route.render(native::model::DebugStyle::Plain), presence_id,
                                           request->size() * 8, native::stream::hex_run(*request)));
  }
  out.records.push_back(std::move(*request));
  if (!shown) out.events.push_back(ChatEvent::Whisper{peer, std::string(text), true});
  context.echoes.whisper_sent(peer, std::string(text), presence_id, context.now());
  return Refusal();
}

std::string WhisperResolver::failure_reason(const PendingWhisper& whisper, const WhisperContext& context) const {
  if (const auto known = friend_with_key(context.friends, context.presence, whisper.peer.key);
      known && known->presence_state == PresenceState::Offline)
    return kFriendOffline;
  if (whisper.toon_name && !whisper.toon_handle) {
    const auto answer = resolved_toons_.find(*whisper.toon_name);
    if (answer != resolved_toons_.end() && !answer->second) return kNoSuchCharacter;
  }
  return kUnresolved;
}

void WhisperResolver::give_up(PendingWhisper&& whisper, const WhisperContext& context, Outbox& out) const {
  std::string reason = failure_reason(whisper, context);
  out.events.push_back(ChatEvent::WhisperFailed{std::move(whisper.peer), std::move(whisper.text), std::move(reason)});
}

error::Result<void> WhisperResolver::after_record(const native::model::IncomingMessage& message,
                                                  const WhisperContext& context, Outbox& out) {
  const auto& friends_ = context.friends;
  // 1. What the friends list tells about parked addressees.
  for (auto& whisper : pending_) {
    if (!whisper.account && !whisper.toon_name && !whisper.toon_handle && whisper.typed_name) {
      for (const auto& [identity, entry] : friends_) {
        if (!names_match(entry, *whisper.typed_name)) continue;
        if (const auto* character = std::get_if<FriendCharacter>(&identity)) {
          whisper.toon_handle = toon_handle_of(*character);
        } else {
          whisper.account = std::get<FriendAccount>(identity).id;
          whisper.profile = entry.profile;
          whisper.toon_name = entry.toon_name;
        }
        break;
      }
    }
    if (whisper.account && !whisper.toon_name) {
      if (const auto known = friends_.find(FriendAccount{*whisper.account}); known != friends_.end()) {
        whisper.profile = known->second.profile;
        whisper.toon_name = known->second.toon_name;
      }
    }
  }

  // 2. A toon name resolved to a handle. Only a name the session asked
  // about is taken: an answer nobody asked for would file a stranger's
  // lines under whomever it names.
  const auto* resolved = incoming_if<IncomingKind::ToonNameResolved>(message);
  if (resolved && requested_toon_names_.erase(resolved->name) == 0) resolved = nullptr;
  if (resolved) {
    resolved_toons_.insert_or_assign(
        resolved->name, resolved->result == 0 ? resolved->handle : std::optional<native::model::ToonHandle>());
    if (resolved->result == 0 && resolved->handle) {
      for (auto& whisper : pending_) {
        if (whisper.toon_name == resolved->name) whisper.toon_handle = resolved->handle;
      }
      if (auto requested = request_temporary_presence(*resolved->handle, context, out); !requested || *requested) {
        return error::fail(requested ? **requested : requested.error());
      }
    }
  }

  // 3 to 5. Ask for what is missing, once per key, in key order.
  std::set<std::uint32_t> accounts;
  std::set<native::model::ToonFullName> names;
  std::set<native::model::ToonHandle> handles;
  for (const auto& whisper : pending_) {
    if (whisper.account && !whisper.toon_name && !whisper.toon_handle) accounts.insert(*whisper.account);
    if (whisper.toon_name && !whisper.toon_handle) names.insert(*whisper.toon_name);
    if (whisper.toon_handle) handles.insert(*whisper.toon_handle);
  }
  for (const std::uint32_t account : accounts) {
    if (!requested_friend_toons_.insert(account).second) continue;
    if (auto requested = request_friend_toons(account, context, out); !requested || *requested) {
      return error::fail(requested ? **requested : requested.error());
    }
  }
  for (const auto& name : names) {
    if (!requested_toon_names_.insert(name).second) continue;
    if (links_traced()) native::stream::trace_line(fmt::format("whisper-resolve-toon name={}\n", debug_text(name)));
    out.records.push_back(TRY(context.protocol.resolve_toon_name(name)));
  }
  for (const auto& handle : handles) {
    if (auto requested = request_temporary_presence(handle, context, out); !requested || *requested) {
      return error::fail(requested ? **requested : requested.error());
    }
  }

  // Received whispers whose sender the answers have placed go on, and the
  // window learns who wrote lines that went on before.
  if (resolved || incoming_if<IncomingKind::ToonNameResolved>(message) == nullptr) note_placing_news(message, context);
  release_held(context, out);
  tell_placed(message, resolved != nullptr, context, out);

  // 6. Deliver what can be, give up what waited too long (the clock is
  // read only when a whisper waits).
  if (pending_.empty()) return {};
  const auto now = context.now();
  const auto& directory = context.directory;
  for (auto it = pending_.begin(); it != pending_.end();) {
    PendingWhisper& whisper = *it;
    if (now >= whisper.queued && now - whisper.queued >= kWhisperLifetime) {
      if (whispers_traced()) {
        native::stream::trace_line(fmt::format("whisper-timeout peer={} account={} profile={} toon={}\n",
                                               debug_text(whisper.peer.name), debug_text(whisper.account),
                                               debug_text(whisper.profile), debug_text(whisper.toon_handle)));
      }
      give_up(std::move(whisper), context, out);
      it = pending_.erase(it);
      continue;
    }
    const auto found = presence_for(whisper, directory);
    if (!found) {
      ++it;
      continue;
    }
    const auto [id, via] = *found;
    PendingWhisper taken = std::move(whisper);
    it = pending_.erase(it);
    auto submitted = TRY(submit(taken.peer, id, taken.text, context, out, true));
    if (submitted) {
      // Nothing was written: this whisper is lost, the others go on.
      out.events.push_back(ChatEvent::WhisperFailed{taken.peer, taken.text, std::string(submitted->text())});
      continue;
    }
    if (via == Via::Profile && whispers_traced()) {
      native::stream::trace_line(fmt::format("whisper-resolved peer={} profile={} local_presence={}\n",
                                             debug_text(taken.peer.name), debug_text(*taken.profile), id));
    }
    if (via == Via::Toon) {
      requested_presences_.erase(*taken.toon_handle);
      if (links_traced()) {
        native::stream::trace_line(fmt::format("whisper-resolved peer={} toon={} local_presence={}\n",
                                               debug_text(taken.peer.name), debug_text(*taken.toon_handle), id));
      }
    }
  }
  return {};
}

}  // namespace chat::session
