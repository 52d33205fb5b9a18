#include "chat/player_names.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <string>

#include "metadata/utf8.hpp"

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

std::string drawn_form(std::string_view name) {
  std::string shown = shown_name(name);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* composed = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || !metadata::utf8::is_valid(shown)) return shown;
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(shown);
  if (composed->isNormalized(text, status) || U_FAILURE(status)) return shown;
  std::string form;
  composed->normalize(text, status).toUTF8String(form);
  return U_SUCCESS(status) ? form : shown;
}

}  // namespace chat
