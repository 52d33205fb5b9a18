// Whispers coming in: each filed under its sender as the session knows
// them. A character's name is only a name; who wrote is what the server
// says that character is (a friend's known character, or the account or
// character its handle's presence names), asked for when the session does
// not know yet.

#include <algorithm>
#include <set>
#include <utility>

#include "chat/session/native_values.hpp"
#include "chat/session/whisper_resolver.hpp"
#include "error/try.hpp"

namespace chat::session {

namespace {

using native::model::ToonFullName;

// A presence's portrait: its own, else what the read of its profile gave.
std::optional<ImageTableEntry> portrait_of(const native::presence::PresenceIdentity& identity,
                                           const PresenceTracker& presence) {
  if (identity.avatar) return to_chat(*identity.avatar);
  if (!identity.profile) return std::nullopt;
  const auto cached = presence.portrait_cache().find(*identity.profile);
  return cached == presence.portrait_cache().end() ? std::nullopt : cached->second;
}

WhisperPartner partner_of_friend(ChatFriend listed) {
  WhisperPartner partner;
  partner.key = std::move(listed.key);
  partner.name = std::move(listed.name);
  if (const auto* presence = std::get_if<WhisperTarget::Presence>(&listed.target.value))
    partner.presence_id = presence->presence_id;
  partner.avatar = listed.avatar;
  partner.presence_state = listed.presence_state;
  return partner;
}

bool plays(const FriendMap& friends, const ToonFullName& toon) {
  return std::any_of(friends.begin(), friends.end(),
                     [&](const auto& friend_entry) { return friend_entry.second.toon_name == toon; });
}

}  // namespace

WhisperPartner WhisperResolver::partner_of(const ToonFullName& toon, const WhisperContext& context) const {
  if (auto known = friend_of_toon(context.friends, context.presence, toon)) return partner_of_friend(std::move(*known));
  WhisperPartner partner;
  partner.key = PartnerKey::Toon{to_chat(toon)};
  partner.name = toon.name;
  std::optional<std::uint32_t> id;
  if (const auto resolved = resolved_toons_.find(toon); resolved != resolved_toons_.end() && resolved->second) {
    partner.key = PartnerKey::Character{to_chat(*resolved->second)};
    const auto& toons = context.directory.toons();
    if (const auto found = toons.find(*resolved->second); found != toons.end()) id = found->second;
  }
  if (id) {
    const auto identity = context.directory.identity(*id);
    if (identity.account) partner.key = PartnerKey::Account{*identity.account};
    partner.presence_id = id;
    partner.avatar = portrait_of(identity, context.presence);
    partner.presence_state = identity.presence_state;
  }
  if (const auto placed = placed_.find(toon); placed != placed_.end()) partner.key = placed->second;
  // A friend's account or character writing from a character the friends
  // list does not name is still the friend.
  if (auto known = friend_with_key(context.friends, context.presence, partner.key))
    return partner_of_friend(std::move(*known));
  return partner;
}

bool WhisperResolver::placeable(const ToonFullName& toon, const WhisperContext& context) const {
  if (placed_.contains(toon) || plays(context.friends, toon)) return true;
  const auto resolved = resolved_toons_.find(toon);
  if (resolved == resolved_toons_.end()) return false;
  // A name the server does not know stays a name.
  return !resolved->second || context.directory.toons().contains(*resolved->second);
}

error::Result<std::optional<ChatEvent::Whisper>> WhisperResolver::received(native::model::ChatWhisper whisper,
                                                                           const WhisperContext& context, Outbox& out) {
  const ToonFullName& toon = whisper.peer;
  const bool behind =
      std::any_of(held_.begin(), held_.end(), [&](const HeldWhisper& h) { return h.whisper.peer == toon; });
  bool wait = behind;
  if (!behind && !placeable(toon, context)) {
    const auto resolved = resolved_toons_.find(toon);
    const Refusal unasked = resolved == resolved_toons_.end()
                                ? TRY(request_toon_name(toon, context, out))
                                : TRY(request_temporary_presence(*resolved->second, context, out));
    // A name the request cannot carry is never answered: the line goes on
    // as it is.
    wait = !unasked;
  }
  if (wait) {
    held_.push_back({std::move(whisper), context.now()});
    return std::optional<ChatEvent::Whisper>();
  }
  WhisperPartner partner = partner_of(toon, context);
  placed_.try_emplace(toon, partner.key);
  return std::optional<ChatEvent::Whisper>(ChatEvent::Whisper{std::move(partner), std::move(whisper.body), false});
}

void WhisperResolver::release_held(const WhisperContext& context, Outbox& out) {
  if (held_.empty()) return;
  const auto now = context.now();
  // A character's later lines wait behind its earlier ones.
  std::set<ToonFullName> waiting;
  for (auto it = held_.begin(); it != held_.end();) {
    const ToonFullName& toon = it->whisper.peer;
    const bool overdue = now >= it->held && now - it->held >= kHoldLimit;
    if (waiting.contains(toon) || (!overdue && !placeable(toon, context))) {
      waiting.insert(toon);
      ++it;
      continue;
    }
    WhisperPartner partner = partner_of(toon, context);
    placed_.try_emplace(toon, partner.key);
    out.events.push_back(ChatEvent::Whisper{std::move(partner), std::move(it->whisper.body), false});
    it = held_.erase(it);
  }
}

}  // namespace chat::session
