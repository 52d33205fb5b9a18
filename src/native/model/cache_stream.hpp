#pragma once

// The answer to a cache stream request.

#include <array>
#include <cstdint>
#include <vector>

#include "native/model/debug_form.hpp"

namespace native::model {

struct CacheStreamItem {
  std::int32_t publication_time = 0;  // the raw 32-bit field minus 2^31
  // Kept exactly as it arrived; debug texts never show it.
  std::array<std::uint8_t, 40> content_handle{};
  friend bool operator==(const CacheStreamItem&, const CacheStreamItem&) = default;
};

struct CacheStreamItems {
  std::vector<CacheStreamItem> items;  // at most 49, in wire order
  std::uint16_t offset = 0;
  std::uint16_t total_items = 0;
  std::uint32_t token = 0;
  friend bool operator==(const CacheStreamItems&, const CacheStreamItems&) = default;
};

// Example: CacheStreamItem { publication_time: -2147483648, content_handle: "<redacted>" }.
inline DebugNode debug_node(const CacheStreamItem& v) {
  return record("CacheStreamItem", "publication_time", v.publication_time, "content_handle",
                std::string_view("<redacted>"));
}
inline DebugNode debug_node(const CacheStreamItems& v) {
  return record("CacheStreamItems", "items", v.items, "offset", v.offset, "total_items", v.total_items, "token",
                v.token);
}

}  // namespace native::model
