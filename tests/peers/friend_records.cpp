/*
 * Turns plain test structs into schema-checked BsnValue trees and encodes them as records of slot
 * 3: command 30 for friend pages, 6 for friend toons and 31 for blocks. The public functions build
 * one value per entry, gather the values in an array and hand the finished fields to record(). The
 * helpers above them look types and choice variants up by schema name, so a name the schema lacks
 * comes back as an error through TRY instead of as wrong bytes. Absent optionals are written as an
 * explicit none, and some fields the structs have no member for carry fixed values.
 */
#include "error/try.hpp"
#include "friend_records.hpp"

#include <variant>

#include "schema_values.hpp"
#include "session_records.hpp"

namespace peers::records {

namespace {

using bsn::BsnValue;
using native::protocol::FieldList;
namespace model = native::model;

// Keeps absent and empty apart: no value becomes none, while an empty string becomes some("").
BsnValue optional_text(const std::optional<std::string>& text) {
  return text ? BsnValue::some(BsnValue::string(*text)) : BsnValue::none();
}

// A present person whose two names are both absent still goes out as a FullName holding two nones;
// a missing person alone gives none.
error::Result<BsnValue> person_value(const Protocol& protocol, const std::optional<PersonName>& person) {
  if (!person) return BsnValue::none();
  FieldList fields;
  fields.emplace_back("m_givenName", optional_text(person->given));
  fields.emplace_back("m_surname", optional_text(person->surname));
  auto value = TRY(struct_with(protocol, "Battlenet::Friends::FullName", std::move(fields)));
  return BsnValue::some(std::move(value));
}

// The handle's type comes from a slot 15 record, not from the friend record being built, so a
// schema change there also reaches friend pages.
error::Result<BsnValue> character_value(const Protocol& protocol, const model::FriendCharacter& c) {
  auto handle_type = TRY(type_at(protocol, 15, 6, {"m_toonHandle"}));
  // The cast keeps the low eight bits of the region, so 258 would go out as 2.
  return handle_value(protocol, handle_type,
                      model::ToonHandle{static_cast<std::uint8_t>(c.region), c.program_id, c.realm, c.id});
}

// Builds the optional note for whichever container variant the caller has chosen. The struct type
// has no name written here: it is reached from the container's m_presenceNote member by resolving
// the alias and taking the target of that shape.
error::Result<BsnValue> presence_note_value(const Protocol& protocol, std::uint32_t container,
                                            const std::optional<std::string>& note) {
  // Without a note the function returns before any schema lookup, so the container's member type
  // is not consulted.
  if (!note) return BsnValue::none();
  auto optional_type = TRY(protocol.member_type(container, "m_presenceNote"));
  auto resolved = TRY(protocol.resolve_alias(optional_type));
  auto shape = TRY(protocol.metadata().shape(resolved));
  FieldList fields;
  fields.emplace_back("m_kind", BsnValue::integer(0xFFFFFFFF));
  fields.emplace_back("m_text", BsnValue::string(*note));
  auto value = TRY(struct_with(protocol, *shape.target, std::move(fields)));
  return BsnValue::some(std::move(value));
}

// Builds the container that an add or a change carries. The variant lookup yields a pair: its
// first part is the choice index, its second the struct type that the fields below must fit.
error::Result<BsnValue> container_value(const Protocol& protocol, std::uint32_t container_type, const FriendRecord& f) {
  // Indexed by the enum's numeric value, so the order must stay that of FriendRecord::Container:
  // Character is 0, Account 1 and Bare 2.
  const char* names[] = {"character", "account", "bare"};
  auto arm = TRY(protocol.choice_variant(container_type, names[static_cast<int>(f.container)]));
  // Built for each kind of container, so an address that cannot be built fails a Bare record too,
  // although Bare does not send it.
  auto address = TRY(address_value(protocol, f.profile.value_or(model::ProfileAddress{})));
  FieldList fields;
  switch (f.container) {
    case FriendRecord::Container::Character: {
      // The identity must hold the alternative that fits the container; std::get throws
      // std::bad_variant_access if, say, a Character container comes with an account identity.
      auto handle = TRY(character_value(protocol, std::get<model::FriendCharacter>(f.identity)));
      fields.emplace_back("m_toonHandle", std::move(handle));
      // The name is not optional in this variant, so a missing display name is sent as an empty
      // string. The account variant sends none instead.
      fields.emplace_back("m_name", BsnValue::string(f.display_name.value_or("")));
      fields.emplace_back("m_profile", std::move(address));
      fields.emplace_back("m_note", optional_text(f.note));
      break;
    }
    case FriendRecord::Container::Account: {
      auto person = TRY(person_value(protocol, f.person));
      auto presence = TRY(presence_note_value(protocol, arm.second, f.presence_note));
      fields.emplace_back("m_accountId", BsnValue::integer(std::get<model::FriendAccount>(f.identity).id));
      fields.emplace_back("m_fullName", std::move(person));
      fields.emplace_back("m_battleTag", optional_text(f.display_name));
      fields.emplace_back("m_profile", std::move(address));
      fields.emplace_back("m_presenceNote", std::move(presence));
      fields.emplace_back("m_note", optional_text(f.note));
      // FriendRecord has no members for the last three fields, so each account container carries
      // these same values.
      fields.emplace_back("m_lastOnline", BsnValue::integer(-5));
      fields.emplace_back("m_sessionId", BsnValue::integer(0x0123456789ABCDEFull));
      fields.emplace_back("m_flags", BsnValue::integer(0xFFFFFFFF));
      break;
    }
    case FriendRecord::Container::Bare: {
      auto presence = TRY(presence_note_value(protocol, arm.second, f.presence_note));
      // A Bare container leaves out the display name, person, profile and note, even when the
      // record has them set.
      fields.emplace_back("m_accountId", BsnValue::integer(std::get<model::FriendAccount>(f.identity).id));
      fields.emplace_back("m_presenceNote", std::move(presence));
      fields.emplace_back("m_lastOnline", BsnValue::integer(7));
      break;
    }
  }
  auto value = TRY(struct_with(protocol, arm.second, std::move(fields)));
  return BsnValue::choice(arm.first, std::move(value));
}

}  // namespace

// Encodes one page, keeping the updates in the order given. An empty list gives a page with an
// empty array.
error::Result<Bytes> friends_page(const Protocol& protocol, const std::vector<FriendRecord>& updates,
                                  std::optional<bool> complete) {
  auto update_type = TRY(type_at(protocol, 3, 30, {"m_updates", "[]"}));
  std::vector<BsnValue> values;
  for (const FriendRecord& f : updates) {
    // A removal ignores the container member: the alternative held by the identity decides between
    // the "character" and "account" forms. The result is a choice inside a choice, remove outside
    // and the identity form inside.
    if (f.operation == model::FriendOperation::Remove) {
      auto arm = TRY(protocol.choice_variant(update_type, "remove"));
      BsnValue removal;
      if (const auto* c = std::get_if<model::FriendCharacter>(&f.identity)) {
        auto form = TRY(protocol.choice_variant(arm.second, "character"));
        auto handle = TRY(character_value(protocol, *c));
        removal = BsnValue::choice(form.first, std::move(handle));
      } else {
        auto form = TRY(protocol.choice_variant(arm.second, "account"));
        removal = BsnValue::choice(form.first, BsnValue::integer(std::get<model::FriendAccount>(f.identity).id));
      }
      values.push_back(BsnValue::choice(arm.first, std::move(removal)));
      continue;
    }
    // Anything that is neither Remove nor Add goes out as "modify".
    auto arm = TRY(protocol.choice_variant(update_type, f.operation == model::FriendOperation::Add ? "add" : "modify"));
    auto container = TRY(container_value(protocol, arm.second, f));
    values.push_back(BsnValue::choice(arm.first, std::move(container)));
  }
  FieldList fields;
  // Three states reach the wire: no value is none, while false and true are both sent as some.
  fields.emplace_back("m_complete", complete ? BsnValue::some(BsnValue::boolean(*complete)) : BsnValue::none());
  fields.emplace_back("m_updates", BsnValue::array(std::move(values)));
  return record(protocol, 3, 30, std::move(fields));
}

// Unlike the other two pages, this one has a plain boolean for completeness, so it cannot be left
// out. A toon without a profile is sent with a default address.
error::Result<Bytes> friend_toons(const Protocol& protocol, const model::FriendToonPage& page) {
  auto entry_type = TRY(type_at(protocol, 3, 6, {"m_entries", "[]"}));
  std::vector<BsnValue> values;
  for (const model::FriendToon& toon : page.entries) {
    auto name = TRY(full_name_value(protocol, toon.toon_name));
    auto address = TRY(address_value(protocol, toon.profile.value_or(model::ProfileAddress{})));
    FieldList fields;
    fields.emplace_back("m_toonName", std::move(name));
    fields.emplace_back("m_profile", std::move(address));
    fields.emplace_back("m_accountId", BsnValue::integer(toon.account_id));
    auto value = TRY(struct_with(protocol, entry_type, std::move(fields)));
    values.push_back(std::move(value));
  }
  FieldList fields;
  fields.emplace_back("m_entries", BsnValue::array(std::move(values)));
  fields.emplace_back("m_complete", BsnValue::boolean(page.complete));
  return record(protocol, 3, 6, std::move(fields));
}

error::Result<Bytes> account_blocks(const Protocol& protocol, const std::vector<BlockRecord>& entries,
                                    std::optional<bool> complete) {
  std::vector<BsnValue> values;
  for (const BlockRecord& entry : entries) {
    auto person = TRY(person_value(protocol, entry.person));
    FieldList fields;
    // The source and the blocked-at time have no member in BlockRecord; each entry carries the
    // same two constants.
    fields.emplace_back("m_source", BsnValue::integer(0x1FF));
    fields.emplace_back("m_accountId", BsnValue::integer(entry.account_id));
    fields.emplace_back("m_nickname", optional_text(entry.nickname));
    fields.emplace_back("m_blockedAt", BsnValue::integer(0xFFFFF));
    fields.emplace_back("m_fullName", std::move(person));
    fields.emplace_back("m_role", BsnValue::integer(entry.role));
    auto value = TRY(struct_with(protocol, "Battlenet::Friends::AccountBlockContainer", std::move(fields)));
    values.push_back(std::move(value));
  }
  FieldList fields;
  fields.emplace_back("m_complete", complete ? BsnValue::some(BsnValue::boolean(*complete)) : BsnValue::none());
  fields.emplace_back("m_entries", BsnValue::array(std::move(values)));
  return record(protocol, 3, 31, std::move(fields));
}

}  // namespace peers::records
