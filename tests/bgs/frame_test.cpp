// The BGS frame: 16-bit big-endian header length, header, body.

#include <gtest/gtest.h>

#include "bgs/client/bgs_client.hpp"
#include "bgs/frame.hpp"
#include "hex.hpp"
#include "rpc.pb.h"
#include "to_proto.hpp"

namespace {

using namespace bgs_test;
namespace bp = bgs::protocol;

// The length prefix counts only the header. Its eleven bytes, 08 00 up to 65, give 00 0B, and the
// body follows unmarked. Zero service id and token are still written, and the hash goes out as a
// little-endian fixed32 after tag 5D (field 11).
TEST(BgsFrame, ConnectFrameIsExact) {
  auto message = bgs::encode_frame(bgs::client::request_header(0x65446991, 1, 0), hex("18 01"));
  ASSERT_TRUE(message);
  EXPECT_EQ(to_hex(*message), "00 0B 08 00 10 01 18 00 5D 91 69 44 65 18 01");

  // Whole-header equality also shows that decoding keeps explicit zeros set and does not fill in a
  // size the sender left out.
  auto back = bgs::decode_frame(*message);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->header, bgs::client::request_header(0x65446991, 1, 0));
  EXPECT_EQ(to_hex(back->body), "18 01");
}

// A header of exactly 65535 bytes still fits the prefix; one byte more does not.
TEST(BgsFrame, HeaderLengthLimit) {
  bp::Header header;
  // The nine bytes of overhead are 08 00, 18 00, the two-byte tag 82 01 and a three-byte varint
  // length, so a record of 65526 bytes makes the header 65535 bytes and the prefix FF FF.
  header.client_record = std::vector<std::uint8_t>(65535 - 9, 0xEE);  // 08 00 18 00 82 01 + 3-byte length
  auto fits = bgs::encode_frame(header, hex("AA"));
  ASSERT_TRUE(fits) << fits.error();
  EXPECT_EQ(fits->size(), 2u + 65535u + 1u);
  EXPECT_EQ((*fits)[0], 0xFF);
  EXPECT_EQ((*fits)[1], 0xFF);
  auto back = bgs::decode_frame(*fits);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->header, header);

  // The longer record still needs a three-byte length, so the header grows by exactly one byte, to
  // 65536. The empty body shows that the header alone causes the refusal.
  header.client_record->push_back(0xEE);
  auto too_long = bgs::encode_frame(header, {});
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().message(), "bgs protocol error: RPC header exceeds the 16-bit frame prefix");
}

TEST(BgsFrame, ReceivedMessages) {
  struct Case {
    const char* what;
    const char* message;
    const char* error;  // nullptr: decodes
    const char* body;
  };
  // Tag 28 is the size field. When present it must equal the bytes left after the header: 28 02
  // with 0A 0B passes, while 28 01 with nothing left fails. Without it the body is whatever
  // remains. Tag 58 is field 11 sent as a varint instead of a fixed32.
  const Case cases[] = {
      {"empty message", "", "bgs protocol error: BGS websocket message has no header prefix", ""},
      {"one byte", "00", "bgs protocol error: BGS websocket message has no header prefix", ""},
      {"header length 0", "00 00", "bgs protocol error: BGS websocket header is truncated", ""},
      {"header length without header bytes", "00 02", "bgs protocol error: BGS websocket header is truncated", ""},
      {"header longer than the message", "00 05 08 00 18", "bgs protocol error: BGS websocket header is truncated", ""},
      {"header up to the end: empty body", "00 05 08 FE 01 18 05", nullptr, ""},
      {"body after the header", "00 02 18 01 0A 0B", nullptr, "0A 0B"},
      {"size equal to the body", "00 04 18 01 28 02 0A 0B", nullptr, "0A 0B"},
      {"size 0 and no body", "00 02 28 00", nullptr, ""},
      {"size that differs from the body", "00 02 28 01", "bgs protocol error: BGS websocket body length mismatch", ""},
      {"header that does not decode", "00 02 58 01",
       "failed to decode Protobuf message: Header.service_hash: invalid wire type: expected 32-bit, found varint", ""},
  };
  for (const auto& c : cases) {
    auto frame = bgs::decode_frame(hex(c.message));
    if (c.error) {
      ASSERT_FALSE(frame) << c.what;
      EXPECT_EQ(frame.error().message(), c.error) << c.what;
    } else {
      ASSERT_TRUE(frame) << c.what << ": " << frame.error();
      EXPECT_EQ(to_hex(frame->body), c.body) << c.what;
    }
  }
}

// Frames that libprotobuf's header writes are read; frames we write carry a
// header that libprotobuf reads back.
TEST(BgsFrame, HeaderAgreesWithLibprotobuf) {
  pb::Header theirs;
  theirs.set_service_id(254);
  theirs.set_token(9);
  theirs.set_status(0);
  theirs.set_size(3);
  const std::string header = theirs.SerializeAsString();
  // The high length byte can be a constant zero because this header is far below 256 bytes. The
  // size of 3 set above has to match "xyz", or decoding would report a length mismatch.
  std::string message = {char(0), char(header.size())};
  message += header + "xyz";
  auto frame = bgs::decode_frame(as_bytes(message));
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_EQ(frame->header.token, 9u);
  EXPECT_EQ(as_string(frame->body), "xyz");

  auto ours = bgs::encode_frame(bgs::client::request_header(0x3FC1274D, 1, 3), hex("01 02"));
  ASSERT_TRUE(ours);
  pb::Header parsed;
  // Parsing starts after the two prefix bytes and takes only the low one as length, which holds
  // while the header stays under 256 bytes.
  ASSERT_TRUE(parsed.ParseFromArray(ours->data() + 2, (*ours)[1]));
  EXPECT_EQ(parsed.service_id(), 0u);
  EXPECT_EQ(parsed.method_id(), 1u);
  EXPECT_EQ(parsed.token(), 3u);
  EXPECT_EQ(parsed.service_hash(), 0x3FC1274Du);
  EXPECT_FALSE(parsed.has_size());
  EXPECT_FALSE(parsed.has_status());
}

}  // namespace
