/*
 * Checks a metadata blob's header, offset tables and regions, and builds from them the per-type
 * record extents that later reads use. parse_in_place does this work over borrowed bytes and
 * leaves the result without a blob or type table. Its two callers add these afterwards: parse
 * attaches the buffer it was given, while find_metadata_blobs copies a candidate out of a larger
 * image once it has passed. A result is usable for per-type reads only after that second step.
 */
#include "metadata/protocol_metadata.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "error/try.hpp"

namespace metadata {

using error::Error;
using error::fail;

namespace {

// Each table entry's record end (0 for an entry of 0 or one the map lacks).
// Tables usually list their records in order, so the entry after the last
// one found is tried before a search.
std::vector<std::uint64_t> ends_by_type(const std::vector<std::uint32_t>& offsets, const RecordEnds& ends) {
  std::vector<std::uint64_t> out(offsets.size(), 0);
  const auto& entries = ends.entries();
  std::size_t next = 0;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const std::uint32_t offset = offsets[i];
    if (offset == 0) continue;
    // Example: offsets {40, 40, 60} with entries 40 -> 60 and 60 -> 80. The first 40 matches entry
    // 0 here, the second matches the entry just used below, and 60 matches entry 1, giving {60,
    // 60, 80} without a search.
    if (next < entries.size() && entries[next].first == offset) {
      out[i] = entries[next++].second;
      continue;
    }
    if (next > 0 && entries[next - 1].first == offset) {
      out[i] = entries[next - 1].second;
      continue;
    }
    const auto it = std::lower_bound(entries.begin(), entries.end(), offset,
                                     [](const auto& entry, std::uint32_t key) { return entry.first < key; });
    if (it == entries.end() || it->first != offset) continue;
    out[i] = it->second;
    // Resume after the record just found, so that a run in order following a jump is again matched
    // without searching.
    next = static_cast<std::size_t>(it - entries.begin()) + 1;
  }
  return out;
}

}  // namespace

error::Result<ProtocolMetadata> ProtocolMetadata::parse(SharedBlob blob) {
  // A null pointer is treated as an empty blob, which then fails the header size check instead of
  // being dereferenced.
  if (!blob) blob = std::make_shared<const std::vector<std::uint8_t>>();
  auto parsed = TRY(parse_in_place(std::span<const std::uint8_t>(blob->data(), blob->size())));
  parsed.blob_ = std::move(blob);
  // Set only after the blob has been moved in. The pointer stays valid in copies of the metadata,
  // since they share the same immutable vector.
  parsed.data_ = parsed.blob_->data();
  parsed.table_ = std::make_shared<const detail::TypeTable>(parsed.type_count_);
  parsed.size_ = parsed.blob_->size();
  return parsed;
}

