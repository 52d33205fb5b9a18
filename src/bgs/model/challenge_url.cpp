#include "bgs/model/challenge_url.hpp"

#include <fmt/format.h>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "metadata/utf8.hpp"

namespace bgs::model {

using error::Error;
using error::fail;

namespace {

// None, or Some("text") with quotation marks and backslashes escaped.
std::string optional_debug(const std::optional<std::string>& value) {
  if (!value) return "None";
  std::string out = "Some(\"";
  for (char c : *value) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += "\")";
  return out;
}

bool plain_host_name(std::string_view host) {
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

Error unexpected_url() { return Error::authentication("Battle.net returned an unexpected authentication URL"); }

}  // namespace

error::Result<LoginPageAddress> challenge_url(const protocol::authentication::v1::ChallengeExternalRequest& request,
                                              std::string_view account_host) {
  if (request.payload_type != "web_auth_url") {
    return fail(
        Error::authentication(fmt::format("unsupported external challenge {}", optional_debug(request.payload_type))));
  }
  if (!request.payload) return fail(Error::bgs("external challenge has no payload"));
  const auto& payload = *request.payload;
  if (!metadata::utf8::is_valid(payload)) return fail(Error::bgs("web authentication URL is not UTF-8"));

  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return fail(Error::url(parsed.error().message()));
  boost::urls::url url(*parsed);
  // Lower-cases scheme and host and decodes escaped unreserved characters in
  // the authority, so the host below is compared in the form a browser
  // resolves. Path, query and fragment stay as sent: normalising the query
  // here would decode "%26" and "%3D" and so change its parameters.
  url.normalize_scheme();
  url.normalize_authority();

  if (url.scheme() != "https" || url.host_type() != boost::urls::host_type::name) {
    return fail(unexpected_url());
  }
  const std::string_view host = url.encoded_host();
  if (!plain_host_name(host) || host.size() < account_host.size() + 1 || !host.ends_with(account_host) ||
      host[host.size() - account_host.size() - 1] != '.') {
    return fail(unexpected_url());
  }
  return LoginPageAddress{std::string(url.buffer()), std::string(host)};
}

}  // namespace bgs::model
