#include <gtest/gtest.h>

#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/desktop/model/conversation_titles.hpp"
#include "app/platform/font.hpp"
#include "app/platform/plain_text.hpp"
#include "chat/name_look.hpp"
#include "chat/player_names.hpp"
#include "test_app.hpp"

// Two names that draw alike in the window's fonts compare alike: a
// character that adds no ink to a name is shown (as U+FFFD) or left out
// when names are compared, and a stranger whose name draws as a friend's is
// marked. The fonts are the tests' (DejaVu, or the tall set) and Noto Sans,
// a desktop's usual font, each with those a desktop falls back on for the
// scripts it lacks.
namespace {

using app::platform::FontName;

// Debian's Noto fonts (fonts-noto-core, which scripts/install-deps
// installs): a desktop draws in them what its own font has no glyph for.
constexpr const char* kFallbackFonts = "/usr/share/fonts/truetype/noto";

// Makes the application and adds the fallback fonts to it, once; false
// when they are missing.
bool with_fallback_fonts() {
  static const bool added = [] {
    (void)desktop_test::app();
    const QDir folder(QString::fromLatin1(kFallbackFonts));
    const QStringList files =
        folder.entryList({QStringLiteral("*-Regular.ttf"), QStringLiteral("*-Bold.ttf")}, QDir::Files);
    for (const QString& file : files)
      if (QFontDatabase::addApplicationFont(folder.filePath(file)) < 0) return false;
    return !files.isEmpty();
  }();
  return added;
}

// The faces the window draws names in, regular first: the rows' and the
// roster's, and the transcript's bold one.
std::vector<QFont> name_fonts() {
  return {app::platform::font(FontName::RavovureDarive, 13), app::platform::font(FontName::EurostileBold, 13)};
}
std::string face(const QFont& font) { return font.family().toStdString() + (font.bold() ? " bold" : ""); }

// The fonts a name is drawn in on one desktop or another: the tests' own
// (DejaVu, or the tall set), and Noto Sans, each in the rows' size.
enum class FontSet { DejaVu, Noto };
QFont regular_face(FontSet set) {
  QFont font = name_fonts().front();
  if (set == FontSet::Noto) {
    QFont noto(QStringLiteral("Noto Sans"));
    noto.setPointSizeF(font.pointSizeF());
    return noto;
  }
  return font;
}
std::string set_name(FontSet set) { return set == FontSet::Noto ? "Noto Sans" : "the tests' fonts"; }

// A name as the window draws it: shown, then as plain text.
QString drawn(const std::string& name) {
  return app::platform::shown_plain_text(QString::fromStdString(chat::shown_name(name)));
}
// A name as it would draw if the window showed it as it is.
QString drawn_as_it_is(const std::string& name) {
  return app::platform::shown_plain_text(QString::fromStdString(name));
}

std::string utf8(char32_t c) { return QString::fromUcs4(&c, 1).toStdString(); }

// Draws texts in one font, with room all round for marks and wide signs,
// and tells whether two draw alike.
class Canvas {
 public:
  explicit Canvas(const QFont& font) : font_(font) {
    const double line = std::ceil(QFontMetricsF(font).height());
    image_ = QImage(int(16 * line), int(5 * line), QImage::Format_ARGB32_Premultiplied);
    origin_ = QPointF(2 * line, 3 * line);
  }

  QImage draw(const QString& text) {
    paint(text);
    return image_.copy();
  }

  // Whether `text` reads as `picture` does to the eye: no more than a
  // speck's worth of pixels (a dot of a pixel or two, its edges
  // antialiased) is lighter or darker in one than in the other.
  bool reads_as(const QString& text, const QImage& picture) { return differing(text, picture) <= kSpeck; }
  // How many pixels `text` draws lighter or darker than `picture` has them.
  int differing(const QString& text, const QImage& picture) {
    paint(text);
    int count = 0;
    for (int y = 0; y < image_.height(); ++y)
      for (int x = 0; x < image_.width(); ++x)
        if (std::abs(grey(image_, x, y) - grey(picture, x, y)) > kGreySlack) ++count;
    return count;
  }

