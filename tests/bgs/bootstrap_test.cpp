// The GameUtilities front request and the bootstrap answer: golden bytes,
// attribute rules with their exact texts, and the value debug texts.

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "bgs/model/bootstrap.hpp"
#include "bgs/model/front_request.hpp"
#include "bgs/protocol/codec.hpp"
#include "game_utilities.pb.h"
#include "hex.hpp"
#include "to_proto.hpp"

namespace {

using namespace bgs_test;
namespace bm = bgs::model;
namespace bp = bgs::protocol;

// Builds a logon whose key counts up from 0 to 63 and whose game accounts are the caller's. The
// other values are fixed, and build_front_request takes the key and the accounts from here. An
// empty list is allowed and stands for a logon without any game account.
bm::LogonSession logon_with(std::vector<bp::EntityId> game_accounts) {
  bm::SecretBuffer key(64);
  // Each byte equals its own index, so a key that arrives shifted, reversed or cut short differs
  // from the expected one. A constant fill would hide the first two.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
  return bm::LogonSession{
      bp::EntityId{1, 2}, std::move(game_accounts), {1, 2}, bm::SecretBytes::make(std::move(key)).value(), 1, false};
}

TEST(FrontRequest, GoldenBytes) {
  // Two accounts are given so that the expected bytes can show which one is sent. Both halves of
  // the first have eight different bytes, which makes their byte order visible: 0x0102030405060708
  // must appear as 08 07 06 05 04 03 02 01.
  const auto logon = logon_with({{0x0102030405060708, 0x1112131415161718}, {0xAA, 0xBB}});
  auto request = bm::build_front_request(logon);
  ASSERT_TRUE(request) << request.error();
  const auto body = bp::encode(*request);

  // Rebuilt here with the same counting pattern instead of being read back from the logon, so the
  // expectation does not depend on the code under test.
  std::vector<std::uint8_t> key(64);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
  // Each attribute is field 1 (0A) with a length, then its name (0A) and its value (12). For the
  // first, 1C is 28: 2 + 17 for the name, 2 + 7 for the value. The value's inner tag names the
  // kind: 2A is a string, 32 a blob. The key's length of 64 is 40, so its value is 42 (66) and the
  // whole attribute 51 (81). Changing a text means recomputing each length around it.
  const auto expected = join(hex("0A 1C 0A 11"), text_bytes("LogonTokenRequest"), hex("12 07 2A 05"),
                             text_bytes("0.0.1"), hex("0A 13 0A 0B"), text_bytes("environment"), hex("12 04 2A 02"),
                             text_bytes("US"), hex("0A 51 0A 0B"), text_bytes("session_key"), hex("12 42 32 40"), key,
                             hex("0A 10 0A 06"), text_bytes("locale"), hex("12 06 2A 04"), text_bytes("enUS"),
                             // the first game account, whatever the selection named
                             hex("22 12 09 08 07 06 05 04 03 02 01 11 18 17 16 15 14 13 12 11"));
  EXPECT_EQ(to_hex(body), to_hex(expected));

  // The same bytes are read by a second implementation, which ties the golden bytes to the schema.
  // Equal hex alone would not show that libprotobuf finds the key under the third attribute.
  pb::ClientRequest parsed;
  ASSERT_TRUE(parsed.ParseFromString(as_string(body)));
  ASSERT_EQ(parsed.attribute_size(), 4);
  EXPECT_EQ(parsed.attribute(2).name(), "session_key");
  EXPECT_EQ(parsed.attribute(2).value().blob_value(), as_string(key));
  EXPECT_EQ(parsed.game_account_id().high(), 0x0102030405060708u);
  // Optional fields that the request does not use must be absent, not present with a default
  // value, hence the has_ checks.
  EXPECT_FALSE(parsed.has_host() || parsed.has_account_id() || parsed.has_program() || parsed.has_client_info());
}

TEST(FrontRequest, NeedsAGameAccount) {
  // An empty account list must end in an error from the builder; without one there would be no
  // first account to put into the request.
  auto request = bm::build_front_request(logon_with({}));
  ASSERT_FALSE(request);
  EXPECT_EQ(request.error().message(), "bgs protocol error: LogonResult has no selected ZO2 game account");
}

// A well-formed answer, built with libprotobuf, that cases then change.
struct Answer {
  pb::ClientResponse message;

