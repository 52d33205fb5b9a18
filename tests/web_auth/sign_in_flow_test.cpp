// Which pages are the sign-in's own, and which navigations of the main frame
// the sign-in sends, on their own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/web_auth/sign_in_flow.hpp"

namespace {

using app::web_auth::NavigationStart;
using app::web_auth::SignInFlow;

TEST(SignInFlow, TheSignInsPagesAreHttpsOnItsHostsAndPort) {
  const SignInFlow flow("https://eu.login.example.test/login?app=x");
  struct Case {
    const char* url;
    bool own;
  } cases[] = {
      {"https://eu.login.example.test/other", true},
      {"HTTPS://EU.Login.Example.Test/", true},
      {"https://eu.login.example.test:443/", true},
      {"https://us.login.example.test/", true},
      {"https://login.example.test/", true},
      {"https://a.b.login.example.test/", true},
      {"http://eu.login.example.test/", false},
      {"https://eu.login.example.test:8443/", false},
      {"https://example.test/", false},
      {"https://evil-login.example.test/", false},
      {"https://login.example.test.evil.test/", false},
      {"https://127.0.0.1/", false},
      {"https://eu%2elogin.example.test/", false},
      {"data:text/html,x", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(flow.is_sign_in_page(c.url), c.own) << c.url;

  // A host of one name below its domain has no domain above it that counts.
  const SignInFlow local("https://localhost:4433/start");
  EXPECT_TRUE(local.is_sign_in_page("https://localhost:4433/x"));
  EXPECT_FALSE(local.is_sign_in_page("https://localhost:4434/x"));
  EXPECT_FALSE(local.is_sign_in_page("https://other.localhost:4433/x"));
  const SignInFlow two_names("https://login.test/");
  EXPECT_FALSE(two_names.is_sign_in_page("https://other.test/"));

  EXPECT_FALSE(SignInFlow().is_sign_in_page("https://eu.login.example.test/"));
  EXPECT_FALSE(SignInFlow("http://eu.login.example.test/").is_sign_in_page("http://eu.login.example.test/"));
}

TEST(SignInFlow, OnlyNavigationsTheSignInSendsMayCarryItsTicket) {
  constexpr const char* kTicket = "http://localhost:0/?ST=t";
  constexpr const char* kPage = "https://eu.login.example.test/login";
  constexpr const char* kElsewhere = "https://help.example.org/";
  struct Step {
    const char* url;
    NavigationStart start;
    const char* shown;
    bool from_sign_in;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"a form of the page, redirected",
       {{kPage, NavigationStart::Window, "", true},
        {kPage, NavigationStart::Page, kPage, true},
        {kTicket, NavigationStart::Redirect, kPage, true}}},
      {"redirects through another host from the first load",
       {{kPage, NavigationStart::Window, "", true},
        {"http://127.0.0.1:9/hop", NavigationStart::Redirect, kPage, true},
        {kTicket, NavigationStart::Redirect, kPage, true}}},
      {"a script of the page", {{kTicket, NavigationStart::Page, kPage, true}}},
      {"a script of a page reached by a link",
       {{kElsewhere, NavigationStart::Page, kPage, true}, {kTicket, NavigationStart::Page, kElsewhere, false}}},
      {"a link of the page to a site that redirects",
       {{kElsewhere, NavigationStart::Page, kPage, true}, {kTicket, NavigationStart::Redirect, kPage, false}}},
      {"a new window's page loaded in the window, redirected",
       {{kElsewhere, NavigationStart::Window, kPage, false}, {kTicket, NavigationStart::Redirect, kElsewhere, false}}},
      {"the window loading the ticket address", {{kTicket, NavigationStart::Window, kPage, false}}},
      {"after a link away, a redirect back through the sign-in",
       {{kElsewhere, NavigationStart::Page, kPage, true},
        {kPage, NavigationStart::Page, kElsewhere, true},
        {kTicket, NavigationStart::Redirect, kElsewhere, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SignInFlow flow("https://eu.login.example.test/login?app=x");
    for (const Step& step : c.steps) {
      EXPECT_EQ(flow.navigation(step.url, step.start, step.shown), step.from_sign_in) << step.url;
      EXPECT_EQ(flow.last_navigation_from_sign_in(), step.from_sign_in);
    }
  }
}

}  // namespace
