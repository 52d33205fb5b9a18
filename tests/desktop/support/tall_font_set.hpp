#pragma once

#include <QByteArray>
#include <QString>

// A second set of fonts for the window's tests: DejaVu Sans (regular and
// bold) made into "Valtrice Tall Sans", the same glyphs and advances with a
// taller line, the ascent and descent of a font like Noto Sans (1.069 and
// 0.293 em against DejaVu's 0.928 and 0.236). Text laid out in it is as wide
// as in DejaVu and about a sixth taller, so a frame that holds a DejaVu line
// exactly is too low for it: what a label shows must not depend on that.
//
// A test program has tall_font_set.cpp among its sources and either calls
// use_tall_font_set() before its QApplication is made, or is run with the
// environment variable VALTRICE_TEST_FONT_SET set to "tall", when the file
// itself calls it before main: valtrice_tall_font_tests() in
// tests/desktop/CMakeLists.txt runs chosen tests of a program a second time
// that way.
namespace desktop_test {

inline constexpr const char* kTallFontFamily = "Valtrice Tall Sans";

// Writes the two fonts and a fontconfig file to a folder that lasts as long
// as the process, and points FONTCONFIG_FILE at it: the tall family comes
// before every other, so it is the system font and the stand-in for every
// face the machine lacks; the rendering settings of the tests' own
// fontconfig file (the one FONTCONFIG_FILE named) still apply. False, with
// the reason on standard error, when a DejaVu font cannot be read. Call it
// once, before the QApplication exists.
bool use_tall_font_set();

// `font`, a TrueType font, with its family renamed to `family` (style
// `style`) and its line's ascent and descent set to `ascent` and `descent`
// em; empty when `font` is not a TrueType font it can read.
// Example: tall_copy(DejaVuSans.ttf, "Valtrice Tall Sans", "Book", 1.069,
// 0.293) is DejaVu Sans with Noto Sans's line.
QByteArray tall_copy(const QByteArray& font, const QString& family, const QString& style, double ascent,
                     double descent);

}  // namespace desktop_test
