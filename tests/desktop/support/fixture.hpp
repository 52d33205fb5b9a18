#pragma once

#include <QApplication>
#include <QEnterEvent>
#include <QTemporaryDir>

#include <memory>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/roster/roster_table.hpp"
#include "test_app.hpp"

namespace desktop_test {

// The network thread's ends of the window's two channels.
struct NetworkEnds {
  ::app::connection::CommandReceiver commands;
  ::app::connection::EventSender events;
};

// Gives the window's state the ends of two new channels, as start-up does
// with the network thread's, and returns the other ends.
inline NetworkEnds link_network(app::desktop::AppDelegateState& state) {
  auto [command_sender, command_receiver] = ::app::connection::thread_queue<::app::connection::ClientCommand>();
  auto [event_sender, event_receiver] = ::app::connection::thread_queue<::app::connection::ClientEvent>();
  state.commands = std::move(command_sender);
  *state.events.borrow_mut() = std::move(event_receiver);
  return {std::move(command_receiver), std::move(event_sender)};
}

// The pointer entering and leaving a widget, sent straight to it as Qt
// delivers them. Main thread.
// Example: enter(button) then leave(button) shows and hides its hover glow.
inline void enter(QWidget* w) {
  QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(w, &e);
}
inline void leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}

// A delegate with a bare content view, to build single parts into.
struct Bare {
  QTemporaryDir dir;
  app::desktop::SettingsDefaults defaults{dir.filePath("v.conf")};
  app::desktop::AppDelegate delegate{std::make_unique<app::desktop::AppDelegateState>(), defaults};
  app::platform::View content{{0, 0, 1180, 780}};
};

// A delegate with a main window, the three controls that overlays disable,
// a hidden chat chrome and the six overlays (each a shield, a dimmer and a
// centred modal), as the construction code builds them.
struct Window {
  QTemporaryDir dir;
  std::unique_ptr<app::desktop::SettingsDefaults> defaults;
  std::unique_ptr<app::desktop::AppDelegate> delegate;
  app::desktop::ModalWindow* window = nullptr;

  Window() {
    app();
    defaults = std::make_unique<app::desktop::SettingsDefaults>(dir.filePath("v.conf"));
    delegate =
        std::make_unique<app::desktop::AppDelegate>(std::make_unique<app::desktop::AppDelegateState>(), *defaults);
    window = new app::desktop::ModalWindow(delegate.get(), {1180, 780});
    auto& s = delegate->state();
    app::platform::View* content = window->content_view();
    auto* chrome = new app::platform::View({0, 0, 1180, 780});
    chrome->set_autoresizing_mask(app::platform::mask::fill);
    chrome->set_hidden(true);
    chrome->set_alpha(0);
    content->add_subview(chrome);
    delegate->chat().chat_chrome.set(chrome);
    auto* composer = new app::platform::TextField({34, 33, 1048, 16});
    content->add_subview(composer);
    delegate->chat().composer.set(composer);
    auto* roster = new app::desktop::RosterTable(delegate.get(), &delegate->roster(), {864, 92, 288, 578});
    content->add_subview(roster);
    delegate->roster().roster.set(roster);
    auto* account = new app::desktop::PointerButton("", delegate.get(), app::desktop::Trigger());
    account->set_frame({1136, 740, 40, 36});
    content->add_subview(account);
    delegate->account_menu().account_button.set(account);
    const app::platform::Size sizes[] = {{620, 310}, {540, 250}, {780, 590}, {640, 580}, {944, 620}, {400, 440}};
    for (std::size_t i = 0; i < app::desktop::kOverlayCount; ++i) {
      auto& o = delegate->overlays().views(app::desktop::OverlayKind(i));
      auto* overlay = new app::desktop::ModalShield({0, 0, 1180, 780});
      overlay->set_autoresizing_mask(app::platform::mask::fill);
      overlay->set_hidden(true);
      auto* dimmer = app::desktop::make_fill_box({0, 0, 1180, 780}, {0, 0, 0, 0.6});
      dimmer->set_autoresizing_mask(app::platform::mask::fill);
      overlay->add_subview(dimmer);
      const auto size = sizes[i];
      auto* modal =
          new app::platform::View({(1180 - size.width) / 2, (780 - size.height) / 2, size.width, size.height});
      modal->set_autoresizing_mask(app::platform::mask::centred);
      overlay->add_subview(modal);
      content->add_subview(overlay);
      o.overlay.set(overlay);
      o.dimmer.set(dimmer);
      o.modal.set(modal);
    }
    s.window.set(window);
  }
  ~Window() { delete window; }

  app::desktop::OverlayViews& overlay(app::desktop::OverlayKind kind) { return delegate->overlays().views(kind); }
  // Halos currently in an overlay.
  int halos(app::desktop::OverlayKind kind) {
    int n = 0;
    for (auto* v : overlay(kind).overlay->subviews())
      if (dynamic_cast<app::desktop::Halo*>(v)) ++n;
    return n;
  }
  void show() {
    window->show();
    window->activateWindow();
    spin_until([this] { return window->isActiveWindow(); }, 100);
  }
};

}  // namespace desktop_test
