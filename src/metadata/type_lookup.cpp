// Reading one type's record and strings out of a parsed blob, and finding
// types by name.

#include <cstring>

#include <fmt/format.h>

#include "error/try.hpp"
#include "metadata/protocol_metadata.hpp"
#include "metadata/utf8.hpp"

namespace metadata {

using error::Error;
using error::fail;

// Turns a stored offset into a view of the blob without copying. Offset 0 means the string is
// absent, which is a success and not an error; any other offset must lie from literals_ up to the
// blob's end.
error::Result<std::optional<std::string_view>> ProtocolMetadata::string_view_at(std::uint32_t offset) const {
  if (offset == 0) return std::optional<std::string_view>();
  const std::size_t length = blob_->size();
  if (offset < literals_ || offset >= length) {
    return fail(Error::metadata("dump-string offset is outside the string region"));
  }
  const auto* start = blob_->data() + offset;
  // The search stops at the blob's end, so a missing terminator is reported instead of read past.
  const void* nul = std::memchr(start, 0, length - offset);
  if (nul == nullptr) return fail(Error::metadata("dump string is not NUL-terminated"));
  const std::string_view text(reinterpret_cast<const char*>(start), static_cast<const std::uint8_t*>(nul) - start);
  if (!utf8::is_valid(text)) return fail(Error::metadata("dump string is not valid UTF-8"));
  return std::optional<std::string_view>(text);
}

error::Result<std::vector<std::uint32_t>> ProtocolMetadata::string_offsets(std::uint32_t type_id) const {
  auto words = TRY(string_record(type_id));
  std::vector<std::uint32_t> offsets;
  offsets.reserve(words.size() / 4);
  // Each step reads four bytes, so the string record's length has to be a multiple of four.
  for (std::size_t i = 0; i < words.size(); i += 4) offsets.push_back(load_be32(words.data() + i));
  return offsets;
}

// The owning form of string_view_at: the text is copied, so the result does not depend on the
// blob's lifetime.
error::Result<std::optional<std::string>> ProtocolMetadata::string_at(std::uint32_t offset) const {
  auto text = TRY(string_view_at(offset));
  if (!text) return std::optional<std::string>();
  return std::optional<std::string>(std::string(*text));
}

error::Result<std::vector<std::optional<std::string>>> ProtocolMetadata::strings(std::uint32_t type_id) const {
  auto offsets = TRY(string_offsets(type_id));
  std::vector<std::optional<std::string>> texts;
  texts.reserve(offsets.size());
  for (std::uint32_t offset : offsets) {
    // One bad string fails the whole list, while an absent one keeps its place as an empty
    // optional, so positions still match the offsets.
    auto text = TRY(string_at(offset));
    texts.push_back(std::move(text));
  }
  return texts;
}

error::Result<TypeMetadata> ProtocolMetadata::type_metadata(std::uint32_t type_id) const {
  auto raw = TRY(raw_type(type_id));
  TypeMetadata meta;
  meta.record.assign(raw.record.begin(), raw.record.end());
  for (std::size_t i = 0; i < raw.words.size(); i += 4) {
    // Already validated by raw_type.
    auto text = *string_view_at(load_be32(raw.words.data() + i));
    meta.strings.push_back(text ? std::optional<std::string>(std::string(*text)) : std::nullopt);
  }
  // The first string is the type's name; it stays absent when the type has no strings or its first
  // offset is 0.
  if (!meta.strings.empty()) meta.name = meta.strings.front();
  meta.type_id = type_id;
  // The type byte is split in two: 0xC9 gives tag 9 and flags 3.
  meta.tag = raw.record[0] & 0x3F;
  meta.flags = raw.record[0] >> 6;
  return meta;
}

// Compares lower-cased names over every type in id order. Without exact, a substring is enough, so
// an empty query matches every named type. A type that fails to read ends the search with its
// error, even if its name would not have matched.
error::Result<std::vector<TypeMetadata>> ProtocolMetadata::find(std::string_view name, bool exact) const {
  const std::string query = utf8::to_lower(name);
  std::vector<TypeMetadata> matches;
  for (std::uint32_t id = 0; id < type_count_; ++id) {
    auto raw = TRY(raw_type(id));
    if (raw.words.empty()) continue;
    const auto type_name = *string_view_at(load_be32(raw.words.data()));
    if (!type_name) continue;
    const std::string lowered = utf8::to_lower(*type_name);
    const bool match = exact ? lowered == query : lowered.find(query) != std::string::npos;
    if (!match) continue;
    // The owned copy is made only for a match; the scan itself works on views.
    auto meta = TRY(type_metadata(id));
    matches.push_back(std::move(meta));
  }
  return matches;
}

// Case is ignored here as well, so two types whose names differ only in case count as two and the
// look-up fails.
error::Result<std::uint32_t> ProtocolMetadata::unique_type_id(std::string_view name) const {
  auto matches = TRY(find(name, true));
  if (matches.size() != 1) {
    return fail(Error::metadata(fmt::format("expected one native type named {}, found {}", name, matches.size())));
  }
  return matches.front().type_id;
}

}  // namespace metadata
