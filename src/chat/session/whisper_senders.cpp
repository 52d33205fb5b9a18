// Whispers coming in: each filed under its sender as the session knows
// them. A character's name is only a name; who wrote is what the server
// says that character is (a friend's known character, or the account or
// character its handle's presence names), asked for when the session does
// not know yet.

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "chat/session/whisper_resolver.hpp"
#include "error/try.hpp"

namespace chat::session {

namespace {

using native::model::ToonFullName;

bool is_account(const PartnerKey& key) { return std::holds_alternative<PartnerKey::Account>(key.value); }

// A presence's portrait: its own, else what the read of its profile gave.
std::optional<ImageTableEntry> portrait_of(const native::presence::PresenceIdentity& identity,
                                           const PresenceTracker& presence) {
  if (identity.avatar) return *identity.avatar;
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
  WhisperPartner partner = listed_or_placed(toon, context);
  // Who wrote, by every identity known of her, whichever conversation the
  // line goes to: the window keeps them together. The handle and the
  // account its presence names are hers for good; her character's name,
  // and what a toon page says of it, only while this session lasts.
  std::vector<PartnerKey>& lasting = partner.lasting;
  if (const auto resolved = resolved_toons_.find(toon); resolved != resolved_toons_.end() && resolved->second) {
    lasting.emplace_back(PartnerKey::Character{*resolved->second});
    const auto& toons = context.directory.toons();
    if (const auto found = toons.find(*resolved->second); found != toons.end()) {
      if (const auto account = context.directory.identity(found->second).account)
        lasting.emplace_back(PartnerKey::Account{*account});
    }
  }
  std::sort(lasting.begin(), lasting.end());
  std::vector<PartnerKey>& identities = partner.identities;
  identities = lasting;
  identities.emplace_back(PartnerKey::Toon{toon});
  // A friend's toon page says whose character this is.
  for (const auto& [identity, entry] : context.friends)
    if (entry.toon_name == toon) identities.push_back(partner_key_of(identity));
  std::sort(identities.begin(), identities.end());
  identities.erase(std::unique(identities.begin(), identities.end()), identities.end());
  return partner;
}

WhisperPartner WhisperResolver::listed_or_placed(const ToonFullName& toon, const WhisperContext& context) const {
  // Where she wrote from, when the server has placed that character: a
  // friend is answered there while she is online there, whatever character
  // or account the list names her by.
  std::optional<PartnerKey> character;
  std::optional<std::uint32_t> id;
  if (const auto resolved = resolved_toons_.find(toon); resolved != resolved_toons_.end() && resolved->second) {
    character = PartnerKey::Character{*resolved->second};
    const auto& toons = context.directory.toons();
    if (const auto found = toons.find(*resolved->second); found != toons.end()) id = found->second;
  }
  const auto listed = [&](ChatFriend known) {
    WhisperPartner partner = partner_of_friend(std::move(known));
    if (id) partner.presence_id = id;
    return partner;
  };
  if (auto known = friend_of_toon(context.friends, context.presence, toon)) return listed(std::move(*known));
  WhisperPartner partner;
  partner.key = character ? *character : PartnerKey::Toon{toon};
  partner.name = toon.name;
  if (id) {
    const auto identity = context.directory.identity(*id);
    if (identity.account) partner.key = PartnerKey::Account{*identity.account};
    partner.presence_id = id;
    partner.avatar = portrait_of(identity, context.presence);
    partner.presence_state = identity.presence_state;
  }
  // Whether they are a friend is for the friends list as it is now to say,
  // by whichever identity it knows them: a friend listed by character is
  // herself also when her presence names her account.
  if (auto known = friend_with_key(context.friends, context.presence, partner.key)) return listed(std::move(*known));
  if (!character) return partner;
  if (auto known = friend_with_key(context.friends, context.presence, *character)) return listed(std::move(*known));
  return partner;
}

bool WhisperResolver::placeable(const ToonFullName& toon, const WhisperContext& context) const {
  if (gone_on_.contains(toon) || plays(context.friends, toon)) return true;
  const auto resolved = resolved_toons_.find(toon);
  if (resolved == resolved_toons_.end()) return false;
  // A name the server does not know stays a name.
  return !resolved->second || context.directory.toons().contains(*resolved->second);
}

error::Result<std::optional<ChatEvent::Whisper>> WhisperResolver::received(native::model::ChatWhisper whisper,
                                                                           const WhisperContext& context, Outbox& out) {
  const ToonFullName& toon = whisper.peer;
  // A later line from a sender still waiting waits behind the earlier ones.
  bool wait = held_.contains(toon);
  if (!wait && !placeable(toon, context)) {
    const auto resolved = resolved_toons_.find(toon);
    const Refusal unasked = resolved == resolved_toons_.end()
                                ? TRY(request_toon_name(toon, context, out))
                                : TRY(request_temporary_presence(*resolved->second, context, out));
    // A name the request cannot carry is never answered: the line goes on
    // as it is.
    wait = !unasked;
  }
  if (wait) {
    hold(std::move(whisper), context);
    return std::optional<ChatEvent::Whisper>();
  }
  WhisperPartner partner = partner_of(toon, context);
  went_on(toon, partner);
  return std::optional<ChatEvent::Whisper>(ChatEvent::Whisper{std::move(partner), std::move(whisper.body), false});
}

void WhisperResolver::went_on(const ToonFullName& toon, const WhisperPartner& partner) {
  gone_on_.insert(toon);
  const auto resolved = resolved_toons_.find(toon);
  // A name the server does not know has nothing more to tell.
  if (resolved != resolved_toons_.end() && !resolved->second) return;
  if (std::ranges::any_of(partner.lasting, is_account)) {
    unplaced_.erase(toon);
    return;
  }
  unplaced_.insert_or_assign(toon, partner.lasting);
  // Its presence, when it comes, names the account.
  if (resolved != resolved_toons_.end() && partner.presence_id == std::nullopt)
    unplaced_by_handle_[*resolved->second].insert(toon);
}

void WhisperResolver::hold(native::model::ChatWhisper whisper, const WhisperContext& context) {
  const auto now = context.now();
  const std::uint64_t arrival = arrivals_++;
  auto [lines, first] = held_.try_emplace(whisper.peer);
  if (first) {
    first_held_.push_back({now, arrival, whisper.peer});
    // Resolved to a handle whose presence is on its way: the presence
    // update places the sender.
    if (const auto resolved = resolved_toons_.find(whisper.peer); resolved != resolved_toons_.end() && resolved->second)
      awaiting_presence_[*resolved->second].insert(whisper.peer);
  }
  lines->second.push_back({std::move(whisper), now, arrival});
  ++held_count_;
}

void WhisperResolver::note_placing_news(const native::model::IncomingMessage& message, const WhisperContext& context) {
  if (held_.empty()) return;
  using native::model::incoming_if;
  using native::model::IncomingKind;
  switch (native::model::incoming_kind(message)) {
    case IncomingKind::ToonNameResolved: {
      const auto& answer = *incoming_if<IncomingKind::ToonNameResolved>(message);
      if (!held_.contains(answer.name)) return;
      news_.insert(answer.name);
      if (answer.result == 0 && answer.handle && !context.directory.toons().contains(*answer.handle))
        awaiting_presence_[*answer.handle].insert(answer.name);
      return;
    }
    case IncomingKind::PresenceUpdate: {
      const auto& update = *incoming_if<IncomingKind::PresenceUpdate>(message);
      for (const std::uint32_t id : {update.local_presence_id, update.master_presence_id}) {
        if (id == 0) continue;
        const auto toon = context.directory.identity(id).toon;
        if (!toon) continue;
        const auto waiting = awaiting_presence_.find(*toon);
        if (waiting == awaiting_presence_.end()) continue;
        news_.insert(waiting->second.begin(), waiting->second.end());
        awaiting_presence_.erase(waiting);
      }
      return;
    }
    // Rare records that may place anyone: every held sender is looked at.
    case IncomingKind::PresenceFields:
    case IncomingKind::Friends:
    case IncomingKind::FriendToons:
      for (const auto& [toon, lines] : held_) news_.insert(toon);
      return;
    default: return;
  }
}

void WhisperResolver::release_held(const WhisperContext& context, Outbox& out) {
  if (held_.empty()) {
    news_.clear();
    return;
  }
  std::vector<ToonFullName> going;
  for (const ToonFullName& toon : news_)
    if (held_.contains(toon) && placeable(toon, context)) going.push_back(toon);
  news_.clear();
  // The oldest first held whisper decides whether any waited too long.
  const auto now = context.now();
  while (!first_held_.empty()) {
    const FirstHeld& first = first_held_.front();
    const auto lines = held_.find(first.toon);
    if (lines == held_.end() || lines->second.front().arrival != first.arrival) {
      first_held_.pop_front();  // that sender went on since
      continue;
    }
    if (now < first.held || now - first.held < kHoldLimit) break;
    going.push_back(first.toon);
    first_held_.pop_front();
  }
  pass_on(going, context, out);
}

void WhisperResolver::pass_on(const std::vector<ToonFullName>& going, const WhisperContext& context, Outbox& out) {
  if (going.empty()) return;
  std::vector<std::pair<HeldWhisper, const WhisperPartner*>> lines;
  std::vector<WhisperPartner> partners;
  partners.reserve(going.size());
  for (const ToonFullName& toon : going) {
    const auto held = held_.find(toon);
    if (held == held_.end()) continue;  // named twice
    partners.push_back(partner_of(toon, context));
    went_on(toon, partners.back());
    for (HeldWhisper& line : held->second) lines.emplace_back(std::move(line), &partners.back());
    held_count_ -= held->second.size();
    held_.erase(held);
    // Gone on: no longer waiting for a presence.
    if (const auto resolved = resolved_toons_.find(toon); resolved != resolved_toons_.end() && resolved->second) {
      if (const auto waiting = awaiting_presence_.find(*resolved->second); waiting != awaiting_presence_.end()) {
        waiting->second.erase(toon);
        if (waiting->second.empty()) awaiting_presence_.erase(waiting);
      }
    }
  }
  // As they arrived, whoever wrote them.
  std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first.arrival < b.first.arrival; });
  for (auto& [line, partner] : lines)
    out.events.push_back(ChatEvent::Whisper{*partner, std::move(line.whisper.body), false});
  if (held_.empty()) first_held_.clear();
}

