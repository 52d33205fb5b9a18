/*
 * Builds the encoded slot 5 records that a fake chat server sends. Each record builder turns a
 * plain struct into named (member, value) pairs and hands them to record() with the slot and
 * command number. Where a record nests arrays or choices, the builder first walks the schema for
 * the inner type ids and choice tags, fills the inner structs with struct_with, and then wraps
 * them outwards. Members left out of a struct_with call take zero values, so a builder names only
 * what matters to it. The first failed lookup or conversion goes straight back to the caller
 * through TRY, and no state is kept between calls.
 */
#include "chat_records.hpp"

#include "error/try.hpp"
#include "schema_values.hpp"
#include "session_records.hpp"

namespace peers::records {

namespace {

using bsn::BsnValue;
using native::protocol::FieldList;
namespace model = native::model;

// The element of an optional member's type.
error::Result<std::uint32_t> optional_target(const Protocol& protocol, std::uint32_t optional_type) {
  // The id may name an alias, so it is resolved before its shape is read. A shape without a target
  // gives an error instead of a made-up element type.
  auto resolved = TRY(protocol.resolve_alias(optional_type));
  auto shape = TRY(protocol.metadata().shape(resolved));
  if (!shape.target) return error::fail(error::Error::native_protocol("optional without a target"));
  return *shape.target;
}

// Finds the choice arm whose declared tag equals status.tag. declared_indices and member_type_ids
// run in parallel: if the tag sits at position i, member_type_ids[i] is the type of its payload.
// The tag itself is not used as a position, because the two need not agree. A tag the schema does
// not declare is an error.
error::Result<BsnValue> status_value(const Protocol& protocol, std::uint32_t status_type, const MemberStatus& status) {
  auto resolved = TRY(protocol.resolve_alias(status_type));
  auto shape = TRY(protocol.metadata().shape(resolved));
  for (std::size_t i = 0; i < shape.declared_indices.size(); ++i) {
    if (shape.declared_indices[i] != status.tag) continue;
    // A name decides the payload whatever the tag is, so set it only for the arm that holds a toon
    // name. Tag 5 without a name takes the zero value below.
    if (status.name) {
      auto name = TRY(full_name_value(protocol, *status.name));
      return BsnValue::choice(status.tag, std::move(name));
    }
    auto zero = TRY(zero_value(protocol, shape.member_type_ids[i]));
    return BsnValue::choice(status.tag, std::move(zero));
  }
  return error::fail(error::Error::native_protocol("member status tag is not declared"));
}

// Packs characters into an integer, first character in the highest byte: "enUS" becomes
// 0x656E5553. Text longer than four characters loses its first ones, as they are shifted out.
std::uint32_t four_bytes(std::string_view text) {
  std::uint32_t value = 0;
  // The cast to an unsigned byte keeps a char of 0x80 or more from being sign-extended over the
  // bytes already packed.
  for (char c : text) value = (value << 8) | static_cast<std::uint8_t>(c);
  return value;
}

}  // namespace

MemberStatus name_status(model::ToonFullName name) { return MemberStatus{5, std::move(name)}; }

// Builds one page of membership changes in two passes: the schema lookups that hold for the whole
// page, then one choice value per change, in the order given. Each arm is a pair, with the tag in
// first for BsnValue::choice and the payload type in second for struct_with.
error::Result<Bytes> membership(const Protocol& protocol, std::uint8_t channel_index, bool end_of_initial,
                                const std::vector<MembershipEntry>& changes) {
  auto change_type = TRY(type_at(protocol, 5, 1, {"m_changes", "[]"}));
  auto join_arm = TRY(protocol.choice_variant(change_type, "join"));
  auto leave_arm = TRY(protocol.choice_variant(change_type, "leave"));
  auto status_arm = TRY(protocol.choice_variant(change_type, "status"));
  // The status type is reached through the join arm's array element and is used for single status
  // changes too, so both arms must share that type.
  auto statuses_type = TRY(protocol.member_type(join_arm.second, "m_memberStatus"));
  auto status_type = TRY(protocol.array_element(statuses_type));
  std::vector<BsnValue> values;
  for (const MembershipEntry& change : changes) {
    FieldList fields;
    fields.emplace_back("m_memberHandle", BsnValue::integer(change.member_handle));
    // Only the fields of the change's own kind are written. A presence id on a Leave or a reason
    // on a Join is dropped without an error.
    switch (change.kind) {
      case model::MembershipKind::Leave: {
        fields.emplace_back("m_reason", BsnValue::integer(change.reason));
        auto value = TRY(struct_with(protocol, leave_arm.second, std::move(fields)));
        values.push_back(BsnValue::choice(leave_arm.first, std::move(value)));
        break;
      }
      case model::MembershipKind::Join: {
        std::vector<BsnValue> statuses;
        for (const MemberStatus& status : change.statuses) {
          auto value = TRY(status_value(protocol, status_type, status));
          statuses.push_back(std::move(value));
        }
        fields.emplace_back("m_presenceId", BsnValue::integer(change.presence_id));
        fields.emplace_back("m_memberStatus", BsnValue::array(std::move(statuses)));
        auto value = TRY(struct_with(protocol, join_arm.second, std::move(fields)));
        values.push_back(BsnValue::choice(join_arm.first, std::move(value)));
        break;
      }
      case model::MembershipKind::Status: {
        // at(0) throws std::out_of_range when the caller gave no status, so this case does not
        // come back as an error Result. Statuses after the first are ignored.
        auto status = TRY(status_value(protocol, status_type, change.statuses.at(0)));
        fields.emplace_back("m_status", std::move(status));
        auto value = TRY(struct_with(protocol, status_arm.second, std::move(fields)));
        values.push_back(BsnValue::choice(status_arm.first, std::move(value)));
        break;
      }
    }
  }
  FieldList fields;
  fields.emplace_back("m_endOfInitial", BsnValue::boolean(end_of_initial));
  fields.emplace_back("m_channelIndex", BsnValue::integer(channel_index));
  fields.emplace_back("m_changes", BsnValue::array(std::move(values)));
  return record(protocol, 5, 1, std::move(fields));
}

error::Result<Bytes> chat_message(const Protocol& protocol, const model::ChatMessage& message) {
  FieldList fields;
  fields.emplace_back("m_memberHandle", BsnValue::integer(message.member_handle));
  fields.emplace_back("m_body", BsnValue::string(message.body));
  fields.emplace_back("m_channelIndex", BsnValue::integer(message.channel_index));
  return record(protocol, 5, 11, std::move(fields));
}

// Both commands carry the same members, so echo changes nothing but the command number.
error::Result<Bytes> whisper(const Protocol& protocol, const model::ChatWhisper& whisper, bool echo) {
  auto peer = TRY(full_name_value(protocol, whisper.peer));
  FieldList fields;
  fields.emplace_back("m_peer", std::move(peer));
  fields.emplace_back("m_body", BsnValue::string(whisper.body));
  return record(protocol, 5, echo ? 30 : 19, std::move(fields));
}

error::Result<Bytes> channel_list(const Protocol& protocol, const model::ChannelList& list) {
  // The path goes into m_channels and then, with "[]", to its element type, which each entry below
  // is built as.
  auto entry_type = TRY(type_at(protocol, 5, 22, {"m_channels", "[]"}));
  std::vector<BsnValue> values;
  for (const model::ChannelDescriptor& entry : list.entries) {
    FieldList fields;
    fields.emplace_back("m_kind", BsnValue::integer(entry.kind));
    fields.emplace_back("m_index", BsnValue::integer(entry.index));
    fields.emplace_back("m_reserved", BsnValue::integer(0xFFFFFF));  // filler the client must skip
    fields.emplace_back("m_identifier", BsnValue::integer(entry.identifier));
    auto value = TRY(struct_with(protocol, entry_type, std::move(fields)));
    values.push_back(std::move(value));
  }
  FieldList fields;
  // The reserved members get non-zero values, so a client that reads them as data, or skips the
  // wrong number of bits, does not just see zeros.
  fields.emplace_back("m_reserved1", BsnValue::integer(0x7FFFFFF));
  fields.emplace_back("m_reserved2", BsnValue::boolean(true));
  fields.emplace_back("m_reserved3", BsnValue::integer(0x1FF));
  fields.emplace_back("m_channels", BsnValue::array(std::move(values)));
  return record(protocol, 5, 22, std::move(fields));
}

// Builds one page of descriptions. page.is_last is passed on as given, so a test that sends
// several pages must set it itself.
error::Result<Bytes> conference_descriptions(const Protocol& protocol, const model::ConferenceDescriptions& page,
                                             std::optional<std::uint32_t> extra) {
  auto entry_type = TRY(type_at(protocol, 5, 26, {"m_entries", "[]"}));
  std::vector<BsnValue> values;
  for (const model::ConferenceDescription& entry : page.entries) {
    FieldList fields;
    fields.emplace_back("m_reserved", BsnValue::integer(0x7FFFFF));
    fields.emplace_back("m_identifier", BsnValue::integer(entry.identifier));
    fields.emplace_back("m_sortOrder", BsnValue::integer(entry.sort_order));
    fields.emplace_back("m_marker", BsnValue::boolean(entry.marker));
    auto value = TRY(struct_with(protocol, entry_type, std::move(fields)));
    values.push_back(std::move(value));
  }
  FieldList fields;
  fields.emplace_back("m_isLast", BsnValue::boolean(page.is_last));
  fields.emplace_back("m_reserved1", BsnValue::integer(0x7FFFFFF));
  // An absent extra and an extra of 0 are different records: the first is encoded as none, the
  // second as a present value of 0.
  fields.emplace_back("m_reserved2", extra ? BsnValue::some(BsnValue::integer(*extra)) : BsnValue::none());
  fields.emplace_back("m_entries", BsnValue::array(std::move(values)));
  return record(protocol, 5, 26, std::move(fields));
}

// Builds either arm of the m_result choice. A refusal uses only reason, refusal_type and token
// from the answer; a success uses the handle, index, type, locator, config, extra and token.
// Fields of the other arm are ignored.
error::Result<Bytes> chat_join(const Protocol& protocol, const JoinAnswer& answer) {
  auto result_type = TRY(type_at(protocol, 5, 27, {"m_result"}));
  FieldList fields;
  // Keeps "not there" apart from "zero": nullopt becomes none, while 0 becomes a present 0.
  auto optional_u32 = [](std::optional<std::uint32_t> v) {
    return v ? BsnValue::some(BsnValue::integer(*v)) : BsnValue::none();
  };
  if (!answer.success) {
    auto arm = TRY(protocol.choice_variant(result_type, "refusal"));
    fields.emplace_back("m_reason", BsnValue::integer(answer.reason));
    fields.emplace_back("m_channelType", answer.refusal_type ? BsnValue::some(BsnValue::integer(*answer.refusal_type))
                                                             : BsnValue::none());
    fields.emplace_back("m_token", optional_u32(answer.token));
    auto value = TRY(struct_with(protocol, arm.second, std::move(fields)));
    FieldList top;
    top.emplace_back("m_result", BsnValue::choice(arm.first, std::move(value)));
    return record(protocol, 5, 27, std::move(top));
  }
  auto arm = TRY(protocol.choice_variant(result_type, "success"));
  fields.emplace_back("m_memberHandle", BsnValue::integer(answer.member_handle));
  fields.emplace_back("m_channelIndex", BsnValue::integer(answer.channel_index));
  fields.emplace_back("m_reserved1", BsnValue::integer(0xFFFFFFFF));
  fields.emplace_back("m_channelType", BsnValue::integer(answer.channel_type));
  // The types are found from the outside in: m_locator of the success arm is an optional, its
  // target is the locator struct, and m_channel in that struct is the choice whose arm is picked
  // by name. Without a locator the member is left out and gets its zero value.
  if (answer.locator) {
    auto locator_optional = TRY(protocol.member_type(arm.second, "m_locator"));
    auto locator_type = TRY(optional_target(protocol, locator_optional));
    auto channel_type = TRY(protocol.member_type(locator_type, "m_channel"));
    const ChannelLocator& l = *answer.locator;
    // The enum value is the index here, so the names must stay in the order of
    // ChannelLocator::Kind. Kind::Public is 2 and gives "public"; a kind added in the middle would
    // shift the later names.
    static constexpr const char* kVariants[] = {"private", "other", "public", "club"};
    auto variant = TRY(protocol.choice_variant(channel_type, kVariants[static_cast<int>(l.kind)]));
    BsnValue channel;
    // The payload differs by arm: Private is a bare string, Public and Club are structs, and Other
    // has no test data, so it takes the zero value of its type.
    switch (l.kind) {
      case ChannelLocator::Kind::Private: channel = BsnValue::string(l.name); break;
      case ChannelLocator::Kind::Public: {
        FieldList f;
        f.emplace_back("m_locale", BsnValue::four_cc(four_bytes("enUS")));
        f.emplace_back("m_number", BsnValue::integer(l.number));
        auto value = TRY(struct_with(protocol, variant.second, std::move(f)));
        channel = std::move(value);
        break;
      }
      case ChannelLocator::Kind::Club: {
        FieldList f;
        f.emplace_back("m_clubId", BsnValue::integer(l.club_id));
        auto value = TRY(struct_with(protocol, variant.second, std::move(f)));
        channel = std::move(value);
        break;
      }
      case ChannelLocator::Kind::Other: {
        auto value = TRY(zero_value(protocol, variant.second));
        channel = std::move(value);
        break;
      }
    }
    FieldList locator;
    locator.emplace_back("m_reserved2", BsnValue::integer(0x1FFFFFFF));
    locator.emplace_back("m_channel", BsnValue::choice(variant.first, std::move(channel)));
    auto value = TRY(struct_with(protocol, locator_type, std::move(locator)));
    fields.emplace_back("m_locator", BsnValue::some(std::move(value)));
  }
  // An empty config is not the same as no config: with both counts 0 the member is present and
  // holds two empty arrays.
  if (answer.config) {
    auto config_optional = TRY(protocol.member_type(arm.second, "m_config"));
    auto config_type = TRY(optional_target(protocol, config_optional));
    // Only the counts matter, so the elements are copies of one value. With programs 2 and realms
    // 3 the arrays are [0x5332, 0x5332] and [1, 1, 1].
    std::vector<BsnValue> programs(answer.config->programs, BsnValue::integer(0x5332));
    std::vector<BsnValue> realms(answer.config->realms, BsnValue::integer(1));
    FieldList config;
    config.emplace_back("m_programs", BsnValue::array(std::move(programs)));
    config.emplace_back("m_realms", BsnValue::array(std::move(realms)));
    auto value = TRY(struct_with(protocol, config_type, std::move(config)));
    fields.emplace_back("m_config", BsnValue::some(std::move(value)));
  }
  fields.emplace_back("m_reserved3", optional_u32(answer.extra));
  fields.emplace_back("m_token", optional_u32(answer.token));
  auto value = TRY(struct_with(protocol, arm.second, std::move(fields)));
  FieldList top;
  top.emplace_back("m_result", BsnValue::choice(arm.first, std::move(value)));
  return record(protocol, 5, 27, std::move(top));
}

}  // namespace peers::records
