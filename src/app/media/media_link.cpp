/*
 * Sorts links by their spelling and addresses by their bytes, with no lookup or network access.
 * is_media_link splits a word into host and path and tests their endings; redirect_allowed puts a
 * redirect's target through the same test. parse_address turns a literal into bytes for
 * is_refused_address, which hands IPv6 forms that carry an IPv4 address to the table in
 * refused_v4. A host name yields no address here, so is_local_host_name judges names by spelling.
 */
#include "app/media/media_link.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <string>

namespace app::desktop::media {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is lowered, so `suffix` must be lower case already. The size check keeps the
// subtraction from wrapping.
bool ends_with_ascii_lower(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) { return ascii_lower(a) == b; });
}

// The scheme's length when the text begins with one of the two schemes.
std::size_t scheme_length(std::string_view text) {
  if (text.starts_with("https://")) return 8;
  if (text.starts_with("http://")) return 7;
  return 0;
}

bool in_v4(const std::uint8_t* a, std::uint8_t first, std::uint8_t second_from, std::uint8_t second_to) {
  return a[0] == first && a[1] >= second_from && a[1] <= second_to;
}

// Reads `a` in network order, so a caller may point it at four bytes inside an IPv6 address.
bool refused_v4(const std::uint8_t* a) {
  return a[0] == 0                                   // this network
         || a[0] == 10                               // private
         || a[0] == 127                              // loopback
         || in_v4(a, 100, 64, 127)                   // shared address space
         || in_v4(a, 169, 254, 254)                  // link-local
         || in_v4(a, 172, 16, 31)                    // private
         || in_v4(a, 192, 168, 168)                  // private
         || (a[0] == 192 && a[1] == 0 && a[2] == 0)  // protocol assignments
         || a[0] >= 224;                             // multicast, reserved, broadcast
}

}  // namespace

bool is_media_link(std::string_view word) {
  const std::size_t scheme = scheme_length(word);
  if (scheme == 0) return false;
  const std::string_view rest = word.substr(scheme);
  const std::size_t slash = rest.find('/');
  // Without a slash, `slash` is npos: the host is all of the rest and the path stays empty.
  const std::string_view host = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  path = path.substr(0, path.find_first_of("?#"));
  for (std::string_view ext : {".gif", ".png", ".jpg", ".jpeg", ".webp"})
    if (ends_with_ascii_lower(path, ext)) return true;
  for (std::string_view gif_host : kGifHosts)
    if (ends_with_ascii_lower(host, gif_host)) return true;
  return false;
}

PreviewSize preview_size(double width, double height) {
  const double w = std::max(1.0, width);
  const double h = std::max(1.0, height);
  // The smallest ratio wins so that both sides fit: 480 × 120 gives min(1, 0.5, 2) = 0.5. `w` and
  // `h` are at least 1, so a size of 0 never divides.
  const double scale = std::min({1.0, kMaxPreviewWidth / w, kMaxPreviewHeight / h});
  return {std::max(1.0, width * scale), std::max(1.0, height * scale)};
}

std::optional<Address> parse_address(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  // inet_pton wants a terminated string and nothing else: no zone ids, no
  // short IPv4 forms.
  if (text.empty() || text.size() > 64 || text.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string copy(text);
  Address out;
  if (inet_pton(AF_INET, copy.c_str(), out.bytes.data()) == 1) {
    out.v4 = true;
    return out;
  }
  if (inet_pton(AF_INET6, copy.c_str(), out.bytes.data()) == 1) return out;
  return std::nullopt;
}

bool is_refused_address(const Address& address) {
  const std::uint8_t* a = address.bytes.data();
  if (address.v4) return refused_v4(a);
  const auto zeros = [a](int from, int to) {
    return std::all_of(a + from, a + to, [](std::uint8_t b) { return b == 0; });
  };
  if (zeros(0, 10) && a[10] == 0xFF && a[11] == 0xFF) return refused_v4(a + 12);     // mapped
  if (zeros(0, 12)) return refused_v4(a + 12);                                       // ::, ::1, compatible
  if (a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xFF && a[3] == 0x9B && zeros(4, 12))  // NAT64
    return refused_v4(a + 12);
  if (a[0] == 0x20 && a[1] == 0x02) return refused_v4(a + 2);  // 6to4
  return (a[0] & 0xFE) == 0xFC                                 // unique local
         || (a[0] == 0xFE && (a[1] & 0xC0) == 0x80)            // link-local
         || (a[0] == 0xFE && (a[1] & 0xC0) == 0xC0)            // site-local
         || a[0] == 0xFF;                                      // multicast
}

bool is_local_host_name(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  if (host.size() < 9) return false;
  if (!ends_with_ascii_lower(host, "localhost")) return false;
  // A longer name needs a dot just before the suffix: "a.localhost" has one at index 1,
  // "mylocalhost" has a "y" there.
  return host.size() == 9 || host[host.size() - 10] == '.';
}

bool redirect_allowed(std::string_view from, std::string_view to) {
  if (!is_media_link(to)) return false;
  return !(from.starts_with("https://") && to.starts_with("http://"));
}

}  // namespace app::desktop::media
