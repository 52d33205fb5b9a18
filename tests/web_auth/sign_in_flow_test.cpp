// Which pages are the sign-in's own, and which navigations of the main frame
// the sign-in sends, on their own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/web_auth/sign_in_flow.hpp"

namespace {

using app::web_auth::NavigationStart;
using app::web_auth::SignInFlow;

// The address given to the constructor fixes the scheme, host and port, and each row then asks
// whether another address belongs to that sign-in. With eu.login.example.test, the domain one
// label up, login.example.test, is expected to count together with the names below it, at any
// depth (a.b.login.example.test). The domain above that, example.test, is not.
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
      // A name written absolute (with its trailing dot) is the same name.
      {"HTTPS://EU.Login.Example.Test./", true},
      {"https://us.login.example.test./", true},
      {"https://eu.login.example.test../", false},
      {"https://eu..login.example.test/", false},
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
  // Streaming the URL names the failing row, and since EXPECT does not stop the test, the
  // remaining rows are still checked.
  for (const auto& c : cases) EXPECT_EQ(flow.is_sign_in_page(c.url), c.own) << c.url;

  // A host of one name has no domain above it, and a public suffix
  // counts as none: anyone may register a name under it.
  const SignInFlow local("https://localhost:4433/start");
  EXPECT_TRUE(local.is_sign_in_page("https://localhost:4433/x"));
  // The port belongs to the comparison: 4433 was given explicitly, so 4434 on the same host is
  // another site. In the table above, an explicit 443 equals the https default.
  EXPECT_FALSE(local.is_sign_in_page("https://localhost:4434/x"));
  // With no domain above localhost to widen to, only the exact host matches, so a name below it is
  // refused.
  EXPECT_FALSE(local.is_sign_in_page("https://other.localhost:4433/x"));
  struct Above {
    const char* sign_in;
    const char* other;
    bool own;
  } above[] = {
      {"https://login.test/", "https://other.test/", false},
      {"https://example.co.uk/", "https://other.co.uk/", false},
      {"https://example.co.uk/", "https://co.uk/", false},
      {"https://example.co.uk/", "https://www.example.co.uk/", false},
      {"https://eu.login.example.co.uk/", "https://us.login.example.co.uk/", true},
      {"https://eu.login.example.co.uk/", "https://example.co.uk/", false},
      {"https://login.github.io/", "https://other.github.io/", false},  // a suffix of the list's private part
      {"https://a.b.ck/", "https://c.b.ck/", false},                    // under a wildcard rule
      // The list knows names without their trailing dot: "co.uk." must
      // still be a suffix.
      {"https://example.co.uk./", "https://other.co.uk./", false},
      {"https://example.co.uk./", "https://example.co.uk/", true},
      {"https://Login.Example.CO.UK./", "https://other.example.co.uk/", true},
      {"https://eu.login.example.co.uk./", "https://us.login.example.co.uk/", true},
      {"https://example.co.uk../", "https://other.co.uk../", false},
  };
  for (const auto& c : above)
    EXPECT_EQ(SignInFlow(c.sign_in).is_sign_in_page(c.other), c.own) << c.sign_in << " " << c.other;

  // A flow built without an address has no pages of its own, so even a well-formed https page is
  // refused.
  EXPECT_FALSE(SignInFlow().is_sign_in_page("https://eu.login.example.test/"));
  // Both addresses are identical, so the plain http scheme is all that can cause the refusal.
  EXPECT_FALSE(SignInFlow("http://eu.login.example.test/").is_sign_in_page("http://eu.login.example.test/"));
}

