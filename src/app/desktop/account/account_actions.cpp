// The account menu's actions, and signing out.
#include <fmt/format.h>

#include "app/desktop/account/account_menu_controller.hpp"
#include "app/desktop/account/account_status.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/model/receive_time.hpp"

namespace app::desktop {

void AccountMenuController::refresh() {
  AccountMenuText text;
  std::optional<chat::ImageTableEntry> avatar;
  {
    {
      const auto tabs = model_.tabs();
      const std::size_t current = model_.current_tab();
      text = account_menu_text(model_.stage(), current < tabs->size() ? &(*tabs)[current] : nullptr);
    }
    const auto tabs = model_.tabs();
    const std::size_t index = model_.current_tab();
    const ChannelTab* current = index < tabs->size() ? &(*tabs)[index] : nullptr;
    avatar = account_portrait(current);
  }
  ImageRef image;
  if (avatar) image = cached_image(*portraits_.borrow_mut(), avatar->table_id, avatar->offset);
  show_text(text, image, assets_.account_placeholder);
}

void AccountMenuController::toggle() {
  if (overlays_.any_visible()) return;
  if (shown()) {
    hide();
    return;
  }
  refresh();
  show();
}

namespace {

const QString kSignedOut = QStringLiteral("SIGNED OUT");
const QString kSignInAgain = QStringLiteral("Sign in again whenever you're ready.");

}  // namespace

void AccountMenuController::sign_out() {
  hide();
  const bool sent = commands_.send(connection::ClientCommand::SignOut{}).has_value();
  // The session's end that follows shows no error and no warning.
  connection_.expect_disconnect();
  window_.forget_signed_out_account();
  if (account_button) account_button->set_image(assets_.account_placeholder);
  if (!sent) {
    // Nobody is left to remove the saved sign-in: it stays, and the next
    // start would sign the same account in again.
    show_sign_out_failure("the network worker is no longer available");
    return;
  }
  // SIGNED OUT waits for the network thread: removing the saved sign-in
  // may fail, and the user must not be told otherwise.
  sign_out_ = PendingSignOut{};
  connection_.show_offline(QStringLiteral("SIGNING OUT"), QStringLiteral("Removing the saved sign-in."));
  connection_.hide_button();
}

void AccountMenuController::show_sign_out_failure(const std::string& reason) {
  const std::string line = fmt::format("Sign-out could not remove the saved sign-in: {}", reason);
  changes_.publish(model_.tell_error(line, clock_.now()));
  connection_.show_offline(QStringLiteral("COULDN\u2019T SIGN OUT"), QString::fromStdString(line));
  connection_.set_detail_tool_tip(QString::fromStdString(line));
}

bool AccountMenuController::sign_out_took_failure(const connection::ClientEvent::Failure& failure) {
  if (failure.sign_out) {
    // Whenever it comes: the saved sign-in stayed.
    sign_out_.reset();
    show_sign_out_failure(failure.text);
    return true;
  }
  if (!sign_out_) return false;
  // The session ended before the thread took the sign-out, which follows
  // on its own: its stage 0 comes after the session's.
  sign_out_->session_ending = true;
  return true;
}

bool AccountMenuController::sign_out_took_offline() {
  if (!sign_out_) return false;
  if (sign_out_->session_ending) {
    // The session's own end; the sign-out still waits.
    sign_out_->session_ending = false;
    return true;
  }
  sign_out_.reset();
  connection_.show_offline(kSignedOut, kSignInAgain);
  return true;
}

}  // namespace app::desktop
