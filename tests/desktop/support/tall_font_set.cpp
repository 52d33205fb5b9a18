#include "tall_font_set.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>

namespace desktop_test {
namespace {

// The folder the tests' fontconfig file reads DejaVu from (tests/fonts.conf.in).
constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";

// Noto Sans's line, in em.
constexpr double kAscent = 1.069;
constexpr double kDescent = 0.293;

std::uint16_t u16(const QByteArray& b, qsizetype at) {
  return std::uint16_t(std::uint8_t(b[at]) << 8 | std::uint8_t(b[at + 1]));
}
std::uint32_t u32(const QByteArray& b, qsizetype at) { return std::uint32_t(u16(b, at)) << 16 | u16(b, at + 2); }
void put16(QByteArray& b, qsizetype at, int v) {
  b[at] = char(std::uint8_t(v >> 8));
  b[at + 1] = char(std::uint8_t(v));
}
void append16(QByteArray& b, int v) {
  b.append(char(std::uint8_t(v >> 8)));
  b.append(char(std::uint8_t(v)));
}
void append32(QByteArray& b, std::uint32_t v) {
  append16(b, int(v >> 16));
  append16(b, int(v & 0xFFFF));
}

std::uint32_t checksum(const QByteArray& table) {
  QByteArray padded = table;
  while (padded.size() % 4 != 0) padded.append('\0');
  std::uint32_t sum = 0;
  for (qsizetype i = 0; i < padded.size(); i += 4) sum += u32(padded, i);
  return sum;
}

// A name table of Windows English names only: family, style, full name and
// PostScript name.
QByteArray name_table(const QString& family, const QString& style) {
  const QString full = family + QLatin1Char(' ') + style;
  QString postscript = family + QLatin1Char('-') + style;
  postscript.remove(QLatin1Char(' '));
  const std::pair<int, QString> names[] = {{1, family}, {2, style}, {4, full}, {6, postscript}};
  QByteArray strings;
  QByteArray b;
  append16(b, 0);
  append16(b, int(std::size(names)));
  append16(b, 6 + 12 * int(std::size(names)));
  for (const auto& [id, text] : names) {
    QByteArray utf16;
    for (QChar c : text) append16(utf16, c.unicode());
    for (int v : {3, 1, 0x409, id, int(utf16.size()), int(strings.size())}) append16(b, v);
    strings.append(utf16);
  }
  return b + strings;
}

QByteArray read(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

bool write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

QByteArray tall_copy(const QByteArray& font, const QString& family, const QString& style, double ascent,
                     double descent) {
  if (font.size() < 12 || u32(font, 0) != 0x00010000) return {};
  const int count = u16(font, 4);
  if (font.size() < 12 + 16 * count) return {};
  std::map<QByteArray, QByteArray> tables;  // by tag, the order the directory lists them in
  for (int i = 0; i < count; ++i) {
    const qsizetype record = 12 + 16 * i;
    const std::uint32_t offset = u32(font, record + 8);
    const std::uint32_t length = u32(font, record + 12);
    if (std::uint64_t(offset) + length > std::uint64_t(font.size())) return {};
    tables[font.mid(record, 4)] = font.mid(offset, length);
  }
  // The signature would no longer match.
  tables.erase("DSIG");
  QByteArray& head = tables["head"];
  QByteArray& hhea = tables["hhea"];
  QByteArray& os2 = tables["OS/2"];
  if (head.size() < 54 || hhea.size() < 36 || os2.size() < 78) return {};
  const int units = u16(head, 18);
  const int up = int(std::lround(ascent * units));
  const int down = int(std::lround(descent * units));
  put16(head, 8, 0), put16(head, 10, 0);  // the whole file's checksum adjustment: not kept up
  put16(hhea, 4, up), put16(hhea, 6, -down & 0xFFFF), put16(hhea, 8, 0);
  // The typographic line and the Windows clipping line alike, so every
  // reader of the metrics sees the same line.
  put16(os2, 68, up), put16(os2, 70, -down & 0xFFFF), put16(os2, 72, 0);
  put16(os2, 74, up), put16(os2, 76, down);
  tables["name"] = name_table(family, style);

  const int n = int(tables.size());
  int power = 1, log = 0;
  while (power * 2 <= n) power *= 2, ++log;
  QByteArray directory;
  append32(directory, 0x00010000);
  for (int v : {n, 16 * power, log, 16 * n - 16 * power}) append16(directory, v);
  QByteArray body;
  const int start = 12 + 16 * n;
  for (const auto& [tag, table] : tables) {
    directory.append(tag);
    append32(directory, checksum(table));
    append32(directory, std::uint32_t(start + body.size()));
    append32(directory, std::uint32_t(table.size()));
    body.append(table);
    while (body.size() % 4 != 0) body.append('\0');
  }
  return directory + body;
}

bool use_tall_font_set() {
  static QTemporaryDir folder;
  if (!folder.isValid()) {
    std::fputs("tall font set: no temporary folder\n", stderr);
    return false;
  }
  const std::pair<const char*, const char*> faces[] = {{"DejaVuSans.ttf", "Book"}, {"DejaVuSans-Bold.ttf", "Bold"}};
  for (const auto& [file, style] : faces) {
    const QString source = QDir(QString::fromLatin1(kDejaVuFolder)).filePath(QString::fromLatin1(file));
    const QByteArray tall =
        tall_copy(read(source), QString::fromLatin1(kTallFontFamily), QString::fromLatin1(style), kAscent, kDescent);
    if (tall.isEmpty() || !write(folder.filePath(QStringLiteral("tall-") + QString::fromLatin1(file)), tall)) {
      std::fprintf(stderr, "tall font set: cannot make a tall copy of %s\n", source.toLocal8Bit().constData());
      return false;
    }
  }
  // The tests' own file first (its folders and rendering), then the tall
  // family put before whatever family a pattern asks for, so that it is the
  // one fontconfig matches and the one Qt takes as the system font.
  const char* base = std::getenv("FONTCONFIG_FILE");
  QByteArray conf =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n";
  conf += "  <dir>" + folder.path().toUtf8() + "</dir>\n";
  conf += "  <cachedir>" + folder.filePath(QStringLiteral("cache")).toUtf8() + "</cachedir>\n";
  if (base && *base)
    conf += QByteArray("  <include ignore_missing=\"no\">") + base + "</include>\n";
  else
    conf += QByteArray("  <dir>") + kDejaVuFolder + "</dir>\n";
  conf += QByteArray("  <match target=\"pattern\"><edit name=\"family\" mode=\"prepend_first\"><string>") +
          kTallFontFamily + "</string></edit></match>\n</fontconfig>\n";
  const QString path = folder.filePath(QStringLiteral("fonts.conf"));
  if (!write(path, conf)) {
    std::fputs("tall font set: cannot write its fontconfig file\n", stderr);
    return false;
  }
  setenv("FONTCONFIG_FILE", path.toLocal8Bit().constData(), 1);
  return true;
}

namespace {

// A program built with this file takes the tall set when the environment
// asks for it, before main and so before its QApplication.
[[maybe_unused]] const bool kTallSetChosen = [] {
  const char* set = std::getenv("VALTRICE_TEST_FONT_SET");
  if (!set || std::string_view(set) != "tall") return false;
  if (!use_tall_font_set()) std::exit(1);
  return true;
}();

}  // namespace

}  // namespace desktop_test
