// Release notes as the update panel renders them: the first input byte picks
// the format (Markdown, HTML, plain text), the rest is the notes. The page
// always has the template around it and never a NUL.

#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "update_bridge/release_notes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kFormats[] = {"markdown", "text/html", "plain-text"};
  const char* format = kFormats[data[0] % 3];
  const std::string page = update_bridge::release_notes_page(fuzz::as_text({data + 1, size - 1}), format);
  FUZZ_CHECK(page.starts_with("<!doctype html>\n"));
  FUZZ_CHECK(page.ends_with("</body></html>"));
  FUZZ_CHECK(page.find('\0') == std::string::npos);
  return 0;
}