error::Result<ProtocolMetadata> ProtocolMetadata::parse_in_place(std::span<const std::uint8_t> bytes) {
  const std::uint64_t length = bytes.size();
  if (length < kHeaderSize) return fail(Error::metadata("metadata block is smaller than its header"));

  ProtocolMetadata m;
  m.version_ = load_be32(bytes.data());
  m.header_word_ = load_be32(bytes.data() + 4);
  m.type_count_ = load_be32(bytes.data() + 8);
  m.dump_size_ = load_be32(bytes.data() + 12);
  m.string_size_ = load_be32(bytes.data() + 16);
  if (m.version_ != kBlobVersion) {
    return fail(Error::metadata(fmt::format("unsupported BSN metadata version {}", m.version_)));
  }
  if (m.type_count_ == 0) return fail(Error::metadata("metadata block contains no types"));
  if (m.type_count_ > kMaxTypeCount) return fail(Error::metadata("metadata type count is unreasonable"));
  if (m.dump_size_ == 0) return fail(Error::metadata("metadata block contains no dump records"));

  const std::uint64_t n = m.type_count_;
  // Both per-type tables take 4 bytes an entry, hence 8 * n. With 1 type, 5 dump bytes and 12
  // string bytes the blob must be 20 + 8 + 5 + 12 = 45 bytes. The sum is 64-bit, so two large u32
  // sizes cannot wrap it.
  const std::uint64_t described = kHeaderSize + 8 * n + m.dump_size_ + m.string_size_;
  if (described != length) {
    return fail(Error::metadata(
        fmt::format("metadata size mismatch: header describes {} bytes, received {}", described, length)));
  }

  const std::uint64_t dump_region = kHeaderSize + 4 * n;
  const std::uint64_t dump_end = dump_region + m.dump_size_;
  // The layout is header, dump offset table, dump records, string offset table, string region. All
  // offsets count from the start of the blob, not from their region.
  m.string_table_ = dump_end;
  m.string_region_ = dump_end + 4 * n;

  auto dump_offsets = TRY(read_offset_table(bytes, kHeaderSize, n));
  auto string_offsets = TRY(read_offset_table(bytes, m.string_table_, n));
  m.dump_offsets_ = std::move(dump_offsets);
  m.string_offsets_ = std::move(string_offsets);

  TRY(validate_offsets(m.dump_offsets_, dump_region, dump_end, false, "dump"));
  TRY(validate_offsets(m.string_offsets_, m.string_region_, length, true, "string"));
  m.dump_ends_ = record_ends(m.dump_offsets_, dump_end, false);

  std::vector<std::uint32_t> records = nonzero_offsets(m.string_offsets_);
  std::sort(records.begin(), records.end());
  records.erase(std::unique(records.begin(), records.end()), records.end());
  // The header does not say where the string records stop and the literal text starts. The
  // smallest non-zero first word of the records is taken as that boundary. Later words are not
  // examined here; quick_string compares them with it when a type is read.
  auto first_words = TRY(read_record_words(bytes, records));
  const auto literals = smallest_nonzero(first_words);
  if (!literals) return fail(Error::metadata("metadata has no named dump strings"));
  if (*literals < m.string_region_ || *literals > length) {
    return fail(Error::metadata("dump-string records point outside the string region"));
  }
  // `records` is sorted, so testing its last element covers them all. This also keeps the last
  // record's end, which is the literal boundary, above its start.
  if (!records.empty() && records.back() >= *literals) {
    return fail(Error::metadata("dump-string records overlap literal strings"));
  }
  m.literals_ = *literals;
  m.string_ends_ = record_ends(m.string_offsets_, m.literals_, true);
  const auto dump_record_ends = ends_by_type(m.dump_offsets_, m.dump_ends_);
  const auto string_record_ends = ends_by_type(m.string_offsets_, m.string_ends_);
  m.records_.resize(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    m.records_[i] = {dump_record_ends[i], string_record_ends[i], m.dump_offsets_[i], m.string_offsets_[i]};
  }
  return m;
}

std::vector<std::pair<std::size_t, ProtocolMetadata>> find_metadata_blobs(std::span<const std::uint8_t> image) {
  std::vector<std::pair<std::size_t, ProtocolMetadata>> found;
  const std::size_t length = image.size();
  if (length < kHeaderSize) return found;
  const std::uint8_t* data = image.data();
  // The length check above keeps this subtraction from wrapping.
  const std::size_t last = length - kHeaderSize;  // the last candidate position
  // A candidate starts with 00 00 00 07. Finding the 07 with memchr lets the
  // scan skip over most of an image at memory speed; the three zeros and the
  // header words are checked only where a 07 stands.
  std::size_t p = 0;
  while (p <= last) {
    // The search looks at the fourth byte of each candidate, from p + 3 to last + 3, so a hit
    // always leaves room for a full header.
    const void* hit = std::memchr(data + p + 3, kBlobVersion, last - p + 1);
    if (hit == nullptr) break;
    const std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data) - 3;
    // Advance before the checks, so that a rejected candidate moves the scan on by one byte. It
    // also means that the bytes of an accepted blob are scanned for further blobs.
    p = at + 1;
    if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 0) continue;
    const std::uint64_t n = load_be32(data + at + 8);
    const std::uint64_t d = load_be32(data + at + 12);
    const std::uint64_t s = load_be32(data + at + 16);
    if (n == 0 || n > kMaxTypeCount || d == 0) continue;
    const std::uint64_t size = kHeaderSize + 8 * n + d + s;
    // `at` is at most `last`, so the subtraction cannot wrap, and the subspan below stays inside
    // the image.
    if (size > length - at) continue;
    auto parsed = ProtocolMetadata::parse_in_place(image.subspan(at, size));
    if (!parsed) continue;
    parsed->blob_ = std::make_shared<const std::vector<std::uint8_t>>(data + at, data + at + size);
    parsed->data_ = parsed->blob_->data();
    parsed->table_ = std::make_shared<const detail::TypeTable>(parsed->type_count_);
    parsed->size_ = parsed->blob_->size();
    found.emplace_back(at, std::move(*parsed));
  }
  return found;
}

}  // namespace metadata