void WhisperResolver::tell_placed(const native::model::IncomingMessage& message, bool answer_taken,
                                  const WhisperContext& context, Outbox& out) {
  if (unplaced_.empty()) return;
  using native::model::incoming_if;
  using native::model::IncomingKind;
  std::set<ToonFullName> news;
  if (const auto* answer = incoming_if<IncomingKind::ToonNameResolved>(message)) {
    if (!answer_taken || !unplaced_.contains(answer->name)) return;
    // A name the server does not know stays a name.
    if (answer->result != 0 || !answer->handle) {
      unplaced_.erase(answer->name);
      return;
    }
    news.insert(answer->name);
    if (!context.directory.toons().contains(*answer->handle)) unplaced_by_handle_[*answer->handle].insert(answer->name);
  } else if (incoming_if<IncomingKind::PresenceUpdate>(message)) {
    // The few handles waiting are looked up, rather than every update's
    // identity built: presence updates are many.
    const auto& toons = context.directory.toons();
    for (auto waiting = unplaced_by_handle_.begin(); waiting != unplaced_by_handle_.end();) {
      if (!toons.contains(waiting->first)) {
        ++waiting;
        continue;
      }
      news.insert(waiting->second.begin(), waiting->second.end());
      waiting = unplaced_by_handle_.erase(waiting);
    }
  }
  for (const ToonFullName& toon : news) {
    const auto told = unplaced_.find(toon);
    if (told == unplaced_.end()) continue;
    WhisperPartner partner = partner_of(toon, context);
    if (partner.lasting == told->second) continue;
    // Placed for good once her account is known: nothing further to tell.
    if (std::ranges::any_of(partner.lasting, is_account))
      unplaced_.erase(told);
    else
      told->second = partner.lasting;
    out.events.push_back(ChatEvent::Whisper{std::move(partner), {}, false, true});
  }
}

void WhisperResolver::wind_up(const WhisperContext& context, Outbox& out) {
  std::vector<ToonFullName> going;
  going.reserve(held_.size());
  for (const auto& [toon, lines] : held_) going.push_back(toon);
  pass_on(going, context, out);
  for (PendingWhisper& whisper : pending_) {
    out.events.push_back(ChatEvent::WhisperFailed{std::move(whisper.peer), std::move(whisper.text),
                                                  std::string(ChatEvent::WhisperFailed::kConnectionClosed)});
  }
  pending_.clear();
}

}  // namespace chat::session
