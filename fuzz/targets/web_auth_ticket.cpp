// The address the login page finally sends the browser to: the whole input
// is the URL text the capture rule reads. A ticket it takes is 1 to 1024
// printable bytes, comes from a ticket address, and is the query's first
// "ST" value. The same text is judged as a page of a sign-in and as a
// sign-in's address (the sign-in's pages are https pages, never a ticket
// address), and as the address of a navigation and its request.

#include <cstdint>
#include <string_view>

#include "app/web_auth/sign_in_flow.hpp"
#include "app/web_auth/ticket_capture.hpp"
#include "fuzz_support.hpp"

// The login helper reads a line of up to 64 KiB.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::default_max_len(argc, argv, 64 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url = fuzz::as_text({data, size});

  using app::web_auth::NavigationStart;
  static const app::web_auth::SignInFlow flow("https://eu.login.example.test/login");
  const app::web_auth::SignInFlow own(url);
  const bool sign_in_page = flow.is_sign_in_page(url);
  if (sign_in_page || own.is_sign_in_page(url)) FUZZ_CHECK(!app::web_auth::is_ticket_address(url));
  // A request is the sign-in's only after its navigation was judged, and
  // then only when a sign-in page began it; a redirect only when a sign-in
  // page answered with it.
  app::web_auth::SignInFlow walk = flow;
  FUZZ_CHECK(!walk.request(url, ""));
  FUZZ_CHECK(walk.navigation(url, NavigationStart::Page, url) == sign_in_page);
  FUZZ_CHECK(walk.request(url, url) == sign_in_page);
  FUZZ_CHECK(!walk.request(url, ""));
  FUZZ_CHECK(walk.navigation(url, NavigationStart::Redirect, "") == sign_in_page);

  // The form decoder never grows its input.
  if (auto value = app::web_auth::ticket_from_query(url)) FUZZ_CHECK(value->size() <= size);

  auto ticket = app::web_auth::capture_ticket(url);
  if (!ticket) return 0;
  FUZZ_CHECK(app::web_auth::is_ticket_address(url));
  const auto bytes = ticket->expose();
  FUZZ_CHECK(!bytes.empty() && bytes.size() <= app::web_auth::kMaxTicketBytes);
  for (std::uint8_t b : bytes) FUZZ_CHECK(b >= 0x21 && b <= 0x7E);

  const std::size_t question = url.find('?');
  FUZZ_CHECK(question != std::string_view::npos);
  std::string_view query = url.substr(question + 1);
  query = query.substr(0, query.find('#'));
  auto value = app::web_auth::ticket_from_query(query);
  FUZZ_CHECK(value.has_value());
  FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(value->data()), value->size()) ==
             std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return 0;
}
