// The check of a web challenge's address: which addresses reach the login
// window, in which form, and the texts of every refusal.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bgs/model/challenge_url.hpp"

namespace {

namespace bm = bgs::model;
using error::ErrorKind;
using Request = bgs::protocol::authentication::v1::ChallengeExternalRequest;

// Accepted hosts must be this name with at least one label and a dot in front. The name by itself
// is refused.
constexpr std::string_view kAccountHost = "login.example.test";
constexpr const char* kUnexpected = "authentication error: Battle.net returned an unexpected authentication URL";

// Makes a request of the accepted kind around the given bytes. The payload is copied by range and
// not checked, so it can also hold bytes that are not UTF-8. It is set even for empty input, which
// differs from a request whose payload was left out.
Request web_auth(std::string_view payload) {
  Request r;
  r.payload_type = "web_auth_url";
  r.payload.emplace(payload.begin(), payload.end());
  return r;
}

TEST(ChallengeUrl, AcceptedAddressesAreHandedOnNormalised) {
  struct Case {
    const char* payload;
    const char* url;
    const char* host;
  };
  // In the third row the scheme and host become lower case, while the port and the case of path
  // and fragment stay, and so does %7E in the path. The host is given without its port. In the
  // last row %75 is the letter u, so e%75 is compared as eu.
  const Case cases[] = {
      // escapes that carry meaning in the query stay escaped
      {"https://eu.login.example.test/login?app=x&ref=%26a%3Db%2Fc",
       "https://eu.login.example.test/login?app=x&ref=%26a%3Db%2Fc", "eu.login.example.test"},
      {"https://a.b-c.login.example.test/", "https://a.b-c.login.example.test/", "a.b-c.login.example.test"},
      {"HTTPS://EU.Login.EXAMPLE.test:8443/Path/%7Ex#Frag", "https://eu.login.example.test:8443/Path/%7Ex#Frag",
       "eu.login.example.test"},
      // an escaped unreserved character is read as a browser reads it
      {"https://e%75.login.example.test/", "https://eu.login.example.test/", "eu.login.example.test"},
  };
  for (const auto& c : cases) {
    // Adds the payload to the messages of a failed check, since the line number is the same for
    // each row.
    SCOPED_TRACE(c.payload);
    auto r = bm::challenge_url(web_auth(c.payload), kAccountHost);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->url, c.url);
    EXPECT_EQ(r->host, c.host);
  }
}

TEST(ChallengeUrl, RefusedAddresses) {
  struct Case {
    const char* what;
    std::string payload;
    ErrorKind kind;
    std::string text;  // empty: the URL parser's own text
  };
  // Three kinds of refusal: an address that parses but is not wanted gives the shared
  // authentication text, one that does not parse gives a Url error, and bytes that are not UTF-8
  // give a Bgs error. A plain suffix test would let evillogin.example.test through, as it ends
  // with the account host but has no dot before it. In the user info row the host is what follows
  // the @.
  const Case cases[] = {
      {"plain http", "http://eu.login.example.test/", ErrorKind::Authentication, kUnexpected},
      {"another scheme", "wss://eu.login.example.test/", ErrorKind::Authentication, kUnexpected},
      {"the account host itself", "https://login.example.test/", ErrorKind::Authentication, kUnexpected},
      {"a host that only ends like it", "https://evillogin.example.test/", ErrorKind::Authentication, kUnexpected},
      {"a dash instead of a dot", "https://eu-login.example.test/", ErrorKind::Authentication, kUnexpected},
      {"the account host as a prefix", "https://login.example.test.evil.test/", ErrorKind::Authentication, kUnexpected},
      {"a subdomain as a prefix", "https://eu.login.example.test.evil.test/", ErrorKind::Authentication, kUnexpected},
      {"a trailing dot", "https://eu.login.example.test./", ErrorKind::Authentication, kUnexpected},
      {"user info that looks like the host", "https://eu.login.example.test@evil.test/", ErrorKind::Authentication,
       kUnexpected},
      {"an escaped slash in the host", "https://evil.test%2F.login.example.test/", ErrorKind::Authentication,
       kUnexpected},
      {"an IPv4 literal", "https://127.0.0.1/", ErrorKind::Authentication, kUnexpected},
      {"an IPv6 literal", "https://[::1]/", ErrorKind::Authentication, kUnexpected},
      {"no authority", "https:eu.login.example.test", ErrorKind::Authentication, kUnexpected},
      {"no host", "https:///login", ErrorKind::Authentication, kUnexpected},
      {"not a URL", "not a url", ErrorKind::Url, ""},
      {"a relative reference", "/login", ErrorKind::Url, ""},
      {"a space inside", "https://eu.login.example.test/a b", ErrorKind::Url, ""},
      {"a non-ASCII host", "https://\xC3\xA9u.login.example.test/", ErrorKind::Url, ""},
      {"not UTF-8", "https://eu.login.example.test/\xFF", ErrorKind::Bgs,
       "bgs protocol error: web authentication URL is not UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = bm::challenge_url(web_auth(c.payload), kAccountHost);
    ASSERT_FALSE(r) << r->url;
    EXPECT_EQ(r.error().kind(), c.kind);
    if (!c.text.empty()) {
      EXPECT_EQ(r.error().message(), c.text);
    } else {
      // The wording belongs to the URL parser, so only the presence of a message is checked, not
      // its text.
      EXPECT_FALSE(r.error().message().empty());
    }
  }
}

TEST(ChallengeUrl, ChallengeKindAndPayload) {
  // The address is one that would be accepted, so the refusal can only come from the payload type.
  Request other = web_auth("https://eu.login.example.test/");
  // Quotes and a backslash test the escaping: the error shows the type in quotes, with a backslash
  // before each of these characters.
  other.payload_type = "sms \"code\" \\";
  Request untyped = web_auth("https://eu.login.example.test/");
  // A type that is absent is told apart from one that is unknown: the error says None instead of
  // Some with a text.
  untyped.payload_type.reset();
  // Has the right type but no payload at all, so the type check passes and the next rule is
  // reached. That error is a bgs error, not an authentication one.
  Request empty_payload;
  empty_payload.payload_type = "web_auth_url";

  auto a = bm::challenge_url(other, kAccountHost);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), error::Error::authentication("unsupported external challenge Some(\"sms \\\"code\\\" \\\\\")"));
  auto b = bm::challenge_url(untyped, kAccountHost);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error(), error::Error::authentication("unsupported external challenge None"));
  auto c = bm::challenge_url(empty_payload, kAccountHost);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error(), error::Error::bgs("external challenge has no payload"));
}

}  // namespace
