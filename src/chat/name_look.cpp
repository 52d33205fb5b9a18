#include "chat/name_look.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/uspoof.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <limits>

#include "chat/player_names.hpp"

namespace chat {

namespace {

// One checker per thread: opening one reads ICU's confusables data. It
// tells a word past the highly restrictive level, and makes skeletons.
class Checker {
 public:
  Checker() {
    UErrorCode status = U_ZERO_ERROR;
    checker_ = uspoof_open(&status);
    uspoof_setChecks(checker_, USPOOF_RESTRICTION_LEVEL, &status);
    uspoof_setRestrictionLevel(checker_, USPOOF_HIGHLY_RESTRICTIVE);
    if (U_FAILURE(status) && checker_) {
      uspoof_close(checker_);
      checker_ = nullptr;
    }
  }
  ~Checker() {
    if (checker_) uspoof_close(checker_);
  }
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;

  USpoofChecker* get() const { return checker_; }

 private:
  USpoofChecker* checker_ = nullptr;
};

USpoofChecker* spoof_checker() {
  thread_local const Checker checker;
  return checker.get();
}

// UTS #39's identifier profile: the characters it recommends for
// identifiers, and those it includes besides (the apostrophe, the hyphen,
// the middle dot…).
class IdentifierProfile {
 public:
  IdentifierProfile() {
    UErrorCode status = U_ZERO_ERROR;
    if (const icu::UnicodeSet* recommended = uspoof_getRecommendedUnicodeSet(&status); U_SUCCESS(status))
      set_.addAll(*recommended);
    status = U_ZERO_ERROR;
    if (const icu::UnicodeSet* included = uspoof_getInclusionUnicodeSet(&status); U_SUCCESS(status))
      set_.addAll(*included);
    set_.freeze();
  }
  bool contains(char32_t c) const { return set_.contains(UChar32(c)); }

 private:
  icu::UnicodeSet set_;
};

bool in_identifier_profile(char32_t c) {
  static const IdentifierProfile profile;
  return profile.contains(c);
}

bool is_letter(char32_t c) { return (U_GC_L_MASK & U_GET_GC_MASK(UChar32(c))) != 0; }
bool is_mark(char32_t c) { return (U_GC_M_MASK & U_GET_GC_MASK(UChar32(c))) != 0; }
// The plain space and the tab, which the window draws as a space.
bool is_drawn_space(char32_t c) { return c == 0x20 || c == 0x09; }

// What a name's look leaves out: what draws nothing, the blanks and the
// other white space (shown as U+FFFD or as a control picture; a plain space
// counts), and a sign that only stacks the next letter of its script under
// the one before it (as the Gondi viramas do), which draws nothing after a
// letter of another script. Such a sign is part of its script's names, so
// it is shown.
bool left_out_of_looks(char32_t c) {
  return draws_nothing(c) || is_blank_looking(c) || u_isUWhiteSpace(UChar32(c)) ||
         u_getIntPropertyValue(UChar32(c), UCHAR_INDIC_SYLLABIC_CATEGORY) == U_INSC_INVISIBLE_STACKER;
}

// The letter a dotless one is when it takes a dot above: Unicode names
// them alike, but for the word "DOTLESS" (U+0131 and i, U+0237 and j, and
// their mathematical and stroked kin). None when `c` is no dotless letter.
char32_t dotted_letter(char32_t c) {
  char buffer[128];
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t length = u_charName(UChar32(c), U_UNICODE_CHAR_NAME, buffer, sizeof buffer, &status);
  if (U_FAILURE(status) || length <= 0 || length >= std::int32_t(sizeof buffer)) return 0;
  std::string name(buffer, std::size_t(length));
  const auto at = name.find("DOTLESS ");
  if (at == std::string::npos) return 0;
  name.erase(at, 8);
  const UChar32 dotted = u_charFromName(U_UNICODE_CHAR_NAME, name.c_str(), &status);
  if (U_FAILURE(status) || !u_hasBinaryProperty(dotted, UCHAR_SOFT_DOTTED)) return 0;
  return char32_t(dotted);
}

// A character's look: its skeleton as written when the confusables data
// knows it, else the skeleton of its compatibility form. The data knows
// what some characters look like better than their compatibility forms
// say (a lunate sigma draws as a c, not as a final sigma).
icu::UnicodeString look_in_data(char32_t c, USpoofChecker* checker, const icu::Normalizer2& decomposed,
                                const icu::Normalizer2& compatible) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString written{UChar32(c)};
  icu::UnicodeString skeleton;
  uspoof_getSkeletonUnicodeString(checker, 0, written, skeleton, &status);
  if (U_FAILURE(status)) return decomposed.normalize(written, status);
  if (skeleton != decomposed.normalize(written, status)) return skeleton;
  const icu::UnicodeString compatibility = compatible.normalize(written, status);
  if (U_FAILURE(status) || compatibility == written) return skeleton;
  icu::UnicodeString look;
  uspoof_getSkeletonUnicodeString(checker, 0, compatibility, look, &status);
  return U_FAILURE(status) ? skeleton : look;
}

// The same, the looks of ASCII (what most names are written in) worked
// out once.
icu::UnicodeString look_of(char32_t c, USpoofChecker* checker, const icu::Normalizer2& decomposed,
                           const icu::Normalizer2& compatible) {
  if (c >= 0x80) return look_in_data(c, checker, decomposed, compatible);
  static const std::array<icu::UnicodeString, 0x80> ascii = [&] {
    std::array<icu::UnicodeString, 0x80> looks;
    for (char32_t a = 0; a < 0x80; ++a) looks[a] = look_in_data(a, checker, decomposed, compatible);
    return looks;
  }();
  return ascii[c];
}

// A word no real name is like: its scripts mixed past the highly
// restrictive level, or a character outside the identifier profile.
bool reads_loosely(const std::u32string& word, USpoofChecker* checker) {
  if (!std::all_of(word.begin(), word.end(), in_identifier_profile)) return true;
  // One script, and the data's.
  if (std::all_of(word.begin(), word.end(), [](char32_t c) { return c < 0x80; })) return false;
  icu::UnicodeString text;
  for (char32_t c : word) text.append(UChar32(c));
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t found = uspoof_check2UnicodeString(checker, text, nullptr, &status);
  return U_SUCCESS(status) && (found & USPOOF_RESTRICTION_LEVEL) != 0;
}

// A script of its own: not the common or inherited one shared by all.
bool has_own_script(std::int32_t script) { return script != USCRIPT_COMMON && script != USCRIPT_INHERITED; }

std::int32_t script_of(char32_t c) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(UChar32(c), &status);
  return U_SUCCESS(status) ? std::int32_t(script) : std::int32_t(USCRIPT_COMMON);
}

}  // namespace

