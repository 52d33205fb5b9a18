#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "bgs/model/wiping_allocator.hpp"
#include "bgs/protocol/game_utilities.hpp"
#include "bgs/protocol/ids.hpp"

namespace bgs::model {

// The kinds of a decoded `Variant`, in tag order.
enum class VariantKind : std::uint8_t {
  Bool = 0,
  Signed = 1,
  Float = 2,
  String = 3,
  Blob = 4,
  Message = 5,
  FourCc = 6,
  Unsigned = 7,
  EntityId = 8,
};

// The one typed value of a decoded `Variant`; the alternative's index is its
// `VariantKind` (String and FourCc are both text, Blob and Message both bytes).
using VariantValue = std::variant<bool, std::int64_t, double, std::string, SecretBuffer, SecretBuffer, std::string,
                                  std::uint64_t, protocol::EntityId>;

inline VariantKind kind_of(const VariantValue& v) { return static_cast<VariantKind>(v.index()); }

// How many typed fields the variant carries. Example: a Variant with only
// uint_value set gives 1; an empty one gives 0.
int present_field_count(const protocol::Variant& v);

// The value of the first present field, taken out of the variant; nothing
// when it carries none.
std::optional<VariantValue> take_value(protocol::Variant&& v);

// The only text form of a value. It never shows a text or an entity id, and
// shows a blob or message only by its length.
// Examples: Signed(3), Float(1.5), String(<suppressed>), Blob { length: 64 },
// FourCc("S2"), Unsigned(7), EntityId(<suppressed>).
std::string debug_text(const VariantValue& v);

}  // namespace bgs::model
