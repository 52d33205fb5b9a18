// Release notes as the update panel renders them: the first input byte picks
// the format (Markdown, HTML, plain text), the rest is the notes. The page
// always has the template around it and never a NUL, and what it gives Qt's
// layout stays within the notes' bounds. Inputs run to a quarter of a
// megabyte: nested tables, quotes and list items only cost at sizes the
// default 4 KB inputs never reach.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "update_bridge/release_notes.hpp"
#include "update_bridge/release_notes_bounds.hpp"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return 0;
  }
  static std::string max_len = "-max_len=262144";
  static char** with_max_len = new char*[std::size_t(*argc) + 2];
  for (int i = 0; i < *argc; ++i) with_max_len[i] = (*argv)[i];
  with_max_len[*argc] = max_len.data();
  with_max_len[*argc + 1] = nullptr;
  *argc += 1;
  *argv = with_max_len;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kFormats[] = {"markdown", "text/html", "plain-text"};
  const char* format = kFormats[data[0] % 3];
  const std::string page = update_bridge::release_notes_page(fuzz::as_text({data + 1, size - 1}), format);
  FUZZ_CHECK(page.starts_with("<!doctype html>\n"));
  FUZZ_CHECK(page.ends_with("</body></html>"));
  FUZZ_CHECK(page.find('\0') == std::string::npos);
  constexpr std::string_view kBodyStart = "</style></head><body>";
  const std::size_t body = page.find(kBodyStart) + kBodyStart.size();
  const std::string_view shown(page.data() + body, page.size() - body - std::strlen("</body></html>"));
  FUZZ_CHECK(update_bridge::within(update_bridge::measure_html(shown)));
  return 0;
}
