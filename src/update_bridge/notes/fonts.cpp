#include "update_bridge/notes/fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace update_bridge {
namespace {

// The machine's fonts (and the application's) in fontconfig's order of
// preference for sans-serif text, each with the characters it has, and
// for each page of 256 code points the fonts with any character in it.
// Read once and kept while the fonts stay the same; shared by every
// conversion, read-only.
class MachineFonts {
 public:
  // The fonts as they are now. Any thread.
  static std::shared_ptr<const MachineFonts> current() {
    static std::mutex mutex;
    static std::shared_ptr<const MachineFonts> fonts;
    const std::lock_guard lock(mutex);
    const Key key = key_now();
    if (!fonts || fonts->key_ != key) fonts = std::make_shared<const MachineFonts>(key);
    return fonts;
  }

  using Key = std::tuple<FcConfig*, int, int>;

  explicit MachineFonts(Key key) : key_(key), pages_(kPages) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (pattern == nullptr) return;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultMatch;
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    if (sorted == nullptr) return;
    for (int i = 0; i < sorted->nfont; ++i) {
      FcChar8* family = nullptr;
      FcCharSet* characters = nullptr;
      if (FcPatternGetString(sorted->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch ||
          FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &characters) != FcResultMatch) {
        continue;
      }
      const auto index = int(fonts_.size());
      fonts_.push_back({QString::fromUtf8(reinterpret_cast<const char*>(family)), FcCharSetCopy(characters)});
      FcBool colour = FcFalse;
      if (FcPatternGetBool(sorted->fonts[i], FC_COLOR, 0, &colour) == FcResultMatch && colour) {
        colour_families_.insert(fonts_.back().family);
      }
      FcChar32 map[FC_CHARSET_MAP_SIZE];
      FcChar32 next = 0;
      for (FcChar32 page = FcCharSetFirstPage(characters, map, &next); page != FC_CHARSET_DONE;
           page = FcCharSetNextPage(characters, map, &next)) {
        if ((page >> 8) < kPages) pages_[page >> 8].push_back(index);
      }
    }
    FcFontSetSortDestroy(sorted);
  }
  ~MachineFonts() {
    for (const Font& font : fonts_) FcCharSetDestroy(font.characters);
  }
  MachineFonts(const MachineFonts&) = delete;
  MachineFonts& operator=(const MachineFonts&) = delete;

  // The fonts that have `c`, in order of preference.
  // True when a face of `family` draws its glyphs from pictures.
  bool colour(const QString& family) const { return colour_families_.contains(family); }

  template <typename Visit>
  void each_having(char32_t c, Visit&& visit) const {
    if ((c >> 8) >= kPages) return;
    for (const int index : pages_[c >> 8]) {
      if (FcCharSetHasChar(fonts_[std::size_t(index)].characters, c) && !visit(fonts_[std::size_t(index)].family)) {
        return;
      }
    }
  }

 private:
  static constexpr std::size_t kPages = 0x110000 >> 8;

  struct Font {
    QString family;
    FcCharSet* characters;
  };

  static Key key_now() {
    FcConfig* config = FcConfigGetCurrent();
    const FcFontSet* system = FcConfigGetFonts(config, FcSetSystem);
    const FcFontSet* application = FcConfigGetFonts(config, FcSetApplication);
    return {config, system ? system->nfont : 0, application ? application->nfont : 0};
  }

  Key key_;
  std::vector<Font> fonts_;
  std::set<QString> colour_families_;
  std::vector<std::vector<int>> pages_;
};

// Characters no font needs to draw: controls, line and paragraph ends,
// joiners, direction marks, variation selectors and the like.
bool drawn_by_none(char32_t c) {
  if (c == 0xFFFC || c == 0x034F || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
      (c >= 0x180B && c <= 0x180F)) {
    return true;
  }
  switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return false;
  }
}

