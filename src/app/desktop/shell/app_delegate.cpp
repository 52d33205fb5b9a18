#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/controls/field_editor.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/web_auth/login_backend.hpp"

#include <QCoreApplication>
#include <QPointer>

namespace app::desktop {
namespace {

// Reaches the delegate for the updater, which holds its sink only weakly;
// events for a delegate that is gone are dropped.
class DelegateSink : public update_bridge::UpdateEventSink {
 public:
  explicit DelegateSink(AppDelegate* delegate) : delegate_(delegate) {}
  void valtrice_sparkle_event(std::string_view json) override {
    if (AppDelegate* d = delegate_.data()) d->update().receive_event(json);
  }

 private:
  QPointer<AppDelegate> delegate_;
};

}  // namespace

AppDelegate::AppDelegate(std::unique_ptr<AppDelegateState> state, Defaults& defaults, std::unique_ptr<Updater> updater)
    : state_(std::move(state)),
      defaults_(defaults),
      connection_(*this, state_->model, state_->changes, overlays_, state_->commands, state_->time_formatter, *this,
                  web_login_, account_menu_),
      web_login_(connection_),
      account_menu_(state_->model, state_->changes, state_->time_formatter, state_->portraits, state_->assets,
                    overlays_, connection_, state_->commands, settings_, *this),
      update_(std::move(updater), overlays_, launch_check_),
      settings_(state_->assets, state_->model, state_->changes, overlays_, defaults, state_->chat_background_index),
      sink_(std::make_shared<DelegateSink>(this)),
      launch_check_(*state_, connection_, update_, overlays_),
      toasts_(*this, state_->model.social(), state_->changes, state_->commands, state_->assets),
      social_(*this, state_->model, state_->changes, state_->assets, state_->portraits, state_->media,
              state_->media_downloader, state_->window, overlays_, connection_, state_->commands,
              state_->time_formatter),
      join_(*this, state_->model, state_->assets, state_->window, overlays_, connection_, state_->changes,
            state_->commands, state_->time_formatter, chat_),
      roster_(*this, state_->model, state_->changes, state_->assets, state_->portraits, state_->window,
              state_->pointer_tracker),
      chat_(*this, state_->model, state_->changes, state_->assets, roster_, join_, state_->commands, defaults,
            state_->time_formatter),
      pump_(*state_, connection_, web_login_, chat_, social_, roster_),
      saved_channels_(defaults, state_->model) {
  // The areas draw the model's changes in this order: the chat views, the
  // roster, the account button, the friends panel, the join list, the
  // settings, the cards, and then the saved channels follow.
  for (ChangeListener* area : std::initializer_list<ChangeListener*>{&chat_, &roster_, &account_menu_, &social_, &join_,
                                                                     &settings_, &toasts_, &saved_channels_})
    state_->changes.subscribe(*area);
  for (OverlayListener* area :
       std::initializer_list<OverlayListener*>{&roster_, &account_menu_, &chat_, &toasts_, &settings_, &pump_})
    overlays_.subscribe(*area);
  // The chat header shows what the roster counts.
  roster_.set_header_listener(&chat_);
}

SocialModel& AppDelegate::social_model() { return state_->model.social(); }
const SocialModel& AppDelegate::social_model() const { return state_->model.social(); }

AppDelegate::~AppDelegate() {
  roster_.set_header_listener(nullptr);
  defaults_.on_save_failure({});
  // The login goes before what it was opened with.
  web_login_.close_web_login();
  web_auth::login_backend()->release();
  update_.release_updater();
}

const ValtriceFieldEditor* AppDelegate::field_editor() {
  if (!state_->field_editor) field_editor::create_shared(state_->field_editor);
  return state_->field_editor.get();
}

// A refused command comes back, with nothing left to receive it: the
// network thread has ended, and there is nothing to shut down.
void AppDelegate::window_will_close() {
  (void)state_->commands.send(connection::ClientCommand::Shutdown{});
  QCoreApplication::quit();
}

void AppDelegate::application_will_terminate() {
  // After a closed window this is the second Shutdown, which finds the
  // network thread gone and is dropped.
  (void)state_->commands.send(connection::ClientCommand::Shutdown{});
  update_.release_updater();
}

// The window's key focus and the text fields' delegate: the join field is
// the join dialog's, every other field's focus the composer's border.
void AppDelegate::window_did_become_key() { chat_.update_composer_focus_ring(state_->window.get()); }

void AppDelegate::window_did_resign_key() { chat_.set_composer_focused(false); }

void AppDelegate::text_did_begin_editing(platform::View* field) {
  if (!join_.editing_began(field)) chat_.set_composer_focused(true);
}

void AppDelegate::text_did_end_editing(platform::View* field) {
  if (!join_.editing_ended(field)) chat_.set_composer_focused(false);
}

void AppDelegate::text_did_change(platform::View* field) { join_.text_did_change(field); }

bool AppDelegate::control_text_command(platform::View* field, platform::TextCommand command) {
  return join_.text_command(field, command);
}

}  // namespace app::desktop