  // Whether `text` draws as `picture` does: the same pixels, or the same
  // ink with each pixel of either as dark as one beside it in the other,
  // give or take a little, so that a dot drawn a fraction of a pixel off
  // the letter's own counts as that dot (a mark over a stroke adds ink).
  bool draws(const QString& text, const QImage& picture) {
    paint(text);
    if (std::memcmp(image_.constBits(), picture.constBits(), std::size_t(image_.sizeInBytes())) == 0) return true;
    return near(image_, picture) && near(picture, image_) && std::abs(ink(image_) - ink(picture)) <= kInkSlack;
  }

 private:
  // An eighth of a pixel's ink: what rounding makes of ink moved by a
  // fraction of a pixel.
  static constexpr long kInkSlack = 32;
  static constexpr int kGreySlack = 32;
  static constexpr int kSpeck = 8;

  void paint(const QString& text) {
    image_.fill(Qt::white);
    QPainter painter(&image_);
    painter.setFont(font_);
    painter.setPen(Qt::black);
    painter.drawText(origin_, text);
  }

  static int grey(const QImage& image, int x, int y) {
    return qRed(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]);
  }
  static long ink(const QImage& image) {
    long sum = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) sum += 255 - grey(image, x, y);
    return sum;
  }
  // Each pixel of `a` between the darkest and the lightest of the pixels
  // at and around it in `b`.
  static bool near(const QImage& a, const QImage& b) {
    const auto row_bytes = std::size_t(a.bytesPerLine());
    for (int y = 0; y < a.height(); ++y) {
      if (std::memcmp(a.constScanLine(y), b.constScanLine(y), row_bytes) == 0) continue;
      for (int x = 0; x < a.width(); ++x) {
        const int v = grey(a, x, y);
        if (v == grey(b, x, y)) continue;
        int darkest = 255, lightest = 0;
        for (int j = std::max(y - 1, 0); j <= std::min(y + 1, a.height() - 1); ++j)
          for (int i = std::max(x - 1, 0); i <= std::min(x + 1, a.width() - 1); ++i) {
            darkest = std::min(darkest, grey(b, i, j));
            lightest = std::max(lightest, grey(b, i, j));
          }
        if (v < darkest - kGreySlack || v > lightest + kGreySlack) return false;
      }
    }
    return true;
  }

  QFont font_;
  QImage image_;
  QPointF origin_;
};

// Unicode's characters: private use has none of Unicode's.
bool assigned(UChar32 c) {
  const auto kind = u_charType(c);
  return kind != U_UNASSIGNED && kind != U_SURROGATE && kind != U_PRIVATE_USE_CHAR;
}
bool is_mark(UChar32 c) {
  const auto kind = u_charType(c);
  return kind == U_NON_SPACING_MARK || kind == U_COMBINING_SPACING_MARK || kind == U_ENCLOSING_MARK;
}

// Whether a stranger called `stranger` is marked beside the one friend
// called `friend_name`.
bool marked(const std::string& friend_name, const std::string& stranger) {
  const chat::ChatFriend listed{.name = friend_name,
                                .full_name = std::nullopt,
                                .note = std::nullopt,
                                .target = chat::WhisperTarget::Account{1},
                                .avatar = std::nullopt,
                                .presence_state = chat::PresenceState::Available,
                                .key = chat::PartnerKey::Account{1}};
  app::desktop::ConversationTitles titles;
  titles.set_friends({listed});
  const chat::PartnerKey key = chat::PartnerKey::Account{2};
  titles.set_partner(key, stranger);
  return titles.not_a_friend(key);
}

