// A player's name as the server sends it: the window cuts its number, draws
// what shows nothing (and each blank but the plain space) as U+FFFD and
// compares names without what shows nothing.

#include <cstdint>
#include <string>
#include <string_view>

#include "chat/player_names.hpp"
#include "fuzz_support.hpp"
#include "metadata/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name = fuzz::as_text({data, size});

  const std::string seen = chat::without_default_ignorables(name);
  const std::string shown = chat::shown_name(name);
  // Leaving out never adds, and what shows nothing is drawn as something.
  FUZZ_CHECK(seen.size() <= name.size());
  FUZZ_CHECK(chat::without_default_ignorables(shown).size() >= seen.size());
  // Names arrive decoded: in UTF-8, leaving out once is enough.
  if (metadata::utf8::is_valid(name)) {
    FUZZ_CHECK(chat::without_default_ignorables(seen) == seen);
    // What is drawn hides nothing more: drawing it again changes nothing.
    FUZZ_CHECK(chat::without_default_ignorables(shown) == shown);
    FUZZ_CHECK(chat::shown_name(shown) == shown);
  }
  const std::string_view cut = chat::split_discriminator(name);
  FUZZ_CHECK(name.starts_with(cut));
  return 0;
}
