#include "chat/session/record_link.hpp"

#include <sys/socket.h>

namespace chat::session {

error::Result<void> ConnectionLink::shut_down() {
  // Releasing the connection later closes the socket and wipes the session
  // secret whatever this gives.
  if (::shutdown(connection_.socket().fd(), SHUT_RDWR) != 0) return error::fail(error::Error::last_os_error());
  return {};
}

}  // namespace chat::session
