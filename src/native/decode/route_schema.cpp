/*
 * Resolves type and member names to type ids through the protocol's metadata and gathers the
 * outcomes, failures included, in one RouteSchema. RouteSchema::resolve starts from a route's
 * incoming type or a type's full name and steps inward with member_of and element_of, which hand
 * an earlier failure on unchanged. Entries that are used together are built in lambdas, so that
 * TRY leaves the lambda with the first failure and not the whole resolve. One absent name
 * therefore spoils only the entries that depend on it.
 */
#include "native/decode/route_schema.hpp"

#include <fmt/format.h>

#include "error/try.hpp"
#include "native/decode/field_errors.hpp"
#include "native/decode/friend_decoders.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace native::decode {

namespace {

using protocol::Zo2NativeProtocol;

constexpr std::string_view kCharacterContainer = "Battlenet::Friends::FriendContainer5::Character";
constexpr std::string_view kAccountContainer = "Battlenet::Friends::FriendContainer5::Account";
constexpr std::string_view kBlockContainer = "Battlenet::Friends::AccountBlockContainer";

error::Error protocol_error(std::string text) { return error::Error::native_protocol(std::move(text)); }

// The entry of a type with its aliases followed.
error::Result<const metadata::TypeEntry*> resolved_entry(const Zo2NativeProtocol& protocol, std::uint32_t type) {
  // Callers test the kind and walk the members, so they need the entry behind an alias, not the
  // alias's own.
  const std::uint32_t resolved = TRY(protocol.resolve_alias(type));
  return protocol.metadata().type_entry(resolved);
}

// The member type a Choice or Struct declares for `index`, if it does.
std::optional<std::uint32_t> variant_type(const metadata::TypeEntry& type, error::Int128 index) {
  if (type.kind != metadata::TypeKind::Choice && type.kind != metadata::TypeKind::Struct) return std::nullopt;
  for (const auto& member : type.members) {
    // The match is on the declared index, not on the position: members with indices 0 and 3 give
    // nothing for index 1, though the list has a second member.
    if (member.index == index) return member.type;
  }
  return std::nullopt;
}

// A failed parent is returned as it is, so chains of look-ups need no check between steps and the
// first cause survives to the end.
Lookup member_of(const Zo2NativeProtocol& protocol, const Lookup& parent, std::string_view name) {
  if (!parent) return parent;
  return protocol.member_type(*parent, name);
}

// When the parent failed, its id is stored as 0, and `type` carries the failure that counts.
// `name` is kept as a view, so it must outlive the schema; the callers here pass string literals.
MemberLookup member_lookup(const Zo2NativeProtocol& protocol, const Lookup& parent, std::string_view name) {
  return MemberLookup{parent.value_or(0), name, member_of(protocol, parent, name)};
}

// The element type of an array member of `parent`.
Lookup element_of(const Zo2NativeProtocol& protocol, const Lookup& parent, std::string_view name) {
  const std::uint32_t list = TRY(member_of(protocol, parent, name));
  return protocol.array_element(list);
}

// The member status choice of a membership record: its "m_changes"
// element, that choice's variant 1 (a join), its "m_memberStatus" element.
Lookup member_status_type(const Zo2NativeProtocol& protocol, std::uint32_t record_type) {
  const std::uint32_t change = TRY(element_of(protocol, record_type, "m_changes"));
  const metadata::TypeEntry* change_type = TRY(resolved_entry(protocol, change));
  // variant_type accepts structs as well, so this test is what stops a struct's member 1 from
  // passing as the join variant.
  if (change_type->kind != metadata::TypeKind::Choice) {
    return error::fail(protocol_error("chat membership change type is not a choice"));
  }
  const auto join = variant_type(*change_type, 1);
  if (!join) return error::fail(protocol_error("choice has no variant 1"));
  const std::uint32_t status = TRY(element_of(protocol, *join, "m_memberStatus"));
  const metadata::TypeEntry* status_type = TRY(resolved_entry(protocol, status));
  if (status_type->kind != metadata::TypeKind::Choice) {
    return error::fail(protocol_error("chat member status type is not a choice"));
  }
  // The id goes back with its aliases still in place; the resolved entry served only the kind
  // test, and MemberStatusSchema::resolve follows the aliases again.
  return status;
}

// The result is the type inside the optional, not the optional itself. A missing member fails
// before any unwrapping.
Lookup optional_member_element(const Zo2NativeProtocol& protocol, const Lookup& container, std::string_view name) {
  const std::uint32_t member = TRY(member_of(protocol, container, name));
  return optional_element_type(protocol, member);
}

}  // namespace