NameLook::NameLook(std::string_view name) {
  std::u32string written;
  written.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    UChar32 c;
    U8_NEXT(name.data(), i, name.size(), c);
    if (c < 0) {
      written.clear();
      break;
    }
    written.push_back(char32_t(c));
  }
  USpoofChecker* checker = spoof_checker();
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* decomposed = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* compatible = icu::Normalizer2::getNFKCInstance(status);
  if ((written.empty() && !name.empty()) || !checker || U_FAILURE(status) ||
      name.size() > std::size_t(std::numeric_limits<std::int32_t>::max() / 4)) {
    // Not UTF-8 (or no ICU): the bytes are all there is to compare, less
    // what draws nothing.
    for (std::size_t i = 0; i < name.size();) {
      const std::size_t start = i;
      UChar32 c;
      U8_NEXT(name.data(), i, name.size(), c);
      if (c < 0 || !left_out_of_looks(char32_t(c))) form_.append(name.substr(start, i - start));
    }
    return;
  }

  // What shows: words between single spaces.
  std::u32string shown;
  shown.reserve(written.size());
  bool between_words = false;
  for (char32_t c : written) {
    if (is_drawn_space(c)) {
      between_words = !shown.empty();
    } else if (!left_out_of_looks(c)) {
      if (between_words) shown.push_back(U' ');
      between_words = false;
      shown.push_back(c);
    }
  }
  // A dotless letter with a dot above is drawn as the dotted one.
  for (std::size_t i = 0; i + 1 < shown.size(); ++i)
    if (shown[i + 1] == 0x0307)
      if (const char32_t dotted = dotted_letter(shown[i])) shown[i] = dotted;

  std::vector<Part> parts;
  parts.reserve(shown.size());
  bool loose = false;
  for (std::size_t start = 0; start < shown.size();) {
    const std::size_t end = std::min(shown.find(U' ', start), shown.size());
    const std::u32string word = shown.substr(start, end - start);
    const bool loose_word = reads_loosely(word, checker);
    char32_t base = 0;  // the letter or sign the marks stand on
    for (char32_t c : word) {
      const std::int32_t script = script_of(c);
      const bool profiled = in_identifier_profile(c);
      Reading reading = Reading::AsItIs;
      if (is_letter(c)) {
        if (!profiled)
          reading = Reading::ForAnyLetter;
        else if (loose_word && has_own_script(script))
          reading = Reading::ForALetterOfAnotherScript;
      } else if (is_mark(c)) {
        // A stroke written through a letter may hide in its stem; the
        // letters that have one are written whole (a d with stroke).
        const bool overlay = u_getCombiningClass(UChar32(c)) == 1;
        const bool foreign =
            has_own_script(script) && (base == 0 || !uscript_hasScript(UChar32(base), UScriptCode(script)));
        if (!profiled || foreign || overlay) reading = Reading::OrNotAtAll;
      } else if (!profiled) {
        reading = Reading::OrNotAtAll;
      }
      if (!is_mark(c)) base = c;
      loose = loose || reading != Reading::AsItIs;
      // The letter and the accents it is written with are looked at one by
      // one. A letter read as another stands for it whole: what the data
      // draws on it besides (a hook, a descender) may go unread; its
      // accents are read as they are.
      const bool stands_for_another = reading == Reading::ForAnyLetter || reading == Reading::ForALetterOfAnotherScript;
      // (Nothing below U+00C0 is written with an accent.)
      const icu::UnicodeString written_as =
          c < 0xC0 ? icu::UnicodeString(UChar32(c)) : decomposed->normalize(icu::UnicodeString(UChar32(c)), status);
      for (std::int32_t at = 0; at < written_as.length();) {
        const UChar32 piece = written_as.char32At(at);
        const bool accent = at > 0;
        at += U16_LENGTH(piece);
        const icu::UnicodeString look = look_of(char32_t(piece), checker, *decomposed, *compatible);
        for (std::int32_t i = 0; i < look.length();) {
          const UChar32 l = look.char32At(i);
          const bool first = i == 0;
          i += U16_LENGTH(l);
          Reading part_reading = reading == Reading::OrNotAtAll ? reading : Reading::AsItIs;
          if (!accent && stands_for_another) part_reading = first ? reading : Reading::OrNotAtAll;
          parts.push_back(
              {char32_t(l), part_reading, is_letter(char32_t(l)) || (!accent && first && is_letter(c)), script});
        }
      }
    }
    if (end < shown.size()) parts.push_back({U' ', Reading::AsItIs, false, USCRIPT_COMMON});
    start = end + 1;
  }

  // Marks in their canonical order, as the skeleton would put them: a run
  // of marks sorted by their combining classes, stably.
  for (std::size_t i = 0; i < parts.size();) {
    std::size_t j = i;
    while (j < parts.size() && u_getCombiningClass(UChar32(parts[j].look)) != 0) ++j;
    if (j > i) {
      std::stable_sort(parts.begin() + std::ptrdiff_t(i), parts.begin() + std::ptrdiff_t(j),
                       [](const Part& a, const Part& b) {
                         return u_getCombiningClass(UChar32(a.look)) < u_getCombiningClass(UChar32(b.look));
                       });
      i = j;
    } else {
      ++i;
    }
  }

  // Then what adds nothing to be seen: a mark right after itself, and the
  // first dot above a soft-dotted letter (i, j and their kin, and what the
  // skeleton made of the dotless ones): "i\u0307" is drawn as "i". A mark
  // above between them keeps the dot apart.
  std::vector<Part> kept;
  kept.reserve(parts.size());
  bool dotted = false;  // a soft-dotted letter's dot is still its own
  char32_t before = 0;
  for (const Part& part : parts) {
    const auto combining = u_getCombiningClass(UChar32(part.look));
    const bool again = combining != 0 && part.look == before;
    before = part.look;
    if (again) continue;
    if (part.look == 0x0307 && dotted) {
      dotted = false;
      continue;
    }
    kept.push_back(part);
    if (u_hasBinaryProperty(UChar32(part.look), UCHAR_SOFT_DOTTED))
      dotted = true;
    else if (combining == 0 || combining == 230)
      dotted = false;
  }

  icu::UnicodeString form;
  for (const Part& part : kept) form.append(UChar32(part.look));
  form.toUTF8String(form_);
  if (loose) parts_ = std::move(kept);
}

