// A player's name as the server sends it: the window cuts its number, draws
// what shows nothing (and each blank but the plain space) as U+FFFD, and
// sets its look beside its friends'.

#include <cstdint>
#include <string>
#include <string_view>

#include "chat/name_look.hpp"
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

  // A name reads as itself; set beside another (the input's first half
  // beside its second), it reads as the other or not, whatever either holds.
  const chat::NameLook look(name);
  FUZZ_CHECK(look.could_pass_for(look));
  const chat::NameLook first(name.substr(0, name.size() / 2)), second(name.substr(name.size() / 2));
  if (!first.loose() && !second.loose()) FUZZ_CHECK(first.could_pass_for(second) == (first.form() == second.form()));
  (void)second.could_pass_for(first);
  return 0;
}
