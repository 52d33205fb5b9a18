/*
 * Builds a whole TrueType font in memory, one function for each table, and registers it with Qt.
 * Each table function fills a Bytes buffer and returns its contents; tall_marks_font() joins
 * these, padded, behind a directory of checksums and offsets. The functions share the metric
 * constants, kRanges and glyph_count(), so that the character map, the metrics and the glyph
 * offsets agree on one number of glyphs. Only add_tall_marks_font() needs Qt's font database.
 */
#include "tall_marks_font.hpp"

#include <QFontDatabase>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

namespace desktop_test {
namespace {

constexpr const char16_t* kFamily = u"Valtrice Tall Marks";
constexpr int kUnitsPerEm = 1000;
// With the descent, a line is (1500 + 1500) / 1000 = 3 em high.
constexpr int kAscent = 1500;
constexpr int kDescent = 1500;
constexpr int kAdvance = 500;

// The characters mapped, as ranges; every glyph but .notdef is empty.
constexpr std::pair<std::uint16_t, std::uint16_t> kRanges[] = {{0x20, 0x7E}, {0xA0, 0xFF}, {0x2066, 0x2069}};

// 95 + 96 + 4 characters and .notdef make 196 glyphs.
int glyph_count() {
  int n = 1;  // .notdef
  for (const auto& [first, last] : kRanges) n += last - first + 1;
  return n;
}

// Big-endian bytes, as every table is written.
class Bytes {
 public:
  Bytes& u8(std::uint8_t v) {
    data_.push_back(char(v));
    return *this;
  }
  // Only the low 16 bits are kept, high byte first: -1500 is written as 0xFA24.
  Bytes& u16(int v) { return u8(std::uint8_t(v >> 8)).u8(std::uint8_t(v)); }
  Bytes& u32(std::uint32_t v) { return u16(int(v >> 16)).u16(int(v & 0xFFFF)); }
  Bytes& zeros(int n) {
    data_.append(n, '\0');
    return *this;
  }
  Bytes& tag(const char (&t)[5]) {
    data_.append(t, 4);
    return *this;
  }
  Bytes& bytes(const QByteArray& b) {
    data_.append(b);
    return *this;
  }
  const QByteArray& data() const { return data_; }
  int size() const { return int(data_.size()); }

