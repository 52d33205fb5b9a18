// The debug texts of incoming messages and records, plain and pretty: the
// worked examples, the kind names in tag order, and the codec values that
// generically decoded records carry.

#include <cmath>
#include <utility>

#include <gtest/gtest.h>

#include "bsn/value.hpp"
#include "native/model/incoming_message.hpp"

namespace {

using bsn::BsnValue;
using native::model::DebugStyle;
using native::model::IncomingKind;
using native::model::IncomingMessage;
using native::model::make_incoming;
namespace model = native::model;

// The tests fix the exact text that debug_text gives for messages and their records. An
// IncomingMessage is a variant whose index equals its IncomingKind: make_incoming fills the
// alternative of a kind, incoming_if reads it or gives null. Plain style puts the text on one
// line, while Pretty puts each element on its own line, indented by four spaces per level and
// closed with a comma. Field names, their order and the punctuation are compared literally, so a
// change to any of them must be made here too. The last test ties generic values to the codec's
// own debug text.
TEST(IncomingDebug, KindNamesFollowTheTagOrder) {
  const std::vector<std::string> expected = {"Reflected",        "MessageFrame",
                                             "ClubInviteAction", "ClubSearch",
                                             "ClubInfo",         "ClubSummaries",
                                             "CacheStreamItems", "ConferenceDescriptions",
                                             "ChannelList",      "ChatJoin",
                                             "ChatMembership",   "ChatMessage",
                                             "ChatWhisper",      "ChatWhisperEcho",
                                             "ToonList",         "ToonSelected",
                                             "PresenceFields",   "PresenceUpdate",
                                             "ToonNameResolved", "MemberClanTag",
                                             "ProfileRead",      "ProfileAddressQuery",
                                             "Friends",          "FriendToons",
                                             "AccountBlocks",    "StartupSummary"};
  // ASSERT, because the loop below indexes expected with every tag and would read past its end if
  // a name were missing.
  ASSERT_EQ(expected.size(), native::model::kIncomingKindCount);
  // A default payload of every alternative: the tag is the index, and the
  // debug text opens with the kind's name.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          // Runs once per index through the comma fold. The alternative is chosen by index because
          // a payload type need not be unique among them: both whisper kinds carry a ChatWhisper.
          // Each payload must be default-constructible for this.
          const IncomingMessage message(std::in_place_index<I>);
          EXPECT_EQ(static_cast<std::size_t>(model::incoming_kind(message)), I);
          EXPECT_EQ(model::incoming_kind_name(model::incoming_kind(message)), expected[I]);
          // The "(" is part of the prefix, so "ChatWhisper" cannot pass for "ChatWhisperEcho(".
          EXPECT_EQ(model::debug_text(message).rfind(expected[I] + "(", 0), 0u) << expected[I];
        }(),
        ...);
  }(std::make_index_sequence<native::model::kIncomingKindCount>());
}

TEST(IncomingDebug, WhisperAndEchoShareAPayloadButNotAKind) {
  // 0x5332 appears as 21298 in the text, since program ids print in decimal.
  const model::ChatWhisper whisper{{1, 0x5332, 1, "Zeratul"}, "en taro"};
  const auto received = make_incoming<IncomingKind::ChatWhisper>(whisper);
  const auto echo = make_incoming<IncomingKind::ChatWhisperEcho>(whisper);
  EXPECT_EQ(model::incoming_kind(received), IncomingKind::ChatWhisper);
  EXPECT_EQ(model::incoming_kind(echo), IncomingKind::ChatWhisperEcho);
  EXPECT_EQ(*model::incoming_if<IncomingKind::ChatWhisper>(received),
            *model::incoming_if<IncomingKind::ChatWhisperEcho>(echo));
  // The kind decides, not the payload type: the echo holds a ChatWhisper and still gives null
  // here.
  EXPECT_EQ(model::incoming_if<IncomingKind::ChatWhisper>(echo), nullptr);
  // The outer name is the kind and the inner one the payload's type, which is why the two differ
  // for an echo.
  EXPECT_EQ(model::debug_text(echo),
            "ChatWhisperEcho(ChatWhisper { peer: ToonFullName { region: 1, program_id: 21298, realm: 1, "
            "name: \"Zeratul\" }, body: \"en taro\" })");
}

