// The display text of a member and the trace forms of channels and whisper
// targets.

#include <string>

#include <gtest/gtest.h>

#include "chat/chat_channel.hpp"
#include "chat/chat_event.hpp"
#include "chat/chat_records_debug.hpp"
#include "chat/chat_user.hpp"
#include "chat/whisper_target.hpp"

namespace {

using chat::ChatChannel;
using chat::WhisperTarget;
using native::model::debug_text;

// One row sets the three fields that visible_name() draws on and gives the text it must return. An
// empty optional stands for a value the member lacks, which differs from an empty string.
struct VisibleNameCase {
  std::optional<std::string> name;
  std::optional<std::string> clan_tag;
  std::uint32_t id;
  std::string shown;
};

// The cut is made at the last '#', and only if ASCII digits alone follow it and some text stands
// before it. So "A#1#2" loses just "#2" and becomes "A#1", while "#1234" stays whole because the
// cut would leave no name. The clan tag goes in front after the cut, and without a name the text
// falls back to the id: {none, "ABC", 42} gives "<ABC> User 42".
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
    // The raw name labels a failing row, with a fallback because two rows have none to print.
    EXPECT_EQ(user.visible_name(), c.shown) << c.name.value_or("(none)");
  }
}

// Both strings of a pair are built before the loop runs, so a row compares plain text. Strings
// print quoted with inner quotes escaped, and a filled optional such as the slot of Idle prints as
// Some(5).
TEST(ChatRecords, RenderInTheirTraceForms) {
  const std::pair<std::string, std::string> cases[] = {
      {debug_text(ChatChannel(ChatChannel::Public{1033})), "Public(1033)"},
      {debug_text(ChatChannel(ChatChannel::Private{"x \"y\""})), "Private(\"x \\\"y\\\"\")"},
      {debug_text(ChatChannel(ChatChannel::Club{42})), "Club(42)"},
      {debug_text(WhisperTarget(WhisperTarget::Presence{7})), "Presence(7)"},
      {debug_text(WhisperTarget(WhisperTarget::Account{7})), "Account(7)"},
      {debug_text(WhisperTarget(WhisperTarget::ToonHandle{{2, 21298, 1, 5}})),
       "ToonHandle(ToonHandle { region: 2, program_id: 21298, realm: 1, id: 5 })"},
      {debug_text(WhisperTarget(WhisperTarget::ToonName{{2, 21298, 1, "N"}})),
       "ToonName(ToonFullName { region: 2, program_id: 21298, realm: 1, name: \"N\" })"},
      {debug_text(WhisperTarget(WhisperTarget::Name{"bob"})), "Name(\"bob\")"},
      {debug_text(chat::ChatEvent(chat::ChatEvent::Idle{5, 3})), "Idle(Idle { slot: Some(5), command: 3 })"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

// The identities and portraits the records carry print as the chat server's
// records of the same name do, inside every record that holds them.
TEST(ChatRecords, PrintTheirIdentitiesAndPortraitsAsTheServersRecords) {
  chat::ChatUser member = chat::bare_user(9);
  member.avatar = chat::ImageTableEntry{6, 34};
  chat::WhisperPartner stranger;
  // The program id is written in hexadecimal here but prints in decimal: 0x5332 is 21298 in the
  // expected text.
  stranger.key = chat::PartnerKey::Toon{{1, 0x5332, 2, "Alarak"}};
  stranger.name = "Alarak";
  // Both lists hold the same account, so the expected text shows that each prints under its own
  // name.
  stranger.identities = {chat::PartnerKey::Account{7}};
  stranger.lasting = {chat::PartnerKey::Account{7}};
  // The values are positional and must follow the order of the record's fields, which is also the
  // order of the expected text. The empty braces print as None, and Offline prints as the number
  // 4.
  const chat::ChatFriend listed{"Hal",
                                {},
                                {},
                                WhisperTarget::ToonHandle{{1, 0x5332, 1, 5}},
                                {},
                                chat::PresenceState::Offline,
                                chat::PartnerKey::Character{{1, 0x5332, 1, 5}},
                                {chat::PartnerKey::Account{8}}};
  const std::pair<std::string, std::string> cases[] = {
      {debug_text(member),
       "ChatUser { name: None, clan_tag: None, presence_id: None, id: 9, avatar: Some(ImageTableEntry { table_id: 6, "
       "offset: 34 }), presence_state: 5 }"},
      {debug_text(chat::ChatEvent(chat::ChatEvent::Whisper{stranger, "hi", false})),
       "Whisper(Whisper { partner: WhisperPartner { key: Toon(ToonFullName { region: 1, program_id: 21298, realm: 2, "
       "name: \"Alarak\" }), name: \"Alarak\", presence_id: None, avatar: None, presence_state: 5, identities: "
       "[Account(7)], lasting: [Account(7)] }, text: \"hi\", outgoing: false, writer_placed: false })"},
      {debug_text(listed),
       "ChatFriend { name: \"Hal\", full_name: None, note: None, target: ToonHandle(ToonHandle { region: 1, "
       "program_id: 21298, realm: 1, id: 5 }), avatar: None, presence_state: 4, key: Character(ToonHandle { region: 1, "
       "program_id: 21298, realm: 1, id: 5 }), aliases: [Account(8)] }"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

// Private names compare with case, so "Test" and "test" are two channels. The kind counts as well:
// number 42 as a public channel is not club 42.
TEST(ChatRecords, ChannelsAreEqualOnlyInKindAndValue) {
  EXPECT_EQ(ChatChannel(ChatChannel::Private{"Test"}), ChatChannel(ChatChannel::Private{"Test"}));
  EXPECT_NE(ChatChannel(ChatChannel::Private{"Test"}), ChatChannel(ChatChannel::Private{"test"}));
  EXPECT_NE(ChatChannel(ChatChannel::Public{42}), ChatChannel(ChatChannel::Club{42}));
}

}  // namespace