TEST(NameLook, WhatAddsNoInkToANameIsShownOrMarked) {
  ASSERT_TRUE(with_fallback_fonts()) << "no fonts in " << kFallbackFonts << ": run scripts/install-deps";
  const std::string name = "Artanis";
  const std::vector<QFont> fonts = name_fonts();

  // Each character the name shows as it is, once, at the name's end in the
  // regular face: one that draws ink there draws it in the bold face too.
  // The suspects are those that draw none, and every mark, which may draw
  // what a letter draws already (a dot on the i).
  std::vector<UChar32> suspects;
  {
    Canvas canvas(fonts.front());
    const QImage whole = canvas.draw(drawn(name));
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
      if (!assigned(c)) continue;
      const std::string character = utf8(char32_t(c));
      if (chat::shown_name(character) != character) continue;  // shown as U+FFFD
      if (is_mark(c) || canvas.draws(drawn(name + character), whole)) suspects.push_back(c);
    }
  }
  // Then each suspect after each letter, in every face: where the whole
  // name draws as it did without it, the stranger is marked.
  std::vector<std::string> unmarked;
  for (const QFont& font : fonts) {
    Canvas canvas(font);
    const QImage whole = canvas.draw(drawn(name));
    for (std::size_t letters = 1; letters <= name.size(); ++letters) {
      const std::string before = name.substr(0, letters);
      for (UChar32 c : suspects) {
        const std::string stranger = before + utf8(char32_t(c)) + name.substr(letters);
        if (!canvas.draws(drawn(stranger), whole)) continue;
        if (!marked(name, stranger))
          unmarked.push_back(fmt::format("U+{:04X} after \"{}\" in {}", c, before, face(font)));
      }
    }
  }
  std::string list;
  for (const std::string& line : unmarked) list += "\n  " + line;
  EXPECT_TRUE(unmarked.empty()) << "adds no ink, yet is neither shown nor marked:" << list;
}

// Where a stranger's name reads as the friend's.
enum class ReadsAlike { InBoth, InTheTestsFonts, InNoto };

TEST(NameLook, AStrangerWhoseNameReadsAsAFriendsIsMarked) {
  ASSERT_TRUE(with_fallback_fonts()) << "no fonts in " << kFallbackFonts << ": run scripts/install-deps";
  using enum ReadsAlike;
  struct Case {
    const char* what;
    std::string friend_name;
    std::string stranger;
    ReadsAlike where;
  };
  const Case cases[] = {
      // What draws nothing.
      {"an interlinear annotation anchor", "Artanis", "Artanis\uFFF9", InBoth},
      {"an interlinear annotation separator", "Artanis", "Arta\uFFFAnis", InBoth},
      {"an interlinear annotation terminator", "Nova", "\uFFFBNova", InBoth},
      {"an object replacement character", "Artanis", "Artanis\uFFFC", InBoth},
      {"a Masaram Gondi virama", "Nova", "Nova\U00011D45", InBoth},
      {"a Gunjala Gondi virama", "Nova", "No\U00011D97va", InTheTestsFonts},
      {"a musical null notehead", "Fenix", "Fenix\U0001D159", InBoth},
      {"a zero width space", "Artanis", "Art\u200Banis", InBoth},
      // Letters the confusables data reads as Latin ones as they are
      // written, not in their compatibility forms.
      {"a Cyrillic a", "Artanis", "Art\u0430nis", InBoth},
      {"a lunate sigma", "Lucas", "Lu\u03F2as", InBoth},
      {"a capital lunate sigma", "Chen", "\u03F9hen", InBoth},
      // Letters of another script in a Latin word, which the data does not
      // read as the Latin ones they draw as.
      {"a Cyrillic palochka", "Illidan", "\u04CFllidan", InNoto},
      {"a Cyrillic qa", "Quinn", "\u051Auinn", InBoth},
      {"a Georgian capital aen", "Zeratul", "\u10CDeratul", InNoto},
      {"a Coptic vida", "Bob", "\u2C82ob", InNoto},
      {"a Coptic khi", "Fenix", "Feni\u2CAD", InNoto},
      {"a Georgian small aen", "Aziz", "A\u2D2Diz", InNoto},
      // A letter no name needs, which the data does not read either.
      {"an R with stroke", "Rexx", "\u024Cexx", InNoto},
      // Dots and strokes that fall on a letter's own.
      {"a dot above the i", "Fenix", "Feni\u0307x", InBoth},
      {"a dot above a dotless i", "Artanis", "Artan\u0131\u0307s", InBoth},
      {"a dot above a dotless j", "Raijin", "Rai\u0237\u0307in", InNoto},
      {"two dots above a dotless i", "Artanis", "Artan\u0131\u0307\u0307s", InTheTestsFonts},
      {"two dots above an i", "Mira", "Mi\u0307\u0307ra", InTheTestsFonts},
      {"a short stroke through a j", "Raijin", "Raij\u0335in", InBoth},
      // Marks of another script than the letter's, or no name's, that draw
      // a speck.
      {"a Hebrew hiriq", "Nova", "Nova\u05B4", InBoth},
      {"a Hebrew holam", "Nova", "Nova\u05B9", InBoth},
      {"a Hebrew holam haser for vav", "Nova", "Nova\u05BA", InBoth},
      {"a Hebrew dagesh", "Nova", "Nova\u05BC", InBoth},
      {"a Hebrew shin dot", "Nova", "Nova\u05C1", InBoth},
      {"a Hebrew sin dot", "Nova", "Nova\u05C2", InBoth},
      {"a Hebrew upper dot", "Nova", "Nova\u05C4", InBoth},
      {"a Hebrew lower dot", "Nova", "Nova\u05C5", InBoth},
      {"a Hebrew zaqef qatan", "Nova", "Nova\u0594", InBoth},
      {"an Arabic small high madda", "Nova", "Nova\u06E4", InBoth},
      {"a Syriac hbasa-esasa dotted", "Nova", "Nova\u073C", InBoth},
      {"a Syriac rwaha", "Nova", "Nova\u073F", InBoth},
      {"a Syriac rukkakha", "Nova", "Nova\u0742", InBoth},
      {"a light centralization stroke below", "Nova", "Nova\u1AB9", InBoth},
      {"a Byzantine diastoli apli mikri", "Nova", "Nova\U0001D0DA", InBoth},
  };
  for (const FontSet set : {FontSet::DejaVu, FontSet::Noto}) {
    Canvas canvas(regular_face(set));
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("{} in {}", c.what, set_name(set)));
      if (c.where == InBoth || (c.where == InNoto) == (set == FontSet::Noto)) {
        EXPECT_TRUE(canvas.reads_as(drawn_as_it_is(c.stranger), canvas.draw(drawn_as_it_is(c.friend_name))))
            << "the two names read alike";
      }
    }
  }
  for (const Case& c : cases) EXPECT_TRUE(marked(c.friend_name, c.stranger)) << c.what;
}

