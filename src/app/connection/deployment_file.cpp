/*
 * Turns a JSON text into deployment settings and back again. Loading reads the file named by an
 * environment variable into memory under a size cap and passes the text to the parser. The parser
 * first rejects a document that is not an object or has an unknown member, then lets a small
 * reader check each known member and write it over the base settings. An absent member leaves its
 * base value alone, and a failed check returns an error instead of partly changed settings. The
 * writer uses the same member names and hexadecimal form that the parser accepts.
 */
#include "app/connection/deployment_file.hpp"
#include "error/try.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <span>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace app::connection {

namespace {

using nlohmann::json;

// A deployment file is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxFileBytes = 1 << 20;

// Every refusal here goes through this function, so each text starts with the source name. The
// second field stays empty because these texts carry no separate error value.
error::Error file_error(std::string_view source, std::string_view what) {
  return error::Error::io(error::IoFailure{fmt::format("deployment file {}: {}", source, what), std::nullopt});
}

// Writes the high half of each byte first, the order in which Reader::bytes reads it back: 0x2f
// becomes "2f".
std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xF]);
  }
  return out;
}

// Takes both letter cases, so 'b' and 'B' both give 11. The -1 for any other character lies
// outside 0 to 15, which lets callers test for a negative result.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads members in one place so every refusal has the same shape.
class Reader {
 public:
  // Keeps a reference and a view, not copies, so the document and the source text must outlive the
  // reader.
  Reader(const json& document, std::string_view source) : document_(document), source_(source) {}

  // Limits count bytes and include both ends. `into` changes only after every check has passed; an
  // absent member is a success that leaves it as it was.
  error::Result<void> text(const char* name, std::string& into, std::size_t min, std::size_t max, bool ascii) {
    const json* value = find(name);
    if (value == nullptr) return {};
    const char* expected = ascii ? "printable ASCII characters" : "bytes";
    // Equal limits are worded as one number: 17 and 17 give "17 printable ASCII characters", while
    // 1 and 255 give "1 to 255 printable ASCII characters".
    const std::string wanted =
        min == max ? fmt::format("{} {}", min, expected) : fmt::format("{} to {} {}", min, max, expected);
    if (!value->is_string())
      return error::fail(file_error(source_, fmt::format("{} must be a text of {}", name, wanted)));
    const auto& got = value->get_ref<const std::string&>();
    bool fits = got.size() >= min && got.size() <= max;
    if (ascii) {
      // Space (0x20) and DEL (0x7F) are refused as well as control characters. Bytes from 0x80 up
      // fail whether char is signed or not: they are either negative or above 0x7F.
      for (char c : got) fits = fits && c > 0x20 && c < 0x7F;
    }
    if (!fits) {
      return error::fail(file_error(source_, fmt::format("{} must be {}, got {} bytes", name, wanted, got.size())));
    }
    into = got;
    return {};
  }

  template <class Unsigned>
  error::Result<void> number(const char* name, Unsigned& into, std::uint64_t min) {
    const json* value = find(name);
    if (value == nullptr) return {};
    const std::uint64_t max = std::numeric_limits<Unsigned>::max();
    // The type test must come first, because get would throw on a text. It also refuses -1 and
    // 4000.0, which the parser stores as signed and floating-point numbers. For a 16-bit target
    // the upper limit is 65535, so the cast below cannot cut off digits.
    if (!value->is_number_unsigned() || value->get<std::uint64_t>() < min || value->get<std::uint64_t>() > max) {
      return error::fail(file_error(source_, fmt::format("{} must be a number from {} to {}", name, min, max)));
    }
    into = static_cast<Unsigned>(value->get<std::uint64_t>());
    return {};
  }

