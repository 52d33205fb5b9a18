// A protocol metadata file as a user may supply it: the whole input is the
// blob. Once it parses, every type is read back the ways the client reads
// types (raw view, owned shape, in-place view, names, look-up by name) and
// decoded by the codec from the blob's own bytes, so a schema that parses
// cannot lead the readers or the codec astray.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "bsn/codec.hpp"
#include "fuzz_support.hpp"
#include "metadata/protocol_metadata.hpp"

namespace {

// Enough types to reach every record of a small blob; a large one is read in
// part so that one input stays quick.
constexpr std::uint32_t kTypesRead = 64;

void read_type(const metadata::ProtocolMetadata& m, std::uint32_t id) {
  (void)m.dump_record(id);
  (void)m.type_metadata(id);
  (void)m.string_offsets(id);
  (void)m.strings(id);
  (void)bsn::BsnCodec::type_name(m, id);

  // The in-place view promises the checks, order and texts of shape().
  auto owned = m.shape(id);
  auto view = m.shape_view(id);
  FUZZ_CHECK(owned.has_value() == view.has_value());
  if (owned) {
    FUZZ_CHECK(view->to_shape() == *owned);
  } else {
    FUZZ_CHECK(view.error() == owned.error());
  }

  (void)bsn::BsnCodec::decode(m, id, m.bytes(), std::nullopt, 0);
}

}  // namespace

// The shipped schema is about 14 KB; room for one several times its size.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::default_max_len(argc, argv, 64 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto blob = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  auto parsed = metadata::ProtocolMetadata::parse(blob);
  if (!parsed) return 0;
  const auto& m = *parsed;
  FUZZ_CHECK(m.type_count() >= 1);
  const std::uint32_t count = std::min(m.type_count(), kTypesRead);
  for (std::uint32_t id = 0; id < count; ++id) read_type(m, id);
  // Out of range on purpose: the readers must refuse it.
  FUZZ_CHECK(!m.shape(m.type_count()));

  if (auto named = m.type_metadata(0); named && named->name) {
    (void)m.find(*named->name, true);
    (void)m.unique_type_id(*named->name);
  }
  (void)m.find("a", false);
  return 0;
}
