// The responder's table: one row per request route of the client, with the
// answer the fake chat server gives, drawn from the world.

#include <algorithm>

#include <unicode/unistr.h>

#include "error/try.hpp"
#include "responder.hpp"
#include "session_records.hpp"

namespace peers {

namespace {

using bsn::BsnValue;
using native::protocol::FieldList;
using Protocol = native::protocol::Zo2NativeProtocol;
namespace model = native::model;

using Answers = error::Result<std::vector<Bytes>>;

// Collects built records; the first failure wins.
struct Batch {
  std::vector<Bytes> records;
  std::optional<error::Error> failure;
  // Returns itself, so calls can be chained. Builders passed after a failure still run, but done()
  // then drops what was collected.
  Batch& add(error::Result<Bytes> record) {
    if (!record && !failure) failure = record.error();
    if (record) records.push_back(std::move(*record));
    return *this;
  }
  // Moves the records out, so call it once. They come out in the order added, which is the order
  // they are sent.
  Answers done() {
    if (failure) return error::fail(*failure);
    return std::move(records);
  }
};

Answers nothing(const Protocol&, const ServerWorld&, ResponderState&, const ClientRequest&) {
  return std::vector<Bytes>{};
}

// Null when `value` is no struct, lacks the field, or holds an empty optional there, so callers
// need one test for all three. The pointer goes into `value` and lives no longer than it.
const BsnValue* member(const BsnValue& value, std::string_view name) {
  const auto* s = value.as_struct();
  const bsn::BsnField* field = s != nullptr ? s->get(name) : nullptr;
  if (field == nullptr) return nullptr;
  const BsnValue* v = &field->value;
  while (const auto* optional = v->as_optional()) {
    if (!optional->has_value()) return nullptr;
    v = optional->get();
  }
  return v;
}

// Reads a four-character code or an integer as a plain number. Null and other types give 0, so a
// missing field cannot be told from a zero.
std::uint64_t number(const BsnValue* value) {
  if (value == nullptr) return 0;
  if (const auto* code = value->as_four_cc()) return *code;
  if (const auto* integer = value->as_integer()) return static_cast<std::uint64_t>(*integer);
  return 0;
}

// Our own toon as it shows in member pages.
model::ToonFullName own_name(const ServerWorld& world) {
  // Region, program and realm come from the selected handle, the name from the world's first toon,
  // whichever toon the client selected.
  const model::ToonHandle& h = world.selected_handle;
  return {h.region, h.program_id, h.realm, world.toons.empty() ? "Me" : world.toons.front().name};
}

Answers join(const Protocol& p, const ServerWorld& world, ResponderState& state, const ClientRequest& request) {
  const JoinRequest& asked = *request.join;
  // Takes the lowest free index, so one given up by a leave is used again: with 0 and 2 held, the
  // next join gets 1. A channel already held is not looked for, and a second join of it takes
  // another index.
  const auto free = std::find(state.slots.begin(), state.slots.end(), std::nullopt);
  if (free == state.slots.end()) {
    records::JoinAnswer refusal;
    refusal.success = false;
    refusal.reason = 5;
    refusal.token = asked.token;
    return Batch().add(records::chat_join(p, refusal)).done();
  }
  *free = channel_key(asked);
  // The slot is already filled at this point, so it stays held even if a record below fails to
  // build.
  const auto index = static_cast<std::uint8_t>(free - state.slots.begin());
  records::JoinAnswer answer;
  answer.member_handle = world.local_member;
  answer.channel_index = index;
  answer.token = asked.token;
  records::ChannelLocator locator;
  // Each kind sets the one locator field that names its channel, the same value channel_key()
  // uses; `config` is set for public channels and `extra` for private ones.
  switch (asked.kind) {
    case JoinRequest::Kind::Public:
      locator.kind = records::ChannelLocator::Kind::Public;
      locator.number = asked.number;
      answer.channel_type = 2;
      answer.config = records::ChannelConfig{1, 1};
      break;
    case JoinRequest::Kind::Club:
      locator.kind = records::ChannelLocator::Kind::Club;
      locator.club_id = asked.club_id;
      answer.channel_type = 3;
      break;
    case JoinRequest::Kind::Private:
      locator.kind = records::ChannelLocator::Kind::Private;
      locator.name = asked.name;
      answer.channel_type = 0;
      answer.extra = 1;
      break;
  }
  answer.locator = locator;
  // The answer, the members' presence, then the listing: the local user on
  // a page of its own, the others on pages of at most 64 (all a page
  // holds), the last of which ends it.
  const records::MembershipEntry self{model::MembershipKind::Join,
                                      world.local_member,
                                      world.local_presence,
                                      0,
                                      {records::name_status(own_name(world))}};
  // The join answer goes first because it gives the client the index that the membership pages
  // refer to. `false` on the user's own page means the listing goes on.
  Batch batch;
  batch.add(records::chat_join(p, answer))
      .add(records::presence_fields(p, world.presence_fields))
      .add(records::presence_update(p, world.presence_update))
      .add(records::membership(p, index, false, {self}));
  // Declared out here because `members` may refer to it until the last page is built. The world's
  // per-channel list, when it gives one, replaces the common one.
  std::optional<std::vector<records::MembershipEntry>> own;
  if (world.channel_members) own = world.channel_members(**free);
  const std::vector<records::MembershipEntry>& members = own ? *own : world.members;
  constexpr std::size_t kPage = 64;
  std::size_t from = 0;
  // Runs at least once, so an empty list still sends the page that ends the listing. 130 members
  // give pages of 64, 64 and 2; 128 give two full pages with the second as the last.
  do {
    const std::size_t to = std::min(members.size(), from + kPage);
    const std::vector<records::MembershipEntry> page(members.begin() + std::ptrdiff_t(from),
                                                     members.begin() + std::ptrdiff_t(to));
    batch.add(records::membership(p, index, to == members.size(), page));
    from = to;
  } while (from < members.size());
  return batch.done();
}

Answers leave(const Protocol& p, const ServerWorld& world, ResponderState& state, const ClientRequest& request) {
  const std::uint8_t index = *request.leave;
  // Frees the index for the next join. An index out of range changes nothing here but still gets
  // the leave record below.
  if (index < state.slots.size()) state.slots[index].reset();
  return Batch()
      .add(records::membership(p, index, false, {{model::MembershipKind::Leave, world.local_member, 0, 0, {}}}))
      .done();
}

Answers message(const Protocol& p, const ServerWorld& world, ResponderState&, const ClientRequest& request) {
  return Batch()
      .add(records::chat_message(p, {request.message->index, world.local_member, request.message->text}))
      .done();
}

Answers whisper(const Protocol& p, const ServerWorld& world, ResponderState&, const ClientRequest& request) {
  const WhisperRequest& asked = *request.whisper;
  // Tag 0 addresses by id and is looked up among the presence toons; otherwise, or when the id is
  // unknown, the world's whisperer answers. Tag 1 carries a full name, which is echoed as the
  // addressee though the whisperer still replies.
  const auto reached = asked.tag == 0 ? world.presence_toons.find(asked.id) : world.presence_toons.end();
  const model::ToonFullName& answerer = reached != world.presence_toons.end() ? reached->second : world.whisperer;
  const model::ToonFullName addressee = asked.tag == 1 ? asked.name : answerer;
  Batch batch;
  batch.add(records::whisper(p, {addressee, asked.text}, true));
  // The reply follows the echo of the client's own whisper and repeats its text unless the world
  // sets another.
  if (world.whisperer_answers)
    batch.add(records::whisper(p, {answerer, world.whisper_reply.value_or(asked.text)}, false));
  return batch.done();
}

Answers conference(const Protocol& p, const ServerWorld& world, ResponderState&, const ClientRequest&) {
  // Two pages, the second flagged as last. The half rounds down: 5 ids split into 2 and 3, and a
  // single id leaves the first page empty.
  const std::size_t half = world.conference_ids.size() / 2;
  model::ConferenceDescriptions first{{}, false};
  model::ConferenceDescriptions last{{}, true};
  for (std::size_t i = 0; i < world.conference_ids.size(); ++i) {
    (i < half ? first : last).entries.push_back({world.conference_ids[i], static_cast<std::uint16_t>(i), i % 2 == 0});
  }
  return Batch()
      .add(records::conference_descriptions(p, first, 0xC0FFEE))
      .add(records::conference_descriptions(p, last))
      .done();
}

Answers channel_list(const Protocol& p, const ServerWorld& world, ResponderState&, const ClientRequest&) {
  return Batch().add(records::channel_list(p, world.channels)).done();
}

Answers statistics(const Protocol& p, const ServerWorld&, ResponderState&, const ClientRequest&) {
  FieldList fields;
  fields.emplace_back("m_onlineCount", BsnValue::integer(1234));
  return Batch().add(records::record(p, 4, 3, std::move(fields))).done();
}

Answers temporary_presence(const Protocol& p, const ServerWorld& world, ResponderState&, const ClientRequest&) {
  FieldList result;
  result.emplace_back("m_result", BsnValue::integer(0));
  Batch batch;
  batch.add(records::record(p, 4, 4, std::move(result)));
  // The result stands alone unless the world asks for an update; then presence_fields goes before
  // presence_update, as in a join.
  if (!world.temporary_presence_update) return batch.done();
  return batch.add(records::presence_fields(p, world.presence_fields))
      .add(records::presence_update(p, world.presence_update, std::pair{true, 3u}))
      .done();
}

Answers message_frame(const Protocol& p, const ServerWorld&, ResponderState&, const ClientRequest& request) {
  // The reply carries the request's correlation id.
  std::uint64_t id = 0;
  // Looks through all headers for an `m_id` and skips those without a choice in `m_data`. The last
  // one found wins; with none the reply carries 0.
  if (const BsnValue* headers = member(request.value, "m_headers"); headers && headers->as_array()) {
    for (const BsnValue& header : *headers->as_array()) {
      const BsnValue* data = member(header, "m_data");
      const auto* choice = data != nullptr ? data->as_choice() : nullptr;
      if (choice == nullptr) continue;
      if (const BsnValue* got = member(choice->value(), "m_id")) id = number(got);
    }
  }
  FieldList correlation;
  correlation.emplace_back("m_id", BsnValue::integer(id));
  correlation.emplace_back("m_reply", BsnValue::boolean(true));
  auto header = TRY(records::frame_header(p, "correlation", std::move(correlation)));
  return Batch().add(records::message_frame(p, 129, {std::move(header)}, {0x01})).done();
}

Answers friend_toons(const Protocol& p, const ServerWorld& world, ResponderState&, const ClientRequest& request) {
  // A request without the field counts as account 0. When no toon matches, an empty page is still
  // sent.
  const std::uint64_t account = number(member(request.value, "m_accountId"));
  model::FriendToonPage page{{}, true};
  for (const model::FriendToon& toon : world.friend_toons) {
    if (toon.account_id == account) page.entries.push_back(toon);
  }
  return Batch().add(records::friend_toons(p, page)).done();
}

Answers resolve_toon_name(const Protocol& p, const ServerWorld& world, ResponderState&, const ClientRequest& request) {
  const BsnValue* name = member(request.value, "m_name");
  // The name is the one part that must be there; region, program, realm and text fall back to 0 or
  // an empty string.
  if (name == nullptr) return error::fail(error::Error::transport("peer: toon-name request without a name"));
  const BsnValue* text = member(*name, "m_name");
  model::ToonFullName asked{static_cast<std::uint8_t>(number(member(*name, "m_region"))),
                            static_cast<std::uint32_t>(number(member(*name, "m_programId"))),
                            static_cast<std::uint32_t>(number(member(*name, "m_realm"))),
                            text != nullptr && text->as_string() ? *text->as_string() : ""};
  // A handle listed for the asked name wins over the world's general one. Result 0 goes with a
  // handle, 1 with none, and the asked name is sent back either way.
  const auto known = world.toon_handles.find(asked);
  const std::optional<model::ToonHandle> handle =
      known != world.toon_handles.end() ? std::optional(known->second) : world.resolved_handle;
  const std::uint16_t result = handle ? 0 : 1;
  return Batch().add(records::toon_name_answer(p, {asked, result, handle})).done();
}

Answers profile_read(const Protocol& p, const ServerWorld& world, ResponderState&, const ClientRequest& request) {
  const std::uint32_t id = request.profile_read->request_id;
  // The block kept for this profile id, else the common one. Both records carry the request id,
  // start before block.
  const auto own = world.profile_blocks.find(request.profile_read->id);
  const auto& block = own != world.profile_blocks.end() ? own->second : world.profile_block;
  return Batch()
      .add(records::profile_read_answer(p, id, model::ProfileReadStart{1, 3}))
      .add(records::profile_read_answer(p, id, model::ProfileReadBlock{block}))
      .done();
}

Answers cache(const Protocol& p, const ServerWorld& world, ResponderState&, const ClientRequest& request) {
  model::CacheStreamItems items = world.cache_items;
  items.token = request.cache->id;
  return Batch().add(records::cache_items(p, items)).done();
}

Answers toon_select(const Protocol& p, const ServerWorld& world, ResponderState&, const ClientRequest& request) {
  // Name and realm are echoed while the handle is the world's fixed one. `check_value_ok` has no
  // bearing on the answer; a test can read it from the logged request.
  const ToonSelectRequest& asked = *request.toon_select;
  return Batch().add(records::toon_selected(p, {asked.name, asked.realm, world.selected_handle})).done();
}

Answers club_subscribe(const Protocol& p, const ServerWorld& world, ResponderState& state, const ClientRequest&) {
  std::vector<records::ClubEntry> clubs = world.toon_clubs;
  for (const std::uint32_t id : state.accepted_clubs) {
    // Searched in the growing list, so a club accepted twice is added once. Accepted ids that the
    // world does not know are left out.
    const bool listed =
        std::any_of(clubs.begin(), clubs.end(), [&](const records::ClubEntry& c) { return c.summary.club_id == id; });
    const auto known = std::find_if(world.known_clubs.begin(), world.known_clubs.end(),
                                    [&](const model::ClubSummary& c) { return c.club_id == id; });
    if (!listed && known != world.known_clubs.end()) clubs.push_back(records::club_entry(*known));
  }
  return Batch().add(records::toon_clubs(p, clubs)).done();
}

// An accepted invitation makes the club one of the toon's; the client then
// subscribes again and reads it in the list.
Answers invite_answer(const Protocol&, const ServerWorld&, ResponderState& state, const ClientRequest& request) {
  // Action 1 is the acceptance; any other leaves the state as it was. Duplicates are let in here
  // and sorted out by club_subscribe.
  if (request.invite_answer->action == 1) state.accepted_clubs.push_back(request.invite_answer->club_id);
  return std::vector<Bytes>{};
}

// ICU's case folding works past ASCII; both sides must go through here before they are compared.
icu::UnicodeString folded(const std::string& text) { return icu::UnicodeString::fromUTF8(text).foldCase(); }

Answers club_search(const Protocol& p, const ServerWorld& world, ResponderState&, const ClientRequest& request) {
  const BsnValue* marker = member(request.value, "SearchClubs");
  const std::uint64_t token = marker != nullptr ? number(member(*marker, "m_token")) : 0;
  std::string text;
  if (const BsnValue* search = member(request.value, "m_search"); search && search->as_choice()) {
    if (const BsnValue* name = member(search->as_choice()->value(), "m_name"); name && name->as_string()) {
      text = *name->as_string();
    }
  }
  // As a user expects of a search: "kor" finds Korhal.
  const icu::UnicodeString wanted = folded(text);
  // Ids in the world's order, for clubs with a name that contains the text. The names themselves
  // are not sent; club_info gives the details by id.
  std::vector<std::uint32_t> ids;
  for (const model::ClubSummary& club : world.known_clubs) {
    if (club.name && folded(*club.name).indexOf(wanted) >= 0) ids.push_back(club.club_id);
  }
  return Batch().add(records::club_search(p, static_cast<std::uint32_t>(token), ids)).done();
}

Answers club_info(const Protocol& p, const ServerWorld& world, ResponderState&, const ClientRequest& request) {
  std::vector<records::ClubEntry> clubs;
  if (const BsnValue* ids = member(request.value, "m_clubs"); ids && ids->as_array()) {
    // The answer follows the order of the ids asked for: an unknown id gives no entry, a repeated
    // one gives its club again.
    for (const BsnValue& id : *ids->as_array()) {
      for (const model::ClubSummary& club : world.known_clubs) {
        if (club.club_id == number(&id)) clubs.push_back(records::club_entry(club));
      }
    }
  }
  return Batch().add(records::club_info(p, clubs)).done();
}

}  // namespace

// Builds a fresh table on each call, so changing a row in one Responder does not touch another's.
// Routes must be unique, since the first match is used. A row with an empty type needs a reader in
// read_hand_packed, and its answer may rely on the field that reader fills; the other rows have
// their body decoded into `value` by the named schema type.
std::vector<ResponderRow> responder_table() {
  return {
      {"ping", 1, 10, "Battlenet::Client::Connection::Ping", nothing},
      {"message-frame", 1, 13, "Battlenet::Client::Connection::MessageFrame", message_frame},
      {"friend-toons", 3, 6, "Battlenet::Client::Friends::ToonsOfFriendsRequest", friend_toons},
      {"statistics", 4, 2, "Battlenet::Client::Presence::StatisticsSubscribe", statistics},
      {"temporary-presence", 4, 4, "Battlenet::Client::Presence::TemporaryPresenceRequest", temporary_presence},
      {"join", 5, 0, "", join},
      {"leave", 5, 2, "", leave},
      {"message", 5, 11, "", message},
      {"whisper", 5, 19, "", whisper},
      {"channel-list", 5, 21, "Battlenet::Client::Chat::ChannelListRequest", channel_list},
      {"conference-descriptions", 5, 25, "Battlenet::Client::Chat::EnumConferenceDescriptions", conference},
      {"cache", 11, 9, "", cache},
      {"club-subscribe", 13, 46, "", club_subscribe},
      {"club-search", 13, 51, "Battlenet::Client::Club::SearchClubsRequest", club_search},
      {"invite-answer", 13, 54, "", invite_answer},
      {"club-info", 13, 55, "Battlenet::Client::Club::GetClubInfoRequest", club_info},
      {"profile-read", 14, 0, "", profile_read},
      {"resolve-toon-name", 14, 3, "Battlenet::Client::Profile::ResolveToonNameToHandleRequest", resolve_toon_name},
      {"toon-select", 15, 5, "", toon_select},
  };
}

}  // namespace peers
