#pragma once

#include <QByteArray>
#include <QString>

namespace desktop_test {

// A TrueType font made here, "Valtrice Tall Marks", as a machine may have
// one: it has glyphs for the bidi isolates (U+2066 to U+2069), which the
// usual fonts lack, so Qt takes it for them, and its ascent and descent
// are each one and a half em, far more than any text font's. Its other
// glyphs (Basic Latin and Latin-1, so that the font database counts it as
// a Latin font) are empty. Added to the application's fonts on the first
// call; returns the family's name.
QString add_tall_marks_font();

// The font file itself.
QByteArray tall_marks_font();

}  // namespace desktop_test
