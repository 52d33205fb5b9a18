#pragma once

// What a thread asks of the machine's fonts, counted where Qt asks it: the
// font files it opens (FreeType), the lists of fallback fonts it has
// fontconfig sort for a character its font lacks, each a search through
// every font the machine has, the characters it looks up in a font's
// character set (fontconfig), and the runs of text it shapes (HarfBuzz),
// which Qt does for every run it lays out. Counted on the thread that made
// the counter, while it lives; the calls go on to the libraries as before.

#include <cstddef>

namespace update_test {

class FontCalls {
 public:
  FontCalls();
  ~FontCalls();
  FontCalls(const FontCalls&) = delete;
  FontCalls& operator=(const FontCalls&) = delete;

  // Font files opened: one for each face the thread loads.
  std::size_t faces_opened = 0;
  // Fallback lists sorted: one for each search of the machine's fonts.
  std::size_t fallback_searches = 0;
  // Runs of text shaped: each laid out once more.
  std::size_t runs_shaped = 0;
  // Times a font's characters were looked a character up in (fontconfig's
  // character sets), which a walk of the machine's fonts does for each.
  std::size_t charset_lookups = 0;
};

}  // namespace update_test