  // Bytes written as hexadecimal digits, exactly `length` of them.
  error::Result<void> bytes(const char* name, std::size_t length, std::vector<std::uint8_t>& into) {
    const json* value = find(name);
    if (value == nullptr) return {};
    const auto refuse = [&] {
      return error::fail(file_error(
          source_, fmt::format("{} must be {} bytes written as {} hexadecimal digits", name, length, length * 2)));
    };
    if (!value->is_string()) return refuse();
    const auto& digits = value->get_ref<const std::string&>();
    // Checking the length first keeps both indexes in the loop within the text: 16 bytes need
    // exactly 32 digits, the last at index 31.
    if (digits.size() != length * 2) return refuse();
    std::vector<std::uint8_t> out(length);
    for (std::size_t i = 0; i < length; ++i) {
      const int high = hex_digit(digits[2 * i]);
      const int low = hex_digit(digits[2 * i + 1]);
      if (high < 0 || low < 0) return refuse();
      // The first digit is the high half: "1f" gives 1 << 4 | 15, which is 31.
      out[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    into = std::move(out);
    return {};
  }

  template <std::size_t N>
  error::Result<void> label(const char* name, std::array<std::uint8_t, N>& into) {
    std::vector<std::uint8_t> got;
    TRY(bytes(name, N, got));
    // Empty means the member was absent, as accepted bytes always number N; the array then keeps
    // its base value.
    if (!got.empty()) std::copy(got.begin(), got.end(), into.begin());
    return {};
  }

 private:
  const json* find(const char* name) const {
    const auto it = document_.find(name);
    return it == document_.end() ? nullptr : &*it;
  }

  const json& document_;
  std::string_view source_;
};

// Must name the same members as the reads in parse_deployment_settings: a name missing here is
// refused as unknown before its read is reached.
constexpr const char* kMembers[] = {"regional_host", "regional_port",      "subprotocol_token",
                                    "account_host",  "thumbprint_modulus", "receive_label",
                                    "send_label",    "toon_select_addend", "cache_request_addend"};

}  // namespace

error::Result<bgs::DeploymentSettings> parse_deployment_settings(std::string_view text, std::string_view source,
                                                                 bgs::DeploymentSettings base) {
  json document;
  try {
    document = json::parse(text);
  } catch (const json::exception& failure) {
    return error::fail(file_error(source, fmt::format("not valid JSON: {}", failure.what())));
  }
  if (!document.is_object()) return error::fail(file_error(source, "must hold one JSON object"));
  for (const auto& [name, value] : document.items()) {
    if (std::find(std::begin(kMembers), std::end(kMembers), name) == std::end(kMembers)) {
      // Dumping the name as JSON quotes it and escapes control characters, so an odd name stays
      // readable in the error text.
      return error::fail(file_error(source, fmt::format("unknown setting {}", json(name).dump())));
    }
  }
  Reader read(document, source);
  bgs::DeploymentSettings& s = base;
  std::vector<std::uint8_t> modulus;
  // The braces run all the reads, in order, before the loop looks at the first result. With
  // several bad members the error is therefore the first in this list, whatever their order in the
  // file. Earlier reads may already have changed `base` by then, but it is this function's own
  // copy and is dropped on failure.
  for (auto r :
       {read.text("regional_host", s.regional_host, 1, 255, true), read.number("regional_port", s.regional_port, 1),
        read.text("subprotocol_token", s.subprotocol_token, 17, 17, true),
        read.text("account_host", s.account_host, 18, 18, true), read.bytes("thumbprint_modulus", 512, modulus),
        read.label("receive_label", s.receive_label), read.label("send_label", s.send_label),
        read.number("toon_select_addend", s.toon_select_addend, 0),
        read.number("cache_request_addend", s.cache_request_addend, 0)}) {
    TRY(r);
  }
  if (!modulus.empty()) s.thumbprint_modulus = std::move(modulus);
  return base;
}

error::Result<bgs::DeploymentSettings> load_deployment_settings() {
  const char* path = std::getenv(kDeploymentVariable);
  if (path == nullptr || *path == '\0') return bgs::DeploymentSettings{};
  std::ifstream in(path, std::ios::binary);
  if (!in) return error::fail(file_error(path, fmt::format("cannot be read: {}", std::strerror(errno))));
  std::string text;
  char chunk[4096];
  // The last, partial chunk makes read fail while gcount is still above zero, so the second test
  // keeps those bytes. A 5000-byte file arrives as 4096 and then 904 bytes, and the next read ends
  // the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
    // Checked after each chunk, so an oversized file stops the read at most one chunk past the
    // limit; exactly 1 MiB still passes.
    if (text.size() > kMaxFileBytes) return error::fail(file_error(path, "is larger than 1 MiB"));
  }
  // The loop also ends on a read error; only bad() tells that apart from the normal end of file.
  if (in.bad()) return error::fail(file_error(path, fmt::format("cannot be read: {}", std::strerror(errno))));
  return parse_deployment_settings(text, path);
}

std::string deployment_settings_json(const bgs::DeploymentSettings& settings) {
  json document = {
      {"regional_host", settings.regional_host},
      {"regional_port", settings.regional_port},
      {"subprotocol_token", settings.subprotocol_token},
      {"account_host", settings.account_host},
      {"thumbprint_modulus", hex(settings.thumbprint_modulus)},
      {"receive_label", hex(settings.receive_label)},
      {"send_label", hex(settings.send_label)},
      {"toon_select_addend", settings.toon_select_addend},
      {"cache_request_addend", settings.cache_request_addend},
  };
  return document.dump(2) + "\n";
}

}  // namespace app::connection
