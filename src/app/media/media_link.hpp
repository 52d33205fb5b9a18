#pragma once

// Which words of a whisper are media links, and where the program may fetch
// one from. Pure; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace app::desktop::media {

// The two GIF hosting services whose links count as media whatever their
// path (a plain suffix test on the host text).
inline constexpr std::array<std::string_view, 2> kGifHosts{"giphy.com", "tenor.com"};

// The media rule: the word begins with "https://" or "http://" (lower case);
// the host runs to the first "/", the path from there to the first "?" or
// "#"; it is media when the path, lower-cased, ends in ".gif", ".png",
// ".jpg", ".jpeg" or ".webp", or when the host, lower-cased, ends in one of
// the GIF hosts.
// Example: "https://x.org/A.GIF?s=1" and "https://media.giphy.com/abc" are
// media; "HTTPS://x.org/a.gif", "https://x.org/gif" and
// "https://giphy.com:443/abc" are not.
bool is_media_link(std::string_view word);

// The largest preview, in points.
inline constexpr double kMaxPreviewWidth = 240;
inline constexpr double kMaxPreviewHeight = 240;

struct PreviewSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const PreviewSize&, const PreviewSize&) = default;
};

// The size a picture of width × height points is shown at: scaled down to
// fit kMaxPreviewWidth × kMaxPreviewHeight, never up, at least 1 × 1.
// Example: 480 × 120 gives 240 × 60; 100 × 50 stays; 1 × 10000 gives 1 × 240.
PreviewSize preview_size(double width, double height);

// An IPv4 (4 bytes) or IPv6 (16 bytes) address.
struct Address {
  std::array<std::uint8_t, 16> bytes{};
  bool v4 = false;
  friend bool operator==(const Address&, const Address&) = default;
};

// The address an IP literal writes (an IPv6 one with or without its
// brackets), or none for any other text.
// Example: "127.0.0.1" and "[::1]" are addresses; "localhost" is not.
std::optional<Address> parse_address(std::string_view text);

// Addresses media are never fetched from, because a link a stranger sends
// must not reach this machine or its network: unspecified, loopback,
// private (10/8, 172.16/12, 192.168/16, 100.64/10, fc00::/7, fec0::/10),
// link-local (169.254/16, fe80::/10), multicast and reserved (224/3,
// ff00::/8); an IPv4 address inside IPv6 (mapped, compatible, NAT64, 6to4)
// counts as that IPv4 address.
// Example: 10.1.2.3, ::ffff:127.0.0.1 and fe80::1 are refused; 93.184.216.34
// is not.
bool is_refused_address(const Address& address);

// Names of this machine: "localhost" and every name under it, in any case,
// with or without the final dot.
// Example: "LocalHost.", "a.localhost" are local; "localhost.example" is not.
bool is_local_host_name(std::string_view host);

// Whether a redirect from the absolute URL `from` to the absolute URL `to`
// may be followed: `to` passes the media rule, and a secure link never
// leads to a plain one.
// Example: https://a/x.gif → https://b/y.gif is followed; → http://b/y.gif
// is not, nor → https://b/page.
bool redirect_allowed(std::string_view from, std::string_view to);

}  // namespace app::desktop::media
