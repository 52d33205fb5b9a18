// The friends service's notification routes (slot 3) other than the toon
// blocks, and their decoders.

#include <fmt/format.h>

#include "bsn/codec.hpp"
#include "error/try.hpp"
#include "native/decode/chat_decoders.hpp"
#include "native/decode/friend_decoders.hpp"
#include "native/decode/primitives.hpp"
#include "native/decode/profile_values.hpp"
#include "native/decode/route_decoders.hpp"

namespace native::decode {

namespace {

using model::IncomingKind;

// The count fields these limits guard are 7 bits wide and can carry up to 127, so each limit
// refuses values the wire can express: 65 friend updates, 101 toons or 65 blocked accounts fail,
// while a count equal to the limit passes.
constexpr std::uint64_t kMaxFriendUpdates = 64;
constexpr std::uint64_t kMaxFriendToons = 100;
constexpr std::uint64_t kMaxBlockedAccounts = 64;

error::Error protocol_error(const char* text) { return error::Error::native_protocol(text); }

// Null stands for three cases alike: no field of that name, an empty optional, and a value that is
// not text. The pointer borrows from `s` and must not outlive it.
const std::string* text_member(const bsn::BsnStruct& s, std::string_view name) {
  const bsn::BsnField* field = s.get(name);
  if (field == nullptr) return nullptr;
  const bsn::BsnValue* v = present_value(field->value);
  return v != nullptr ? v->as_string() : nullptr;
}

// 1 presence bit, then the value bit when present.
error::Result<std::optional<bool>> read_optional_bool(bsn::BitReader& reader) {
  auto present = TRY(reader.read(1));
  // Absent is kept apart from a present false, so a page can tell "not stated" from "not
  // complete".
  if (present == 0) return std::optional<bool>{};
  auto value = TRY(reader.read(1));
  return std::optional<bool>{value != 0};
}

// A presence bit and, when set, a text of that shape.
error::Result<std::optional<std::string>> read_optional_text(bsn::BitReader& reader, const TextShape& shape) {
  auto present = TRY(reader.read(1));
  if (present == 0) return std::optional<std::string>{};
  auto text = TRY(read_text(reader, shape));
  return std::optional<std::string>{std::move(text)};
}

// A presence bit and, when set, the element of the container's optional
// member "m_fullName" (`element`), decoded by the codec and turned into a
// name.
error::Result<std::optional<std::string>> read_full_name(const protocol::Zo2NativeProtocol& protocol,
                                                         const Lookup& element, bsn::BitReader& reader) {
  auto present = TRY(reader.read(1));
  if (present == 0) return std::optional<std::string>{};
  // The presence bit was already taken by hand, so the codec gets the element type and not the
  // optional around it, which would take a second bit. A failed look-up of `element` surfaces only
  // here: a record without a full name still decodes.
  auto value = TRY(bsn::BsnCodec::decode_from(protocol.metadata(), reader, TRY(element)));
  return full_name_from_value(value);
}

// The codec reads the whole member, so no presence bit is taken by hand here. An empty result
// means that label and id were both zero; an absent or misshapen address is an error.
error::Result<std::optional<model::ProfileAddress>> read_profile(const protocol::Zo2NativeProtocol& protocol,
                                                                 const MemberLookup& profile, bsn::BitReader& reader) {
  auto value = TRY(decode_member(protocol, profile, reader));
  return profile_address_from_value(value);
}

// A presence bit and, when set, 32 bits and a long text, all dropped.
error::Result<void> skip_presence_note(bsn::BitReader& reader) {
  // The note is dropped but must still be consumed bit for bit, because the callers' next fields
  // start right behind it.
  auto present = TRY(reader.read(1));
  if (present == 0) return {};
  TRY(reader.read(32));
  TRY(read_text(reader, kNoteText));
  return {};
}

// A 2-bit tag picks one of three layouts that fill different parts of the entry. The fields have
// no markers of their own, so the reads in each case must stay in wire order.
error::Result<model::FriendEntry> read_container(const protocol::Zo2NativeProtocol& protocol, bsn::BitReader& reader) {
  auto tag = TRY(reader.read(2));
  model::FriendEntry entry;
  switch (tag) {
    case 0: {
      // Only the look-up's failure matters here, its value is dropped: an entry of this kind is
      // refused before its identity is read when the schema lacks the container.
      TRY(protocol.routes().character_container);
      auto character = TRY(read_character_identity(protocol, reader));
      entry.identity = character;
      auto name = TRY(read_text(reader, kToonNameText));
      entry.display_name = std::move(name);
      auto profile = TRY(read_profile(protocol, protocol.routes().character_profile, reader));
      entry.profile = profile;
      auto note = TRY(read_optional_text(reader, kNoteText));
      entry.note = std::move(note);
      return entry;
    }
    // Two notes follow each other in this layout: the first is skipped together with its 32 bits,
    // and only the second becomes `entry.note`. Swapping the two calls would misread both, as
    // their layouts differ.
    case 1: {
      TRY(protocol.routes().account_container);
      auto account = TRY(read_u32(reader));
      entry.identity = model::FriendAccount{account};
      auto full_name = TRY(read_full_name(protocol, protocol.routes().account_full_name, reader));
      entry.full_name = std::move(full_name);
      auto name = TRY(read_optional_text(reader, kNameText));
      entry.display_name = std::move(name);
      auto profile = TRY(read_profile(protocol, protocol.routes().account_profile, reader));
      entry.profile = profile;
      TRY(skip_presence_note(reader));
      auto note = TRY(read_optional_text(reader, kNoteText));
      entry.note = std::move(note);
      // These 128 bits (32 + 64 + 32) are not kept. They must be read all the same, since the next
      // update of the page begins directly after them.
      TRY(read_biased_i32(reader));
      TRY(reader.read(64));
      TRY(reader.read(32));
      return entry;
    }
    // The short form fills in the account number alone; names, profile and note keep their
    // defaults. It consults no schema look-up.
    case 2: {
      auto account = TRY(read_u32(reader));
      entry.identity = model::FriendAccount{account};
      TRY(skip_presence_note(reader));
      TRY(read_biased_i32(reader));
      return entry;
    }
    // Only tag 3 gets here, the one value of two bits without a layout.
    default: return error::fail(protocol_error("friends update contains an unknown container choice"));
  }
}

}  // namespace

std::optional<std::string> full_name_from_value(const bsn::BsnValue& value) {
  const bsn::BsnValue* inner = present_value(value);
  const bsn::BsnStruct* s = inner != nullptr ? inner->as_struct() : nullptr;
  if (s == nullptr) return std::nullopt;
  const std::string* given = text_member(*s, "m_givenName");
  const std::string* surname = text_member(*s, "m_surname");
  // What counts is presence, not content: a present but empty text still takes part in the join.
  if (given != nullptr && surname != nullptr) return fmt::format("{} {}", *given, *surname);
  if (given != nullptr) return *given;
  if (surname != nullptr) return *surname;
  return std::nullopt;
}

error::Result<std::uint32_t> optional_element_type(const protocol::Zo2NativeProtocol& protocol, std::uint32_t type_id) {
  // Aliases go first, because the kind test below would otherwise see the alias and not the
  // optional it stands for.
  const std::uint32_t resolved = TRY(protocol.resolve_alias(type_id));
  const metadata::TypeEntry* type = TRY(protocol.metadata().type_entry(resolved));
  if (type->kind != metadata::TypeKind::Optional)
    return error::fail(protocol_error("expected an optional native field"));
  if (!type->target) return error::fail(protocol_error("optional native field has no element type"));
  // The element type is returned as stored; if it is an alias itself, it is not followed here.
  return *type->target;
}

error::Result<model::FriendCharacter> read_character_identity(const protocol::Zo2NativeProtocol& protocol,
                                                              bsn::BitReader& reader) {
  const RouteSchema& routes = protocol.routes();
  // A failed look-up of the handle type comes back before any bit has been consumed.
  TRY(routes.toon_handle);
  // The four members lie back to back without markers, so this order is the wire order. Each is
  // decoded by its schema type and then narrowed, so a codec error names the member and a range
  // error names the label given here.
  auto program_value = TRY(decode_member(protocol, routes.handle_program, reader));
  auto program = TRY(value_u32(std::move(program_value), "toon program id"));
  auto region_value = TRY(decode_member(protocol, routes.handle_region, reader));
  auto region = TRY(value_u32(std::move(region_value), "toon region"));
  auto realm_value = TRY(decode_member(protocol, routes.handle_realm, reader));
  auto realm = TRY(value_u32(std::move(realm_value), "toon realm"));
  auto id_value = TRY(decode_member(protocol, routes.handle_id, reader));
  auto id = TRY(value_toon_id(std::move(id_value)));
  return model::FriendCharacter{program, region, realm, id};
}

// The page starts with an optional completeness bit and a 7-bit count, then the updates. It is
// returned only once every update has been read, so one bad update loses the whole page and not
// just itself.
error::Result<model::FriendsPage> decode_friends(const protocol::Zo2NativeProtocol& protocol, bsn::BitReader& reader) {
  model::FriendsPage page;
  auto complete = TRY(read_optional_bool(reader));
  page.complete = complete;
  auto count = TRY(reader.read(7));
  if (count > kMaxFriendUpdates) return error::fail(protocol_error("friends snapshot has too many updates"));
  for (std::uint64_t i = 0; i < count; ++i) {
    auto operation = TRY(reader.read(2));
    model::FriendUpdate update;
    switch (operation) {
      case 1: {
        // A removal carries nothing but the identity; the rest of the entry keeps its defaults.
        update.operation = model::FriendOperation::Remove;
        // 1 is a character here, while container tag 0 is the character one.
        auto by_character = TRY(reader.read(1));
        if (by_character != 0) {
          auto character = TRY(read_character_identity(protocol, reader));
          update.entry.identity = character;
        } else {
          auto account = TRY(read_u32(reader));
          update.entry.identity = model::FriendAccount{account};
        }
        break;
      }
      case 0:
      case 2: {
        // Adding and modifying share one container layout, so only the recorded operation tells
        // them apart: a change carries a whole entry, not a difference.
        update.operation = operation == 0 ? model::FriendOperation::Add : model::FriendOperation::Modify;
        auto entry = TRY(read_container(protocol, reader));
        update.entry = std::move(entry);
        break;
      }
      // Operation 3 is the only value left. Its length is unknown, so it cannot be skipped to
      // reach the next update.
      default: return error::fail(protocol_error("friends snapshot has an unknown update choice"));
    }
    page.updates.push_back(std::move(update));
  }
  return page;
}

// Completeness is a plain bit at the very end here, while the other two pages open with an
// optional one. The layout is fixed by hand, so no schema is needed.
error::Result<model::FriendToonPage> decode_friend_toons(bsn::BitReader& reader) {
  auto count = TRY(reader.read(7));
  if (count > kMaxFriendToons) return error::fail(protocol_error("friend toon notification has too many entries"));
  model::FriendToonPage page;
  for (std::uint64_t i = 0; i < count; ++i) {
    model::FriendToon toon;
    auto name = TRY(read_toon_full_name(reader));
    auto label = TRY(read_u32(reader));
    auto id = TRY(reader.read(64));
    auto account = TRY(read_u32(reader));
    toon.account_id = account;
    // Taken from `name` before it is moved into the toon below.
    toon.program_id = name.program_id;
    // No address is kept only when both parts are zero: label 0 with id 5 still gives one. The
    // same rule holds in profile_address_from_value.
    if (label != 0 || id != 0) toon.profile = model::ProfileAddress{label, id};
    toon.toon_name = std::move(name);
    page.entries.push_back(std::move(toon));
  }
  auto complete = TRY(reader.read(1));
  page.complete = complete != 0;
  return page;
}

error::Result<model::AccountBlockPage> decode_account_blocks(const protocol::Zo2NativeProtocol& protocol,
                                                             bsn::BitReader& reader) {
  model::AccountBlockPage page;
  auto complete = TRY(read_optional_bool(reader));
  page.complete = complete;
  auto count = TRY(reader.read(7));
  if (count > kMaxBlockedAccounts) return error::fail(protocol_error("account block snapshot is too large"));
  // Checked once, ahead of the loop, so a failed look-up refuses even a page with a count of 0.
  TRY(protocol.routes().block_container);
  for (std::uint64_t i = 0; i < count; ++i) {
    model::AccountBlockEntry entry;
    // These 9 bits, like the 20 after the nickname, are dropped; reading them keeps the cursor in
    // step with the fields that are kept.
    TRY(reader.read(9));
    auto account = TRY(read_u32(reader));
    entry.account_id = account;
    auto nickname = TRY(read_optional_text(reader, kNameText));
    entry.nickname = std::move(nickname);
    TRY(reader.read(20));
    auto full_name = TRY(read_full_name(protocol, protocol.routes().block_full_name, reader));
    entry.full_name = std::move(full_name);
    auto role = TRY(read_u32(reader));
    entry.role = role;
    page.entries.push_back(std::move(entry));
  }
  return page;
}

// The three routes below work alike: decode the page, pass any error on unchanged, and otherwise
// move the page into an incoming record tagged with its kind.
RouteResult route_friend_toons(const RouteInput& input) {
  auto page = TRY(decode_friend_toons(input.reader));
  return model::make_incoming<IncomingKind::FriendToons>(std::move(page));
}

RouteResult route_friends(const RouteInput& input) {
  auto page = TRY(decode_friends(input.protocol, input.reader));
  return model::make_incoming<IncomingKind::Friends>(std::move(page));
}

RouteResult route_account_blocks(const RouteInput& input) {
  auto page = TRY(decode_account_blocks(input.protocol, input.reader));
  return model::make_incoming<IncomingKind::AccountBlocks>(std::move(page));
}

}  // namespace native::decode