// The code points of a grapheme cluster a font must have, into `points`.
void drawn_code_points(QStringView cluster, std::vector<char32_t>& points) {
  points.clear();
  for (qsizetype i = 0; i < cluster.size(); ++i) {
    char32_t c = cluster[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < cluster.size() && cluster[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(cluster[i].unicode(), cluster[i + 1].unicode());
      ++i;
    }
    if (!drawn_by_none(c)) points.push_back(c);
  }
}

// One font of the notes at one size and weight, in one family, with no
// fallback: what the thread that draws them loads. Qt gives such a font,
// for every script, the first font it loads for it, which it looks for by
// script: asked first for text of a script the family does not declare
// (or of one it wants OpenType tables for and the font has none), it
// takes another family. Asked first for no script in particular, it
// takes the family; the face is pinned that way before anything else asks.
struct Face {
  QFont font;
  QString family;
  QFontMetrics metrics;
  bool colour = false;
  // The character format that draws text in this face.
  QTextCharFormat format;
  Face(const QFont& f, const MachineFonts& machine)
      : font(f), family(pin_font(f)), metrics(f), colour(machine.colour(family)) {
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
  }
  bool has(char32_t c) const {
    // Asked once per character of the notes: the answers for the basic
    // plane are kept, as asking the font engine costs more than the rest
    // of the choice.
    if (c > 0xFFFF) return metrics.inFontUcs4(uint(c));
    if (known_.empty()) known_.resize(0x10000, kUnknown);
    std::uint8_t& known = known_[c];
    if (known == kUnknown) known = metrics.inFontUcs4(uint(c)) ? kHas : kLacks;
    return known == kHas;
  }
  bool has(const std::vector<char32_t>& points) const {
    return std::all_of(points.begin(), points.end(), [&](char32_t c) { return has(c); });
  }

 private:
  enum : std::uint8_t { kUnknown, kHas, kLacks };
  mutable std::vector<std::uint8_t> known_;
};

QFont without_fallback(QFont font) {
  font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoFontMerging));
  return font;
}

// The family `font` is drawn in, its list of families read as a style
// sheet's: the first the machine has, a generic one ("monospace") standing
// for the family fontconfig gives it, which Qt finds when asked for it
// alone; when it has none, the one Qt takes for the list. Qt itself tries
// only the first, whose fallback it takes even where a later one is there:
// code asked for in "Menlo, monospace" came out in the proportional sans.
// Whether the machine has a family is asked once (`has`, by family): Qt
// lists every family to answer, and a note has a format for every link.
QString own_family(const QFont& font, std::map<QString, bool>& has) {
  static const QStringList generic = {QStringLiteral("serif"), QStringLiteral("sans-serif"),
                                      QStringLiteral("monospace"), QStringLiteral("cursive"),
                                      QStringLiteral("fantasy")};
  for (const QString& family : font.families()) {
    if (!generic.contains(family, Qt::CaseInsensitive)) {
      const auto known = has.try_emplace(family, false);
      if (known.second) known.first->second = QFontDatabase::hasFamily(family);
      if (!known.first->second) continue;
    }
    QFont first = font;
    first.setFamilies({family});
    return pin_font(without_fallback(first));
  }
  return pin_font(without_fallback(font));
}

// Fonts compare by all they are asked for, the whole list of families
// included.
QString font_key(const QFont& font) { return font.key() + u'|' + font.families().join(u'|'); }

class FontChooser {
 public:
  FontChooser(const FontBounds& bounds, std::shared_ptr<const MachineFonts> machine)
      : bounds_(bounds), machine_(std::move(machine)) {}

  // The face of the notes' own font, that of format `format` of `formats`
  // (a document's, whose default font is `base`): in its own family
  // (own_family()).
  const Face* own_face(const QList<QTextFormat>& formats, const QFont& base, int format) {
    if (auto found = own_.find(format); found != own_.end()) return found->second;
    const QFont font = formats.value(format).toCharFormat().font().resolve(base);
    const Face* own = face(font, own_family(font, machine_has_));
    own_.emplace(format, own);
    return own;
  }

  // The face to draw `cluster` of text in, whose own face is `own`;
  // `after` is the face of the text before it, when that is of the same
  // own face. Spaces, digits and punctuation go on in the face before
  // them, as Qt's runs do: a word of a script the own face lacks does not
  // end at its blank.
  const Face* face_for(const Face* own, QStringView cluster, const Face* after) {
    drawn_code_points(cluster, points_);
    const std::vector<char32_t>& points = points_;
    const bool other_before = after != nullptr && after != own;
    if (points.empty()) return after != nullptr ? after : own;
    const bool neutral = std::all_of(points.begin(), points.end(), [](char32_t c) {
      const QChar::Script script = QChar::script(c);
      return script == QChar::Script_Common || script == QChar::Script_Inherited;
    });
    // Not a blank after an emoji: a colour font's blank is as wide as its
    // pictures.
    const bool blank = std::all_of(points.begin(), points.end(), [](char32_t c) { return QChar::isSpace(c); });
    if (neutral && other_before && after->has(points) && !(blank && after->colour)) return after;
    if (own->has(points)) return own;
    if (other_before && after->has(points)) return after;
    if (const Face* chosen = fallback_for(own, points)) return chosen;
    ++chosen_.left_to_own_font;
    return own;
  }

