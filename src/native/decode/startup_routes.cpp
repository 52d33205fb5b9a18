// Start-up records the client only acknowledges and counts: game site info,
// the toon-block snapshot, the current season and the toon service's
// welcome. Records carry no length, so every member is read in wire order
// whether it is kept or not.

#include <initializer_list>

#include "bsn/codec.hpp"
#include "error/try.hpp"
#include "native/decode/primitives.hpp"
#include "native/decode/route_decoders.hpp"

namespace native::decode {

namespace {

using model::IncomingKind;
using model::StartupSummary;

error::Error protocol_error(const char* text) { return error::Error::native_protocol(text); }

// `complete` stays empty for records that carry no such flag, which keeps "not said" apart from
// false.
RouteResult summary(std::string_view kind, std::uint64_t count, std::optional<bool> complete = std::nullopt) {
  return model::make_incoming<IncomingKind::StartupSummary>(StartupSummary{kind, count, complete});
}

// Fields read and dropped; a negative width is an optional field: a
// presence bit, then that many bits when it is 1.
error::Result<void> skip(bsn::BitReader& reader, std::initializer_list<int> widths) {
  // For example {32, 10, -32} takes 43 bits when the presence bit is 0 and 75 when it is 1. The
  // first failed read ends the walk.
  for (int width : widths) {
    if (width < 0) {
      auto present = TRY(reader.read(1));
      if (present == 0) continue;
      width = -width;
    }
    TRY(reader.read(static_cast<unsigned>(width)));
  }
  return {};
}

// One value of a type, decoded and dropped.
error::Result<void> skip_value(const RouteInput& input, std::uint32_t type_id) {
  // Decoding is how the reader gets past the value: its length follows from its type and content.
  auto value = TRY(bsn::BsnCodec::decode_from(input.protocol.metadata(), input.reader, type_id));
  return {};
}

// A member decoded with its field context and dropped.
error::Result<void> skip_member(const RouteInput& input, const MemberLookup& member) {
  TRY(decode_member(input.protocol, member, input.reader));
  return {};
}

constexpr std::initializer_list<int> kGroupA = {32, 64};
constexpr std::initializer_list<int> kGroupB = {32, 16, 32, 2};

// 85 bits in all: the 82 of kGroupB and 3 more.
error::Result<void> skip_group_c(bsn::BitReader& reader) {
  TRY(skip(reader, kGroupB));
  return skip(reader, {3});
}

}  // namespace

RouteResult route_game_site_info(const RouteInput& input) {
  const RouteSchema& routes = input.protocol.routes();
  TRY(skip_value(input, TRY(routes.site_external_ip)));
  // Checked only after the address is read, so a schema without this member fails at the bit where
  // the site data would begin.
  auto site_type = TRY(routes.site_data);
  auto site_data = TRY(bsn::BsnCodec::decode_from(input.protocol.metadata(), input.reader, site_type));
  const auto* list = site_data.as_array();
  // Site data that is not an array counts as 0 and is no error.
  return summary("game-site-info", list != nullptr ? list->size() : 0);
}

RouteResult route_toon_blocks(const RouteInput& input) {
  auto count = TRY(input.reader.read(7));
  // With no record length to jump by, entries that cannot be decoded cannot be passed over either,
  // so a non-zero count ends the record here.
  if (count != 0) return error::fail(protocol_error("non-empty toon-block snapshots are not supported"));
  auto present = TRY(input.reader.read(1));
  std::optional<bool> complete;
  // Bits 1, 0 give false; a lone 0 leaves `complete` empty.
  if (present != 0) {
    auto flag = TRY(input.reader.read(1));
    complete = flag != 0;
  }
  return summary("toon-blocks", 0, complete);
}

RouteResult route_current_season(const RouteInput& input) {
  bsn::BitReader& r = input.reader;
  auto error_form = TRY(r.read(1));
  // The first bit picks the form. In the error form a 16-bit code is all that follows, and it
  // travels in the summary's count.
  if (error_form != 0) {
    auto code = TRY(r.read(16));
    return summary("current-season-error", code);
  }
  auto complete = TRY(r.read(1));

  auto matchmakers = TRY(r.read(7));
  // Seven bits can hold 127, so the limit has to be tested before the loop.
  if (matchmakers > 100) return error::fail(protocol_error("current season has too many matchmakers"));
  for (std::uint64_t i = 0; i < matchmakers; ++i) {
    // One matchmaker takes 425 bits: 215 here, then 96, 82 and 32.
    TRY(skip(r, {64, 16, 19, 64, 16, 20, 16}));
    TRY(skip(r, kGroupA));
    TRY(skip(r, kGroupB));
    TRY(skip(r, {32}));
  }

  auto leagues = TRY(r.read(9));
  if (leagues > 448) return error::fail(protocol_error("current season has too many leagues"));
  for (std::uint64_t i = 0; i < leagues; ++i) {
    TRY(skip(r, kGroupA));
    TRY(skip(r, {8}));
    TRY(skip_group_c(r));
  }

  // 216 bits when the five optional fields are absent, 328 when all are present.
  TRY(skip(r, {32, 10, -32, 16, -16, 32, 16, 16, 25, -16, -32, -16, 64}));

  auto configurations = TRY(r.read(9));
  if (configurations > 448) {
    return error::fail(protocol_error("current season has too many league configurations"));
  }
  for (std::uint64_t i = 0; i < configurations; ++i) {
    // A configuration takes 150 bits, or 182 with its optional last field.
    TRY(skip_group_c(r));
    TRY(skip(r, {64, -32}));
  }
  return summary("current-season", matchmakers + leagues + configurations, complete != 0);
}

RouteResult route_toon_welcome(const RouteInput& input) {
  const RouteSchema::Welcome& w = input.protocol.routes().welcome;
  bsn::BitReader& r = input.reader;
  TRY(skip_member(input, w.depot_region));

  // Tested before the count is read, so a schema without the element type fails here even when the
  // list is empty. The mapping and unlockable look-ups below work the same way.
  TRY(w.achievement);
  // Four bits allow at most 15 entries, so no limit is tested.
  auto achievements = TRY(r.read(4));
  for (std::uint64_t i = 0; i < achievements; ++i) {
    TRY(skip_member(input, w.achievement_handle));
    TRY(skip_member(input, w.achievement_program));
  }

  TRY(skip_member(input, w.playing_from_igr));
  TRY(skip_member(input, w.default_portrait));
  TRY(skip(r, {31}));
  TRY(skip_member(input, w.connect_timeout));
  TRY(skip_member(input, w.program_name));
  TRY(skip_member(input, w.program_flags));

  TRY(w.realm_mapping);
  TRY(w.realm_to);
  // Kept in a variable because the inner loop decodes each source with it; the two look-ups above
  // are only checked.
  auto from = TRY(w.realm_from);
  auto mappings = TRY(r.read(3));
  if (mappings > 4) return error::fail(protocol_error("Welcome has too many realm mappings"));
  for (std::uint64_t i = 0; i < mappings; ++i) {
    TRY(skip_member(input, w.to_id));
    TRY(skip_member(input, w.to_program_id));
    // This bit lies between the program id and the region; leaving it out would shift every later
    // read.
    TRY(skip(r, {1}));
    TRY(skip_member(input, w.to_region));
    auto sources = TRY(r.read(5));
    if (sources > 16) return error::fail(protocol_error("Welcome realm mapping is too large"));
    for (std::uint64_t k = 0; k < sources; ++k) TRY(skip_value(input, from));
  }

  TRY(w.unlockable);
  auto cache_handle = TRY(w.cache_handle);
  auto unlockables = TRY(r.read(8));
  if (unlockables > 128) return error::fail(protocol_error("Welcome has too many unlockable files"));
  for (std::uint64_t i = 0; i < unlockables; ++i) {
    TRY(skip(r, {4}));
    TRY(skip_value(input, cache_handle));
  }

  TRY(skip(r, {3}));
  TRY(skip_member(input, w.max_map_favorites));
  TRY(read_text(r, kLongText));
  TRY(read_text(r, kLongText));
  TRY(skip_member(input, w.current_time));
  // Sources inside a mapping are not counted: 2 achievements, 1 mapping with 5 sources and 3 files
  // give 6.
  return summary("toon-welcome", achievements + mappings + unlockables);
}

}  // namespace native::decode