// Fails only when the status type itself does not resolve; trouble with the talker id is kept
// inside the schema, so the variants stay usable.
error::Result<MemberStatusSchema> MemberStatusSchema::resolve(const Zo2NativeProtocol& protocol,
                                                              std::uint32_t status_type) {
  const metadata::TypeEntry* status = TRY(resolved_entry(protocol, status_type));
  MemberStatusSchema schema;
  // The tag doubles as the variant index. A choice that declares 0, 1 and 3 fills those slots and
  // leaves 2 and 4 to 7 empty.
  for (std::size_t tag = 0; tag < schema.variants.size(); ++tag) {
    schema.variants[tag] = variant_type(*status, static_cast<error::Int128>(tag));
  }
  schema.talker_id = [&]() -> Lookup {
    if (!schema.variants[3]) return 0;  // never read: the tag fails first
    const metadata::TypeEntry* wrapper = TRY(resolved_entry(protocol, *schema.variants[3]));
    const bool typed = wrapper->kind == metadata::TypeKind::Choice || wrapper->kind == metadata::TypeKind::Struct;
    // The emptiness test must come before front() below, which is undefined on an empty list.
    if (!typed || wrapper->members.empty()) return error::fail(field_error(field_text::kTalkerStatusWrapperEmpty));
    // The id sits two levels down: variant 3's type is the wrapper, and the type of the wrapper's
    // first listed member is the one that declares "m_id".
    return protocol.member_type(wrapper->members.front().type, "m_id");
  }();
  return schema;
}