  const ChosenFonts& chosen() const { return chosen_; }
  ChosenFonts& chosen() { return chosen_; }

 private:
  // A face other than `own` for `points`, or none: a change of font,
  // within the bound. Each family is tried once, however many of its
  // faces fontconfig lists (a family's faces come together, and the one
  // of the style asked for may lack what its regular face has: DejaVu
  // Sans has Arabic, its oblique face none). A family whose face of the
  // style asked for has all of the cluster first, else one whose regular
  // face has it, drawn slanted or emboldened as asked (the own family
  // first), else one that has the first character the own face lacks.
  const Face* fallback_for(const Face* own, const std::vector<char32_t>& points) {
    const char32_t missing = *std::find_if(points.begin(), points.end(), [&](char32_t c) { return !own->has(c); });
    // A character none of the fonts within the bounds has for this face
    // stays so (the bounds only fill): the machine's fonts are not walked
    // again for it.
    if (unplaced_.contains({own, missing})) return nullptr;
    const bool styled = own->font.italic() || own->font.weight() > QFont::Normal;
    for (const Pass pass : {Pass::Whole, Pass::Upright, Pass::First}) {
      if (pass == Pass::Upright && !styled) continue;
      const Face* chosen = nullptr;
      std::set<QString> tried;
      const auto visit = [&](const QString& family) {
        if (!tried.insert(family).second) return true;
        const bool own_family = family == own->family;
        if (own_family && pass != Pass::Upright) return true;
        const QFont font = pass == Pass::Upright ? upright_drawn(own->font, family) : own->font;
        const Face* candidate = own_family ? face(font, family, true) : admitted(font, family);
        if (candidate == nullptr) return true;
        if (pass == Pass::First ? candidate->has(missing) : candidate->has(points)) {
          chosen = candidate;
        }
        return chosen == nullptr;
      };
      if (pass == Pass::Upright) visit(own->family);
      if (chosen == nullptr) machine_->each_having(missing, visit);
      if (chosen != nullptr) {
        ++chosen_.changes;
        return chosen;
      }
    }
    unplaced_.insert({own, missing});
    return nullptr;
  }

  enum class Pass { Whole, Upright, First };

  // `font` drawn from the upright regular face of `family`, slanted and
  // emboldened by Qt as `font` asks: where no face of the style asked for
  // has a character, its regular face may.
  static QFont upright_drawn(const QFont& font, const QString& family) {
    QFont upright = without_fallback(font);
    upright.setFamilies({family});
    upright.setItalic(false);
    upright.setWeight(QFont::Normal);
    QFont drawn = font;
    drawn.setStyleName(QFontInfo(upright).styleName());
    return drawn;
  }

  // The face of `family` at the size and weight of `font`, where it may
  // be drawn in: the family already drawn in or another within the
  // bounds, the face already counted or another within them, and Qt
  // loading that family for it. Null otherwise.
  const Face* admitted(const QFont& font, const QString& family) {
    const bool known = families_.contains(family);
    if (!known && chosen_.fallback_families >= bounds_.fallback_families) return nullptr;
    const Face* found = face(font, family, true);
    if (found == nullptr || found->family != family) return nullptr;
    if (!known) {
      families_.insert(family);
      ++chosen_.fallback_families;
    }
    return found;
  }

  // The face of `family` at the size and weight of `font`; counted among
  // the notes' faces by the file it is drawn from, a family in a weight
  // and a style (its sizes cost the thread that draws them little more);
  // none past the bound when `bounded`.
  const Face* face(const QFont& font, const QString& family, bool bounded = false) {
    QFont concrete = without_fallback(font);
    concrete.setFamilies({family});
    const QString key = font_key(concrete);
    if (auto found = faces_.find(key); found != faces_.end()) return found->second.get();
    const QString file = family + u'|' + QString::number(concrete.weight()) + u'|' + QString::number(concrete.style()) +
                         u'|' + concrete.styleName();
    const bool counted = files_.contains(file);
    if (!counted && bounded && chosen_.faces >= bounds_.faces) return nullptr;
    if (!counted) {
      files_.insert(file);
      ++chosen_.faces;
    }
    return faces_.emplace(key, std::make_unique<Face>(concrete, *machine_)).first->second.get();
  }