// One message with its expected text in both styles; what only labels a failure.
struct DebugCase {
  const char* what;
  IncomingMessage message;
  std::string plain;
  std::string pretty;
};

TEST(IncomingDebug, WorkedExamples) {
  std::vector<DebugCase> cases;
  // The empty third member is an unset optional and prints as None. Kind and payload share a name
  // here, so it appears twice.
  cases.push_back({"club settings summary",
                   make_incoming<IncomingKind::StartupSummary>(model::StartupSummary{"club-settings", 0, {}}),
                   R"(StartupSummary(StartupSummary { kind: "club-settings", item_count: 0, complete: None }))",
                   "StartupSummary(\n"
                   "    StartupSummary {\n"
                   "        kind: \"club-settings\",\n"
                   "        item_count: 0,\n"
                   "        complete: None,\n"
                   "    },\n"
                   ")"});
  // A bare vector has no type name of its own, so the list follows the kind's bracket directly.
  cases.push_back({"club search", make_incoming<IncomingKind::ClubSearch>(std::vector<std::uint32_t>{5, 7}),
                   "ClubSearch([5, 7])", "ClubSearch(\n    [\n        5,\n        7,\n    ],\n)"});
  // An empty list stays "[]" on one line even in Pretty style, with no line break between the
  // brackets.
  cases.push_back(
      {"empty club search", make_incoming<IncomingKind::ClubSearch>(), "ClubSearch([])", "ClubSearch(\n    [],\n)"});
  // A set optional is a level of its own in Pretty style: Some( opens, its value is indented by
  // four more spaces, and the bracket closes with a comma.
  cases.push_back({"season summary with its flag",
                   make_incoming<IncomingKind::StartupSummary>(model::StartupSummary{"current-season", 3, true}),
                   R"(StartupSummary(StartupSummary { kind: "current-season", item_count: 3, complete: Some(true) }))",
                   "StartupSummary(\n"
                   "    StartupSummary {\n"
                   "        kind: \"current-season\",\n"
                   "        item_count: 3,\n"
                   "        complete: Some(\n"
                   "            true,\n"
                   "        ),\n"
                   "    },\n"
                   ")"});
  // The frame prints how many headers and payload bytes it holds, not their content: 4 and 11
  // appear, the 0xAB bytes do not. The closing \"..\" marks fields left out, and it takes no comma
  // in Pretty style.
  model::ConnectionMessageFrame frame;
  frame.frame_type = 129;
  frame.headers.resize(4);
  frame.payload.assign(11, 0xAB);
  cases.push_back({"message frame", make_incoming<IncomingKind::MessageFrame>(frame),
                   "MessageFrame(ConnectionMessageFrame { frame_type: 129, header_count: 4, payload_bytes: 11, .. })",
                   "MessageFrame(\n"
                   "    ConnectionMessageFrame {\n"
                   "        frame_type: 129,\n"
                   "        header_count: 4,\n"
                   "        payload_bytes: 11,\n"
                   "        ..\n"
                   "    },\n"
                   ")"});
  model::CacheStreamItems cache;
  cache.items.resize(2);
  // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the minimum cannot
  // be spelled as one negated int literal.
  cache.items[0].publication_time = -2147483647 - 1;
  // Only the first item's handle is filled. Both must print the same "<redacted>", so the text
  // shows nothing of the handle, not even whether it was set.
  cache.items[0].content_handle.fill(0x41);
  cache.items[1].publication_time = 5;
  cache.offset = 0;
  cache.total_items = 2;
  cache.token = 1;
  cases.push_back({"cache items", make_incoming<IncomingKind::CacheStreamItems>(cache),
                   "CacheStreamItems(CacheStreamItems { items: [CacheStreamItem { publication_time: -2147483648, "
                   "content_handle: \"<redacted>\" }, CacheStreamItem { publication_time: 5, content_handle: "
                   "\"<redacted>\" }], offset: 0, total_items: 2, token: 1 })",
                   "CacheStreamItems(\n"
                   "    CacheStreamItems {\n"
                   "        items: [\n"
                   "            CacheStreamItem {\n"
                   "                publication_time: -2147483648,\n"
                   "                content_handle: \"<redacted>\",\n"
                   "            },\n"
                   "            CacheStreamItem {\n"
                   "                publication_time: 5,\n"
                   "                content_handle: \"<redacted>\",\n"
                   "            },\n"
                   "        ],\n"
                   "        offset: 0,\n"
                   "        total_items: 2,\n"
                   "        token: 1,\n"
                   "    },\n"
                   ")"});
  // The result is one of several alternatives and prints under the short name Block, without the
  // ProfileRead prefix of its C++ type.
  cases.push_back(
      {"profile read block",
       make_incoming<IncomingKind::ProfileRead>(model::ProfileReadResponse{9, model::ProfileReadBlock{{1, 2}}}),
       "ProfileRead(ProfileReadResponse { request_id: 9, result: Block([1, 2]) })",
       "ProfileRead(\n"
       "    ProfileReadResponse {\n"
       "        request_id: 9,\n"
       "        result: Block(\n"
       "            [\n"
       "                1,\n"
       "                2,\n"
       "            ],\n"
       "        ),\n"
       "    },\n"
       ")"});
  // An alternative without data prints as its bare name, with no brackets, in both styles.
  cases.push_back(
      {"profile read cache",
       make_incoming<IncomingKind::ProfileRead>(model::ProfileReadResponse{3, model::ProfileReadCache{}}),
       "ProfileRead(ProfileReadResponse { request_id: 3, result: Cache })",
       "ProfileRead(\n    ProfileReadResponse {\n        request_id: 3,\n        result: Cache,\n    },\n)"});
  // The Reflected payload adds no level of its own: the kind's bracket holds the codec value
  // directly, not a second Reflected.
  cases.push_back({"reflected integer", make_incoming<IncomingKind::Reflected>(model::Reflected{BsnValue::integer(-5)}),
                   "Reflected(Integer(-5))", "Reflected(\n    Integer(\n        -5,\n    ),\n)"});
  for (const auto& c : cases) {
    EXPECT_EQ(model::debug_text(c.message), c.plain) << c.what;
    EXPECT_EQ(model::debug_text(c.message, DebugStyle::Pretty), c.pretty) << c.what;
  }
}

