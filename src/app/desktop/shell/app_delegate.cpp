#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/controls/field_editor.hpp"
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
      connection_(*this, state_->model, state_->changes, overlays_, state_->commands, state_->time_formatter, *this),
      account_menu_(state_->model, state_->portraits, state_->assets, overlays_, connection_, state_->commands, *this),
      update_(std::move(updater), overlays_, *this),
      settings_(state_->assets, state_->model, state_->changes, overlays_, defaults, state_->chat_background_index),
      sink_(std::make_shared<DelegateSink>(this)),
      toasts_(*this, state_->model.social(), state_->changes, state_->commands, state_->assets),
      social_(*this, state_->model, state_->changes, state_->assets, state_->portraits, state_->media,
              state_->media_downloader, state_->window, overlays_, connection_, state_->commands),
      join_(*this, state_->model, state_->assets, state_->window, overlays_, connection_, state_->changes,
            state_->commands, *this),
      roster_(*this, state_->model, state_->changes, state_->assets, state_->portraits, state_->window,
              state_->pointer_tracker),
      chat_(
          *this, state_->model, state_->changes, state_->assets, roster_, state_->commands, defaults,
          state_->time_formatter, [this](const std::string& channel) { return join_.join_typed_channel(channel); },
          [this] { join_.begin_join(); }),
      saved_channels_(defaults, state_->model) {
  // The areas draw the model's changes in this order: the chat views, the
  // roster, the account button, the friends panel, the join list, the
  // settings, the cards, and then the saved channels follow.
  for (ChangeListener* area : std::initializer_list<ChangeListener*>{&chat_, &roster_, &account_menu_, &social_, &join_,
                                                                     &settings_, &toasts_, &saved_channels_})
    state_->changes.subscribe(*area);
  for (OverlayListener* area :
       std::initializer_list<OverlayListener*>{&roster_, &account_menu_, &chat_, &toasts_, &settings_, this})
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
  close_web_login();
  web_auth::login_backend()->release();
  update_.release_updater();
}

const ValtriceFieldEditor* AppDelegate::field_editor() {
  if (!state_->field_editor) field_editor::create_shared(state_->field_editor);
  return state_->field_editor.get();
}

void AppDelegate::window_will_close() {
  send_command(connection::ClientCommand::Shutdown{});
  QCoreApplication::quit();
}

void AppDelegate::application_will_terminate() {
  // After a closed window this is the second Shutdown, which finds the
  // network thread gone and is dropped.
  send_command(connection::ClientCommand::Shutdown{});
  update_.release_updater();
}

bool AppDelegate::send_command(connection::ClientCommand command) {
  // A refused command comes back; nothing is left to receive it.
  return state_->commands.send(std::move(command)).has_value();
}

}  // namespace app::desktop
