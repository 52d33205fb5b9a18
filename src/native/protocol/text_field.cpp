/*
 * Writes a bounded text into a hand-packed record as a length followed by byte-aligned bytes.
 */
#include "error/try.hpp"
#include "metadata/utf8.hpp"
#include "native/protocol/text_field.hpp"

namespace native::protocol {

error::Result<void> write_text(bsn::BitWriter& writer, std::string_view text, unsigned length_bits,
                               std::size_t max_bytes, std::size_t max_characters) {
  if (text.size() > max_bytes || metadata::utf8::characters(text) > max_characters) {
    return error::fail(error::Error::native_protocol("generated native string exceeds its schema bound"));
  }
  // The length counts bytes, not characters: "é" writes 2. The caller must choose length_bits wide
  // enough for max_bytes.
  TRY(writer.write(text.size(), length_bits));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return writer.write_bytes({bytes, text.size()}, true);
}

}  // namespace native::protocol
