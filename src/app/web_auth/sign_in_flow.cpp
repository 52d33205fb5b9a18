#include "app/web_auth/sign_in_flow.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <libpsl.h>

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

// A host name as names compare, and as the public suffix list knows them:
// lower case, without the one trailing dot that writes a name absolute.
// None when a label is empty. Example: "Login.Example.CO.UK." gives
// "login.example.co.uk"; "example.co.uk.." and "a..b" give none.
std::optional<std::string> comparable_host(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  if (host.empty() || host.starts_with('.') || host.ends_with('.') || host.find("..") != std::string_view::npos) {
    return std::nullopt;
  }
  std::string name(host);
  std::transform(name.begin(), name.end(), name.begin(), lower);
  return name;
}

// An https address's host name (comparable_host) and its port (443 when
// none is written); none for any other address, or a host that is an
// address literal or holds escapes.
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
  if (host.find('%') != std::string_view::npos) return std::nullopt;
  std::optional<std::string> name = comparable_host(host);
  if (!name) return std::nullopt;
  Place place{std::move(*name), kHttpsPort};
  const std::string_view port = url.port();
  if (!port.empty()) {
    std::uint32_t number = 0;
    const auto [end, failed] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (failed != std::errc() || end != port.data() + port.size() || number > 65535) return std::nullopt;
    place.port = number;
  }
  return place;
}

// The public suffix list: the newest of the library's own and the
// system's copy, read once. None when neither is there: then no domain
// above a host counts.
const psl_ctx_t* suffixes() {
  static const psl_ctx_t* const context = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest != nullptr ? latest : psl_builtin();
  }();
  return context;
}

bool same_bytes(const bgs::model::SecretBuffer& kept, std::string_view text) {
  return kept.size() == text.size() && std::equal(kept.begin(), kept.end(), text.begin(), [](std::uint8_t a, char b) {
           return a == static_cast<std::uint8_t>(b);
         });
}

}  // namespace

SignInFlow::SignInFlow(std::string_view sign_in_address) {
  auto place = https_place(sign_in_address);
  if (!place) return;
  host_ = std::move(place->host);
  port_ = place->port;
  const std::size_t dot = host_.find('.');
  if (dot == std::string::npos) return;
  // "eu.login.example.test" → "login.example.test"; "example.co.uk" has
  // none, "co.uk" being a suffix under which anyone may register a name.
  std::string above = host_.substr(dot + 1);
  const psl_ctx_t* list = suffixes();
  if (!above.empty() && list != nullptr && psl_is_public_suffix(list, above.c_str()) == 0) domain_ = std::move(above);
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
  const bool to_sign_in = is_sign_in_page(url);
  switch (start) {
    case NavigationStart::Redirect: pending_from_sign_in_ = reached_sign_in_; break;
    case NavigationStart::Window:
      window_began_at_sign_in_ = to_sign_in;
      pending_from_sign_in_ = to_sign_in;
      break;
    case NavigationStart::Page:
      window_began_at_sign_in_ = false;
      pending_from_sign_in_ = is_sign_in_page(shown);
      break;
  }
  reached_sign_in_ = to_sign_in;
  // The bytes past the new address's end were wiped when an earlier one
  // was replaced, or never written.
  bgs::model::wipe_memory(pending_.data(), pending_.size());
  pending_.assign(url.begin(), url.end());
  return pending_from_sign_in_;
}

bool SignInFlow::request(std::string_view url, std::string_view initiator) const {
  if (!pending_from_sign_in_ || !same_bytes(pending_, url)) return false;
  return initiator.empty() ? window_began_at_sign_in_ : is_sign_in_page(initiator);
}

}  // namespace app::web_auth
