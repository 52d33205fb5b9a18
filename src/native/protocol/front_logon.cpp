// The chat server's logon response that the Game Service bootstrap carries:
// decoded before connecting, checked against the bootstrap.

#include <algorithm>

#include "bsn/codec.hpp"
#include "error/try.hpp"
#include "native/protocol/value_rules.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace native::protocol {

namespace {

error::Error rejected(std::string_view text) { return error::Error::native_protocol(std::string(text)); }

}  // namespace

// Decodes the response, then compares its account region and game-account name with the bootstrap.
// The first check that fails ends the call with an error, so a caller never gets a partly filled
// result.
error::Result<FrontLogonResponse> Zo2NativeProtocol::decode_front_logon_response(
    const bgs::model::Zo2Bootstrap& bootstrap) const {
  const auto bytes = bootstrap.logon_response.expose();
  auto decoded = TRY(bsn::BsnCodec::decode(metadata_, types_.logon_response3, bytes, std::nullopt, 0));

  // Every bit after the value is read as one number, so more than 64 of them
  // fail in the reader even when they are zero.
  bsn::BitReader reader(bytes);
  TRY(reader.set_position(decoded.bits));
  // The cap of 65 is enough to trip the reader's limit and keeps the cast to unsigned from cutting
  // a large count down to a small one. With 5 bits left, those 5 must read as 0.
  auto trailing = TRY(reader.read(static_cast<unsigned>(std::min<std::uint64_t>(reader.remaining(), 65))));
  if (trailing != 0) return error::fail(rejected("Front logon response has non-zero trailing padding"));

  FrontLogonResponse out;
  out.decoded_bits = decoded.bits;

  auto root = TRY(as_struct(decoded.value, "Front LogonResponse3"));
  auto wrapper_value = TRY(member_by_name(*root, "LogonResponse"));
  auto wrapper = TRY(as_struct(*wrapper_value, "Front LogonResponse wrapper"));
  auto result_value = TRY(member_by_name(*wrapper, "m_result"));
  auto result = TRY(as_choice(*result_value, "Front logon result"));
  // Only alternative 0 holds the success structure that the rest of the method reads, so this
  // check must precede as_struct.
  if ((result)->index() != 0) return error::fail(rejected("Front native logon was rejected"));
  auto success = TRY(as_struct((result)->value(), "Front logon success"));

  auto common_value = TRY(member_by_name(*success, "ResponseSuccessCommon"));
  auto common = TRY(as_struct(*common_value, "Front logon common state"));

  auto account_region_value = TRY(member_by_name(*success, "m_accountRegion"));
  auto account_region = TRY(as_integer(*account_region_value, "Front account region"));
  if (account_region != bootstrap.account_region) {
    return error::fail(rejected("Front logon account region is inconsistent"));
  }

  auto game_region_value = TRY(member_by_name(*success, "m_gameAccountRegion"));
  auto game_region = TRY(as_integer(*game_region_value, "Front game-account region"));
  // Checked before the cast to one byte, which would otherwise turn 256 into region 0.
  if (game_region < 0 || game_region > 255) {
    return error::fail(rejected("Front game-account region is outside byte range"));
  }
  out.game_account_region = static_cast<std::uint8_t>(game_region);

  auto name_value = TRY(member_by_name(*success, "m_gameAccountName"));
  auto name = TRY(as_bytes(*name_value, "Front game-account name"));
  const std::string& expected = bootstrap.game_account_name;
  // The sizes are compared first because std::equal takes no end for the expected name and would
  // read past it if the decoded one were longer. The cast matters for non-ASCII names: where char
  // is signed, byte 0xC3 would otherwise be compared with a negative number.
  if ((name)->size() != expected.size() ||
      !std::equal((name)->begin(), (name)->end(), expected.begin(),
                  [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); })) {
    return error::fail(rejected("Front logon game-account name is inconsistent"));
  }

  // The ping timeout comes from the common part nested in the success structure, while the
  // regions, the name and the failure count sit in the success structure itself.
  auto ping_value = TRY(member_by_name(*common, "m_pingTimeout"));
  auto ping = TRY(as_integer(*ping_value, "Front ping timeout"));
  out.ping_timeout = ping;

  auto failures_value = TRY(member_by_name(*success, "m_logonFailures"));
  auto failures = TRY(as_integer(*failures_value, "Front logon failure count"));
  out.logon_failures = failures;

  // Read from the root, beside the logon result and not within it.
  auto raf = TRY(member_by_name(*root, "m_raf"));
  const auto* optional = (raf)->as_optional();
  // Only an optional that is empty gives false; a value that is not an optional at all counts as
  // present.
  out.raf = optional == nullptr || optional->has_value();
  return out;
}

}  // namespace native::protocol