// Each step is a navigation of the main frame and, when it names who asked
// for it, the request the web engine then makes for it.
TEST(SignInFlow, OnlyRequestsTheSignInSendsMayCarryItsTicket) {
  constexpr const char* kTicket = "http://localhost:0/?ST=t";
  constexpr const char* kPage = "https://eu.login.example.test/login";
  constexpr const char* kOrigin = "https://eu.login.example.test/";
  // The host differs from kPage's but lies in the same sign-in domain, so a redirect through here
  // still counts as the sign-in's.
  constexpr const char* kRedirector = "https://login.example.test/go";
  constexpr const char* kElsewhere = "https://help.example.org/";
  constexpr const char* kElsewhereOrigin = "https://help.example.org/";
  constexpr const char* kWindow = "";  // the window asked
  // The two results are separate because they can differ: a navigation may pass on its last hop
  // while the request fails on who asked for it.
  struct Step {
    const char* url;
    NavigationStart start;
    // The page in the window when the navigation is judged. It stays the same through redirects:
    // going from kPage by kRedirector to kTicket, both steps have kPage here.
    const char* shown;
    // For a redirect, the address before it decides. From kRedirector to kElsewhere is true, since
    // the sign-in's host sent it, but from kElsewhere on to kTicket is false, although kPage is
    // still shown.
    bool may_be_sign_in;
    const char* initiator = nullptr;  // no request judged
    // The initiator must fit as well. When kElsewhere's page goes through kRedirector, the ticket
    // navigation is true by its last hop, yet the request is false because kElsewhereOrigin began
    // it. A window's request likewise depends on how the chain began: true from the first load,
    // false when the window loaded kElsewhere over kPage.
    bool from_sign_in = false;
  };
  struct Case {
    const char* name;
    // Order matters: a Redirect step continues the step before it, so it has meaning only after
    // the one that started the chain.
    std::vector<Step> steps;
  } cases[] = {
      {"the first load, answered with a ticket",
       {{kPage, NavigationStart::Window, "", true, kWindow, true},
        {kTicket, NavigationStart::Redirect, "", true, kWindow, true}}},
      {"a form of the page, answered with a ticket",
       {{kPage, NavigationStart::Page, kPage, true, kOrigin, true},
        {kTicket, NavigationStart::Redirect, kPage, true, kOrigin, true}}},
      {"a script of the page", {{kTicket, NavigationStart::Page, kPage, true, kOrigin, true}}},
      {"a link of the page to another of its pages, whose script sends the ticket",
       {{"https://eu.login.example.test/help", NavigationStart::Page, kPage, true, kOrigin, true},
        {kTicket, NavigationStart::Page, "https://eu.login.example.test/help", true, kOrigin, true}}},
      {"the page's own redirector",
       {{kRedirector, NavigationStart::Page, kPage, true, kOrigin, true},
        {kTicket, NavigationStart::Redirect, kPage, true, kOrigin, true}}},
      {"a frame of another site on the page, whatever was clicked",
       {{kTicket, NavigationStart::Page, kPage, true, "https://captcha.example.org/", false}}},
      {"a sandboxed frame on the page", {{kTicket, NavigationStart::Page, kPage, true, "null", false}}},
      {"the page's redirector to another site, which redirects",
       {{kRedirector, NavigationStart::Page, kPage, true, kOrigin, true},
        {kElsewhere, NavigationStart::Redirect, kPage, true, kOrigin, true},
        {kTicket, NavigationStart::Redirect, kPage, false, kOrigin, false}}},
      {"the first load through another site",
       {{kPage, NavigationStart::Window, "", true, kWindow, true},
        {"http://127.0.0.1:9/hop", NavigationStart::Redirect, "", true, kWindow, true},
        {kTicket, NavigationStart::Redirect, "", false, kWindow, false}}},
      {"a script of a page reached by a link",
       {{kElsewhere, NavigationStart::Page, kPage, true, kOrigin, true},
        {kTicket, NavigationStart::Page, kElsewhere, false, kElsewhereOrigin, false}}},
      {"a page reached by a link, through the sign-in's redirector",
       {{kElsewhere, NavigationStart::Page, kPage, true, kOrigin, true},
        {kRedirector, NavigationStart::Page, kElsewhere, false, kElsewhereOrigin, false},
        {kTicket, NavigationStart::Redirect, kElsewhere, true, kElsewhereOrigin, false}}},
      {"a new window's page loaded in the window, redirected",
       {{kElsewhere, NavigationStart::Window, kPage, false, kWindow, false},
        {kTicket, NavigationStart::Redirect, kElsewhere, false, kWindow, false}}},
      {"a new window's page loaded in the window, through the sign-in's redirector",
       {{kElsewhere, NavigationStart::Window, kPage, false, kWindow, false},
        {kRedirector, NavigationStart::Redirect, kElsewhere, false, kWindow, false},
        {kTicket, NavigationStart::Redirect, kElsewhere, true, kWindow, false}}},
      {"the window loading the ticket address", {{kTicket, NavigationStart::Window, kPage, false, kWindow, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The flow remembers the navigation it last judged, so each case needs a fresh one; a shared
    // flow would let one case's last address decide the next case's result.
    SignInFlow flow("https://eu.login.example.test/login?app=x");
    for (const Step& step : c.steps) {
      // This must come before request(), which is judged against the navigation recorded here.
      EXPECT_EQ(flow.navigation(step.url, step.start, step.shown), step.may_be_sign_in) << step.url;
      // Only a null pointer skips the request check. kWindow is not null, so requests made by the
      // window itself are judged too.
      if (step.initiator) {
        EXPECT_EQ(flow.request(step.url, step.initiator), step.from_sign_in) << step.url;
      }
    }
  }

  // A request is judged only with the navigation that led to it.
  SignInFlow flow("https://eu.login.example.test/login");
  // No navigation has been judged yet, so even the sign-in's own origin is not enough.
  EXPECT_FALSE(flow.request(kTicket, kOrigin));
  // ASSERT rather than EXPECT, since the checks below mean nothing unless this navigation was
  // accepted.
  ASSERT_TRUE(flow.navigation(kTicket, NavigationStart::Page, kPage));
  // The address must match the accepted navigation; here only the query differs. The mismatch must
  // not use up that navigation either, as the next line still expects the right address to pass.
  EXPECT_FALSE(flow.request("http://localhost:0/?ST=other", kOrigin));
  EXPECT_TRUE(flow.request(kTicket, kOrigin));
}

}  // namespace
