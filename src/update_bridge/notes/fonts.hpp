#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

#include "update_bridge/notes/bounds.hpp"

class QFont;
class QTextDocument;

// The fonts release notes are drawn in, chosen where the notes are
// converted rather than where they are drawn. Left to itself, Qt looks for
// a font for each character its font lacks as it lays the text out, once
// per font, script and thread, through every font the machine has when
// none has the character: on a machine of a few hundred fonts a note of
// many scripts held the window's thread for seconds, and a conversion on
// a thread of its own for as long. Here each character is given, as text
// of the notes' document, the one font that draws it, and the font no
// fallback: the thread that draws the notes only loads the fonts it is
// told, within FontBounds.
//
// The machine's fonts in their order of preference are read once (from
// fontconfig, which Qt's own choice follows) and kept for every conversion
// and thread; which of them first has a character is kept too.
namespace update_bridge {

// What choose_fonts() gave the notes.
struct ChosenFonts {
  // Families other than the notes' own.
  std::size_t fallback_families = 0;
  // A family in a weight and a style each, the notes' own included.
  std::size_t faces = 0;
  // Stretches of text drawn in a font other than their own.
  std::size_t changes = 0;
  // Grapheme clusters drawn from a colour font, one in a table's cell
  // counting three (FontBounds).
  std::size_t colour_clusters = 0;
  // Characters the notes' own fonts lack and no font was given within the
  // bounds (or none has).
  std::size_t left_to_own_font = 0;
  // Where the notes end: the position of the cluster that passed the
  // changes' or the colour clusters' bound, none when none did.
  std::optional<int> end;
};

// Gives every character of `document` (and every block's end) the font it
// is drawn in, written out whole, in one concrete family with font merging
// off: its own font's family (the one Qt takes for the font's list of
// names) when that has it, else the first of the machine's fonts that has
// it in the style asked for, else the first whose regular face has it,
// drawn slanted or emboldened as asked; a character as the reader sees it
// (a grapheme cluster) is drawn in one font. Characters past the bounds on
// families and faces keep their own font, which may lack them; at the
// cluster that passes the bound on changes of font or on colour clusters
// the choice stops (ChosenFonts::end), where the notes are to end. The
// text itself does not change. False when no longer `wanted` (asked
// between blocks); the document is then half done. Thread of `document`.
bool choose_fonts(QTextDocument& document, const FontBounds& bounds = {}, ChosenFonts* chosen = nullptr,
                  const std::function<bool()>& wanted = {});

// Has Qt load, on the calling thread, the one font `font` (font merging
// off) is drawn in, before any text asks for it by its script: Qt gives
// such a font the first font it loads for it, for every script, and looks
// for that font by the script it is first asked for, where a family that
// does not declare the script is passed over. Asked for none in
// particular, it takes the family. Returns the family it took.
QString pin_font(const QFont& font);

// Pins every font `notes` is drawn in, its blocks' ends included, on the
// calling thread: what the thread that shows notes given their fonts by
// choose_fonts() does before it lays them out. Thread of `notes` or any
// other that only reads it.
void pin_fonts(const QTextDocument& notes);

}  // namespace update_bridge
