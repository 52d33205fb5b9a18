// The walk over club entries at fixed bit offsets, and the two records read
// by it: the toon's clubs and the club information.
//
// A record that has not fully arrived must wait for more bytes. The schema
// decode that bounds the walk therefore passes a shortage on instead of
// falling back to the buffered bits, and every position beyond the buffered
// bits is a shortage too; otherwise ordinary segmentation of the stream
// would end the session, or a walk over half a record would return a
// truncated club list and leave the stream out of step.

#include <fmt/format.h>

#include "bsn/codec.hpp"
#include "error/try.hpp"
#include "metadata/utf8.hpp"
#include "native/decode/club_decoders.hpp"
#include "native/stream/environment.hpp"

namespace native::decode {

namespace {

constexpr std::uint64_t kFirstEntry = 52;
constexpr std::size_t kMaxClubs = 201;
constexpr std::uint64_t kMaxNameBytes = 32;
constexpr std::uint64_t kMaxAvatarBytes = 24;

std::uint64_t ceil8(std::uint64_t bits) { return (bits + 7) / 8; }

// Valid UTF-8 without control characters (below U+0020, U+007F to U+009F).
bool clean_name(const std::vector<std::uint8_t>& bytes) {
  if (!metadata::utf8::is_valid(bytes)) return false;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (metadata::utf8::control_length(text, i)) return false;
  return true;
}

error::Result<std::uint64_t> read_at(bsn::BitReader& reader, std::uint64_t p, unsigned bits) {
  TRY(seek_buffered(reader, p));
  return reader.read(bits);
}

// Where the schema decode of the record ended: its position on success, the
// buffered bits when the schema does not describe the record. A shortage is
// passed on.
struct Bound {
  std::uint64_t end = 0;
  std::optional<error::Error> failure;  // the schema's complaint, for the trace
};
error::Result<Bound> schema_bound(const protocol::Zo2NativeProtocol& protocol, std::uint32_t type_id,
                                  bsn::BitReader& reader) {
  auto value = bsn::BsnCodec::decode_from(protocol.metadata(), reader, type_id);
  if (value) return Bound{reader.position(), std::nullopt};
  if (value.error().is(error::ErrorKind::IncompleteFrame)) return error::fail(std::move(value.error()));
  return Bound{8 * static_cast<std::uint64_t>(reader.data().size()), std::move(value.error())};
}

bool tracing() { return stream::trace_switches().native_errors; }

}  // namespace

error::Result<void> seek_buffered(bsn::BitReader& reader, std::uint64_t p) {
  if (p > reader.bit_length()) {
    return error::fail(error::Error::incomplete_frame(
        fmt::format("need bit position {}, only {} bits buffered", p, reader.bit_length())));
  }
  return reader.set_position(p);
}

error::Result<ClubWalk> walk_club_summaries(bsn::BitReader& reader, std::uint64_t end) {
  ClubWalk walk;
  std::uint64_t c = kFirstEntry;
  while (true) {
    walk.stop = c;
    if (c + 80 > end) return walk;
    auto club_id = TRY(read_at(reader, c + 32, 32));
    auto length = TRY(read_at(reader, c + 72, 8));
    if (length == 0 || length > kMaxNameBytes) return walk;
    const std::uint64_t s = ceil8(c + 80);
    const std::uint64_t e = 8 * (s + length);
    if (e > end) return walk;
    TRY(seek_buffered(reader, 8 * s));
    auto name = TRY(reader.read_bytes(length, false));
    if (!clean_name(name)) return walk;
    auto category = TRY(read_at(reader, e + 126, 8));
    auto kind = TRY(read_at(reader, e + 134, 8));
    bool is_private = false;
    if (e + 271 <= end) {
      auto flags = TRY(read_at(reader, e + 263, 8));
      is_private = (flags & 1) != 0;
    }
    walk.clubs.push_back(model::ClubSummary{static_cast<std::uint32_t>(club_id), std::string(name.begin(), name.end()),
                                            static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(category),
                                            is_private});

    // The entry's optional tails; a stop here keeps the entry just read.
    if (e + 212 > end) return walk;
    auto has_avatar = TRY(read_at(reader, e + 206, 1));
    std::uint64_t q = e + 207;
    if (has_avatar != 0) {
      auto avatar_bytes = TRY(reader.read(5));
      if (avatar_bytes > kMaxAvatarBytes) return walk;
      q = (e + 212) / 8 * 8 + 8 * avatar_bytes + 8;
    }
    if (q + 28 >= end) return walk;
    auto has_banner = TRY(read_at(reader, q + 28, 1));
    q += 29;
    if (has_banner != 0) {
      q = ceil8(q) * 8 + 320;
      if (q > end) return walk;
    }
    c = q + 129;
    if (walk.clubs.size() == kMaxClubs) {
      walk.stop = c;
      return walk;
    }
  }
}

error::Result<std::vector<model::ClubSummary>> decode_toon_clubs(const protocol::Zo2NativeProtocol& protocol,
                                                                 std::uint32_t type_id, bsn::BitReader& reader) {
  const std::uint64_t start = reader.position();
  const std::uint64_t buffer_bits = 8 * static_cast<std::uint64_t>(reader.data().size());
  auto bound = TRY(schema_bound(protocol, type_id, reader));
  if (tracing()) {
    if (!bound.failure) {
      stream::trace_line(fmt::format("club-summaries walked type={} record_bits={} buffer_bits={}\n", type_id,
                                     bound.end - start, buffer_bits));
    } else {
      std::string text = bound.failure->message();
      if (!stream::trace_switches().club_walk) text = text.substr(0, text.find(';'));
      stream::trace_line(fmt::format("club-summaries type={} read positionally, type stopped at: {}\n", type_id, text));
    }
  }
  TRY(seek_buffered(reader, start));
  auto walk = TRY(walk_club_summaries(reader, bound.end));
  const std::uint64_t length = ceil8(walk.stop + 41) + walk.clubs.size();
  if (tracing()) {
    stream::trace_line(fmt::format("club-summaries clubs={} record_bytes={} walked_bytes={} buffer_bytes={}\n",
                                   walk.clubs.size(), length, length, bound.end / 8));
  }
  if (8 * length > reader.bit_length()) {
    return error::fail(error::Error::incomplete_frame(
        fmt::format("club summaries need {} bytes, {} buffered", length, reader.bit_length() / 8)));
  }
  TRY(seek_buffered(reader, 8 * length));
  return std::move(walk.clubs);
}

error::Result<std::vector<model::ClubSummary>> decode_club_info(const protocol::Zo2NativeProtocol& protocol,
                                                                std::uint32_t type_id, bsn::BitReader& reader) {
  const std::uint64_t start = reader.position();
  const std::uint64_t buffer_bits = 8 * static_cast<std::uint64_t>(reader.data().size());
  auto bound = TRY(schema_bound(protocol, type_id, reader));
  TRY(seek_buffered(reader, start));
  auto walk = TRY(walk_club_summaries(reader, bound.end));
  const std::uint64_t length = ceil8(walk.stop + 1);
  if (8 * length > buffer_bits) {
    return error::fail(
        error::Error::incomplete_frame(fmt::format("club info needs {} bytes, {} buffered", length, buffer_bits / 8)));
  }
  TRY(seek_buffered(reader, 8 * length));
  return std::move(walk.clubs);
}

}  // namespace native::decode