  FontBounds bounds_;
  std::shared_ptr<const MachineFonts> machine_;
  std::unordered_map<int, const Face*> own_;
  // Whether the machine has a family, by its name.
  std::map<QString, bool> machine_has_;
  std::map<QString, std::unique_ptr<Face>> faces_;
  std::set<QString> files_;
  std::set<QString> families_;
  std::set<std::pair<const Face*, char32_t>> unplaced_;
  ChosenFonts chosen_;
  // The code points of the cluster being placed, kept to spare an
  // allocation per character.
  std::vector<char32_t> points_;
};

// A stretch of the document's text, the face it is drawn in and its own.
struct Stretch {
  int start = 0;
  int end = 0;
  const Face* face = nullptr;
  const Face* own = nullptr;
};

void add(std::vector<Stretch>& stretches, const Stretch& stretch) {
  Stretch* last = stretches.empty() ? nullptr : &stretches.back();
  if (last != nullptr && last->end == stretch.start && last->face == stretch.face && last->own == stretch.own) {
    last->end = stretch.end;
  } else {
    stretches.push_back(stretch);
  }
}

}  // namespace

QString pin_font(const QFont& font) { return QFontInfo(font).family(); }

void pin_fonts(const QTextDocument& notes) {
  // Each format of the text and of the blocks' ends (which draw list
  // numbers) once.
  std::set<int> formats;
  for (QTextBlock block = notes.begin(); block.isValid(); block = block.next()) {
    formats.insert(block.charFormatIndex());
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) formats.insert(it.fragment().charFormatIndex());
  }
  const QList<QTextFormat> all = notes.allFormats();
  for (const int format : formats) (void)pin_font(all.value(format).toCharFormat().font().resolve(notes.defaultFont()));
}

bool choose_fonts(QTextDocument& document, const FontBounds& bounds, ChosenFonts* chosen,
                  const std::function<bool()>& wanted) {
  FontChooser chooser(bounds, MachineFonts::current());
  const QList<QTextFormat> formats = document.allFormats();
  const QFont base = document.defaultFont();
  std::vector<Stretch> stretches;
  std::vector<std::pair<int, const Face*>> block_faces;
  ChosenFonts& counts = chooser.chosen();
  for (QTextBlock block = document.begin(); block.isValid() && !counts.end; block = block.next()) {
    if (wanted && !wanted()) return false;
    // Qt lays a table's cells out three times (for the narrowest and the
    // widest each may be, then at its width), shaping each run and
    // decoding each colour glyph each time.
    const std::size_t passes = qobject_cast<QTextTable*>(document.frameAt(block.position())) ? 3 : 1;
    block_faces.emplace_back(block.position(), chooser.own_face(formats, base, block.charFormatIndex()));
    for (QTextBlock::iterator it = block.begin(); !it.atEnd() && !counts.end; ++it) {
      const QTextFragment fragment = it.fragment();
      const Face* own = chooser.own_face(formats, base, fragment.charFormatIndex());
      const QString text = fragment.text();
      const int from = fragment.position();
      QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
      qsizetype at = 0;
      for (qsizetype next = clusters.toNextBoundary(); next != -1; at = next, next = clusters.toNextBoundary()) {
        const int start = from + int(at);
        const bool goes_on = !stretches.empty() && stretches.back().end == start && stretches.back().own == own;
        const std::size_t changes = counts.changes;
        const Face* face =
            chooser.face_for(own, QStringView(text).mid(at, next - at), goes_on ? stretches.back().face : nullptr);
        counts.changes = changes + (counts.changes - changes) * passes;
        const std::size_t colour = face->colour ? passes : 0;
        if (counts.changes > bounds.changes || counts.colour_clusters + colour > bounds.colour_clusters) {
          // The cluster is not drawn: the notes end before it.
          counts.changes = changes;
          counts.end = start;
          break;
        }
        counts.colour_clusters += colour;
        add(stretches, {start, from + int(next), face, own});
      }
    }
  }
  // Every character and block end in a face of one family with no
  // fallback, its font written out whole: the same font whatever document
  // the text goes into.
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  for (const auto& [position, face] : block_faces) {
    cursor.setPosition(position);
    cursor.mergeBlockCharFormat(face->format);
  }
  for (const Stretch& stretch : stretches) {
    cursor.setPosition(stretch.start);
    cursor.setPosition(stretch.end, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(stretch.face->format);
  }
  cursor.endEditBlock();
  if (chosen != nullptr) *chosen = chooser.chosen();
  return true;
}

}  // namespace update_bridge
