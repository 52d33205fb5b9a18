// Start-up records the client only acknowledges and counts: game site info,
// the toon-block snapshot, the current season and the toon service's
// welcome. Records carry no length, so every member is read in wire order
// whether it is kept or not.

#include <initializer_list>

#include "bsn/codec.hpp"
#include "native/decode/primitives.hpp"
#include "native/decode/route_decoders.hpp"

namespace native::decode {

namespace {

using model::IncomingKind;
using model::StartupSummary;

error::Error protocol_error(const char* text) { return error::Error::native_protocol(text); }

RouteResult summary(std::string_view kind, std::uint64_t count, std::optional<bool> complete = std::nullopt) {
  return model::make_incoming<IncomingKind::StartupSummary>(StartupSummary{kind, count, complete});
}

// Fields read and dropped; a negative width is an optional field: a
// presence bit, then that many bits when it is 1.
error::Result<void> skip(bsn::BitReader& reader, std::initializer_list<int> widths) {
  for (int width : widths) {
    if (width < 0) {
      auto present = reader.read(1);
      if (!present) return error::fail(std::move(present.error()));
      if (*present == 0) continue;
      width = -width;
    }
    if (auto field = reader.read(static_cast<unsigned>(width)); !field) {
      return error::fail(std::move(field.error()));
    }
  }
  return {};
}

// One value of a type, decoded and dropped.
error::Result<void> skip_value(const RouteInput& input, std::uint32_t type_id) {
  auto value = bsn::BsnCodec::decode_from(input.protocol.metadata(), input.reader, type_id);
  if (!value) return error::fail(std::move(value.error()));
  return {};
}

// The record's member, decoded and dropped (with field context when asked).
error::Result<void> skip_member(const RouteInput& input, std::uint32_t parent, std::string_view member,
                                bool with_context) {
  if (with_context) {
    auto value = decode_member(input.protocol, parent, member, input.reader);
    if (!value) return error::fail(std::move(value.error()));
    return {};
  }
  auto type = input.protocol.member_type(parent, member);
  if (!type) return error::fail(std::move(type.error()));
  return skip_value(input, *type);
}

// The element type of an array member of `parent`.
error::Result<std::uint32_t> element_of(const RouteInput& input, std::uint32_t parent, std::string_view member) {
  auto list = input.protocol.member_type(parent, member);
  if (!list) return list;
  return input.protocol.array_element(*list);
}

#define VALTRICE_TRY(expr)                                        \
  do {                                                            \
    if (auto ok_ = (expr); !ok_) return error::fail(std::move(ok_.error())); \
  } while (false)

constexpr std::initializer_list<int> kGroupA = {32, 64};
constexpr std::initializer_list<int> kGroupB = {32, 16, 32, 2};

error::Result<void> skip_group_c(bsn::BitReader& reader) {
  VALTRICE_TRY(skip(reader, kGroupB));
  return skip(reader, {3});
}

}  // namespace

RouteResult route_game_site_info(const RouteInput& input) {
  VALTRICE_TRY(skip_member(input, input.type_id, "m_externalIp4Addr", false));
  auto site_type = input.protocol.member_type(input.type_id, "m_siteData");
  if (!site_type) return error::fail(std::move(site_type.error()));
  auto site_data = bsn::BsnCodec::decode_from(input.protocol.metadata(), input.reader, *site_type);
  if (!site_data) return error::fail(std::move(site_data.error()));
  const auto* list = site_data->as_array();
  return summary("game-site-info", list != nullptr ? list->size() : 0);
}

RouteResult route_toon_blocks(const RouteInput& input) {
  auto count = input.reader.read(7);
  if (!count) return error::fail(std::move(count.error()));
  if (*count != 0) return error::fail(protocol_error("non-empty toon-block snapshots are not supported"));
  auto present = input.reader.read(1);
  if (!present) return error::fail(std::move(present.error()));
  std::optional<bool> complete;
  if (*present != 0) {
    auto flag = input.reader.read(1);
    if (!flag) return error::fail(std::move(flag.error()));
    complete = *flag != 0;
  }
  return summary("toon-blocks", 0, complete);
}

RouteResult route_current_season(const RouteInput& input) {
  bsn::BitReader& r = input.reader;
  auto error_form = r.read(1);
  if (!error_form) return error::fail(std::move(error_form.error()));
  if (*error_form != 0) {
    auto code = r.read(16);
    if (!code) return error::fail(std::move(code.error()));
    return summary("current-season-error", *code);
  }
  auto complete = r.read(1);
  if (!complete) return error::fail(std::move(complete.error()));

  auto matchmakers = r.read(7);
  if (!matchmakers) return error::fail(std::move(matchmakers.error()));
  if (*matchmakers > 100) return error::fail(protocol_error("current season has too many matchmakers"));
  for (std::uint64_t i = 0; i < *matchmakers; ++i) {
    VALTRICE_TRY(skip(r, {64, 16, 19, 64, 16, 20, 16}));
    VALTRICE_TRY(skip(r, kGroupA));
    VALTRICE_TRY(skip(r, kGroupB));
    VALTRICE_TRY(skip(r, {32}));
  }

  auto leagues = r.read(9);
  if (!leagues) return error::fail(std::move(leagues.error()));
  if (*leagues > 448) return error::fail(protocol_error("current season has too many leagues"));
  for (std::uint64_t i = 0; i < *leagues; ++i) {
    VALTRICE_TRY(skip(r, kGroupA));
    VALTRICE_TRY(skip(r, {8}));
    VALTRICE_TRY(skip_group_c(r));
  }

  VALTRICE_TRY(skip(r, {32, 10, -32, 16, -16, 32, 16, 16, 25, -16, -32, -16, 64}));

  auto configurations = r.read(9);
  if (!configurations) return error::fail(std::move(configurations.error()));
  if (*configurations > 448) {
    return error::fail(protocol_error("current season has too many league configurations"));
  }
  for (std::uint64_t i = 0; i < *configurations; ++i) {
    VALTRICE_TRY(skip_group_c(r));
    VALTRICE_TRY(skip(r, {64, -32}));
  }
  return summary("current-season", *matchmakers + *leagues + *configurations, *complete != 0);
}

RouteResult route_toon_welcome(const RouteInput& input) {
  const std::uint32_t welcome = input.type_id;
  bsn::BitReader& r = input.reader;
  VALTRICE_TRY(skip_member(input, welcome, "m_depotRegion", true));

  auto achievement = element_of(input, welcome, "m_achievementHandles");
  if (!achievement) return error::fail(std::move(achievement.error()));
  auto achievements = r.read(4);
  if (!achievements) return error::fail(std::move(achievements.error()));
  for (std::uint64_t i = 0; i < *achievements; ++i) {
    VALTRICE_TRY(skip_member(input, *achievement, "m_handle", true));
    VALTRICE_TRY(skip_member(input, *achievement, "m_program", true));
  }

  VALTRICE_TRY(skip_member(input, welcome, "m_isPlayingFromIGR", true));
  VALTRICE_TRY(skip_member(input, welcome, "m_defaultPortrait", true));
  VALTRICE_TRY(skip(r, {31}));
  VALTRICE_TRY(skip_member(input, welcome, "m_maxGameServerConnectTimeoutMS", true));
  VALTRICE_TRY(skip_member(input, welcome, "m_programName", true));
  VALTRICE_TRY(skip_member(input, welcome, "m_programFlags", true));

  auto mapping = element_of(input, welcome, "m_realmMapList");
  if (!mapping) return error::fail(std::move(mapping.error()));
  auto to = input.protocol.member_type(*mapping, "m_to");
  if (!to) return error::fail(std::move(to.error()));
  auto from = element_of(input, *mapping, "m_fromList");
  if (!from) return error::fail(std::move(from.error()));
  auto mappings = r.read(3);
  if (!mappings) return error::fail(std::move(mappings.error()));
  if (*mappings > 4) return error::fail(protocol_error("Welcome has too many realm mappings"));
  for (std::uint64_t i = 0; i < *mappings; ++i) {
    VALTRICE_TRY(skip_member(input, *to, "m_id", true));
    VALTRICE_TRY(skip_member(input, *to, "m_programId", true));
    VALTRICE_TRY(skip(r, {1}));
    VALTRICE_TRY(skip_member(input, *to, "m_region", true));
    auto sources = r.read(5);
    if (!sources) return error::fail(std::move(sources.error()));
    if (*sources > 16) return error::fail(protocol_error("Welcome realm mapping is too large"));
    for (std::uint64_t k = 0; k < *sources; ++k) VALTRICE_TRY(skip_value(input, *from));
  }

  auto unlockable = element_of(input, welcome, "m_unlockablesFiles");
  if (!unlockable) return error::fail(std::move(unlockable.error()));
  auto cache_handle = input.protocol.member_type(*unlockable, "m_unlockDefinitionFileCacheHandle");
  if (!cache_handle) return error::fail(std::move(cache_handle.error()));
  auto unlockables = r.read(8);
  if (!unlockables) return error::fail(std::move(unlockables.error()));
  if (*unlockables > 128) return error::fail(protocol_error("Welcome has too many unlockable files"));
  for (std::uint64_t i = 0; i < *unlockables; ++i) {
    VALTRICE_TRY(skip(r, {4}));
    VALTRICE_TRY(skip_value(input, *cache_handle));
  }

  VALTRICE_TRY(skip(r, {3}));
  VALTRICE_TRY(skip_member(input, welcome, "m_maxMapFavorites", true));
  VALTRICE_TRY(read_text(r, kLongText));
  VALTRICE_TRY(read_text(r, kLongText));
  VALTRICE_TRY(skip_member(input, welcome, "m_currentTime", true));
  return summary("toon-welcome", *achievements + *mappings + *unlockables);
}

}  // namespace native::decode

#undef VALTRICE_TRY