  // Fills in the six wanted attributes with values inside their limits, so that a case's single
  // change is what decides its outcome. The order matters too: the shuffling test reaches them by
  // index, from 0 for address to 5 for logon_response.
  Answer() {
    string("address", "127.0.0.1:1120");
    blob("session_key", std::string(64, '\x11'));
    add("account_region")->set_uint_value(2);
    string("game_account_name", "1-S2-1-123");
    string("account_mail", "someone@example.invalid");
    blob("logon_response", "\x01\x02\x03");
  }
  // Appends without looking for an attribute of the same name, which is how the cases make
  // duplicates. mutable_value also marks the value as present, so calling add alone gives an
  // attribute whose Variant is there but holds no typed value. The pointer belongs to the message.
  pb::Variant* add(const std::string& name) {
    auto* a = message.add_attribute();
    a->set_name(name);
    return a->mutable_value();
  }
  void string(const std::string& name, const std::string& value) { add(name)->set_string_value(value); }
  void blob(const std::string& name, const std::string& value) { add(name)->set_blob_value(value); }
  // Gives the first attribute of that name, or nullptr. The cases use the result unchecked, so
  // they may only name attributes that are still in the answer.
  pb::Variant* find(const std::string& name) {
    for (auto& a : *message.mutable_attribute()) {
      if (a.name() == name) return a.mutable_value();
    }
    return nullptr;
  }
  void remove(const std::string& name) {
    auto* list = message.mutable_attribute();
    for (int i = 0; i < list->size(); ++i) {
      if (list->Get(i).name() == name) {
        list->DeleteSubrange(i, 1);
        // Leaves right after the deletion, because the later elements have moved down and the
        // index no longer fits them. Only the first match goes, which is enough for the
        // constructor's unique names.
        return;
      }
    }
  }
  error::Result<bm::Zo2Bootstrap> decode() const {
    // Goes through real wire bytes, so the decoder under test does its own parsing. The serialized
    // string is a temporary that lives until the end of the full expression, and so is still there
    // while decode runs.
    return bm::Zo2Bootstrap::decode(as_bytes(message.SerializeAsString()));
  }
};

TEST(Zo2Bootstrap, DecodesTheSixAttributesAmongOthers) {
  Answer answer;
  // Attributes in another order, interleaved with unknown names that repeat
  // and carry several values.
  pb::ClientResponse shuffled;
  // This pointer stays valid while more attributes are added, since a repeated message field keeps
  // its elements in place when it grows. The loop below relies on that when it copies from it.
  auto* noise = shuffled.add_attribute();
  noise->set_name("Address");  // names are case-sensitive
  noise->mutable_value()->set_uint_value(1);
  // Both values stay set, because the kinds of a Variant are separate fields and not a oneof. On a
  // wanted name this pair would break the one-value rule; under an unknown name it must pass.
  noise->mutable_value()->set_string_value("x");
  // Walks backwards, so logon_response comes first and address last, each followed by a copy of
  // the noise. With the noise before and the nameless attribute after, the message has 1 + 12 + 1
  // = 14 attributes.
  for (int i = 5; i >= 0; --i) {
    *shuffled.add_attribute() = answer.message.attribute(i);
    *shuffled.add_attribute() = *noise;
  }
  shuffled.add_attribute();  // an empty name is ignored too

  auto b = bm::Zo2Bootstrap::decode(as_bytes(shuffled.SerializeAsString()));
  // Must be an ASSERT: the lines below read through the result, which holds no bootstrap if
  // decoding failed.
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(b->address, "127.0.0.1:1120");
  EXPECT_EQ(as_string(b->session_key.expose()), std::string(64, '\x11'));
  EXPECT_EQ(b->account_region, 2);
  EXPECT_EQ(b->game_account_name, "1-S2-1-123");
  EXPECT_EQ(b->account_mail, "someone@example.invalid");
  EXPECT_EQ(as_string(b->logon_response.expose()), "\x01\x02\x03");
}

TEST(Zo2Bootstrap, Failures) {
  struct Case {
    const char* what;
    // Works on the complete answer in place, so a row states only how it differs from one that
    // decodes.
    std::function<void(Answer&)> change;
    const char* text;  // nullptr: decodes
  };
  // The rows also fix which error wins when several apply: a duplicate before the one-value rule,
  // and a wrong kind before a wrong length. Length limits come as pairs around the edge: 255 and
  // 256 bytes for the address, 32 and 33 for the name, 320 and 321 for the mail. The key has 63
  // and 65, as 64 is the only length allowed. Region 255 still fits a byte, 256 does not.
  const Case cases[] = {
      {"address twice, same value", [](Answer& a) { a.string("address", "127.0.0.1:1120"); },
       "bgs protocol error: GameUtilities returned duplicate address"},
      {"duplicate checked before the one-value rule", [](Answer& a) { a.add("account_region"); },
       "bgs protocol error: GameUtilities returned duplicate account_region"},
      {"session_key without a value", [](Answer& a) { a.find("session_key")->Clear(); },
       "bgs protocol error: GameUtilities Variant must contain exactly one typed value"},
      {"session_key with blob and string", [](Answer& a) { a.find("session_key")->set_string_value("k"); },
       "bgs protocol error: GameUtilities Variant must contain exactly one typed value"},
      {"every attribute missing", [](Answer& a) { a.message.Clear(); },
       "bgs protocol error: GameUtilities response has no address attribute"},
      {"session_key missing",
       [](Answer& a) {
         // Two attributes are removed so that the row proves an order: session_key must be
         // reported ahead of logon_response. With one removed, any order of checks would pass.
         a.remove("session_key");
         a.remove("logon_response");
       },
       "bgs protocol error: GameUtilities response has no session_key attribute"},
      {"account_region missing",
       [](Answer& a) {
         // The same idea for the middle of the list: account_region is named although account_mail
         // is missing as well.
         a.remove("account_region");
         a.remove("account_mail");
       },
       "bgs protocol error: GameUtilities response has no account_region attribute"},
      {"game_account_name missing", [](Answer& a) { a.remove("game_account_name"); },
       "bgs protocol error: GameUtilities response has no game_account_name attribute"},
      {"account_mail missing",
       [](Answer& a) {
         // Shows that account_mail is looked for before logon_response, the last of the six.
         a.remove("account_mail");
         a.remove("logon_response");
       },
       "bgs protocol error: GameUtilities response has no account_mail attribute"},
      {"logon_response missing", [](Answer& a) { a.remove("logon_response"); },
       "bgs protocol error: GameUtilities response has no logon_response attribute"},
      {"address as a blob",
       [](Answer& a) {
         // The old string has to be cleared first. Setting a blob beside it would leave two
         // values, and the one-value error would come instead of the wrong-kind error.
         a.find("address")->Clear();
         a.find("address")->set_blob_value("abc");
       },
       "bgs protocol error: GameUtilities attribute address is Blob { length: 3 }, expected string"},
      {"session_key as a string",
       [](Answer& a) {
         a.find("session_key")->Clear();
         // The text put here must not show up in the error. A string is reported as suppressed,
         // while a blob or message gives its length and a signed number its value.
         a.find("session_key")->set_string_value("secret");
       },
       "bgs protocol error: GameUtilities attribute session_key is String(<suppressed>), expected blob"},
      {"account_region as int",
       [](Answer& a) {
         a.find("account_region")->Clear();
         a.find("account_region")->set_int_value(3);
       },
       "bgs protocol error: GameUtilities attribute account_region is Signed(3), expected uint"},
      {"account_mail as an entity id",
       [](Answer& a) {
         a.find("account_mail")->Clear();
         a.find("account_mail")->mutable_entity_id_value()->set_high(1);
       },
       "bgs protocol error: GameUtilities attribute account_mail is EntityId(<suppressed>), expected string"},
      {"logon_response as a message",
       [](Answer& a) {
         a.find("logon_response")->Clear();
         a.find("logon_response")->set_message_value("ab");
       },
       "bgs protocol error: GameUtilities attribute logon_response is Message { length: 2 }, expected blob"},
      {"region 256", [](Answer& a) { a.find("account_region")->set_uint_value(256); },
       "bgs protocol error: ZO2 account region is outside byte range"},
      {"region 255", [](Answer& a) { a.find("account_region")->set_uint_value(255); }, nullptr},
      {"kinds are checked before lengths",
       [](Answer& a) {
         // An empty address alone would give the invalid length error. The bad kind sits in the
         // last attribute and is still the one reported, so kinds are settled before the first
         // length is looked at.
         a.find("address")->set_string_value("");
         a.find("logon_response")->Clear();
         a.find("logon_response")->set_bool_value(true);
       },
       "bgs protocol error: GameUtilities attribute logon_response is Bool(true), expected blob"},
      {"empty address", [](Answer& a) { a.find("address")->set_string_value(""); },
       "bgs protocol error: ZO2 native endpoint has an invalid length"},
      {"address of 255 bytes", [](Answer& a) { a.find("address")->set_string_value(std::string(255, 'h')); }, nullptr},
      {"address of 256 bytes", [](Answer& a) { a.find("address")->set_string_value(std::string(256, 'h')); },
       "bgs protocol error: ZO2 native endpoint has an invalid length"},
      {"63-byte key", [](Answer& a) { a.find("session_key")->set_blob_value(std::string(63, 'k')); },
       "bgs protocol error: ZO2 native session key is not 64 bytes"},
      {"65-byte key", [](Answer& a) { a.find("session_key")->set_blob_value(std::string(65, 'k')); },
       "bgs protocol error: ZO2 native session key is not 64 bytes"},
      {"32-byte name", [](Answer& a) { a.find("game_account_name")->set_string_value(std::string(32, 'n')); }, nullptr},
      {"33-byte name", [](Answer& a) { a.find("game_account_name")->set_string_value(std::string(33, 'n')); },
       "bgs protocol error: ZO2 game-account name has an invalid length"},
      {"empty name", [](Answer& a) { a.find("game_account_name")->set_string_value(""); },
       "bgs protocol error: ZO2 game-account name has an invalid length"},
      {"320-byte mail", [](Answer& a) { a.find("account_mail")->set_string_value(std::string(320, 'm')); }, nullptr},
      {"321-byte mail", [](Answer& a) { a.find("account_mail")->set_string_value(std::string(321, 'm')); },
       "bgs protocol error: ZO2 account mail has an invalid length"},
      {"empty logon response", [](Answer& a) { a.find("logon_response")->set_blob_value(""); },
       "bgs protocol error: secret byte string cannot be empty"},
      {"text that is not UTF-8", [](Answer& a) { a.find("account_mail")->set_string_value("\xC3\x28"); },
       "failed to decode Protobuf message: Variant.string_value: Attribute.value: ClientResponse.attribute: "
       "invalid string value: data is not UTF-8 encoded"},
  };
  for (const auto& c : cases) {
    // A fresh answer for each row keeps one row's change from reaching the next.
    Answer answer;
    c.change(answer);
    auto b = answer.decode();
    if (c.text) {
      // The failure is asserted before error() is read, since a result that succeeded has no error
      // to give.
      ASSERT_FALSE(b) << c.what;
      EXPECT_EQ(b.error().message(), c.text) << c.what;
    } else {
      EXPECT_TRUE(b) << c.what << ": " << b.error();
    }
  }
}

// Pins the text of each alternative, as these texts end up in the wrong-kind errors. Strings and
// entity ids stay hidden, and blobs and messages show only their length.
TEST(VariantValue, DebugTexts) {
  using std::in_place_index;
  struct Case {
    bm::VariantValue value;
    const char* text;
  };
  const Case cases[] = {
      {bm::VariantValue(in_place_index<0>, true), "Bool(true)"},
      {bm::VariantValue(in_place_index<0>, false), "Bool(false)"},
      {bm::VariantValue(in_place_index<1>, std::int64_t{-3}), "Signed(-3)"},
      {bm::VariantValue(in_place_index<1>, std::numeric_limits<std::int64_t>::min()), "Signed(-9223372036854775808)"},
      {bm::VariantValue(in_place_index<2>, 1.5), "Float(1.5)"},
      {bm::VariantValue(in_place_index<2>, 2.0), "Float(2.0)"},
      {bm::VariantValue(in_place_index<2>, -0.1), "Float(-0.1)"},
      {bm::VariantValue(in_place_index<2>, 1e21), "Float(1000000000000000000000.0)"},
      {bm::VariantValue(in_place_index<2>, 1e-7), "Float(0.0000001)"},
      {bm::VariantValue(in_place_index<2>, std::nan("")), "Float(NaN)"},
      {bm::VariantValue(in_place_index<2>, -INFINITY), "Float(-inf)"},
      {bm::VariantValue(in_place_index<3>, "1.2.3.4:1119"), "String(<suppressed>)"},
      {bm::VariantValue(in_place_index<4>, bm::SecretBuffer(64)), "Blob { length: 64 }"},
      {bm::VariantValue(in_place_index<5>, bm::SecretBuffer(3)), "Message { length: 3 }"},
      {bm::VariantValue(in_place_index<6>, "S2"), "FourCc(\"S2\")"},
      {bm::VariantValue(in_place_index<6>, "a\"b\\"), "FourCc(\"a\\\"b\\\\\")"},
      {bm::VariantValue(in_place_index<7>, std::uint64_t{18446744073709551615u}), "Unsigned(18446744073709551615)"},
      {bm::VariantValue(in_place_index<8>, bp::EntityId{1, 2}), "EntityId(<suppressed>)"},
  };
  for (const auto& c : cases) EXPECT_EQ(bm::debug_text(c.value), c.text);
}

TEST(VariantValue, SlotReaders) {
  // An empty optional stands for an attribute that the answer did not contain. The reader gets the
  // name only to put it into the error.
  auto missing = bm::attribute_string(std::nullopt, "address");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "bgs protocol error: GameUtilities response has no address attribute");
  auto wrong = bm::attribute_blob(bm::VariantValue(std::in_place_index<3>, "x"), "session_key");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message(),
            "bgs protocol error: GameUtilities attribute session_key is String(<suppressed>), expected blob");
  // The braces make a buffer of the two bytes 1 and 2, unlike SecretBuffer(64) in the table above,
  // which gives a size. The size check below depends on this.
  auto right = bm::attribute_blob(bm::VariantValue(std::in_place_index<4>, bm::SecretBuffer{1, 2}), "k");
  ASSERT_TRUE(right);
  EXPECT_EQ(right->size(), 2u);
  EXPECT_EQ(bm::region_out_of_range().message(), "bgs protocol error: ZO2 account region is outside byte range");
}

}  // namespace
