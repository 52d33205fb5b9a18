#include "chat/player_names.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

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

bool is_default_ignorable(char32_t c) {
  // Unicode's Default_Ignorable_Code_Point, as of version 15.
  return c == 0x00AD || c == 0x034F || c == 0x061C || (c >= 0x115F && c <= 0x1160) || (c >= 0x17B4 && c <= 0x17B5) ||
         (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
         (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
         (c >= 0xE0000 && c <= 0xE0FFF);
}

bool is_blank_looking(char32_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000 || c == 0x2800;
}

namespace {

// Copies the name, putting `instead` in place of each character `hidden`
// picks. A byte that starts no whole UTF-8 character is kept as it is.
template <class Hidden>
std::string replace_characters(std::string_view name, std::string_view instead, Hidden hidden) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 1;
    char32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
    bool whole = i + length <= name.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(name[i + k]);
      whole = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    const std::size_t taken = whole ? length : 1;
    if (whole && hidden(c))
      out.append(instead);
    else
      out.append(name.substr(i, taken));
    i += taken;
  }
  return out;
}

}  // namespace

std::string without_default_ignorables(std::string_view name) {
  return replace_characters(name, {}, is_default_ignorable);
}

std::string shown_name(std::string_view name) {
  return replace_characters(name, "\xEF\xBF\xBD",
                            [](char32_t c) { return is_default_ignorable(c) || (c != 0x20 && is_blank_looking(c)); });
}

std::string look_alike_form(std::string_view name) {
  std::string seen =
      replace_characters(name, {}, [](char32_t c) { return is_default_ignorable(c) || is_blank_looking(c); });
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
  skeleton.toUTF8String(out);
  return out;
}

}  // namespace chat