// These records are printed on their own, without the bracket of a message kind. The cases cover
// set and unset optionals, nested records and the alternatives of a result.
TEST(IncomingDebug, IdentityRecordsInTheirStructForm) {
  EXPECT_EQ(model::debug_text(model::ToonHandle{1, 7, 1, 42}),
            "ToonHandle { region: 1, program_id: 7, realm: 1, id: 42 }");
  EXPECT_EQ(model::debug_text(std::optional<model::ToonHandle>{}), "None");
  // The quote inside the name is escaped in the output, so a string's end stays recognizable.
  EXPECT_EQ(model::debug_text(model::ToonNameResolved{{2, 0x5332, 1, "a\"b"}, 0, model::ToonHandle{2, 1, 1, 9}}),
            "ToonNameResolved { name: ToonFullName { region: 2, program_id: 21298, realm: 1, name: \"a\\\"b\" }, "
            "result: 0, handle: Some(ToonHandle { region: 2, program_id: 1, realm: 1, id: 9 }) }");
  EXPECT_EQ(model::debug_text(model::ProfileAddressQueryResponse{4, model::ProfileAddress{1, 5}, {}}),
            "ProfileAddressQueryResponse { request_id: 4, address: Some(ProfileAddress { label: 1, id: 5 }), "
            "error: None }");
  // Start has named fields and prints with braces, whereas Failure in the next check wraps one
  // number and prints with round brackets.
  EXPECT_EQ(model::debug_text(model::ProfileReadResponse{1, model::ProfileReadStart{2, -1}}),
            "ProfileReadResponse { request_id: 1, result: Start { packet_count: 2, record_type: -1 } }");
  EXPECT_EQ(model::debug_text(model::ProfileReadFailure{65535}), "Failure(65535)");
  // The handle prints in decimal, 0x1001B = 65536 + 27 = 65563, and the flags keep their wrapper's
  // name around the raw 9.
  EXPECT_EQ(model::debug_text(model::PresenceField{0x1001B, 21, {9}, std::uint16_t{4}}),
            "PresenceField { handle: 65563, identifier: 21, flags: PresenceFieldFlags(9), fixed_size: Some(4) }");
  EXPECT_EQ(model::debug_text(model::ClubSummary{7, "Night Owls", 1, 3, true}),
            "ClubSummary { club_id: 7, name: Some(\"Night Owls\"), kind: 1, category: 3, private: true }");
  // The identity prints as Account(5), the short name of the alternative, and the five empty
  // members each print as None.
  EXPECT_EQ(model::debug_text(model::FriendEntry{model::FriendAccount{5}, {}, {}, {}, {}, {}}),
            "FriendEntry { identity: Account(5), display_name: None, full_name: None, note: None, profile: None, "
            "toon_name: None }");
}

