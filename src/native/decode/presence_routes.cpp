// The presence service's two records, read by hand from their bit layouts:
// field announcements (slot 4, command 1) and presence updates (command 0).

#include <array>

#include <fmt/format.h>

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
  auto count = reader.read(4);
  if (!count) return error::fail(std::move(count.error()));
  std::vector<T> values;
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto value = reader.read(width);
    if (!value) return error::fail(std::move(value.error()));
    values.push_back(static_cast<T>(*value));
  }
  return values;
}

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
  auto count = r.read(7);
  if (!count) return error::fail(std::move(count.error()));
  if (*count > 100) return error::fail(protocol_error("presence announcement contains too many field definitions"));
  model::PresenceFields fields;
  for (std::uint64_t i = 0; i < *count; ++i) {
    std::array<bool, 4> bits{};  // b1, b2, b3, b4: four one-bit fields
    for (bool& bit : bits) {
      auto read = r.read(1);
      if (!read) return error::fail(std::move(read.error()));
      bit = *read != 0;
    }
    const auto [b1, b2, b3, b4] = bits;
    model::PresenceField field;
    if (!b4) {
      auto size = read_u16(r);
      if (!size) return error::fail(std::move(size.error()));
      field.fixed_size = *size;
    }
    auto b5 = r.read(1);
    if (!b5) return error::fail(std::move(b5.error()));
    auto identifier = r.read(8);
    if (!identifier) return error::fail(std::move(identifier.error()));
    if (*identifier > 25 && *identifier < 255) {
      return error::fail(protocol_error("presence announcement contains an unknown field type"));
    }
    auto handle = read_u32(r);
    if (!handle) return error::fail(std::move(handle.error()));
    field.handle = *handle;
    field.identifier = static_cast<std::uint8_t>(*identifier);
    field.flags.bits = static_cast<std::uint8_t>((b2 ? 1 : 0) | (b3 ? 2 : 0) | (*b5 != 0 ? 4 : 0) | (b1 ? 8 : 0));
    fields.entries.push_back(field);
  }
  return model::make_incoming<IncomingKind::PresenceFields>(std::move(fields));
}

RouteResult route_presence_update(const RouteInput& input) {
  bsn::BitReader& r = input.reader;
  if (auto unused = r.read(19); !unused) return error::fail(std::move(unused.error()));
  auto offline = r.read(1);
  if (!offline) return error::fail(std::move(offline.error()));
  auto local = read_u32(r);
  if (!local) return error::fail(std::move(local.error()));
  auto master = read_u32(r);
  if (!master) return error::fail(std::move(master.error()));
  auto length = r.read(11);
  if (!length) return error::fail(std::move(length.error()));
  if (*length > 1024) return error::fail(protocol_error("presence update field data is too large"));
  auto data = r.read_bytes(*length, true);
  if (!data) return error::fail(std::move(data.error()));
  if (auto unused = r.read(11); !unused) return error::fail(std::move(unused.error()));
  auto cleared = read_counted<std::uint32_t>(r, 32);
  if (!cleared) return error::fail(std::move(cleared.error()));
  auto handles = read_counted<std::uint32_t>(r, 32);
  if (!handles) return error::fail(std::move(handles.error()));
  auto sizes = read_counted<std::uint16_t>(r, 16);
  if (!sizes) return error::fail(std::move(sizes.error()));

  // The optional pair after the sizes is not kept; only the trace shows it.
  auto has_pair = r.read(1);
  if (!has_pair) return error::fail(std::move(has_pair.error()));
  std::string pair_text = "None";
  if (*has_pair != 0) {
    auto flag = r.read(1);
    if (!flag) return error::fail(std::move(flag.error()));
    auto value = read_u32(r);
    if (!value) return error::fail(std::move(value.error()));
    pair_text = fmt::format("Some(({}, {}))", *flag != 0, *value);
  }

  model::PresenceUpdate update;
  update.local_presence_id = *local;
  update.master_presence_id = *master;
  update.field_data = std::move(*data);
  update.cleared_handles = std::move(*cleared);
  update.handles = std::move(*handles);
  update.variable_sizes = std::move(*sizes);
  update.online = *offline == 0;

  if (stream::env_switch("ZO2_TRACE_PRESENCE_LINKS")) {
    std::string hex;
    for (std::uint8_t byte : update.field_data) hex += fmt::format("{:02x}", byte);
    stream::trace_line(fmt::format("presence-update local={} master={} online={} level0={} handles={} sizes={} data={}\n",
                                   update.local_presence_id, update.master_presence_id, update.online,
                                   pair_text, number_list(update.handles), number_list(update.variable_sizes),
                                   hex));
  }
  if (auto unused = r.read(8); !unused) return error::fail(std::move(unused.error()));
  return model::make_incoming<IncomingKind::PresenceUpdate>(std::move(update));
}

}  // namespace native::decode
