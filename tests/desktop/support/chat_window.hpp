#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/desktop/chat/tab_bar.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "chat_samples.hpp"
#include "launched.hpp"

// The launched window driven as the network thread drives it: events go
// onto the event queue and the event pump takes them.
namespace chat_window_test {

using app::connection::ClientCommand;
using app::connection::ClientEvent;
using app::connection::ConnectionStage;
using chat::ChatEvent;

struct ChatWindow : desktop_test::Launched {
  using Launched::Launched;

  // Queues events and runs one tick of the pump.
  template <class... Events>
  void send(Events&&... events) {
    ((void)network.events.send(ClientEvent(std::forward<Events>(events))), ...);
    delegate->pump().tick();
  }
  void chat(ChatEvent e) { send(ClientEvent::Chat{std::move(e)}); }

  // Connected, with the connection overlay gone.
  void connect() {
    send(ClientEvent::Stage{ConnectionStage::Connected});
    desktop_test::spin_until([&] { return !delegate->overlays().any_visible(); }, 2000);
  }
  // The tab in `index` is joined and its member list complete.
  void join(const chat::ChatChannel& channel, std::uint8_t index, std::vector<chat::ChatUser> members = {},
            std::uint32_t me = 1) {
    chat(ChatEvent::ChannelJoined{channel, me, index});
    members.push_back(chat_samples::member(me, "Me#1"));
    chat(ChatEvent::Roster{std::move(members), true, index});
    desktop_test::spin_until([&] { return tab_with(index) && tab_with(index)->roster_complete; }, 2000);
  }
  void message(std::uint8_t index, const chat::ChatUser& author, std::string text) {
    chat(ChatEvent::Message{std::move(text), author, index});
  }

  const app::desktop::ChannelTab* tab_with(std::uint8_t slot) {
    for (const auto& t : *model().tabs())
      if (t.slot == slot) return &t;
    return nullptr;
  }
  std::vector<std::string> tab_names() {
    std::vector<std::string> out;
    for (const auto& t : *model().tabs()) out.push_back(t.name);
    return out;
  }
  std::string transcript_text() { return chat_area().transcript->plain_text().toStdString(); }

  // The buttons the last render put into the tab bar: the tabs, then the
  // others by their titles ("×" closes a tab, "+" joins).
  std::vector<app::desktop::TabButton*> tab_buttons() {
    std::vector<app::desktop::TabButton*> out;
    for (const auto& v : chat_area().tab_bar_views())
      if (auto* b = dynamic_cast<app::desktop::TabButton*>(v.data())) out.push_back(b);
    return out;
  }
  std::vector<app::desktop::PointerButton*> bar_buttons(const QString& title) {
    std::vector<app::desktop::PointerButton*> out;
    for (const auto& v : chat_area().tab_bar_views())
      if (auto* b = dynamic_cast<app::desktop::PointerButton*>(v.data());
          b && !dynamic_cast<app::desktop::TabButton*>(b) && b->title() == title)
        out.push_back(b);
    return out;
  }
  app::desktop::PointerButton* join_button() {
    auto b = bar_buttons(QStringLiteral("+"));
    return b.empty() ? nullptr : b.front();
  }
  // Clicks the "×" of tab `i`.
  void close_tab(int i) {
    for (auto* b : bar_buttons(QStringLiteral("\u00D7")))
      if (b->tag() == i) return b->send_action();
    ADD_FAILURE() << "tab " << i << " has no close button";
  }
  void select_tab(int i) { tab_buttons().at(std::size_t(i))->send_action(); }

  // Types into the composer and presses Return.
  void say(const QString& text) {
    chat_area().composer->set_text(text);
    chat_area().send_message();
  }
};

}  // namespace chat_window_test
