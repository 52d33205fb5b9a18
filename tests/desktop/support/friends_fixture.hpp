#pragma once

// The launched window with its images, for the friends panel and its
// conversations: friends and whispers reach it as the session sends them,
// through the event queue and a tick of the pump.

#include <QString>

#include <string>
#include <vector>

#include "app/platform/label.hpp"
#include "launched.hpp"
#include "test_images.hpp"

namespace friends_test {

// The conversation these tests file a name under: the character of that
// name (a friend made by `pal` is that character too).
inline chat::PartnerKey key_of(const std::string& name) { return chat::PartnerKey::Toon{{1, 0x5332, 1, name}}; }
inline chat::WhisperPartner partner_of(const std::string& name) { return {key_of(name), name}; }

inline chat::ChatFriend pal(std::string name, chat::PresenceState presence = chat::PresenceState::Available,
                            chat::WhisperTarget target = chat::WhisperTarget::Account{1}) {
  chat::PartnerKey key = key_of(name);
  return {.name = std::move(name),
          .full_name = std::nullopt,
          .note = std::nullopt,
          .target = std::move(target),
          .avatar = std::nullopt,
          .presence_state = presence,
          .key = std::move(key)};
}

// Every label under `root`, depth first.
inline void collect_labels(app::platform::View* root, std::vector<app::platform::Label*>& out) {
  if (auto* label = dynamic_cast<app::platform::Label*>(root)) out.push_back(label);
  for (app::platform::View* child : root->subviews()) collect_labels(child, out);
}
inline std::vector<app::platform::Label*> labels_starting(app::platform::View* root, const QString& prefix) {
  std::vector<app::platform::Label*> all, out;
  if (root) collect_labels(root, all);
  for (auto* label : all)
    if (label->text().startsWith(prefix)) out.push_back(label);
  return out;
}
inline app::platform::Label* find_label(app::platform::View* root, const QString& text) {
  for (auto* label : labels_starting(root, text))
    if (label->text() == text) return label;
  return nullptr;
}
inline bool has_text(app::platform::View* root, const QString& text) { return find_label(root, text) != nullptr; }

struct Social : desktop_test::Launched {
  Social() : desktop_test::Launched(options()) {}

  static desktop_test::LaunchOptions options() {
    desktop_test::LaunchOptions o;
    o.resources = desktop_test::images_dir() + "/..";
    o.signed_in = true;
    return o;
  }

  // A friends event, as the session sends it.
  void set_friends(std::vector<chat::ChatFriend> friends) { tick(chat::ChatEvent::Friends{std::move(friends)}); }
  // A whisper line in the conversation `key_of(peer)`.
  void whisper(const std::string& peer, const std::string& text, bool outgoing) {
    tick(chat::ChatEvent::Whisper{partner_of(peer), text, outgoing});
  }
  // The event through the event queue and one tick of the pump.
  void tick(chat::ChatEvent event) {
    (void)network.events.send(app::connection::ClientEvent::Chat{std::move(event)});
    delegate->pump().tick();
  }
  // A whisper from `sender` as the session reports it, through the event
  // channel and one tick of the pump.
  void received(const chat::WhisperPartner& sender, const std::string& text) {
    tick(chat::ChatEvent::Whisper{sender, text, false});
  }
  // The laid-out list's views, top down.
  std::vector<app::platform::View*> items() {
    std::vector<app::platform::View*> out;
    for (const auto& item : *social().social_items.borrow()) out.push_back(item.view.data());
    return out;
  }
};

}  // namespace friends_test
