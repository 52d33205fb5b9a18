#pragma once

// The parsed protocol metadata blob: the schema of the chat protocol, read
// from a file on every connection. Read-only after parsing; every accessor is
// a pure read of the shared blob and returns fresh values.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "metadata/offset_tables.hpp"
#include "metadata/shape_view.hpp"
#include "metadata/type_metadata.hpp"
#include "metadata/type_table.hpp"

namespace metadata {

// The blob bytes, shared between the parsed metadata and whoever loaded them.
using SharedBlob = std::shared_ptr<const std::vector<std::uint8_t>>;

inline constexpr std::uint32_t kBlobVersion = 7;
inline constexpr std::uint32_t kMaxTypeCount = 1'000'000;
inline constexpr std::uint64_t kHeaderSize = 20;

class ProtocolMetadata {
 public:
  // Validates the blob and builds the tables; the buffer is shared, not copied.
  static error::Result<ProtocolMetadata> parse(SharedBlob blob);

  const SharedBlob& blob() const { return blob_; }
  std::span<const std::uint8_t> bytes() const { return {blob_->data(), blob_->size()}; }
  std::uint32_t version() const { return version_; }
  std::uint32_t header_word() const { return header_word_; }
  std::uint32_t type_count() const { return type_count_; }
  std::uint64_t string_table_position() const { return string_table_; }
  std::uint64_t string_region_position() const { return string_region_; }
  std::uint64_t literal_position() const { return literals_; }
  const std::vector<std::uint32_t>& dump_offset_table() const { return dump_offsets_; }
  const std::vector<std::uint32_t>& string_offset_table() const { return string_offsets_; }
  const RecordEnds& dump_ends() const { return dump_ends_; }

  // A view into the blob of the type's dump record.
  error::Result<std::span<const std::uint8_t>> dump_record(std::uint32_t type_id) const;
  error::Result<TypeMetadata> type_metadata(std::uint32_t type_id) const;
  error::Result<std::vector<std::uint32_t>> string_offsets(std::uint32_t type_id) const;
  error::Result<std::vector<std::optional<std::string>>> strings(std::uint32_t type_id) const;
  // Offset 0 is "no string". Example: string_at(0) gives an absent text.
  error::Result<std::optional<std::string>> string_at(std::uint32_t offset) const;

  // The types whose name equals (exact) or contains the query, ignoring case.
  // Example: find("toonhandle", true) finds a type named "ToonHandle".
  error::Result<std::vector<TypeMetadata>> find(std::string_view name, bool exact) const;
  error::Result<std::uint32_t> unique_type_id(std::string_view name) const;

  error::Result<TypeShape> shape(std::uint32_t type_id) const;
  // The same structure without copying; see shape_view.hpp.
  error::Result<ShapeView> shape_view(std::uint32_t type_id) const;
  // As shape_view, filling a view the caller holds. The view must be
  // freshly made; on failure it is unusable.
  error::Result<void> read_shape(std::uint32_t type_id, ShapeView& view) const;

  // The codec's entry of the type, read once and kept (type_table.hpp); the
  // same failures as shape(). Any thread; the entry lives as long as any
  // copy of this metadata.
  error::Result<const TypeEntry*> type_entry(std::uint32_t type_id) const {
    if (type_id >= type_count_) return error::fail(shape_view(type_id).error());
    if (const TypeEntry* built = table_->built(type_id)) return built;
    return table_->get(*this, type_id);
  }
  // The entries already built, for the codec's per-value look-up, which
  // builds no Result (type_entry builds the others or says why).
  BuiltEntries built_entries() const { return table_->built_entries(); }

 private:
  ProtocolMetadata() = default;
  friend std::vector<std::pair<std::size_t, ProtocolMetadata>> find_metadata_blobs(std::span<const std::uint8_t> image);

  // Every check and table of parse(), over bytes the result does not keep
  // yet; the blob scan copies a candidate only once it has passed.
  static error::Result<ProtocolMetadata> parse_in_place(std::span<const std::uint8_t> bytes);

  error::Result<std::span<const std::uint8_t>> string_record(std::uint32_t type_id) const;
  error::Result<std::optional<std::string_view>> string_view_at(std::uint32_t offset) const;
  // The record and validated strings of a type, as type_metadata reads them.
  struct RawType {
    std::span<const std::uint8_t> record;
    std::span<const std::uint8_t> words;
  };
  // Keeps the first `keep` validated strings in `kept` (absent ones with a
  // null data pointer).
  error::Result<RawType> raw_type(std::uint32_t type_id, detail::KeptString* kept = nullptr,
                                  std::size_t keep = 0) const;
  // The string at `offset` when string_view_at would accept it; false when it
  // would fail, and string_view_at then says why.
  bool quick_string(std::uint32_t offset, std::string_view& text) const;

  SharedBlob blob_;
  // The blob's bytes, kept at hand for the per-type reads.
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::vector<std::uint32_t> dump_offsets_;
  std::vector<std::uint32_t> string_offsets_;
  std::uint32_t version_ = 0;
  std::uint32_t header_word_ = 0;
  std::uint32_t type_count_ = 0;
  std::uint32_t dump_size_ = 0;
  std::uint32_t string_size_ = 0;
  std::uint64_t string_table_ = 0;
  std::uint64_t string_region_ = 0;
  std::uint64_t literals_ = 0;
  RecordEnds dump_ends_;
  RecordEnds string_ends_;
  // Each type's record offsets with the ends looked up in the maps once while
  // parsing, side by side, so that reading a type costs no search and one
  // cache line (an end of 0: the map has none for it).
  struct TypeRecords {
    std::uint64_t dump_end;
    std::uint64_t string_end;
    std::uint32_t dump_offset;
    std::uint32_t string_offset;
  };
  std::vector<TypeRecords> records_;
  // Shared by every copy, like the blob its entries point into.
  std::shared_ptr<const detail::TypeTable> table_;
};

// Every blob embedded in a byte image that parses, with its offset, in
// increasing offset order. Never fails.
// Example: a valid blob preceded by 3 bytes of garbage is found at offset 3.
std::vector<std::pair<std::size_t, ProtocolMetadata>> find_metadata_blobs(std::span<const std::uint8_t> image);

}  // namespace metadata
