#include <gtest/gtest.h>

#include "metadata/utf8.hpp"

namespace utf8 = metadata::utf8;

namespace {
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
}  // namespace

TEST(Utf8Test, StrictValidityAndLossyReplacement) {
  struct Case {
    std::string_view input;
    bool valid;
    std::string_view lossy;
    std::size_t characters;  // each ill-formed part one, as the lossy text has it
  };
  const Case cases[] = {
      {"plain ascii", true, "plain ascii", 11},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", 8},
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD", 2},  // overlong: each byte on its own
      {"a\xF0\x9F"
       "b",
       false,
       "a\xEF\xBF\xBD"
       "b",
       3},                                                                 // truncated sequence: one replacement
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},  // surrogate
      {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 4},  // above U+10FFFF
      {"\xE2\x82", false, "\xEF\xBF\xBD", 1},                                              // cut off at the end
      {"\x80x", false, "\xEF\xBF\xBDx", 2},                                                // stray continuation byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8::is_valid(c.input), c.valid) << c.input;
    EXPECT_EQ(utf8::decode_lossy(bytes(c.input)), c.lossy) << c.input;
    EXPECT_EQ(utf8::characters(c.input), c.characters) << c.input;
  }
}

TEST(Utf8Test, LowerCasingIsUnicode) {
  EXPECT_EQ(utf8::to_lower("ToonHandle"), "toonhandle");
  EXPECT_EQ(utf8::to_lower("\xC3\x84RGER \xCE\xA3"), "\xC3\xA4rger \xCF\x83");  // Ä, Σ
  EXPECT_EQ(utf8::to_lower("\xC4\xB0"), "i\xCC\x87");                           // İ grows to two code points
}
