#pragma once

// Which requests of the login window's main frame the sign-in itself sends,
// so that only they may hand over a ticket or take the window to a plain
// http page. The window shows pages the sign-in does not control as well:
// frames of other sites inside its pages, and pages the user reaches through
// a link. Any of them can send the browser to a ticket address of its own
// choosing, which would sign the user in to an account they did not choose.
// Pure functions over address text; no Qt, so the rule is fuzzed and tested
// on its own.

#include <cstdint>
#include <string>
#include <string_view>

#include "bgs/model/wiping_allocator.hpp"

namespace app::web_auth {

// How a navigation of the main frame began, as the web engine reports it.
enum class NavigationStart {
  // A document of the page: the main frame's, or a frame's inside it (a
  // link, a form, a script).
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
  // that host or any name under that domain, unless that domain is a public
  // suffix (the public suffix list's rules, as browsers keep cookies apart
  // by them). The logon layer accepts only hosts under the account host, so
  // that domain never reaches past the account host, and the sign-in may
  // move between its hosts (regions, the account host itself) as a real
  // sign-in does. Host names compare in lower case, without a trailing dot
  // (a name written absolute is the same name).
  // Example: for "https://eu.login.example.test/login",
  // "https://us.login.example.test/x" and "https://login.example.test/" are,
  // "http://eu.login.example.test/", "https://eu.login.example.test:8443/"
  // and "https://example.test/" are not; for "https://example.co.uk/" no
  // other host is, "co.uk" being a public suffix. A host of one name
  // ("https://localhost:4433/") has no domain above it.
  bool is_sign_in_page(std::string_view url) const;

  // A navigation of the main frame to `url` begins while the main frame
  // shows `shown`. Returns whether it may be the sign-in's, as far as the
  // main frame tells: a redirect when the address that answered with it is
  // a sign-in page (wherever the chain began); a load of the window when it
  // goes to a sign-in page; one a document began when the page shown is a
  // sign-in page (a frame of another site inside it may have begun it: its
  // request tells, see request()). `url` is kept, wiped when replaced, until
  // its request comes.
  bool navigation(std::string_view url, NavigationStart start, std::string_view shown);

  // The web engine asks for `url` for the main frame on behalf of
  // `initiator`: the origin of the document that began the navigation, the
  // same through its redirects, or empty when the window began it. Returns
  // whether the sign-in sends it: the navigation to `url` was judged the
  // sign-in's, and a sign-in page began it, or the window did at a sign-in
  // page. A request no navigation was judged for is not the sign-in's.
  // Example: a frame of another site on the sign-in page that moves the
  // page to a ticket address asks with its own origin, and is refused,
  // though the page shown is the sign-in's.
  bool request(std::string_view url, std::string_view initiator) const;

 private:
  std::string host_;
  // The domain just above the host; empty when it is a public suffix or
  // the host has a single name.
  std::string domain_;
  std::uint32_t port_ = 0;
  // The address the main frame's navigation has reached, waiting for its
  // request; it may carry the ticket.
  bgs::model::SecretBuffer pending_;
  // Whether that navigation may be the sign-in's (navigation()).
  bool pending_from_sign_in_ = false;
  // Whether the address that navigation has reached is a sign-in page: a
  // redirect is the sign-in's when it answered it.
  bool reached_sign_in_ = false;
  // Whether the window itself began the navigation under way, at a sign-in
  // page.
  bool window_began_at_sign_in_ = false;
};

}  // namespace app::web_auth
