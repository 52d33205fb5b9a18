// The display text of a member and the trace forms of channels and whisper
// targets.

#include <string>

#include <gtest/gtest.h>

#include "chat/chat_channel.hpp"
#include "chat/chat_event.hpp"
#include "chat/chat_user.hpp"
#include "chat/whisper_target.hpp"

namespace {

using chat::ChatChannel;
using chat::WhisperTarget;
using native::model::debug_text;

struct VisibleNameCase {
  std::optional<std::string> name;
  std::optional<std::string> clan_tag;
  std::uint32_t id;
  std::string shown;
};

TEST(VisibleName, DropsOnlyATrailingNumericDiscriminator) {
  const VisibleNameCase cases[] = {
      {"Bob#1234", {}, 1, "Bob"},    {"#1234", {}, 1, "#1234"},        {"Bob#", {}, 1, "Bob#"},
      {"Bob#12a", {}, 1, "Bob#12a"}, {"A#1#2", {}, 1, "A#1"},          {"A#x#2", {}, 1, "A#x"},
      {"Bob", {}, 1, "Bob"},         {"Bob#1", "ABC", 1, "<ABC> Bob"}, {{}, "ABC", 42, "<ABC> User 42"},
      {{}, {}, 17, "User 17"},       {"Zoë#٣", {}, 1, "Zoë#٣"},  // only ASCII digits count
  };
  for (const auto& c : cases) {
    chat::ChatUser user;
    user.name = c.name;
    user.clan_tag = c.clan_tag;
    user.id = c.id;
    EXPECT_EQ(user.visible_name(), c.shown) << c.name.value_or("(none)");
  }
}

TEST(ChatRecords, RenderInTheirTraceForms) {
  using native::model::ToonFullName;
  using native::model::ToonHandle;
  const std::pair<std::string, std::string> cases[] = {
      {debug_text(ChatChannel(ChatChannel::Public{1033})), "Public(1033)"},
      {debug_text(ChatChannel(ChatChannel::Private{"x \"y\""})), "Private(\"x \\\"y\\\"\")"},
      {debug_text(ChatChannel(ChatChannel::Club{42})), "Club(42)"},
      {debug_text(WhisperTarget(WhisperTarget::Presence{7})), "Presence(7)"},
      {debug_text(WhisperTarget(WhisperTarget::Account{7})), "Account(7)"},
      {debug_text(WhisperTarget(WhisperTarget::ToonHandle{ToonHandle{2, 21298, 1, 5}})),
       "ToonHandle(ToonHandle { region: 2, program_id: 21298, realm: 1, id: 5 })"},
      {debug_text(WhisperTarget(WhisperTarget::ToonName{ToonFullName{2, 21298, 1, "N"}})),
       "ToonName(ToonFullName { region: 2, program_id: 21298, realm: 1, name: \"N\" })"},
      {debug_text(WhisperTarget(WhisperTarget::Name{"bob"})), "Name(\"bob\")"},
      {debug_text(chat::ChatEvent(chat::ChatEvent::Idle{5, 3})), "Idle(Idle { slot: Some(5), command: 3 })"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(ChatRecords, ChannelsAreEqualOnlyInKindAndValue) {
  EXPECT_EQ(ChatChannel(ChatChannel::Private{"Test"}), ChatChannel(ChatChannel::Private{"Test"}));
  EXPECT_NE(ChatChannel(ChatChannel::Private{"Test"}), ChatChannel(ChatChannel::Private{"test"}));
  EXPECT_NE(ChatChannel(ChatChannel::Public{42}), ChatChannel(ChatChannel::Club{42}));
}

}  // namespace
