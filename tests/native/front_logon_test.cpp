// The chat server's logon response carried in the bootstrap.

#include <gtest/gtest.h>

#include "bsn/codec.hpp"
#include "handshake_script.hpp"
#include "native/protocol/zo2_native_protocol.hpp"
#include "test_schema.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The tests feed an encoded logon response to decode_front_logon_response inside a bootstrap,
// which also carries the account region and game-account name that the response must agree with.
// The default region 2 and "TestAccount" match the responses built here, so a test changes only
// the side it wants to disagree. The parameterized cases alter either the encoded bytes or the
// bootstrap's values. The last test swaps the response type in the schema text and encodes its own
// responses, to reach errors the normal schema cannot produce.
bgs::model::Zo2Bootstrap bootstrap_with(Bytes logon, std::uint8_t account_region = 2,
                                        std::string name = "TestAccount") {
  auto key = bgs::model::SecretBytes::make(bgs::model::SecretBuffer(64, 7));
  auto response = bgs::model::SecretBytes::make(bgs::model::SecretBuffer(logon.begin(), logon.end()));
  return {"127.0.0.1", std::move(*key), account_region, std::move(name), "a@b.test", std::move(*response)};
}

TEST(FrontLogon, ReadsTheGameAccountRegion) {
  const auto protocol = native_test::generated_protocol();
  // Account region 2 and game-account region 5 differ on purpose in value, so reading the wrong
  // one of the two shows up.
  const Bytes logon = peers::front_logon_bytes(protocol, 2, 5, "TestAccount");
  auto front = protocol.decode_front_logon_response(bootstrap_with(logon));
  ASSERT_TRUE(front) << front.error().message();
  EXPECT_EQ(front->game_account_region, 5);
  EXPECT_EQ(front->ping_timeout, 120);
  EXPECT_EQ(front->logon_failures, 0);
  EXPECT_FALSE(front->raf);
  EXPECT_LE(front->decoded_bits, logon.size() * 8);
  // With the line above this places the end of decoding in the last byte: for a 10-byte response,
  // decoded_bits must lie in 73..80.
  EXPECT_GT(front->decoded_bits + 8, logon.size() * 8);
}

// The change is applied before the bootstrap is built. account_region and game_account_name go
// into the bootstrap, not into the response, and the expected error is compared whole, text
// included.
struct FrontCase {
  const char* name;
  std::function<Bytes(Bytes)> change;  // applied to the encoded response
  std::uint8_t account_region;
  std::string game_account_name;
  error::Error expected;
  // Test listings show the case's name, not its bytes.
  friend void PrintTo(const FrontCase& c, std::ostream* os) { *os << c.name; }
};

class FrontLogonFailures : public ::testing::TestWithParam<FrontCase> {};

TEST_P(FrontLogonFailures, EndWithTheirError) {
  const auto protocol = native_test::generated_protocol();
  const auto& c = GetParam();
  // The response states region 2 and "TestAccount" in each case, so a case with other values in
  // its bootstrap creates the mismatch.
  const Bytes logon = c.change(peers::front_logon_bytes(protocol, 2, 1, "TestAccount"));
  auto front = protocol.decode_front_logon_response(bootstrap_with(logon, c.account_region, c.game_account_name));
  ASSERT_FALSE(front);
  EXPECT_EQ(front.error(), c.expected) << front.error().message();
}

// For the cases whose bytes stay as encoded and whose bootstrap alone differs.
Bytes same(Bytes b) { return b; }

