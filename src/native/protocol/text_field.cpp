#include "error/try.hpp"
#include "native/protocol/text_field.hpp"

namespace native::protocol {

error::Result<void> write_text(bsn::BitWriter& writer, std::string_view text, unsigned length_bits,
                               std::size_t max_bytes, std::size_t max_characters) {
  std::size_t characters = 0;
  for (char c : text) characters += (static_cast<std::uint8_t>(c) & 0xC0) != 0x80 ? 1 : 0;
  if (text.size() > max_bytes || characters > max_characters) {
    return error::fail(error::Error::native_protocol("generated native string exceeds its schema bound"));
  }
  TRY(writer.write(text.size(), length_bits));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return writer.write_bytes({bytes, text.size()}, true);
}

}  // namespace native::protocol