// The order of assignments matters. Several entries are parents of later ones, as
// character_container is of character_profile, and each plain Lookup starts as a successful 0. A
// child resolved before its parent would look in type 0 and raise no error at the parent.
RouteSchema RouteSchema::resolve(const Zo2NativeProtocol& p) {
  RouteSchema s;
  namespace routes = stream::routes;
  const auto route = [&](stream::Route r) -> Lookup { return p.incoming_type(r); };

  const Lookup frame = route(routes::kMessageFrame);
  s.message_frame = [&]() -> error::Result<MessageFrameTypes> {
    // Braced initialisers run left to right, so when several members are missing the payload's
    // failure is the one kept.
    return MessageFrameTypes{TRY(member_of(p, frame, "m_payload")), TRY(member_of(p, frame, "m_frameType")),
                             TRY(member_of(p, frame, "m_headers"))};
  }();
  // The two site look-ups are kept apart so that the decoder can read the address before it meets
  // a failure of the site data.
  s.site_external_ip = member_of(p, route(routes::kGameSiteInfo), "m_externalIp4Addr");
  s.site_data = member_of(p, route(routes::kGameSiteInfo), "m_siteData");

  s.character_container = p.metadata().unique_type_id(kCharacterContainer);
  s.account_container = p.metadata().unique_type_id(kAccountContainer);
  s.block_container = p.metadata().unique_type_id(kBlockContainer);
  s.character_profile = member_lookup(p, s.character_container, "m_profile");
  s.account_profile = member_lookup(p, s.account_container, "m_profile");
  s.account_full_name = optional_member_element(p, s.account_container, "m_fullName");
  s.block_full_name = optional_member_element(p, s.block_container, "m_fullName");
  // The handle type is taken from the toon selection route, so a failure there also shows in the
  // four handle members below.
  s.toon_handle = member_of(p, route(routes::kToonSelected), "m_toonHandle");
  s.handle_program = member_lookup(p, s.toon_handle, "m_programId");
  s.handle_region = member_lookup(p, s.toon_handle, "m_region");
  s.handle_realm = member_lookup(p, s.toon_handle, "m_realm");
  s.handle_id = member_lookup(p, s.toon_handle, "m_id");

  // One result covers the whole path: the route's type, the way from record to status choice, and
  // the choice's variants. The first step that fails is what membership decoding sees.
  s.member_status = [&]() -> error::Result<MemberStatusSchema> {
    const std::uint32_t record = TRY(route(routes::kMembership));
    const std::uint32_t status = TRY(member_status_type(p, record));
    return MemberStatusSchema::resolve(p, status);
  }();
  s.message_marker = member_lookup(p, route(routes::kChatMessage), "Message");
  s.message_handle = member_lookup(p, route(routes::kChatMessage), "m_memberHandle");
  s.message_index = member_lookup(p, route(routes::kChatMessage), "m_channelIndex");
  s.whisper_marker = member_lookup(p, route(routes::kWhisper), "Whisper");
  s.whisper_echo_marker = member_lookup(p, route(routes::kWhisperEcho), "Whisper");

  s.clubs.search_request = p.metadata().unique_type_id("Battlenet::Client::Club::SearchClubsRequest");
  s.clubs.search_name = p.metadata().unique_type_id("Battlenet::Client::Club::SearchClubsRequest::Search::Name");
  s.clubs.search_marker = p.metadata().unique_type_id("Battlenet::Client::Club::SearchClubs");
  s.clubs.info_request = p.metadata().unique_type_id("Battlenet::Client::Club::GetClubInfoRequest");
  // If the fallback fails too, the route's failure replaces that of the name look-up.
  if (!s.clubs.info_request) s.clubs.info_request = route(routes::kClubInfo);

  const Lookup settings = route(routes::kSettingsAvailable);
  // Readers tell these apart by position alone, so the order type, path, address must stay in step
  // with the header.
  s.settings_available = {member_of(p, settings, "m_type"), member_of(p, settings, "m_path"),
                          member_of(p, settings, "m_address")};

  const Lookup list = route(routes::kToonList);
  s.toon_list = [&]() -> error::Result<ToonListTypes> {
    // `display` is the type of one list element. If it failed, the first TRY below returns that
    // failure.
    const Lookup display = element_of(p, list, "m_toonDisplays");
    return ToonListTypes{TRY(member_of(p, display, "m_profile")), TRY(member_of(p, display, "m_realm"))};
  }();
  const Lookup selected = route(routes::kToonSelected);
  // All four or none: one missing member fails the whole group, unlike selected_handle below,
  // where each look-up keeps its own result.
  s.toon_selected = [&]() -> error::Result<std::array<std::uint32_t, 4>> {
    return std::array<std::uint32_t, 4>{
        TRY(member_of(p, selected, "m_recordAddress")), TRY(member_of(p, selected, "m_toonHandle")),
        TRY(member_of(p, selected, "m_realm")), TRY(member_of(p, selected, "m_lastLogon"))};
  }();
  const Lookup handle = member_of(p, selected, "m_toonHandle");
  // Bare look-ups, without the parent and name that handle_program and its siblings carry for
  // error texts. The order here is program, region, realm, id.
  s.selected_handle = {member_of(p, handle, "m_programId"), member_of(p, handle, "m_region"),
                       member_of(p, handle, "m_realm"), member_of(p, handle, "m_id")};

  const Lookup welcome = route(routes::kWelcome);
  auto& w = s.welcome;
  w.depot_region = member_lookup(p, welcome, "m_depotRegion");
  // Must precede the two member look-ups below, which use the element type as their parent.
  w.achievement = element_of(p, welcome, "m_achievementHandles");
  w.achievement_handle = member_lookup(p, w.achievement, "m_handle");
  w.achievement_program = member_lookup(p, w.achievement, "m_program");
  w.playing_from_igr = member_lookup(p, welcome, "m_isPlayingFromIGR");
  w.default_portrait = member_lookup(p, welcome, "m_defaultPortrait");
  w.connect_timeout = member_lookup(p, welcome, "m_maxGameServerConnectTimeoutMS");
  w.program_name = member_lookup(p, welcome, "m_programName");
  w.program_flags = member_lookup(p, welcome, "m_programFlags");
  // The realm map nests: list element, then its "m_to" and the elements of its "m_fromList", then
  // the members of "m_to". A failure at this level reappears in each of realm_to, realm_from and
  // the to_ entries.
  w.realm_mapping = element_of(p, welcome, "m_realmMapList");
  w.realm_to = member_of(p, w.realm_mapping, "m_to");
  w.realm_from = element_of(p, w.realm_mapping, "m_fromList");
  w.to_id = member_lookup(p, w.realm_to, "m_id");
  w.to_program_id = member_lookup(p, w.realm_to, "m_programId");
  w.to_region = member_lookup(p, w.realm_to, "m_region");
  w.unlockable = element_of(p, welcome, "m_unlockablesFiles");
  w.cache_handle = member_of(p, w.unlockable, "m_unlockDefinitionFileCacheHandle");
  w.max_map_favorites = member_lookup(p, welcome, "m_maxMapFavorites");
  w.current_time = member_lookup(p, welcome, "m_currentTime");
  return s;
}

}  // namespace native::decode
