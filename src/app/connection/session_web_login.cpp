/*
 * Drops challenged stored credentials before blocking on the window's fresh login.
 */
#include "app/connection/session_web_login.hpp"

#include "app/connection/web_login_request.hpp"
#include "error/try.hpp"

namespace app::connection {

error::Result<bgs::model::SecretBytes> SessionWebLogin::web_login(const bgs::model::LoginPageAddress& address) {
  if (stored_used_ && !stored_deleted_) {
    TRY(store_.remove());
    // Reached only once the removal succeeded; a failed one leaves the flag unset.
    stored_deleted_ = true;
  }
  return request_web_login(events_, address);
}

}  // namespace app::connection