bool NameLook::could_pass_for(const NameLook& other) const {
  if (form_ == other.form_) return true;
  if (parts_.empty()) return false;
  std::u32string theirs;
  for (std::size_t i = 0; i < other.form_.size();) {
    UChar32 c;
    U8_NEXT(other.form_.data(), i, other.form_.size(), c);
    if (c < 0) return false;
    theirs.push_back(char32_t(c));
  }
  const std::size_t n = parts_.size(), m = theirs.size();
  const auto needed = std::size_t(
      std::count_if(parts_.begin(), parts_.end(), [](const Part& p) { return p.reading != Reading::OrNotAtAll; }));
  if (m < needed || m > n) return false;
  const auto letters = std::count_if(parts_.begin(), parts_.end(), [](const Part& p) { return p.letter; });

  const auto stands_for = [](const Part& part, char32_t c) {
    if (!is_letter(c)) return false;
    if (part.reading == Reading::ForAnyLetter) return true;
    return part.reading == Reading::ForALetterOfAnotherScript &&
           !uscript_hasScript(UChar32(c), UScriptCode(part.script));
  };
  // The fewest letters read as others that make the first parts the
  // first code points of their form.
  constexpr std::ptrdiff_t kNever = std::numeric_limits<std::ptrdiff_t>::max() / 2;
  std::vector<std::ptrdiff_t> row(m + 1, kNever), next(m + 1);
  row[0] = 0;
  for (const Part& part : parts_) {
    std::fill(next.begin(), next.end(), kNever);
    for (std::size_t j = 0; j <= m; ++j) {
      if (row[j] == kNever) continue;
      if (part.reading == Reading::OrNotAtAll) next[j] = std::min(next[j], row[j]);
      if (j == m) continue;
      if (part.look == theirs[j])
        next[j + 1] = std::min(next[j + 1], row[j]);
      else if (stands_for(part, theirs[j]))
        next[j + 1] = std::min(next[j + 1], row[j] + 1);
    }
    row.swap(next);
  }
  return row[m] != kNever && 2 * row[m] <= letters;
}

std::string look_alike_form(std::string_view name) { return NameLook(name).form(); }

}  // namespace chat
