// The Game Service messages: golden bytes, libprotobuf agreement in both
// directions, and the strict decoder's failures with their exact texts.

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "bgs/client/bgs_client.hpp"
#include "bgs/protocol/codec.hpp"
#include "hex.hpp"
#include "to_proto.hpp"

namespace {

using namespace bgs_test;
namespace bp = bgs::protocol;
using google::protobuf::util::MessageDifferencer;

// The largest values give the longest varints, five bytes for 32 bits and ten for 64, so these two
// push the codec to the upper end of each width.
constexpr auto kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr auto kU64Max = std::numeric_limits<std::uint64_t>::max();

// What we write must be what libprotobuf writes for the same values, and
// must read back in libprotobuf as those values.
template <class M>
void expect_encodes_like_libprotobuf(const M& ours) {
  // to_proto builds the libprotobuf message from the same values, so the two serializers are
  // compared on one input. Equal bytes also pin the field order and which optional fields are
  // written.
  const auto bytes = bp::encode(ours);
  const auto expected = to_proto(ours);
  EXPECT_EQ(to_hex(bytes), to_hex(expected.SerializeAsString()));
  // `expected` is const and decltype keeps that, so the const has to come off before
  // ParseFromString can fill the object.
  std::remove_const_t<decltype(expected)> parsed;
  // A failed ASSERT leaves this helper, not the test that called it; the calls after it still run.
  ASSERT_TRUE(parsed.ParseFromString(as_string(bytes)));
  EXPECT_TRUE(MessageDifferencer::Equals(parsed, expected)) << parsed.DebugString();
}

// What libprotobuf writes must decode to the same values with ours.
template <class M, class P>
void expect_decodes_from_libprotobuf(const P& theirs) {
  const std::string wire = theirs.SerializeAsString();
  auto decoded = bp::decode<M>(as_bytes(wire));
  ASSERT_TRUE(decoded) << decoded.error();
  // The way back through to_proto gives both sides one type to compare. Equals tells an unset
  // field from one set to its default, so a decoder that dropped an explicit 0 or false would fail
  // here.
  const auto back = to_proto(*decoded);
  EXPECT_TRUE(MessageDifferencer::Equals(back, theirs))
      << "ours: " << back.DebugString() << "\nlibprotobuf: " << theirs.DebugString();
}

// Mixes the edge values in one header: zeros that are present and must still be written, maxima,
// and 300, the kind of value that needs a two-byte varint (AC 02).
bp::Header full_header() {
  bp::Header h;
  h.service_id = 254;
  h.method_id = kU32Max;
  h.token = 300;
  h.object_id = kU64Max;
  h.size = 0;
  h.status = 34200;
  // The first error has every part filled in; the second has zeros and an absent optional, so
  // "present and 0" and "absent" both occur inside a nested message.
  h.error.push_back({{{1, 2}, 99}, 3, 0x65446991, 1});
  h.error.push_back({{{0, 0}, std::nullopt}, 0, 0, 0});
  h.timeout = 30'000'000;
  h.is_response = true;
  h.forward_targets = {{7, 8}, {kU32Max, 0}};
  h.service_hash = 0x0DECFC01;
  // The accented letter takes two bytes in UTF-8, so the length on the wire is 9 for 8 characters.
  h.client_id = "client-é";
  h.fanout_target.push_back({"a", std::vector<std::uint8_t>{0, 1, 255}, 5});
  // A default element and, below, an empty string in a list: repeated entries count even when they
  // hold nothing, and dropping them would shorten the list.
  h.fanout_target.push_back({});
  h.client_id_fanout_target = {"x", ""};
  h.client_record = std::vector<std::uint8_t>{9, 8, 7};
  return h;
}

// These bytes are written out by hand, so they hold even if our encoder and to_proto were to
// change together.
TEST(GameServiceMessages, GoldenEncodings) {
  struct Case {
    const char* what;
    bgs::model::SecretBuffer bytes;
    const char* expected;
  };
  bp::ClientRequest only_game_account;
  // Every byte differs, which shows the little-endian order: 01..08 goes out as 08..01. The
  // expected 22 is field 4, length-delimited (4 * 8 + 2), and 12 is the length 18, two fields of
  // one key byte and eight value bytes.
  only_game_account.game_account_id = bp::EntityId{0x0102030405060708, 0x1112131415161718};
  bp::Header record;
  // Field 16 is the first whose key outgrows one byte: 16 * 8 + 2 = 130, which as a varint is 82
  // 01.
  record.client_record = std::vector<std::uint8_t>{0xAA};
  // The header's service_id and token are written even at 0, while an optional field is written
  // when it is set: an echo reply with time 0 takes nine bytes and one without a time takes none.
  // In the first case 5D is field 11 as fixed32 (11 * 8 + 5), followed by the hash in
  // little-endian order.
  const Case cases[] = {
      {"Connect request header", bp::encode(bgs::client::request_header(0x65446991, 1, 0)),
       "08 00 10 01 18 00 5D 91 69 44 65"},
      {"header with service_id and token only", bp::encode(bp::Header{}), "08 00 18 00"},
      {"ConnectRequest", bp::encode(bp::ConnectRequest{}), "18 01"},
      {"EntityId under field 4", bp::encode(only_game_account),
       "22 12 09 08 07 06 05 04 03 02 01 11 18 17 16 15 14 13 12 11"},
      {"client_record takes the key 82 01", bp::encode(record), "08 00 18 00 82 01 01 AA"},
      {"echo reply without fields", bp::encode(bp::EchoResponse{}), ""},
      {"echo reply with time 0", bp::encode(bp::EchoResponse{0, std::nullopt}), "09 00 00 00 00 00 00 00 00"},
      {"echo reply with time and payload", bp::encode(bp::EchoResponse{0x0102, std::vector<std::uint8_t>{0x61, 0x62}}),
       "09 02 01 00 00 00 00 00 00 12 02 61 62"},
  };
  // Both sides pass through to_hex, so the spacing of the literals plays no part in the
  // comparison.
  for (const auto& c : cases) EXPECT_EQ(to_hex(c.bytes), to_hex(hex(c.expected))) << c.what;
}

TEST(GameServiceMessages, EncodeLikeLibprotobuf) {
  expect_encodes_like_libprotobuf(bp::Header{});
  expect_encodes_like_libprotobuf(full_header());
  expect_encodes_like_libprotobuf(bgs::client::request_header(0x3FC1274D, 1, kU32Max - 1));
  expect_encodes_like_libprotobuf(bp::ConnectRequest{});
  expect_encodes_like_libprotobuf(bp::EchoResponse{});
  // 300 payload bytes need a two-byte length prefix, AC 02; a length below 128 would fit in one.
  expect_encodes_like_libprotobuf(bp::EchoResponse{kU64Max, std::vector<std::uint8_t>(300, 7)});
  expect_encodes_like_libprotobuf(bp::EntityId{kU64Max, 1});
  expect_encodes_like_libprotobuf(bp::ProcessId{kU32Max, 0});

  bp::ClientRequest request;
  for (const char* name : {"LogonTokenRequest", "environment"}) {
    bp::Attribute a;
    a.name = name;
    a.value.string_value = "US";
    request.attribute.push_back(a);
  }
  bp::Attribute every_kind;
  every_kind.name = "every kind";
  // The nine values are matched to the Variant's members by position, so reordering those members
  // changes what this sets. All are set at once, since a Variant may carry several fields, and the
  // empty buffer is a present field of length 0.
  every_kind.value = {true,
                      -1,
                      2.5,
                      "s",
                      bgs::model::SecretBuffer{1, 2},
                      bgs::model::SecretBuffer{},
                      "S2",
                      kU64Max,
                      bp::EntityId{3, 4}};
  request.attribute.push_back(every_kind);
  // An attribute left at its defaults still has to appear as an element of the list.
  request.attribute.push_back(bp::Attribute{});
  request.host = bp::ProcessId{1, 2};
  request.account_id = bp::EntityId{5, 6};
  request.game_account_id = bp::EntityId{7, 8};
  request.program = 0x5332;
  request.client_info = bp::ClientInfo{"n", false};
  expect_encodes_like_libprotobuf(request);
}

// The messages are built with libprotobuf's own setters, apart from the headers, so fields can be
// present with 0, false or empty values, and the comparison after decoding checks that this
// presence survives.
TEST(GameServiceMessages, DecodeWhatLibprotobufWrites) {
  expect_decodes_from_libprotobuf<bp::Header>(to_proto(full_header()));
  expect_decodes_from_libprotobuf<bp::Header>(to_proto(bp::Header{}));

  pb::ConnectResponse connect;
  connect.mutable_server_id()->set_label(3);
  connect.mutable_server_id()->set_epoch(1700000000);
  connect.mutable_client_id()->set_label(4);
  connect.mutable_client_id()->set_epoch(5);
  connect.set_bind_result(0);
  connect.mutable_bind_response()->add_imported_service_id(kU32Max);
  connect.mutable_bind_response()->add_imported_service_id(0);
  auto* handle = connect.mutable_content_handle_array()->add_content_handle();
  handle->set_region(0x5553);
  handle->set_usage(0x61757468);
  // The explicit length 3 is needed because the first byte is zero; built from the bare literal,
  // the string would end there and be empty.
  handle->set_hash(std::string("\x00\xff\x10", 3));
  handle->set_proto_url("https://example.invalid/p");
  auto* binary = connect.mutable_binary_content_handle_array()->add_content_handle();
  binary->set_region(1);
  binary->set_usage(2);
  binary->set_hash("");
  connect.set_server_time(kU64Max);
  connect.set_use_bindless_rpc(true);
  expect_decodes_from_libprotobuf<bp::ConnectResponse>(connect);

  // Just server_id is present, with both parts 0. The remaining fields must come back as absent,
  // not as present defaults.
  pb::ConnectResponse bare;
  bare.mutable_server_id()->set_label(0);
  bare.mutable_server_id()->set_epoch(0);
  expect_decodes_from_libprotobuf<bp::ConnectResponse>(bare);

  pb::EchoRequest echo;
  echo.set_time(0);
  echo.set_network_only(false);
  // 200 bytes take a two-byte length, C8 01, and their zeros check that the payload is treated as
  // counted bytes, not as terminated text.
  echo.set_payload(std::string(200, '\0'));
  echo.mutable_forward()->set_label(1);
  echo.mutable_forward()->set_epoch(2);
  echo.set_forward_client_id("fwd");
  expect_decodes_from_libprotobuf<bp::EchoRequest>(echo);
  expect_decodes_from_libprotobuf<bp::EchoRequest>(pb::EchoRequest{});

  pb::ClientResponse response;
  // mutable_value() marks the value as present even if the caller sets nothing on it, which is how
  // the attribute with the empty name gets a Variant without fields.
  auto add = [&](const std::string& name) {
    auto* a = response.add_attribute();
    a->set_name(name);
    return a->mutable_value();
  };
  add("address")->set_string_value("127.0.0.1:1119");
  add("session_key")->set_blob_value(std::string(64, '\x5A'));
  add("account_region")->set_uint_value(255);
  add("signed")->set_int_value(std::numeric_limits<std::int64_t>::min());
  // -0.25 is exact in binary floating point, so comparing for equality is sound.
  add("float")->set_float_value(-0.25);
  add("message")->set_message_value("\x08\x01");
  add("fourcc")->set_fourcc_value("S2");
  add("flag")->set_bool_value(true);
  auto* id = add("entity")->mutable_entity_id_value();
  id->set_high(kU64Max);
  id->set_low(0);
  add("");  // a Variant with no field
  // Two fields in one Variant must both be kept; the later one does not replace the earlier.
  auto* several = add("several");
  several->set_bool_value(false);
  several->set_uint_value(3);
  expect_decodes_from_libprotobuf<bp::ClientResponse>(response);
}

// Repeated occurrences merge as the wire format says: scalars are replaced,
// lists grow, embedded messages merge field by field.
TEST(GameServiceMessages, RepeatedOccurrencesMergeLikeLibprotobuf) {
  // Each message holds one half of both process ids, so a decoder that replaced an embedded
  // message instead of merging it would lose the labels 1 and 4.
  pb::ConnectResponse first, second;
  first.mutable_server_id()->set_label(1);
  first.mutable_client_id()->set_label(4);
  first.set_server_time(10);
  first.mutable_bind_response()->add_imported_service_id(1);
  second.mutable_server_id()->set_epoch(2);
  second.mutable_client_id()->set_epoch(5);
  second.set_server_time(20);
  second.mutable_bind_response()->add_imported_service_id(2);
  // Two serialized messages joined end to end parse as one message in which every field of the
  // second is a further occurrence. So server_time goes from 10 to 20 and the id lists join to {1,
  // 2}.
  const std::string wire = first.SerializeAsString() + second.SerializeAsString();

  pb::ConnectResponse theirs;
  ASSERT_TRUE(theirs.ParseFromString(wire));
  auto ours = bp::decode<bp::ConnectResponse>(as_bytes(wire));
  ASSERT_TRUE(ours) << ours.error();
  EXPECT_EQ(ours->server_id, (bp::ProcessId{1, 2}));
  EXPECT_EQ(ours->client_id, (bp::ProcessId{4, 5}));
  EXPECT_EQ(ours->server_time, 20u);
  EXPECT_EQ(ours->bind_response->imported_service_id, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_TRUE(MessageDifferencer::Equals(to_proto(*ours), theirs)) << theirs.DebugString();
}

TEST(GameServiceMessages, PackedAndUnpackedListsDecodeAlike) {
  pb::BindResponse unpacked;
  pb::BindResponsePacked packed;
  for (std::uint32_t id : {0u, 1u, 300u, kU32Max}) {
    unpacked.add_imported_service_id(id);
    packed.add_imported_service_id(id);
  }
  // Guards the premise: if both types wrote the same bytes, the comparison below would prove
  // nothing about packing. Unpacked, each id has its own key, 13 bytes in all; packed, one key and
  // one length precede the 9 bytes of ids, 11 in all.
  ASSERT_NE(unpacked.SerializeAsString(), packed.SerializeAsString());
  // 22 is the key of bind_response, field 4. Its length is written as a single char, which is a
  // valid varint only below 128; 13 and 11 fit, but a much longer id list would need a real varint
  // here.
  auto a = bp::decode<bp::ConnectResponse>(
      as_bytes("\x22" + std::string(1, char(unpacked.ByteSizeLong())) + unpacked.SerializeAsString()));
  auto b = bp::decode<bp::ConnectResponse>(
      as_bytes("\x22" + std::string(1, char(packed.ByteSizeLong())) + packed.SerializeAsString()));
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(a->bind_response->imported_service_id, (std::vector<std::uint32_t>{0, 1, 300, kU32Max}));
  EXPECT_EQ(a->bind_response, b->bind_response);
}

TEST(GameServiceMessages, LenientWhereTheWireFormatIs) {
  // Missing always-fields read as 0; unknown fields (12, above 16, groups)
  // are skipped; an empty echo has no fields.
  auto empty = bp::decode<bp::Header>({});
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, bp::Header{});

  // In order: service_id 254, field 12 as a varint, token 7, field 17 with two bytes, a group 17,
  // and field 19 as fixed32. The group holds 08 01, which looks like service_id 1; it must be
  // skipped with its group, so service_id stays 254.
  auto skipped = bp::decode<bp::Header>(hex("08 FE 01 60 05 18 07 8A 01 02 61 62 8B 01 08 01 8C 01 9D 01 01 02 03 04"));
  ASSERT_TRUE(skipped) << skipped.error();
  bp::Header expected;
  expected.service_id = 254;
  expected.token = 7;
  EXPECT_EQ(*skipped, expected);

  auto echo = bp::decode<bp::EchoRequest>({});
  ASSERT_TRUE(echo);
  EXPECT_EQ(*echo, bp::EchoRequest{});

  // ErrorInfo.service_hash is a varint, unlike Header.service_hash.
  auto nested = bp::decode<bp::Header>(hex("3A 0A 0A 00 10 03 18 91 D3 91 AA 06"));
  // 3A 0A opens an error of ten bytes: an empty object address (0A 00), status 3 (10 03), and key
  // 18 with the five-byte varint of 0x65446991.
  ASSERT_TRUE(nested) << nested.error();
  ASSERT_EQ(nested->error.size(), 1u);
  EXPECT_EQ(nested->error[0].service_hash, 0x65446991u);
}

// The failure of decoding `bytes` as an M, if any.
template <class M>
std::function<std::optional<error::Error>()> decoding(std::vector<std::uint8_t> bytes) {
  // The lambda keeps its own copy of the bytes and decodes when it is called, so a table can hold
  // cases for different message types behind one signature. nullopt means that decoding succeeded.
  return [bytes]() -> std::optional<error::Error> {
    auto r = bp::decode<M>(bytes);
    if (r) return std::nullopt;
    return r.error();
  };
}

// Writes all the start tags first and then as many end tags, so the groups lie inside each other:
// depth 2 gives A3 01 A3 01 A4 01 A4 01. The input is well formed, which leaves the depth as the
// sole reason to refuse it.
std::string nested_groups(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "\xA3\x01";  // start group 20
  for (int i = 0; i < depth; ++i) s += "\xA4\x01";  // end group 20
  return s;
}

TEST(GameServiceMessages, DecodeFailuresCarryFieldContext) {
  struct Case {
    const char* what;
    std::function<std::optional<error::Error>()> decode;
    // The full text: a fixed prefix, the fields from the innermost outwards, then the cause.
    const char* text;
  };
  auto header = [](std::vector<std::uint8_t> bytes) { return decoding<bp::Header>(std::move(bytes)); };
  auto response = [](std::vector<std::uint8_t> bytes) { return decoding<bp::ClientResponse>(std::move(bytes)); };
  // 101 levels must fail and 99 must pass, which brackets the recursion limit from both sides.
  const std::string deep = nested_groups(101);
  const std::string deep_ok = nested_groups(99);
  // Errors found before a known field is reached, such as a bad key or a short unknown field, name
  // no field. The wire type is checked before the value: 52 02 0D 01 has one byte where a fixed32
  // needs four, yet the wire type is what gets reported. In the three-level case the first error
  // is complete and the second ends after the key 10, so epoch has no value. C3 28 lacks a
  // continuation byte, and ED A0 80 would be the surrogate U+D800, which UTF-8 excludes.
  const Case cases[] = {
      {"Header.service_hash as a varint", header(hex("08 00 18 00 58 91 D3 91 AA 06")),
       "failed to decode Protobuf message: Header.service_hash: invalid wire type: expected 32-bit, found varint"},
      {"ErrorInfo.service_hash as fixed32", header(hex("3A 09 0A 00 10 03 1D 91 69 44 65")),
       "failed to decode Protobuf message: ErrorInfo.service_hash: Header.error: invalid wire type: expected varint, "
       "found 32-bit"},
      {"ProcessId.label inside forward_targets", header(hex("52 02 0D 01")),
       "failed to decode Protobuf message: ProcessId.label: Header.forward_targets: invalid wire type: expected "
       "varint, found 32-bit"},
      {"ProcessId.epoch three levels down", header(hex("3A 04 0A 02 0A 00 3A 05 0A 03 0A 01 10")),
       "failed to decode Protobuf message: ProcessId.epoch: ObjectAddress.host: ErrorInfo.object_address: "
       "Header.error: unexpected end of input"},
      {"field number 0", header(hex("00 01")), "failed to decode Protobuf message: invalid field number 0"},
      {"wire type 7", header(hex("0F")), "failed to decode Protobuf message: invalid wire type 7"},
      {"truncated varint", header(hex("08")),
       "failed to decode Protobuf message: Header.service_id: unexpected end of input"},
      {"varint of eleven bytes", header(hex("08 FF FF FF FF FF FF FF FF FF FF 01")),
       "failed to decode Protobuf message: Header.service_id: malformed varint"},
      {"truncated key", header(hex("80")), "failed to decode Protobuf message: unexpected end of input"},
      {"truncated fixed32", header(hex("5D 91 69")),
       "failed to decode Protobuf message: Header.service_hash: unexpected end of input"},
      {"length past the end", header(hex("6A 05 61")),
       "failed to decode Protobuf message: Header.client_id: length 5 runs past the end of the input"},
      {"text that is not UTF-8", header(hex("6A 02 C3 28")),
       "failed to decode Protobuf message: Header.client_id: invalid string value: data is not UTF-8 encoded"},
      {"a surrogate in a repeated text", header(hex("7A 03 ED A0 80")),
       "failed to decode Protobuf message: Header.client_id_fanout_target: invalid string value: data is not UTF-8 "
       "encoded"},
      {"unknown field running short", header(hex("62 04 00")),
       "failed to decode Protobuf message: length 4 runs past the end of the input"},
      {"stray end-group tag", header(hex("A4 01")), "failed to decode Protobuf message: unexpected end-group tag"},
      {"groups nested too deep", header(text_bytes(deep)),
       "failed to decode Protobuf message: recursion limit reached"},
      {"EchoRequest.time as a varint", decoding<bp::EchoRequest>(hex("08 01")),
       "failed to decode Protobuf message: EchoRequest.time: invalid wire type: expected 64-bit, found varint"},
      {"ContentHandle inside ConnectResponse", decoding<bp::ConnectResponse>(hex("2A 04 0A 02 1A 05")),
       "failed to decode Protobuf message: ContentHandle.hash: ConnectionMeteringContentHandles.content_handle: "
       "ConnectResponse.content_handle_array: length 5 runs past the end of the input"},
      {"Variant text inside the bootstrap answer", response(hex("0A 06 12 04 2A 02 C3 28")),
       "failed to decode Protobuf message: Variant.string_value: Attribute.value: ClientResponse.attribute: invalid "
       "string value: data is not UTF-8 encoded"},
      {"Attribute.name as a varint", response(hex("0A 02 08 01")),
       "failed to decode Protobuf message: Attribute.name: ClientResponse.attribute: invalid wire type: expected "
       "length-delimited, found varint"},
  };
  for (const auto& c : cases) {
    auto failure = c.decode();
    // Has to be an ASSERT, because the lines below dereference the optional; an input that decodes
    // after all ends the test here with its label.
    ASSERT_TRUE(failure) << c.what;
    EXPECT_EQ(failure->kind(), error::ErrorKind::Decode) << c.what;
    EXPECT_EQ(failure->message(), c.text) << c.what;
  }
  EXPECT_TRUE(bp::decode<bp::Header>(text_bytes(deep_ok))) << "99 nested groups are within the limit";
}

// A message whose decoded form would outgrow what any Game Service message
// holds fails with a clear error, however few bytes it takes on the wire: an
// empty attribute takes two.
TEST(GameServiceMessages, WhatAMessageHoldsDecodedIsBounded) {
  // A length-delimited field: its key, its length as a varint, its bytes.
  const auto delimited = [](std::uint8_t key, const std::vector<std::uint8_t>& payload) {
    // The key is a single byte, so this serves field numbers up to 15.
    std::vector<std::uint8_t> out{key};
    // Emits seven bits at a time, lowest first, with the top bit set while more follow: 300
    // becomes AC 02. The exit sits after the push, so a size of 0 still writes its one length
    // byte.
    for (std::uint64_t v = payload.size(); true; v >>= 7) {
      out.push_back(std::uint8_t(v >= 0x80 ? (v & 0x7F) | 0x80 : v));
      if (v < 0x80) break;
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
  };
  const auto empty_attributes = [&](std::size_t n) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < n; ++i) bytes.insert(bytes.end(), {0x0A, 0x00});
    return bytes;
  };
  // ClientResponse { attribute { value { blob_value: n bytes } } }
  const auto blob_attribute = [&](std::size_t n) {
    // Built from the inside out, since each length covers everything within it: 32 is blob_value,
    // 12 is value and 0A is attribute.
    return delimited(0x0A, delimited(0x12, delimited(0x32, std::vector<std::uint8_t>(n, 0xAB))));
  };
  // ConnectResponse { bind_response { imported_service_id: n values, packed } }
  const std::vector<std::uint8_t> packed_ids =
      delimited(0x22, delimited(0x0A, std::vector<std::uint8_t>(wire::kMaxDecodedElements, 0x01)));

