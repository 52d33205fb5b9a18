/*
 * Turns plain statements about a contact into presence records, and reads single fields back out
 * of decoded social requests. On the sending side, a field table announces each handle with its
 * size, and an update then lists handles beside one packed run of bytes, so table and packing must
 * agree on every width. Sending joins the optional announcement and the updates into one write. On
 * the reading side, small null-tolerant helpers walk the decoded value, so a missing or mistyped
 * field reads as zero or empty instead of failing.
 */
#include "error/try.hpp"
#include "social_records.hpp"

#include <utility>

#include "session_records.hpp"

namespace peers {

namespace {

namespace model = native::model;

// These handles appear both in the announced table and in the updates. A new field needs an entry
// in `presence_field_set` and matching bytes in `presence_update_of`.
constexpr std::uint32_t kAccount = 0x10005;
constexpr std::uint32_t kProfile = 0x10014;
constexpr std::uint32_t kToon = 0x10019;
constexpr std::uint32_t kAvatar = 0x10013;
constexpr std::uint32_t kClanTag = 0x50004;
constexpr std::uint32_t kAway = 0x10010;
constexpr std::uint32_t kInGame = 0x50002;

// Writes the lowest `width` bytes of the value, most significant first, and drops anything above
// them. Example: 0x1234 with width 2 gives 12 34.
void put_be(std::vector<std::uint8_t>& out, std::uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The member of that name, through present optionals; null when missing.
const bsn::BsnValue* member(const bsn::BsnValue& value, std::string_view name) {
  // The result points into the value passed in, so it is valid only as long as the decoded request
  // is.
  const auto* s = value.as_struct();
  const bsn::BsnField* field = s != nullptr ? s->get(name) : nullptr;
  if (field == nullptr) return nullptr;
  const bsn::BsnValue* v = &field->value;
  while (const auto* optional = v->as_optional()) {
    if (!optional->has_value()) return nullptr;
    v = optional->get();
  }
  return v;
}

// Accepts both forms a numeric field can decode to, a four-character code or an integer. A missing
// field, or one of another kind, gives 0, so callers cannot tell it from a real zero.
std::uint64_t number(const bsn::BsnValue* value) {
  if (value == nullptr) return 0;
  if (const auto* code = value->as_four_cc()) return *code;
  if (const auto* integer = value->as_integer()) return static_cast<std::uint64_t>(*integer);
  return 0;
}

std::string text(const bsn::BsnValue* value) {
  return value != nullptr && value->as_string() != nullptr ? *value->as_string() : std::string();
}

}  // namespace

model::PresenceFields presence_field_set() {
  model::PresenceFields fields;
  // The last number is the byte size of a fixed field and must equal what `presence_update_of`
  // writes: profile 4 + 8 = 12, toon 1 + 4 + 4 + 8 = 17, avatar 2 + 2 = 4. The clan tag varies in
  // length, so it has no size here and each update states it.
  fields.entries = {{kAccount, 1, {0}, std::uint16_t{4}}, {kProfile, 2, {0}, std::uint16_t{12}},
                    {kToon, 3, {0}, std::uint16_t{17}},   {kAvatar, 4, {0}, std::uint16_t{4}},
                    {kClanTag, 5, {9}, std::nullopt},     {kAway, 6, {0}, std::uint16_t{1}},
                    {kInGame, 7, {0}, std::uint16_t{1}}};
  return fields;
}

model::PresenceUpdate presence_update_of(const PresenceFacts& facts) {
  model::PresenceUpdate update;
  update.local_presence_id = facts.local;
  update.master_presence_id = facts.master;
  update.online = facts.online;
  // The data holds no separators, so the bytes must be appended in the same order as the handles.
  // Moving one push without the other would shift every later field.
  auto& data = update.field_data;
  if (facts.account) {
    update.handles.push_back(kAccount);
    put_be(data, *facts.account, 4);
  }
  if (facts.profile) {
    update.handles.push_back(kProfile);
    put_be(data, facts.profile->label, 4);
    put_be(data, facts.profile->id, 8);
  }
  if (facts.toon) {
    update.handles.push_back(kToon);
    put_be(data, facts.toon->region, 1);
    put_be(data, facts.toon->program_id, 4);
    put_be(data, facts.toon->realm, 4);
    put_be(data, facts.toon->id, 8);
  }
  if (facts.avatar) {
    update.handles.push_back(kAvatar);
    put_be(data, facts.avatar->table_id, 2);
    put_be(data, facts.avatar->offset, 2);
  }
  if (facts.clan_tag) {
    // Length 2a + b: a in the first byte, b in the second.
    update.handles.push_back(kClanTag);
    // Example: a tag of 4 bytes gives 02 00 and then the text, and its stated size is 6, because
    // the two length bytes are counted as well.
    const std::size_t length = facts.clan_tag->size();
    data.push_back(static_cast<std::uint8_t>(length / 2));
    data.push_back(static_cast<std::uint8_t>(length % 2));
    data.insert(data.end(), facts.clan_tag->begin(), facts.clan_tag->end());
    update.variable_sizes.push_back(static_cast<std::uint16_t>(length + 2));
  }
  // Unlike the optional facts, both states go into every update, as 0 or 1, so an update built
  // from defaults explicitly says not away and not in game.
  for (const auto& [handle, on] : {std::pair{kAway, facts.away}, std::pair{kInGame, facts.in_game}}) {
    update.handles.push_back(handle);
    data.push_back(on ? 1 : 0);
  }
  return update;
}

PeerStep send_presence(std::vector<PresenceFacts> updates, bool announce) {
  return [updates = std::move(updates), announce](PeerSession& s) -> error::Result<void> {
    std::vector<std::uint8_t> all;
    auto add = [&](error::Result<std::vector<std::uint8_t>> record) -> error::Result<void> {
      const auto bytes = TRY(std::move(record));
      all.insert(all.end(), bytes.begin(), bytes.end());
      return {};
    };
    // The announcement goes first because the updates name their fields by the handles it defines.
    // An error in any record returns before the send, so nothing is written.
    if (announce) {
      TRY(add(records::presence_fields(s.protocol(), presence_field_set())));
    }
    for (const auto& facts : updates) {
      TRY(add(records::presence_update(s.protocol(), presence_update_of(facts))));
    }
    return s.send(std::move(all));
  };
}

std::vector<std::uint8_t> portrait_block(std::uint32_t key) {
  // Other profile data first: the marker may stand anywhere.
  std::vector<std::uint8_t> block = {0x11, 0x06, 0x14, 0x06, 0x14, 0xF0, 0x50, 0x4F, 0x52, 0x54, 0x01};
  // The key is widened before the shift so that its top bit survives as bit 32, which lands in the
  // lowest bit of the F0 byte. Example: key 0x80000001 becomes 0x100000002 and is written F1 00 00
  // 00 02.
  const std::uint64_t value = std::uint64_t{key} << 1;
  block.push_back(static_cast<std::uint8_t>(0xF0 | (value >> 32)));
  put_be(block, value & 0xFFFFFFFF, 4);
  return block;
}

std::uint32_t club_info_token(const bsn::BsnValue& request) {
  return static_cast<std::uint32_t>(number(member(request, "m_token")));
}

std::vector<std::uint32_t> club_info_ids(const bsn::BsnValue& request) {
  std::vector<std::uint32_t> ids;
  // A missing list and an empty one both give an empty result; otherwise the order of the request
  // is kept.
  if (const auto* clubs = member(request, "m_clubs"); clubs != nullptr && clubs->as_array() != nullptr) {
    for (const auto& id : *clubs->as_array()) ids.push_back(static_cast<std::uint32_t>(number(&id)));
  }
  return ids;
}

std::string club_search_text(const bsn::BsnValue& request) {
  const auto* search = member(request, "m_search");
  if (search == nullptr || search->as_choice() == nullptr) return {};
  // The name is taken from whichever alternative the choice holds, without checking which one it
  // is. An alternative with no such field gives an empty string.
  return text(member(search->as_choice()->value(), "m_name"));
}

std::uint32_t club_search_token(const bsn::BsnValue& request) {
  // The token sits one level down, inside the `SearchClubs` structure, and not at the top as in
  // the club information request.
  const auto* marker = member(request, "SearchClubs");
  return marker != nullptr ? static_cast<std::uint32_t>(number(member(*marker, "m_token"))) : 0;
}

std::uint32_t friend_toons_account(const bsn::BsnValue& request) {
  return static_cast<std::uint32_t>(number(member(request, "m_accountId")));
}

model::ToonFullName resolved_toon_name(const bsn::BsnValue& request) {
  const auto* name = member(request, "m_name");
  if (name == nullptr) return {};
  return {static_cast<std::uint8_t>(number(member(*name, "m_region"))),
          static_cast<std::uint32_t>(number(member(*name, "m_programId"))),
          static_cast<std::uint32_t>(number(member(*name, "m_realm"))), text(member(*name, "m_name"))};
}

std::vector<model::ToonHandle> temporary_presence_handles(const bsn::BsnValue& request) {
  std::vector<model::ToonHandle> handles;
  if (const auto* list = member(request, "m_toonList"); list != nullptr && list->as_array() != nullptr) {
    for (const auto& h : *list->as_array()) {
      // The id is a full 64-bit number and is kept whole, while the other parts are narrowed to
      // the widths of the handle.
      handles.push_back({static_cast<std::uint8_t>(number(member(h, "m_region"))),
                         static_cast<std::uint32_t>(number(member(h, "m_programId"))),
                         static_cast<std::uint32_t>(number(member(h, "m_realm"))), number(member(h, "m_id"))});
    }
  }
  return handles;
}

}  // namespace peers
