// A game executable as a user may point the client at: the whole input is
// the image in which embedded metadata blobs are searched. Every blob found
// must be one that parses on its own at the reported offset.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fuzz_support.hpp"
#include "metadata/protocol_metadata.hpp"

// Room for several blobs of the shipped schema's size among other bytes.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::default_max_len(argc, argv, 128 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> image(data, size);
  const auto found = metadata::find_metadata_blobs(image);
  std::size_t previous = 0;
  bool first = true;
  for (const auto& [offset, m] : found) {
    FUZZ_CHECK(first || offset > previous);
    first = false;
    previous = offset;
    FUZZ_CHECK(offset + m.bytes().size() <= size);
    FUZZ_CHECK(std::equal(m.bytes().begin(), m.bytes().end(), image.begin() + offset));
    auto again = metadata::ProtocolMetadata::parse(
        std::make_shared<const std::vector<std::uint8_t>>(m.bytes().begin(), m.bytes().end()));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->type_count() == m.type_count());
  }
  return 0;
}