  // Exactly the maximum is accepted; the table below adds one more and is refused, which fixes the
  // edge of the element limit.
  EXPECT_TRUE(bp::decode<bp::ClientResponse>(empty_attributes(wire::kMaxDecodedElements)));
  EXPECT_TRUE(bp::decode<bp::ClientResponse>(blob_attribute(wire::kMaxDecodedBytes / 2)));
  struct Case {
    const char* what;
    std::function<std::optional<error::Error>()> decode;
    const char* text;
  };
  // The texts spell the limits out as numbers, so changing either wire constant means changing
  // them too. The packed list has exactly the allowed number of values and still fails, because
  // the bind_response that holds it counts as an element as well.
  const Case cases[] = {
      {"one attribute more than the elements allowed",
       decoding<bp::ClientResponse>(empty_attributes(wire::kMaxDecodedElements + 1)),
       "failed to decode Protobuf message: ClientResponse.attribute: message decodes to more than 10000 elements"},
      {"a blob past the bytes allowed", decoding<bp::ClientResponse>(blob_attribute(wire::kMaxDecodedBytes + 1)),
       "failed to decode Protobuf message: Variant.blob_value: Attribute.value: ClientResponse.attribute: message "
       "decodes to more than 20971520 bytes"},
      {"a packed list past the elements allowed, with its message", decoding<bp::ConnectResponse>(packed_ids),
       "failed to decode Protobuf message: BindResponse.imported_service_id: ConnectResponse.bind_response: message "
       "decodes to more than 10000 elements"},
  };
  for (const auto& c : cases) {
    auto failure = c.decode();
    ASSERT_TRUE(failure) << c.what;
    EXPECT_EQ(failure->kind(), error::ErrorKind::Decode) << c.what;
    EXPECT_EQ(failure->message(), c.text) << c.what;
  }
}