 private:
  QByteArray data_;
};

QByteArray head() {
  Bytes b;
  b.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5).u16(0x000B).u16(kUnitsPerEm);
  b.zeros(16);  // created, modified
  b.u16(0).u16(-kDescent & 0xFFFF).u16(kAdvance).u16(kAscent);
  b.u16(0).u16(8).u16(2).u16(0).u16(0);  // style, smallest size, direction, short offsets, glyph format
  return b.data();
}

QByteArray hhea() {
  Bytes b;
  b.u32(0x00010000).u16(kAscent).u16(-kDescent & 0xFFFF).u16(0).u16(kAdvance);
  // The last number promises hmtx() one entry for each glyph, so both must come from
  // glyph_count().
  b.u16(0).u16(0).u16(0).u16(1).u16(0).u16(0).zeros(8).u16(0).u16(glyph_count());
  return b.data();
}

QByteArray maxp() {
  Bytes b;
  b.u32(0x00010000).u16(glyph_count()).zeros(8).u16(2).zeros(16);
  return b.data();
}

QByteArray os2() {
  Bytes b;
  b.u16(1).u16(kAdvance).u16(400).u16(5).u16(0);
  b.zeros(20);                    // sub- and superscript, strikeout
  b.u16(0).zeros(10);             // family class, panose
  b.u32(1).u32(0).u32(0).u32(0);  // Basic Latin
  b.tag("VTRC").u16(0x40).u16(0x20).u16(0x2069);
  // The same line height as in hhea(), so it comes out alike whichever pair a reader prefers. The
  // last descent is a distance below the baseline, hence positive.
  b.u16(kAscent).u16(-kDescent & 0xFFFF).u16(0).u16(kAscent).u16(kDescent);
  b.u32(1).u32(0);  // Latin 1
  return b.data();
}

QByteArray hmtx() {
  Bytes b;
  for (int i = 0; i < glyph_count(); ++i) b.u16(kAdvance).u16(0);
  return b.data();
}

// Every glyph is empty: all offsets are zero.
QByteArray loca() { return Bytes().zeros(2 * (glyph_count() + 1)).data(); }

QByteArray glyf() { return Bytes().zeros(4).data(); }

// Format 4: each range maps to consecutive glyphs from 1 on.
QByteArray cmap() {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> segments(std::begin(kRanges), std::end(kRanges));
  // The format requires a last segment that ends at 0xFFFF; the segments must stay in ascending
  // order.
  segments.push_back({0xFFFF, 0xFFFF});
  const int count = int(segments.size());
  Bytes sub;
  // The length in bytes: with four segments, 16 + 8 * 4 = 48.
  sub.u16(4).u16(16 + 8 * count).u16(0).u16(2 * count);
  // The largest power of two within the count, for a reader's binary search: four segments give 4
  // and log 2, so 8, 2 and 0 are written.
  int power = 1, log = 0;
  while (power * 2 <= count) power *= 2, ++log;
  sub.u16(2 * power).u16(log).u16(2 * count - 2 * power);
  for (const auto& s : segments) sub.u16(s.second);
  sub.u16(0);
  for (const auto& s : segments) sub.u16(s.first);
  int glyph = 1;
  for (const auto& s : segments) {
    if (s.first == 0xFFFF) {
      sub.u16(1);
      continue;
    }
    // Added to a character modulo 65536, this gives its glyph. 0x20 gets 1 - 32 = -31 and so glyph
    // 1; 0xA0 starts at glyph 96, and 0x2069 ends at 195, the last glyph.
    sub.u16((glyph - s.first) & 0xFFFF);
    glyph += s.second - s.first + 1;
  }
  for (int i = 0; i < count; ++i) sub.u16(0);
  Bytes b;
  b.u16(0).u16(1).u16(3).u16(1).u32(12).bytes(sub.data());
  return b.data();
}

QByteArray name() {
  const QString family = QString::fromUtf16(kFamily);
  const std::pair<int, QString> names[] = {
      {1, family}, {2, QStringLiteral("Regular")}, {4, family}, {6, QStringLiteral("ValtriceTallMarks")}};
  Bytes strings;
  Bytes b;
  b.u16(0).u16(int(std::size(names))).u16(6 + 12 * int(std::size(names)));
  for (const auto& [id, text] : names) {
    Bytes utf16;
    for (QChar c : text) utf16.u16(c.unicode());
    // The string's offset is taken before its bytes are appended: the family starts at 0 and takes
    // 38 bytes, so "Regular" starts at 38.
    b.u16(3).u16(1).u16(0x409).u16(id).u16(utf16.size()).u16(strings.size());
    strings.bytes(utf16.data());
  }
  b.bytes(strings.data());
  return b.data();
}

QByteArray post() { return Bytes().u32(0x00030000).zeros(28).data(); }

std::uint32_t checksum(const QByteArray& table) {
  QByteArray padded = table;
  while (padded.size() % 4 != 0) padded.append('\0');
  std::uint32_t sum = 0;
  for (qsizetype i = 0; i < padded.size(); i += 4)
    sum += std::uint32_t(std::uint8_t(padded[i])) << 24 | std::uint32_t(std::uint8_t(padded[i + 1])) << 16 |
           std::uint32_t(std::uint8_t(padded[i + 2])) << 8 | std::uint32_t(std::uint8_t(padded[i + 3]));
  return sum;
}

}  // namespace

QByteArray tall_marks_font() {
  // In the order of their tags, as the table directory lists them.
  const std::pair<const char*, QByteArray> tables[] = {
      {"OS/2", os2()},  {"cmap", cmap()}, {"glyf", glyf()}, {"head", head()}, {"hhea", hhea()},
      {"hmtx", hmtx()}, {"loca", loca()}, {"maxp", maxp()}, {"name", name()}, {"post", post()},
  };
  const int count = int(std::size(tables));
  Bytes directory;
  // 128 and 3 are the search values for 8 to 15 tables (8 * 16 and log 8); they must change if the
  // count leaves that range.
  directory.u32(0x00010000).u16(count).u16(128).u16(3).u16(16 * count - 128);
  Bytes body;
  int offset = 12 + 16 * count;
  for (const auto& [tag, table] : tables) {
    // Offsets count from the file's start: the first table is at 12 + 16 * 10 = 172. The length
    // recorded is without the padding, which keeps the next table on a multiple of four.
    directory.bytes(QByteArray(tag, 4)).u32(checksum(table)).u32(std::uint32_t(offset + body.size()));
    directory.u32(std::uint32_t(table.size()));
    body.bytes(table);
    while (body.size() % 4 != 0) body.u8(0);
  }
  return directory.data() + body.data();
}

QString add_tall_marks_font() {
  // Registered once; if Qt rejects the font, the list is empty and every call returns an empty
  // name.
  static const QString family = [] {
    const int id = QFontDatabase::addApplicationFontFromData(tall_marks_font());
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.front();
  }();
  return family;
}

}  // namespace desktop_test