TEST(IncomingDebug, ReflectedValuesPrintAsTheCodecDoes) {
  // The struct collects many value kinds in one message, so one comparison with the codec covers
  // them. A field is given as its index, an optional name and its value.
  bsn::BsnStruct inner{7, {}};
  inner.fields.push_back({0, "m_id", BsnValue::integer(5)});
  // A field without a name, holding text with a tab and quotes, so that escaping is compared too.
  inner.fields.push_back({1, std::nullopt, BsnValue::some(BsnValue::string("tab\there \"q\""))});
  inner.fields.push_back({2, "m_b", BsnValue::bytes({1, 255})});
  inner.fields.push_back({3, "m_c", BsnValue::choice(-2, BsnValue::float32(1.5f))});
  // Two bytes for 10 bits: 255 supplies eight of them and 3 the other two.
  inner.fields.push_back({4, "m_d", BsnValue::bit_array({{255, 3}, 10})});
  inner.fields.push_back({5, "m_e", BsnValue::array({BsnValue::none(), BsnValue()})});
  inner.fields.push_back({6, "m_f", BsnValue::four_cc(0x5332)});
  inner.fields.push_back({7, "m_g", BsnValue::float64(-0.25)});
  inner.fields.push_back({8, "m_h", BsnValue::boolean(true)});
  const BsnValue value = BsnValue::structure(inner);
  const auto message = make_incoming<IncomingKind::Reflected>(model::Reflected{value});
  // The plain text is the codec's own, put in the kind's brackets, so a change in the codec's
  // format carries over here.
  EXPECT_EQ(model::debug_text(message), "Reflected(" + bsn::debug_text(value) + ")");

  const std::string pretty = model::debug_text(message, DebugStyle::Pretty);
  // Only the opening is compared literally; it shows the three nested levels and their
  // indentation.
  EXPECT_EQ(pretty.rfind("Reflected(\n    Struct(\n        BsnStruct {\n            type_id: 7,\n", 0), 0u) << pretty;
  // Undo the layout: dropping the line breaks with their indentation and the
  // trailing commas gives the plain text back.
  std::string flat;
  for (std::size_t i = 0; i < pretty.size(); ++i) {
    // Skips the break and the spaces right behind it. Spaces elsewhere stay, such as those after a
    // colon or within a string.
    if (pretty[i] == '\n') {
      while (i + 1 < pretty.size() && pretty[i + 1] == ' ') ++i;
      continue;
    }
    flat += pretty[i];
  }
  std::string compact;
  for (std::size_t i = 0; i < flat.size(); ++i) {
    // With the breaks gone, a trailing comma stands directly before its closing bracket. "[5,7,]"
    // becomes "[5,7]", while the comma between elements stays.
    if (flat[i] == ',' && i + 1 < flat.size() && (flat[i + 1] == ')' || flat[i + 1] == ']' || flat[i + 1] == '}')) {
      continue;
    }
    compact += flat[i];
  }
  // Where Pretty breaks the line, plain has a space, as in "1, 2" against "1,2". Spaces are
  // therefore dropped on both sides, which also removes those inside strings but does so equally.
  std::string plain_without_spaces;
  for (char c : model::debug_text(message)) {
    if (c != ' ') plain_without_spaces += c;
  }
  std::string compact_without_spaces;
  for (char c : compact) {
    if (c != ' ') compact_without_spaces += c;
  }
  // Proves that the two styles differ in layout alone for this value: same names, same values,
  // same order.
  EXPECT_EQ(compact_without_spaces, plain_without_spaces);
}

}  // namespace
