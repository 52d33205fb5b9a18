#pragma once

// What a notes' document holds that Qt's layout pays for, read by walks of
// their own rather than by the measures the notes code bounds itself with,
// so that a reading one misses shows in the other: the changes of
// direction in a block's text, as ICU's bidi algorithm resolves its runs,
// and the grapheme clusters drawn from a colour font. The notes' shape
// test and fuzz target read the document with them.

#include <fontconfig/fontconfig.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <QSet>
#include <QString>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <cstddef>
#include <cstdint>

namespace update_test {

// Runs of one level in `text` past the first, as ICU's bidi algorithm
// resolves them, the direction taken from the first strong character. In
// text ICU takes for left to right whole it gives no levels, though the
// algorithm sets each Arabic digit (and the marks on it) two levels up:
// those count as runs of their own.
// Example: "a1b" none; "a\u0663b" two.
inline std::size_t direction_changes(const QString& text) {
  if (text.size() < 2) return 0;
  UErrorCode status = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_open();
  ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.utf16()), std::int32_t(text.size()), UBIDI_DEFAULT_LTR,
                nullptr, &status);
  const UBiDiLevel* levels = ubidi_getLevels(bidi, &status);
  const bool left_to_right = ubidi_getDirection(bidi) == UBIDI_LTR;
  std::size_t changes = 0;
  int before = -1;
  for (qsizetype at = 0; U_SUCCESS(status) && at < text.size(); ++at) {
    const UCharDirection direction = u_charDirection(text.at(at).unicode());
    const bool digit = direction == U_ARABIC_NUMBER || (direction == U_DIR_NON_SPACING_MARK && before == 2);
    const int level = left_to_right ? (digit ? 2 : 0) : levels[at];
    changes += before >= 0 && level != before;
    before = level;
  }
  ubidi_close(bidi);
  return changes;
}

// The machine's font families that draw their glyphs from colour pictures
// (emoji), as fontconfig lists them, the application's fonts included.
inline const QSet<QString>& colour_families() {
  static const QSet<QString> families = [] {
    QSet<QString> all;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_COLOR, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (FcFontSet* fonts = FcFontList(nullptr, pattern, objects)) {
      for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch) {
          all.insert(QString::fromUtf8(reinterpret_cast<const char*>(family)));
        }
      }
      FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return all;
  }();
  return families;
}

// The tables of `document` as a reader sees them: a long table is shown in
// parts, each joined to the one before by an empty block of no height.
inline int tables_as_shown(const QTextDocument& document) {
  int tables = 0;
  for (QTextFrame* frame : document.rootFrame()->childFrames()) {
    const auto* table = qobject_cast<QTextTable*>(frame);
    if (table == nullptr) continue;
    const QTextBlockFormat before = document.findBlock(table->firstPosition() - 1).blockFormat();
    tables += !(before.lineHeightType() == QTextBlockFormat::FixedHeight && before.lineHeight() == 0);
  }
  return tables;
}

// The grapheme clusters of `block` drawn from a colour font.
inline std::size_t colour_clusters(const QTextBlock& block) {
  std::size_t clusters = 0;
  for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (!colour_families().contains(fragment.charFormat().font().families().value(0))) continue;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, fragment.text());
    while (finder.toNextBoundary() != -1) ++clusters;
  }
  return clusters;
}

}  // namespace update_test
