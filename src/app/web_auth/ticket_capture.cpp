#include "app/web_auth/ticket_capture.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <algorithm>
#include <utility>

namespace app::web_auth {

using bgs::model::SecretBuffer;
using bgs::model::SecretBytes;

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form decoding of one name or value: "+" is a space, "%XY" one byte.
SecretBuffer form_decode(std::string_view text) {
  SecretBuffer out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<std::uint8_t>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(static_cast<std::uint8_t>(c));
    }
  }
  return out;
}

bool is_ticket_name(std::string_view name) {
  const SecretBuffer decoded = form_decode(name);
  return decoded.size() == 2 && decoded[0] == 'S' && decoded[1] == 'T';
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? char(x - 'A' + 'a') : x) == y;
         });
}

// The URL, still pointing into `text`, when it passes the scheme, host and
// port steps of the rule. Nothing is copied: the text carries the ticket.
std::optional<boost::urls::url_view> ticket_url(std::string_view text) {
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return std::nullopt;
  const boost::urls::url_view url = *parsed;
  // Scheme and host compare as a browser serialises them: lower case, with
  // escapes decoded.
  if (!equals_ignoring_case(url.scheme(), "http")) return std::nullopt;
  if (url.host_type() != boost::urls::host_type::name || !equals_ignoring_case(url.host(), "localhost")) {
    return std::nullopt;
  }
  // Only a written port of value 0 ("0", "00", ...); a browser drops the
  // default port 80, so that one never counts.
  const std::string_view port = url.port();
  if (!url.has_port() || port.empty() || !std::all_of(port.begin(), port.end(), [](char c) { return c == '0'; })) {
    return std::nullopt;
  }
  return url;
}

}  // namespace

std::optional<SecretBuffer> ticket_from_query(std::string_view query) {
  while (true) {
    const std::size_t end = std::min(query.find('&'), query.size());
    const std::string_view pair = query.substr(0, end);
    if (!pair.empty()) {
      const std::size_t eq = pair.find('=');
      const std::string_view name = pair.substr(0, eq);
      if (is_ticket_name(name)) {
        return form_decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
      }
    }
    if (end == query.size()) return std::nullopt;
    query.remove_prefix(end + 1);
  }
}

std::optional<SecretBytes> capture_ticket(std::string_view text) {
  const auto url = ticket_url(text);
  if (!url) return std::nullopt;
  auto ticket = ticket_from_query(url->encoded_query());
  if (!ticket || ticket->empty() || ticket->size() > kMaxTicketBytes) return std::nullopt;
  if (!std::all_of(ticket->begin(), ticket->end(), [](std::uint8_t b) { return b >= 0x21 && b <= 0x7E; })) {
    return std::nullopt;
  }
  auto secret = SecretBytes::make(std::move(*ticket));
  if (!secret) return std::nullopt;
  return std::move(*secret);
}

bool is_ticket_address(std::string_view text) { return ticket_url(text).has_value(); }

}  // namespace app::web_auth
