// The presence service's two records, read by hand from their bit layouts:
// field announcements (slot 4, command 1) and presence updates (command 0).

#include <array>

#include <fmt/format.h>

#include "error/try.hpp"
#include "native/decode/primitives.hpp"
#include "native/decode/route_decoders.hpp"
#include "native/stream/environment.hpp"

namespace native::decode {

namespace {

using model::IncomingKind;

error::Error protocol_error(const char* text) { return error::Error::native_protocol(text); }

// A 4-bit count, then that many fields of `width` bits.
template <class T>
error::Result<std::vector<T>> read_counted(bsn::BitReader& reader, unsigned width) {
  // Four bits hold at most 15, so the list needs no limit of its own. `width` must not exceed the
  // width of T, or the cast would cut off high bits.
  auto count = TRY(reader.read(4));
  std::vector<T> values;
  for (std::uint64_t i = 0; i < count; ++i) {
    auto value = TRY(reader.read(width));
    values.push_back(static_cast<T>(value));
  }
  return values;
}

// Gives "[4, 7]" for 4 and 7, and "[]" for an empty list.
std::string number_list(const auto& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out += ", ";
    out += std::to_string(values[i]);
  }
  return out + "]";
}

}  // namespace

RouteResult route_presence_announce(const RouteInput& input) {
  bsn::BitReader& r = input.reader;
  auto count = TRY(r.read(7));
  // The 7-bit count can reach 127; 100 itself is still accepted.
  if (count > 100) return error::fail(protocol_error("presence announcement contains too many field definitions"));
  model::PresenceFields fields;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::array<bool, 4> bits{};  // b1, b2, b3, b4: four one-bit fields
    for (bool& bit : bits) {
      auto read = TRY(r.read(1));
      bit = read != 0;
    }
    const auto [b1, b2, b3, b4] = bits;
    model::PresenceField field;
    // A clear b4 means that a 16-bit size follows; when it is set, no size is on the wire and
    // `fixed_size` stays unset. The size lies between the first four bits and b5, so it has to be
    // read before b5.
    if (!b4) {
      auto size = TRY(read_u16(r));
      field.fixed_size = size;
    }
    auto b5 = TRY(r.read(1));
    auto identifier = TRY(r.read(8));
    // Accepted are 0 to 25 and 255; 26 to 254 fail the whole announcement.
    if (identifier > 25 && identifier < 255) {
      return error::fail(protocol_error("presence announcement contains an unknown field type"));
    }
    auto handle = TRY(read_u32(r));
    field.handle = handle;
    field.identifier = static_cast<std::uint8_t>(identifier);
    // The flags are not packed in wire order: b2 gives 1, b3 gives 2, b5 gives 4 and b1 gives 8.
    // With only b1 and b3 set the result is 8 + 2 = 10. b4 is left out, as the presence of
    // `fixed_size` already shows it.
    field.flags.bits = static_cast<std::uint8_t>((b2 ? 1 : 0) | (b3 ? 2 : 0) | (b5 != 0 ? 4 : 0) | (b1 ? 8 : 0));
    fields.entries.push_back(field);
  }
  return model::make_incoming<IncomingKind::PresenceFields>(std::move(fields));
}

RouteResult route_presence_update(const RouteInput& input) {
  bsn::BitReader& r = input.reader;
  // Dropped, like the 11 bits after the data and the 8 at the end; each must be consumed for the
  // next read to line up.
  TRY(r.read(19));
  auto offline = TRY(r.read(1));
  auto local = TRY(read_u32(r));
  auto master = TRY(read_u32(r));
  auto length = TRY(r.read(11));
  // The 11-bit length can state up to 2047, so the limit is tested before any data is taken.
  if (length > 1024) return error::fail(protocol_error("presence update field data is too large"));
  // With `true` the reader first skips to the next byte boundary, so the data starts aligned.
  auto data = TRY(r.read_bytes(length, true));
  TRY(r.read(11));
  auto cleared = TRY(read_counted<std::uint32_t>(r, 32));
  auto handles = TRY(read_counted<std::uint32_t>(r, 32));
  auto sizes = TRY(read_counted<std::uint16_t>(r, 16));

  // The optional pair after the sizes is not kept; only the trace shows it.
  auto has_pair = TRY(r.read(1));
  std::string pair_text = "None";
  if (has_pair != 0) {
    auto flag = TRY(r.read(1));
    auto value = TRY(read_u32(r));
    pair_text = fmt::format("Some(({}, {}))", flag != 0, value);
  }

  model::PresenceUpdate update;
  update.local_presence_id = local;
  update.master_presence_id = master;
  update.field_data = std::move(data);
  update.cleared_handles = std::move(cleared);
  update.handles = std::move(handles);
  update.variable_sizes = std::move(sizes);
  // The wire bit is inverted: 0 means online.
  update.online = offline == 0;

  // The lists and the hex text are built only when the switch is on. The locals were moved from
  // above, so the trace reads them from `update`.
  if (stream::trace_switches().presence_links) {
    stream::trace_line(fmt::format(
        "presence-update local={} master={} online={} level0={} handles={} sizes={} data={}\n",
        update.local_presence_id, update.master_presence_id, update.online, pair_text, number_list(update.handles),
        number_list(update.variable_sizes), stream::hex_run(update.field_data)));
  }
  // Read after the trace, so a record that runs out of bits here has already left its trace line
  // but still returns an error.
  TRY(r.read(8));
  return model::make_incoming<IncomingKind::PresenceUpdate>(std::move(update));
}

}  // namespace native::decode
