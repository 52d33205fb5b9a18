// A player's name as the server sends it: the window cuts its number and
// draws what shows nothing (and each blank but the plain space) as U+FFFD.

#include <cstdint>
#include <string>
#include <string_view>

#include "chat/player_names.hpp"
#include "fuzz_support.hpp"
#include "metadata/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name = fuzz::as_text({data, size});

  const std::string shown = chat::shown_name(name);
  // Names arrive decoded: in UTF-8, what is drawn hides nothing more, and
  // drawing it again changes nothing.
  if (metadata::utf8::is_valid(name)) FUZZ_CHECK(chat::shown_name(shown) == shown);
  const std::string_view cut = chat::split_discriminator(name);
  FUZZ_CHECK(name.starts_with(cut));
  return 0;
}
