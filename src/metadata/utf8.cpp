#include "metadata/utf8.hpp"

#include <cstring>
#include <memory>

#include <unicode/ucasemap.h>

namespace metadata::utf8 {

namespace {

// Length of the well-formed sequence at `i`, or 0 when it is ill-formed; in
// that case `bad` is the length of its maximal subpart (at least 1).
std::size_t sequence_at(const std::uint8_t* p, std::size_t size, std::size_t i, std::size_t& bad) {
  const std::uint8_t b = p[i];
  std::size_t need;
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  std::size_t k = 1;
  for (; k < need; ++k) {
    if (i + k >= size) break;
    const std::uint8_t c = p[i + k];
    const std::uint8_t min = k == 1 ? lo : 0x80;
    const std::uint8_t max = k == 1 ? hi : 0xBF;
    if (c < min || c > max) break;
  }
  if (k == need) return need;
  bad = k;
  return 0;
}

bool all_ascii(const std::uint8_t* p, std::size_t size) {
  std::size_t i = 0;
  // Chat lines are mostly ASCII: four words per test and branch.
  for (; i + 32 <= size; i += 32) {
    std::uint64_t a, b, c, d;  // separate words: an array would go through the stack
    std::memcpy(&a, p + i, 8);
    std::memcpy(&b, p + i + 8, 8);
    std::memcpy(&c, p + i + 16, 8);
    std::memcpy(&d, p + i + 24, 8);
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

}  // namespace

bool is_valid(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  const std::size_t size = bytes.size();
  if (all_ascii(p, size)) return true;
  std::size_t i = 0;
  while (i < size) {
    std::size_t bad = 0;
    const std::size_t n = sequence_at(p, size, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

bool is_valid(std::string_view text) {
  return is_valid(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string decode_lossy(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  const std::size_t size = bytes.size();
  if (all_ascii(p, size)) return std::string(reinterpret_cast<const char*>(p), size);
  std::string out;
  out.reserve(size);
  std::size_t i = 0;
  while (i < size) {
    std::size_t bad = 0;
    const std::size_t n = sequence_at(p, size, i, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(reinterpret_cast<const char*>(p + i), n);
      i += n;
    }
  }
  return out;
}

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
    status = U_ZERO_ERROR;
    out.assign(static_cast<std::size_t>(length), '\0');
    length = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<std::int32_t>(out.size()), source.data(),
                                  static_cast<std::int32_t>(source.size()), &status);
  }
  if (U_FAILURE(status)) return source;
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace metadata::utf8
