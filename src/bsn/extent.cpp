#include "bsn/extent.hpp"

#include "bsn/codec.hpp"

namespace bsn {

using metadata::TypeEntry;
using metadata::TypeKind;

namespace {

// Values the scan may walk: those that read no bits (the codec's own bound),
// and for every bit passed the values it may sit in (the nesting bound). A
// value past this is one the codec refuses; walking it costs less than
// decoding it would.
constexpr std::uint64_t kStepsPerBit = kMaxNesting;
constexpr std::uint64_t kStepsBase = kMaxZeroBitElements + 4 * kMaxNesting;

// A length or a count, min + its stored bits; none when it cannot be one.
std::optional<std::uint64_t> count_of(const Int128& value) {
  if (value < 0 || value > static_cast<Int128>(UINT64_MAX)) return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

}  // namespace

ExtentScan::ExtentScan(std::uint32_t type_id, std::uint64_t start) : pending_(type_id), position_(start) {}

ExtentScan::Status ExtentScan::advance(const metadata::ProtocolMetadata& metadata,
                                       std::span<const std::uint8_t> stream) {
  if (status_ == Status::NeedMore) status_ = step(metadata, stream);
  return status_;
}

// Walks values until the value ends, the bits run out or the scan cannot
// tell. position_ moves past whole values only, so a value whose bits ran
// out is read again from its start when more have come.
ExtentScan::Status ExtentScan::step(const metadata::ProtocolMetadata& metadata, std::span<const std::uint8_t> stream) {
  BitReader reader(stream);
  if (!reader.set_position(position_)) return Status::NeedMore;
  while (true) {
    if (!pending_) {
      if (frames_.empty()) return Status::Done;
      Frame& top = frames_.back();
      if (top.array) {
        if (top.next == 0) {
          frames_.pop_back();
          continue;
        }
        --top.next;
        pending_ = top.type_id;
        pending_depth_ = top.depth + 1;
        continue;
      }
      auto entry = metadata.type_entry(top.type_id);
      if (!entry) return Status::Unknown;
      if (top.next >= (*entry)->members.size()) {
        frames_.pop_back();
        continue;
      }
      pending_ = (*entry)->members[top.next++].type;
      pending_depth_ = top.depth + 1;
      continue;
    }

    if (pending_depth_ > kMaxNesting) return Status::Unknown;
    if (++steps_ > kStepsBase + kStepsPerBit * position_) return Status::Unknown;
    auto found = metadata.type_entry(*pending_);
    if (!found) return Status::Unknown;
    const TypeEntry& type = **found;
    const unsigned depth = pending_depth_;

    // The value's own bits, read whole or not at all.
    const auto ranged = [&](const std::optional<metadata::RangeEntry>& range) -> std::optional<Int128> {
      if (!range) return std::nullopt;
      auto value = BsnCodec::read_ranged_integer(reader, range->range);
      if (!value) return std::nullopt;
      return *value;
    };
    // A read that failed: the bits ran out (wait for more) or the schema
    // refuses them.
    const auto failed = [&](bool short_of_bits) {
      steps_ -= 1;
      return short_of_bits ? Status::NeedMore : Status::Unknown;
    };

    switch (type.kind) {
      case TypeKind::Void: pending_.reset(); break;
      case TypeKind::Bool:
      case TypeKind::FourCc:
      case TypeKind::Float32:
      case TypeKind::Float64: {
        const unsigned bits = type.kind == TypeKind::Bool ? 1 : type.kind == TypeKind::Float64 ? 64 : 32;
        if (reader.remaining() < bits) return failed(true);
        (void)reader.read_present(bits);
        pending_.reset();
        break;
      }
      case TypeKind::Enum:
      case TypeKind::Integer: {
        if (!type.range) return failed(false);
        if (reader.remaining() < type.range->range.bits && !type.range->range.is_fixed()) return failed(true);
        if (!ranged(type.range)) return failed(false);
        pending_.reset();
        break;
      }
      case TypeKind::Optional: {
        if (reader.remaining() < 1) return failed(true);
        const bool present = reader.read_present(1) != 0;
        if (present && !type.target) return failed(false);
        pending_ = present ? type.target : std::nullopt;
        pending_depth_ = depth + 1;
        break;
      }
      case TypeKind::Alias:
        if (!type.target) return failed(false);
        pending_ = type.target;
        pending_depth_ = depth + 1;
        break;
      case TypeKind::Choice: {
        if (!type.range) return failed(false);
        if (reader.remaining() < type.range->range.bits && !type.range->range.is_fixed()) return failed(true);
        const auto index = ranged(type.range);
        if (!index) return failed(false);
        const auto at = type.position_of(*index);
        if (!at) return failed(false);
        pending_ = type.members[*at].type;
        pending_depth_ = depth + 1;
        break;
      }
      case TypeKind::Struct:
        frames_.push_back({type.type_id, false, 0, depth});
        pending_.reset();
        break;
      case TypeKind::Array:
      case TypeKind::ByteString:
      case TypeKind::Blob:
      case TypeKind::String:
      case TypeKind::BitArray: {
        const auto& range = type.kind == TypeKind::String ? type.string_range : type.range;
        if (!range) return failed(false);
        if (reader.remaining() < range->range.bits && !range->range.is_fixed()) return failed(true);
        const auto value = ranged(range);
        if (!value) return failed(false);
        const auto count = count_of(*value);
        if (!count) return failed(false);
        if (type.kind == TypeKind::Array) {
          if (!type.target) return failed(false);
          frames_.push_back({*type.target, true, *count, depth});
          pending_.reset();
          break;
        }
        std::uint64_t bits = *count;
        if (type.kind != TypeKind::BitArray) {
          // Bytes start at the next byte boundary.
          const std::uint64_t aligned = (reader.position() + 7) / 8 * 8;
          if (aligned > reader.bit_length()) return failed(true);
          (void)reader.set_position(aligned);
          if (*count > reader.remaining() / 8) return failed(true);
          bits = 8 * *count;
        }
        if (bits > reader.remaining()) return failed(true);
        (void)reader.set_position(reader.position() + bits);
        pending_.reset();
        break;
      }
    }
    position_ = reader.position();
  }
}

}  // namespace bsn