// Callers can read the parts of a failure without taking its text apart: the cause without the
// prefix, and message and field names as pairs, innermost first.
TEST(GameServiceMessages, DecodeFailureContextIsStructured) {
  auto r = bp::decode<bp::Header>(hex("52 02 0D 01"));
  ASSERT_FALSE(r);
  const auto* failure = r.error().decode_failure();
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->description, "invalid wire type: expected varint, found 32-bit");
  const std::vector<std::pair<std::string, std::string>> context = {{"ProcessId", "label"},
                                                                    {"Header", "forward_targets"}};
  EXPECT_EQ(failure->context, context);
}

// libprotobuf takes a known field with the wrong wire type as an unknown
// field and succeeds; the client must not.
TEST(GameServiceMessages, StricterThanLibprotobufOnWireTypes) {
  // 58 is field 11 as a varint, where service_hash is a fixed32 with the key 5D.
  const auto bytes = hex("08 00 18 00 58 01");
  pb::Header theirs;
  // That libprotobuf accepts the bytes shows they are well formed, so the refusal below comes from
  // the wire type alone.
  ASSERT_TRUE(theirs.ParseFromString(as_string(bytes)));
  EXPECT_FALSE(theirs.has_service_hash());
  EXPECT_FALSE(bp::decode<bp::Header>(bytes));
}

}  // namespace
