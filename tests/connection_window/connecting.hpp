/*
 * Plays the network thread's part towards the window: client events go into the channel, the pump
 * is ticked by hand, and the readers return what the controls then hold as plain values. The send
 * helper only queues an event, while events and stage add the tick themselves.
 */
#pragma once

// A launched window whose first connection has started (no updater), with
// the network thread's ends of the channels in the test's hands.

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "app/desktop/controls/pointer_button.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "launched.hpp"

namespace connection_test {

struct Connecting : desktop_test::Launched {
  Connecting() : desktop_test::Launched(no_updater()) { (void)commands(); }
  // Static because the constructor calls it for the base's argument, before the object exists.
  static desktop_test::LaunchOptions no_updater() {
    desktop_test::LaunchOptions o;
    o.updater_handle = false;
    return o;
  }
  // Sends the events and runs one tick of the pump.
  template <class... Kinds>
  void events(Kinds... kinds) {
    (send(app::connection::ClientEvent(std::move(kinds))), ...);
    // One tick follows the whole batch, sent in argument order.
    delegate->pump().tick();
  }
  // A failed ASSERT returns from this helper only; the calling test runs on.
  void send(app::connection::ClientEvent e) { ASSERT_TRUE(network.events.send(std::move(e))); }
  void stage(app::connection::ConnectionStage s) { events(app::connection::ClientEvent::Stage{s}); }
  // Ticks after each stage, so three stages take three ticks, where one events call with three
  // would take one.
  void stages(std::initializer_list<app::connection::ConnectionStage> list) {
    for (app::connection::ConnectionStage s : list) stage(s);
  }
  std::string title() { return connection().connection_title->text().toStdString(); }
  std::string detail() { return connection().connection_detail->text().toStdString(); }
  std::string step() { return connection().connection_step->text().toStdString(); }
  std::string button() { return connection().connection_button->title().toStdString(); }
  bool button_hidden() { return connection().connection_button->hidden(); }
  double fill_width() { return connection().connection_progress->frame().width; }
  app::platform::Color fill() { return connection().connection_progress->fill(); }
  // Reads the current tab's newest entry: "" for an empty transcript, "error: " plus the text for
  // an error, "other" for another kind.
  std::string last_line() {
    const auto tabs = model().tabs();
    const auto& lines = (*tabs)[model().current_tab()].transcript;
    if (lines.empty()) return "";
    const auto* error = lines.back().body.as<app::desktop::TranscriptBody::Error>();
    return error ? "error: " + error->text : "other";
  }
  // Taken from the label's tool tip, not its visible text.
  std::string warning_reason() { return connection().disconnect_warning_detail->tool_tip().toStdString(); }
};

}  // namespace connection_test
