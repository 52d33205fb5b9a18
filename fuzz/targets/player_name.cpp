// A player's name as the server sends it: the window cuts its number, draws
// what shows nothing (and each blank but the plain space) as U+FFFD, and
// compares names so drawn in one normal form.

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "chat/player_names.hpp"
#include "fuzz_support.hpp"
#include "metadata/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name = fuzz::as_text({data, size});

  const std::string shown = chat::shown_name(name);
  // Names arrive decoded: in UTF-8, what is drawn is UTF-8 that hides
  // nothing, and drawing it again changes nothing.
  if (metadata::utf8::is_valid(name)) {
    FUZZ_CHECK(metadata::utf8::is_valid(shown));
    for (std::size_t i = 0; i < shown.size();) {
      UChar32 c;
      U8_NEXT(shown.data(), i, shown.size(), c);
      FUZZ_CHECK(!chat::draws_nothing(char32_t(c)) && (c == 0x20 || !chat::is_blank_looking(char32_t(c))));
    }
    FUZZ_CHECK(chat::shown_name(shown) == shown);
    // Names are compared in one form, which is its own form.
    const std::string form = chat::drawn_form(name);
    FUZZ_CHECK(chat::drawn_form(form) == form);
  }

  // The number cut off is a "#" and ASCII digits after a name that is left.
  const std::string_view cut = chat::split_discriminator(name);
  FUZZ_CHECK(name.starts_with(cut));
  if (cut.size() != name.size()) {
    const std::string_view number = name.substr(cut.size());
    FUZZ_CHECK(!cut.empty() && number.size() >= 2 && number.front() == '#');
    FUZZ_CHECK(std::all_of(number.begin() + 1, number.end(), [](char c) { return c >= '0' && c <= '9'; }));
  }
  return 0;
}
