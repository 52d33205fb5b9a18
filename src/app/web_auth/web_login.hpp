#pragma once

// One web login under way, wherever its window is: in this process (the
// login window linked in, as the tests have it) or in the login helper
// that the program starts for each login. Main thread only.

namespace app::web_auth {

class WebLogin {
 public:
  virtual ~WebLogin() = default;
  // The owner's end of a login: a pending one is answered as cancelled,
  // then its window closes.
  virtual void close() = 0;
};

}  // namespace app::web_auth