INSTANTIATE_TEST_SUITE_P(
    Cases, FrontLogonFailures,
    ::testing::Values(FrontCase{"PaddingBitSet",
                                [](Bytes b) {
                                  // Bits fill a byte from the low end, so the top bit of the last
                                  // byte is padding here, behind the decoded value.
                                  b.back() |= 0x80;
                                  return b;
                                },
                                2, "TestAccount",
                                error::Error::native_protocol("Front logon response has non-zero trailing padding")},
                      FrontCase{"TenZeroBytesMore",
                                [](Bytes b) {
                                  // The added bytes alone make 80 unread bits. That is beyond the
                                  // 64 an integer read can take, so the width error comes back
                                  // even though the extra bits are zero.
                                  b.resize(b.size() + 10, 0);
                                  return b;
                                },
                                2, "TestAccount",
                                error::Error::bsn("integer fields wider than 64 bits are unsupported")},
                      FrontCase{"OtherAccountRegion", same, 3, "TestAccount",
                                error::Error::native_protocol("Front logon account region is inconsistent")},
                      FrontCase{"NameInOtherCase", same, 2, "testaccount",
                                error::Error::native_protocol("Front logon game-account name is inconsistent")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrontLogon, TruncatedBytesAreIncomplete) {
  const auto protocol = native_test::generated_protocol();
  Bytes logon = peers::front_logon_bytes(protocol, 2, 1, "TestAccount");
  // Three bytes hold 24 bits, too few for the response. Only the kind is checked, as the text
  // depends on the field at which the bits run out.
  logon.resize(3);
  auto front = protocol.decode_front_logon_response(bootstrap_with(logon));
  ASSERT_FALSE(front);
  EXPECT_TRUE(front.error().is(error::ErrorKind::IncompleteFrame));
}

// Over a schema whose logon response can say what ours never says: a
// rejection, a region beyond a byte, no refer-a-friend member.
const char* const kVariantLogon = R"(
type V::Logon = struct {
  LogonResponse: struct {
    m_result: choice(1, 0, 1) {
      0 success: struct {
        ResponseSuccessCommon: struct { m_pingTimeout: u32 }
        m_accountRegion: u8
        m_gameAccountRegion: u16
        m_gameAccountName: bytes(6, 0, 32)
        m_logonFailures: u32
      }
      1 failure: struct { m_error: u32 }
    }
  }
}
)";

TEST(FrontLogon, SchemaVariants) {
  std::string text = native_test::schema_description_text();
  const std::string name = "type Battlenet::Client::Authentication::LogonResponse3 =";
  // Frees the name for the alias added below. The protocol wants exactly one type of each name it
  // looks up, so leaving the first declaration in place would make two.
  text.replace(text.find(name), name.size(), "type Unused::LogonResponse3 =");
  text += kVariantLogon;
  text += "type Battlenet::Client::Authentication::LogonResponse3 = alias V::Logon\n";
  auto protocol = native::protocol::Zo2NativeProtocol::make(native_test::metadata_from(text));
  ASSERT_TRUE(protocol) << protocol.error().message();
  const auto& p = *protocol;
  // The ids are fetched level by level, outer struct, wrapper, choice, because struct_value and
  // choice_variant need the type id of the level they work on.
  const auto logon = *p.metadata().unique_type_id("V::Logon");
  const auto wrapper = *p.member_type(logon, "LogonResponse");
  const auto result = *p.member_type(wrapper, "m_result");

  // Encodes with the codec directly and writes no route header, because the bootstrap carries the
  // bare response. align() fills up the last byte; set bits there would be refused.
  auto encode = [&](bsn::BsnValue value) {
    bsn::BitWriter writer;
    EXPECT_TRUE(bsn::BsnCodec::encode_into(p.metadata(), writer, logon, value));
    writer.align();
    return std::move(writer).take_bytes();
  };
  // Wraps a result arm in the two outer structs. The index must be the one that belongs to the
  // arm's type, so callers take both from the same choice_variant pair.
  auto response = [&](error::Int128 index, bsn::BsnValue arm) {
    native::protocol::FieldList w;
    w.emplace_back("m_result", bsn::BsnValue::choice(index, std::move(arm)));
    native::protocol::FieldList f;
    f.emplace_back("LogonResponse", *p.struct_value(wrapper, std::move(w)));
    return encode(*p.struct_value(logon, std::move(f)));
  };

  const auto failure = *p.choice_variant(result, "failure");
  native::protocol::FieldList refusal;
  refusal.emplace_back("m_error", bsn::BsnValue::integer(9));
  auto rejected = p.decode_front_logon_response(
      bootstrap_with(response(failure.first, *p.struct_value(failure.second, std::move(refusal)))));
  // The error code 9 is decoded but does not appear in the error.
  EXPECT_EQ(rejected.error(), error::Error::native_protocol("Front native logon was rejected"));

  const auto success = *p.choice_variant(result, "success");
  // Region and name agree with the defaults of bootstrap_with, so decoding gets past those checks
  // and the outcome hangs on game_region and on the absent m_raf.
  auto success_arm = [&](error::Int128 game_region) {
    native::protocol::FieldList common;
    common.emplace_back("m_pingTimeout", bsn::BsnValue::integer(1));
    native::protocol::FieldList f;
    f.emplace_back("ResponseSuccessCommon",
                   *p.struct_value(*p.member_type(success.second, "ResponseSuccessCommon"), std::move(common)));
    f.emplace_back("m_accountRegion", bsn::BsnValue::integer(2));
    f.emplace_back("m_gameAccountRegion", bsn::BsnValue::integer(game_region));
    f.emplace_back("m_gameAccountName",
                   bsn::BsnValue::bytes(Bytes{'T', 'e', 's', 't', 'A', 'c', 'c', 'o', 'u', 'n', 't'}));
    f.emplace_back("m_logonFailures", bsn::BsnValue::integer(0));
    return *p.struct_value(success.second, std::move(f));
  };
  // 256 is the first value that fits the schema's u16 but not a byte, so it encodes and is refused
  // only after decoding.
  auto wide = p.decode_front_logon_response(bootstrap_with(response(success.first, success_arm(256))));
  EXPECT_EQ(wide.error(), error::Error::native_protocol("Front game-account region is outside byte range"));
  // Region 1 is in range, so the missing member is what is left to fail.
  auto no_raf = p.decode_front_logon_response(bootstrap_with(response(success.first, success_arm(1))));
  EXPECT_EQ(no_raf.error(), error::Error::native_protocol("native struct is missing m_raf"));
}

}  // namespace
