#include "app/web_auth/sign_in_flow.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <algorithm>
#include <charconv>
#include <optional>

namespace app::web_auth {

namespace {

constexpr std::uint32_t kHttpsPort = 443;

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// An https address's host name in lower case and its port (443 when none
// is written); none for any other address, or a host that is an address
// literal or holds escapes.
struct Place {
  std::string host;
  std::uint32_t port = 0;
};

std::optional<Place> https_place(std::string_view text) {
  const auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return std::nullopt;
  const boost::urls::url_view url = *parsed;
  if (!equals_ignoring_case(url.scheme(), "https") || url.host_type() != boost::urls::host_type::name) {
    return std::nullopt;
  }
  const std::string_view host = url.encoded_host();
  if (host.empty() || host.find('%') != std::string_view::npos) return std::nullopt;
  Place place{std::string(host), kHttpsPort};
  std::transform(place.host.begin(), place.host.end(), place.host.begin(), lower);
  const std::string_view port = url.port();
  if (!port.empty()) {
    std::uint32_t number = 0;
    const auto [end, failed] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (failed != std::errc() || end != port.data() + port.size() || number > 65535) return std::nullopt;
    place.port = number;
  }
  return place;
}

}  // namespace

SignInFlow::SignInFlow(std::string_view sign_in_address) {
  auto place = https_place(sign_in_address);
  if (!place) return;
  host_ = std::move(place->host);
  port_ = place->port;
  const std::size_t dot = host_.find('.');
  // "eu.login.example.test" → "login.example.test"; "login.test" has no
  // domain of two names above it, nor has "localhost".
  if (dot != std::string::npos && host_.find('.', dot + 1) != std::string::npos) domain_ = host_.substr(dot + 1);
}

bool SignInFlow::is_sign_in_page(std::string_view url) const {
  if (host_.empty()) return false;
  const auto place = https_place(url);
  if (!place || place->port != port_) return false;
  if (place->host == host_) return true;
  if (domain_.empty()) return false;
  const std::string_view host = place->host;
  return host == domain_ ||
         (host.size() > domain_.size() + 1 && host.ends_with(domain_) && host[host.size() - domain_.size() - 1] == '.');
}

bool SignInFlow::navigation(std::string_view url, NavigationStart start, std::string_view shown) {
  if (start == NavigationStart::Redirect) {
    last_from_sign_in_ = chain_from_sign_in_;
    return last_from_sign_in_;
  }
  chain_from_sign_in_ = is_sign_in_page(url);
  last_from_sign_in_ = chain_from_sign_in_ || (start == NavigationStart::Page && is_sign_in_page(shown));
  return last_from_sign_in_;
}

}  // namespace app::web_auth
