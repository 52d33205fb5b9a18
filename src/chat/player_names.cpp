#include "chat/player_names.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace chat {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view split_discriminator(std::string_view name) {
  const auto hash = name.rfind('#');
  if (hash == std::string_view::npos || hash == 0 || hash + 1 == name.size()) return name;
  const auto digits = name.substr(hash + 1);
  const bool all_digits = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  return all_digits ? name.substr(0, hash) : name;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool is_default_ignorable(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT); }

bool draws_nothing(char32_t c) {
  // A format character only acts on its neighbours; the prepended
  // concatenation marks (the Arabic number signs and their kin) are the
  // ones that draw a sign.
  return is_default_ignorable(c) || (u_charType(UChar32(c)) == U_FORMAT_CHAR &&
                                     !u_hasBinaryProperty(UChar32(c), UCHAR_PREPENDED_CONCATENATION_MARK));
}

bool is_blank_looking(char32_t c) {
  // Unicode gives these symbols an empty glyph: a braille cell without
  // dots, the stand-in for an object the text does not hold, and a
  // notehead that is only there for a stem to stand on.
  if (c == 0x2800 || c == 0xFFFC || c == 0x1D159) return true;
  // The white-space controls are the window's to draw: a line feed as its
  // control picture, a tab as a space.
  return u_isUWhiteSpace(UChar32(c)) && u_charType(UChar32(c)) != U_CONTROL_CHAR;
}

namespace {

// Copies the name, putting `instead` in place of each character `hidden`
// picks. Bytes that are not well-formed UTF-8 are kept as they are.
template <class Hidden>
std::string replace_characters(std::string_view name, std::string_view instead, Hidden hidden) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t start = i;
    UChar32 c;
    U8_NEXT(name.data(), i, name.size(), c);
    if (c >= 0 && hidden(char32_t(c)))
      out.append(instead);
    else
      out.append(name.substr(start, i - start));
  }
  return out;
}

}  // namespace

std::string shown_name(std::string_view name) {
  return replace_characters(name, "\xEF\xBF\xBD",
                            [](char32_t c) { return draws_nothing(c) || (c != 0x20 && is_blank_looking(c)); });
}

namespace {

// What a name's look leaves out: what draws nothing, the blanks and every
// other white space (a tab is drawn as a space), and a sign that only
// stacks the next letter of its script under the one before it (as the
// Gondi viramas do), which draws nothing after a letter of another script.
// Such a sign is part of its script's names, so it is shown.
bool left_out_of_looks(char32_t c) {
  return draws_nothing(c) || is_blank_looking(c) || u_isUWhiteSpace(UChar32(c)) ||
         u_getIntPropertyValue(UChar32(c), UCHAR_INDIC_SYLLABIC_CATEGORY) == U_INSC_INVISIBLE_STACKER;
}

// The skeleton without each dot above that a soft-dotted letter (i, j and
// their kin, and what the skeleton made of the dotless ones) takes in place
// of its own dot: "i\u0307" is drawn as "i". Only the first dot goes; a
// mark above it or a second dot stacks and shows.
icu::UnicodeString without_merged_dots(const icu::UnicodeString& skeleton) {
  icu::UnicodeString out;
  bool dotted = false;  // a soft-dotted letter's dot is still its own
  for (std::int32_t i = 0; i < skeleton.length();) {
    const UChar32 c = skeleton.char32At(i);
    i += U16_LENGTH(c);
    if (c == 0x0307 && dotted) {
      dotted = false;
      continue;
    }
    out.append(c);
    const auto combining = u_getCombiningClass(c);
    if (u_hasBinaryProperty(c, UCHAR_SOFT_DOTTED))
      dotted = true;
    else if (combining == 0 || combining == 230)
      dotted = false;
  }
  return out;
}

}  // namespace

std::string look_alike_form(std::string_view name) {
  std::string seen = replace_characters(name, {}, left_out_of_looks);
  if (seen.size() > std::size_t(std::numeric_limits<std::int32_t>::max() / 4)) return seen;
  // One checker per thread: opening one reads ICU's confusables data.
  struct Checker {
    USpoofChecker* checker = nullptr;
    Checker() {
      UErrorCode status = U_ZERO_ERROR;
      checker = uspoof_open(&status);
      if (U_FAILURE(status)) checker = nullptr;
    }
    ~Checker() {
      if (checker) uspoof_close(checker);
    }
  };
  thread_local const Checker spoof;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* compatibility = icu::Normalizer2::getNFKCInstance(status);
  if (!spoof.checker || U_FAILURE(status)) return seen;
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(seen.data(), std::int32_t(seen.size())));
  // Not UTF-8: the bytes are all there is to compare.
  if (text.indexOf(char16_t(0xFFFD)) >= 0 && seen.find("\xEF\xBF\xBD") == std::string::npos) return seen;
  // Compatibility forms (fullwidth letters, ligatures) read as the letters
  // they stand for; the skeleton then maps each character to the one it
  // is confused with.
  const icu::UnicodeString plain = compatibility->normalize(text, status);
  icu::UnicodeString skeleton;
  uspoof_getSkeletonUnicodeString(spoof.checker, 0, plain, skeleton, &status);
  if (U_FAILURE(status)) return seen;
  std::string out;
  without_merged_dots(skeleton).toUTF8String(out);
  return out;
}

}  // namespace chat
