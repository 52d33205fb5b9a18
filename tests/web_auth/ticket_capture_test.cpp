// The capture rule and the form decoder on their own: which addresses hand
// over a ticket, and which bytes the ticket then is.

#include <gtest/gtest.h>

#include <string>

#include "app/web_auth/ticket_capture.hpp"

namespace {

using app::web_auth::capture_ticket;
using app::web_auth::is_ticket_address;
using app::web_auth::ticket_from_query;

std::string text(const bgs::model::SecretBuffer& bytes) { return {bytes.begin(), bytes.end()}; }

std::optional<std::string> captured(const std::string& url) {
  auto ticket = capture_ticket(url);
  if (!ticket) return std::nullopt;
  return std::string(ticket->expose().begin(), ticket->expose().end());
}

TEST(TicketFromQuery, DecodesTheFirstPairNamedExactlyST) {
  struct Case {
    const char* query;
    std::optional<std::string> value;
  } cases[] = {
      {"ST=abc", "abc"},
      {"a=1&ST=first&ST=second", "first"},
      {"st=lower&sT=mixed", std::nullopt},
      {"", std::nullopt},
      {"STX=1&XST=2&S=3", std::nullopt},
      {"ST", ""},
      {"ST=", ""},
      {"&&ST=after-empty-pairs", "after-empty-pairs"},
      {"ST=a+b", "a b"},
      {"ST=a%20b", "a b"},
      {"ST=a%2Bb", "a+b"},
      {"ST=%41%62%7e", "Ab~"},
      {"ST=100%", "100%"},
      {"ST=%zz%4", "%zz%4"},
      {"ST=a=b", "a=b"},
      {"%53%54=escaped-name", "escaped-name"},
      {"S%54=half-escaped", "half-escaped"},
      {"ST+=space-after", std::nullopt},
      {"ST=x#not-a-fragment-here", "x#not-a-fragment-here"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto value = ticket_from_query(c.query);
    ASSERT_EQ(value.has_value(), c.value.has_value());
    if (value) {
      EXPECT_EQ(text(*value), *c.value);
    }
  }
}

TEST(TicketFromQuery, KeepsBytesThatAreNotText) {
  auto value = ticket_from_query("ST=%00%FF%c3%a9");
  ASSERT_TRUE(value);
  EXPECT_EQ(text(*value), std::string("\x00\xFF\xC3\xA9", 4));
}

TEST(CaptureRule, TakesOnlyHttpOnTheLoopbackNameWithTheWrittenPortZero) {
  struct Case {
    const char* url;
    bool address;  // a ticket address at all
    std::optional<std::string> ticket;
  } cases[] = {
      {"http://localhost:0/?ST=ST-US-4c0f", true, "ST-US-4c0f"},
      {"http://localhost:0?ST=no-path", true, "no-path"},
      {"HTTP://LocalHost:0/done?x=1&ST=upper-case-scheme-and-host", true, "upper-case-scheme-and-host"},
      {"http://local%68ost:0/?ST=escaped-host", true, "escaped-host"},
      {"http://localhost:00/?ST=port-00", true, "port-00"},
      {"http://user:pass@localhost:0/?ST=with-user-info", true, "with-user-info"},
      {"http://localhost:0/?ST=t#fragment", true, "t"},
      // Scheme.
      {"https://localhost:0/?ST=secure", false, std::nullopt},
      {"ftp://localhost:0/?ST=x", false, std::nullopt},
      // Host: the name, never an address, never another name.
      {"http://127.0.0.1:0/?ST=ipv4", false, std::nullopt},
      {"http://[::1]:0/?ST=ipv6", false, std::nullopt},
      {"http://localhost.:0/?ST=trailing-dot", false, std::nullopt},
      {"http://eu.localhost:0/?ST=subdomain", false, std::nullopt},
      {"http://localhost.evil.test:0/?ST=x", false, std::nullopt},
      {"http://evil.test:0/?ST=x&host=localhost", false, std::nullopt},
      // Port: written and zero.
      {"http://localhost/?ST=no-port", false, std::nullopt},
      {"http://localhost:/?ST=empty-port", false, std::nullopt},
      {"http://localhost:80/?ST=default-port", false, std::nullopt},
      {"http://localhost:8080/?ST=other-port", false, std::nullopt},
      {"http://localhost:01/?ST=one", false, std::nullopt},
      // Not an absolute URL.
      {"//localhost:0/?ST=relative", false, std::nullopt},
      {"/?ST=path-only", false, std::nullopt},
      {"http://local host:0/?ST=x", false, std::nullopt},
      {"", false, std::nullopt},
      // The query.
      {"http://localhost:0/", true, std::nullopt},
      {"http://localhost:0/?st=lower-case-name", true, std::nullopt},
      {"http://localhost:0/?ST=first&ST=second", true, "first"},
      {"http://localhost:0/?ST=", true, std::nullopt},
      {"http://localhost:0/?ST", true, std::nullopt},
      {"http://localhost:0/?ST=a+b", true, std::nullopt},
      {"http://localhost:0/?ST=a%20b", true, std::nullopt},
      {"http://localhost:0/?ST=a%09b", true, std::nullopt},
      {"http://localhost:0/?ST=caf%C3%A9", true, std::nullopt},
      {"http://localhost:0/?ST=%7F", true, std::nullopt},
      {"http://localhost:0/?ST=a%2Bb", true, "a+b"},
      {"http://localhost:0/?ST=%21%7E", true, "!~"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(is_ticket_address(c.url), c.address);
    EXPECT_EQ(captured(c.url), c.ticket);
  }
}

TEST(CaptureRule, TakesTicketsOfOneTo1024Bytes) {
  const std::string longest(1024, 'T');
  EXPECT_EQ(captured("http://localhost:0/?ST=" + longest), longest);
  EXPECT_EQ(captured("http://localhost:0/?ST=" + longest + "T"), std::nullopt);
  EXPECT_EQ(captured("http://localhost:0/?ST=x"), "x");
  // Length counts the decoded bytes: 1024 escapes of three characters each.
  std::string escaped;
  for (int i = 0; i < 1024; ++i) escaped += "%41";
  EXPECT_EQ(captured("http://localhost:0/?ST=" + escaped), std::string(1024, 'A'));
  EXPECT_EQ(captured("http://localhost:0/?ST=" + escaped + "%41"), std::nullopt);
}

}  // namespace
