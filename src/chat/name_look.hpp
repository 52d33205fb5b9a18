#pragma once

// What a player's name looks like, for telling whether two names can be
// told apart by eye: a stranger's name that reads as a friend's must not
// pass for hers. Pure; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

// What a name looks like: Unicode's confusable skeleton (UTS #39) of the
// name as written, each character the confusables data does not know taken
// in its compatibility form (fullwidth letters, ligatures), so that a
// character the data reads as a Latin letter stays that letter. Left out:
// what draws nothing, the blank-looking characters, the signs that only
// stack letters of their own script (U+11D45, U+17D2 and the other
// invisible stackers), white space at either end (the plain space and the
// tab, drawn as a space, count between words, a run of them as one), a
// mark repeated right after itself (drawn in one place, the copies fall on
// one another), and the dot above that an i or j (or a dotless one) draws
// in place of its own. Two names whose forms are equal read the same. Bytes
// that are not UTF-8 are compared as they are.
// Example: "Artanis", "\u0410rtanis" (Cyrillic A), "Art\u0430nis",
// "\uFF21rtanis" (fullwidth A), "Artanis\u2800", "Artanis\uFFF9",
// "Artani\u0307s", "Artani\u0307\u0307s" and "Artan\u0131\u0307s" (dotless
// i, dot above) all have one form; "Lu\u03F2as" (lunate sigma) has the
// form of "Lucas"; "Artan\u00EDs" and "Arta nis" have others.
std::string look_alike_form(std::string_view name);

// A name's look in parts, to tell whether it could pass for another name.
//
// Most names are compared by their forms alone. A name that no real name
// is like reads loosely: one whose word mixes scripts past UTS #39's highly
// restrictive level (one script, or Latin with the scripts of Chinese,
// Japanese or Korean), such as Latin with Coptic, Georgian, Greek, Cyrillic
// or Hebrew, or one that holds a character outside UTS #39's identifier
// profile (its recommended and inclusion sets) or an overlay. The
// confusables data does not know every letter such a name borrows, so in
// it
// - a letter of another script than the letter it stands beside in the
//   other name may stand for that letter (of such a word only);
// - a letter outside the profile may stand for any letter;
// - anything else outside the profile (a mark, a symbol), a mark of a
//   script its letter is not of, and a mark written through its letter
//   (Unicode's overlays: a short stroke may hide in a j's stem; the letters
//   that have one are written whole), may stand for nothing.
// The name could pass for the other when, so read, it gives the other's
// form and at least half of its letters are read as they are.
// Example: "\u2C82ob" (Coptic vida) and "Feni\u2CAD" (Coptic khi) could
// pass for "Bob" and "Fenix"; "Nova\u05B4" (a Hebrew point) for "Nova";
// "\u024Cexx" (R with stroke) for "Rexx", "Raij\u0335in" for "Raijin";
// "Bob" for nothing but "Bob", "\u0110or\u0111e" (d with stroke) not for
// "Dorde", and "\u2C82\u2C82b" for no three-letter name but its own.
class NameLook {
 public:
  // The look of the empty name.
  NameLook() = default;
  explicit NameLook(std::string_view name);

  // The name's look_alike_form.
  const std::string& form() const { return form_; }
  // Some of its characters read loosely (see above).
  bool loose() const { return !parts_.empty(); }
  // The forms are equal, or this name reads loosely as `other`'s form.
  bool could_pass_for(const NameLook& other) const;

 private:
  // How one code point of the form may be read.
  enum class Reading : std::uint8_t {
    AsItIs,
    ForALetterOfAnotherScript,
    ForAnyLetter,
    OrNotAtAll,
  };
  struct Part {
    char32_t look;    // the code point of the form
    Reading reading;  // what else it may be read as
    bool letter;
    std::int32_t script;  // the written character's script (an ICU UScriptCode)
  };

  std::string form_;
  // Kept only for a name that reads loosely.
  std::vector<Part> parts_;
};

}  // namespace chat
