#pragma once

// Which navigations of the login window's main frame the sign-in itself
// sends, so that only they may hand over a ticket. The window shows pages
// the sign-in does not control as well: frames inside its pages, and pages
// the user reaches through a link. Any of them can send the browser to a
// ticket address of its own choosing, which would sign the user in to an
// account they did not choose. Pure functions over address text; no Qt, so
// the rule is fuzzed and tested on its own.

#include <cstdint>
#include <string>
#include <string_view>

namespace app::web_auth {

// How a navigation of the main frame began, as the web engine reports it.
enum class NavigationStart {
  // The document the main frame shows: a link, a form, a script.
  Page,
  // The window itself: the first load, a new window's address loaded in the
  // window, going back or forward, reloading.
  Window,
  // The server answering the navigation under way sent it on.
  Redirect,
};

class SignInFlow {
 public:
  // Trusts no page.
  SignInFlow() = default;
  // `sign_in_address`: the login page's address as the logon layer checked
  // it (https, a host name).
  explicit SignInFlow(std::string_view sign_in_address);

  // Whether `url` is one of the sign-in's own pages: https, on the port of
  // the sign-in's address, and on its host, or on the domain just above
  // that host or any name under that domain. The logon layer accepts only
  // hosts under the account host, so that domain never reaches past the
  // account host, and the sign-in may move between its hosts (regions, the
  // account host itself) as a real sign-in does.
  // Example: for "https://eu.login.example.test/login",
  // "https://us.login.example.test/x" and "https://login.example.test/" are,
  // "http://eu.login.example.test/", "https://eu.login.example.test:8443/"
  // and "https://example.test/" are not. A host of one name below its
  // domain ("https://localhost:4433/") has no domain above it that counts.
  bool is_sign_in_page(std::string_view url) const;

  // A navigation of the main frame to `url` begins while the main frame
  // shows `shown`. Returns whether the sign-in sends it, so that a ticket
  // address it goes to may hand over its ticket: a redirect when the
  // navigation it continues was the sign-in's; any other navigation when it
  // goes to a sign-in page; and one the page began (a link, a form, a
  // script) when the page shown is a sign-in page. So a page reached by a
  // link, and anything loaded in the window for a new window, cannot choose
  // the ticket, and neither can a redirect answered to such a navigation.
  // The addresses are only read, never kept: they may carry the ticket.
  bool navigation(std::string_view url, NavigationStart start, std::string_view shown);

  // Whether the last navigation judged was the sign-in's.
  bool last_navigation_from_sign_in() const { return last_from_sign_in_; }

 private:
  std::string host_;
  // The domain just above the host; empty when it has a single name.
  std::string domain_;
  std::uint32_t port_ = 0;
  // Whether the navigation under way, redirects included, began at a
  // sign-in page.
  bool chain_from_sign_in_ = false;
  bool last_from_sign_in_ = false;
};

}  // namespace app::web_auth
