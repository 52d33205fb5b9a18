#pragma once

#include "app/connection/client_event.hpp"
#include "auth/credential_store.hpp"
#include "bgs/client/web_login_handler.hpp"

namespace app::connection {

// The session's answer to a web challenge. Stored credentials that the
// service answered with a challenge are useless: the credential file is
// deleted first (at most once per session, a failure ends the logon), then
// the window is asked for a web login through ClientEvent::WebLogin and its
// one-shot reply. Network thread only.
class SessionWebLogin final : public bgs::client::WebLoginHandler {
 public:
  // `stored_used`: this logon sends credentials loaded from the store.
  // `stored_deleted`: whether this session already deleted the file; set
  // here when it does. Everything is borrowed for the logon's duration.
  SessionWebLogin(EventSender& events, const auth::CredentialStore& store, bool stored_used, bool& stored_deleted)
      : events_(events), store_(store), stored_used_(stored_used), stored_deleted_(stored_deleted) {}

  error::Result<bgs::model::SecretBytes> web_login(const bgs::model::LoginPageAddress& address) override;

 private:
  EventSender& events_;
  const auth::CredentialStore& store_;
  bool stored_used_;
  bool& stored_deleted_;
};

}  // namespace app::connection