TEST(NameLook, NamesThatReadApartAreNotMarked) {
  ASSERT_TRUE(with_fallback_fonts()) << "no fonts in " << kFallbackFonts << ": run scripts/install-deps";
  // A friend's own conversation is hers, whatever her name mixes.
  for (const std::string name : {"Nova", "Feni\u2CAD", "\u024Cexx"}) {
    app::desktop::ConversationTitles titles;
    titles.set_friends({{.name = name,
                         .full_name = std::nullopt,
                         .note = std::nullopt,
                         .target = chat::WhisperTarget::Account{1},
                         .avatar = std::nullopt,
                         .presence_state = chat::PresenceState::Available,
                         .key = chat::PartnerKey::Account{1}}});
    titles.set_partner(chat::PartnerKey::Account{1}, name);
    EXPECT_EQ(titles.title(chat::PartnerKey::Account{1}), name);
  }
  struct Case {
    const char* what;
    std::string friend_name;
    std::string stranger;
  };
  const Case cases[] = {
      {"a space between two of its letters", "Nova", "No va"},
      {"a space between each", "Nova", "N o v a"},
      {"another letter", "Nova", "Nora"},
      {"another first letter", "Bob", "Rob"},
      {"capitals", "Artanis", "ARTANIS"},
      {"the name in its own script", "Ivan", "\u0418\u0432\u0430\u043D"},
  };
  for (const FontSet set : {FontSet::DejaVu, FontSet::Noto}) {
    Canvas canvas(regular_face(set));
    for (const Case& c : cases)
      EXPECT_FALSE(canvas.reads_as(drawn_as_it_is(c.stranger), canvas.draw(drawn_as_it_is(c.friend_name))))
          << c.what << " in " << set_name(set);
  }
  for (const Case& c : cases) EXPECT_FALSE(marked(c.friend_name, c.stranger)) << c.what;
}

}  // namespace
