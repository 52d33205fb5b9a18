/*
 * Checks, counts, repairs and lower-cases UTF-8 text. Validation, counting and lossy decoding
 * first try a pure ASCII test and fall back to stepping through sequences with one shared helper,
 * so they agree on where a character ends. Lower-casing repairs its input through the lossy
 * decoder before handing it to ICU. Control characters are recognised from the bytes alone.
 */
#include "metadata/utf8.hpp"

#include <cstring>
#include <memory>

#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

namespace metadata::utf8 {

namespace {

// The sequence at `i`: advances `i` past it (past its maximal ill-formed
// subpart when it is not well-formed) and says whether it was well-formed.
bool next_sequence(const std::uint8_t* p, std::size_t size, std::size_t& i) {
  UChar32 c = 0;
  // U8_NEXT sets c negative for an ill-formed sequence and still moves i forward by at least one
  // byte, so the callers' loops end.
  U8_NEXT(p, i, size, c);
  return c >= 0;
}

bool all_ascii(const std::uint8_t* p, std::size_t size) {
  std::size_t i = 0;
  // Chat lines are mostly ASCII: four words per test and branch.
  for (; i + 32 <= size; i += 32) {
    std::uint64_t a, b, c, d;  // separate words: an array would go through the stack
    // memcpy allows reads at any alignment.
    std::memcpy(&a, p + i, 8);
    std::memcpy(&b, p + i + 8, 8);
    std::memcpy(&c, p + i + 16, 8);
    std::memcpy(&d, p + i + 24, 8);
    // The mask picks the top bit of each byte, which is set in every byte of a non-ASCII
    // character; OR-ing the words tests all 32 bytes at once.
    if ((a | b | c | d) & 0x8080808080808080ULL) return false;
  }
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ULL) return false;
  }
  for (; i < size; ++i) {
    if (p[i] & 0x80) return false;
  }
  return true;
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

bool is_valid(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  const std::size_t size = bytes.size();
  if (all_ascii(p, size)) return true;
  for (std::size_t i = 0; i < size;)
    if (!next_sequence(p, size, i)) return false;
  return true;
}

bool is_valid(std::string_view text) { return is_valid(as_bytes(text)); }

std::size_t characters(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  const std::size_t size = bytes.size();
  if (all_ascii(p, size)) return size;
  std::size_t count = 0;
  // The result of next_sequence is ignored on purpose: an ill-formed part counts as one character
  // too.
  for (std::size_t i = 0; i < size; ++count) next_sequence(p, size, i);
  return count;
}

std::size_t characters(std::string_view text) { return characters(as_bytes(text)); }

std::string decode_lossy(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  const std::size_t size = bytes.size();
  if (all_ascii(p, size)) return std::string(reinterpret_cast<const char*>(p), size);
  std::string out;
  // Only a starting size: a lone bad byte becomes the three bytes of U+FFFD, so the output can
  // outgrow the input.
  out.reserve(size);
  for (std::size_t i = 0; i < size;) {
    const std::size_t start = i;
    if (next_sequence(p, size, i)) {
      out.append(reinterpret_cast<const char*>(p + start), i - start);
    } else {
      out += "\xEF\xBF\xBD";
    }
  }
  return out;
}

// Pure ASCII is handled byte by byte without ICU. If ICU reports a failure, the repaired text is
// returned with its case unchanged.
std::string to_lower(std::string_view text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  if (all_ascii(p, text.size())) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  const std::string source = decode_lossy(std::span(p, text.size()));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), &ucasemap_close);
  if (U_FAILURE(status)) return source;
  // Lower-casing can grow a text (U+0130 becomes two code points), so size
  // the output from the first attempt's answer.
  std::string out(source.size() + 16, '\0');
  std::int32_t length = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<std::int32_t>(out.size()),
                                             source.data(), static_cast<std::int32_t>(source.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // ICU functions do nothing when entered with a failure status, so it must be cleared before
    // the second attempt; length already holds the size needed.
    status = U_ZERO_ERROR;
    out.assign(static_cast<std::size_t>(length), '\0');
    length = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<std::int32_t>(out.size()), source.data(),
                                  static_cast<std::int32_t>(source.size()), &status);
  }
  if (U_FAILURE(status)) return source;
  // Cuts off the unused zero bytes of the buffer.
  out.resize(static_cast<std::size_t>(length));
  return out;
}

// The position must lie inside the text, since its byte is read unchecked.
std::size_t control_length(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x20 || byte == 0x7F) return 1;
  // A C2 as the last byte has no partner to judge and gives 0.
  if (byte == 0xC2 && at + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[at + 1]);
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
}

}  // namespace metadata::utf8
