// The chat server's logon response that the Game Service bootstrap carries:
// decoded before connecting, checked against the bootstrap.

#include <algorithm>

#include "bsn/codec.hpp"
#include "native/protocol/value_rules.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace native::protocol {

namespace {

error::Error rejected(std::string_view text) { return error::Error::native_protocol(std::string(text)); }

}  // namespace

error::Result<FrontLogonResponse> Zo2NativeProtocol::decode_front_logon_response(
    const bgs::model::Zo2Bootstrap& bootstrap) const {
  const auto bytes = bootstrap.logon_response.expose();
  auto decoded = bsn::BsnCodec::decode(metadata_, types_.logon_response3, bytes, std::nullopt, 0);
  if (!decoded) return error::fail(decoded.error());

  // Every bit after the value is read as one number, so more than 64 of them
  // fail in the reader even when they are zero.
  bsn::BitReader reader(bytes);
  if (auto r = reader.set_position(decoded->bits); !r) return error::fail(r.error());
  auto trailing = reader.read(static_cast<unsigned>(std::min<std::uint64_t>(reader.remaining(), 65)));
  if (!trailing) return error::fail(trailing.error());
  if (*trailing != 0) return error::fail(rejected("Front logon response has non-zero trailing padding"));

  FrontLogonResponse out;
  out.decoded_bits = decoded->bits;

  auto root = as_struct(decoded->value, "Front LogonResponse3");
  if (!root) return error::fail(root.error());
  auto wrapper_value = member_by_name(**root, "LogonResponse");
  if (!wrapper_value) return error::fail(wrapper_value.error());
  auto wrapper = as_struct(**wrapper_value, "Front LogonResponse wrapper");
  if (!wrapper) return error::fail(wrapper.error());
  auto result_value = member_by_name(**wrapper, "m_result");
  if (!result_value) return error::fail(result_value.error());
  auto result = as_choice(**result_value, "Front logon result");
  if (!result) return error::fail(result.error());
  if ((*result)->index() != 0) return error::fail(rejected("Front native logon was rejected"));
  auto success = as_struct((*result)->value(), "Front logon success");
  if (!success) return error::fail(success.error());

  auto common_value = member_by_name(**success, "ResponseSuccessCommon");
  if (!common_value) return error::fail(common_value.error());
  auto common = as_struct(**common_value, "Front logon common state");
  if (!common) return error::fail(common.error());

  auto account_region_value = member_by_name(**success, "m_accountRegion");
  if (!account_region_value) return error::fail(account_region_value.error());
  auto account_region = as_integer(**account_region_value, "Front account region");
  if (!account_region) return error::fail(account_region.error());
  if (*account_region != bootstrap.account_region) {
    return error::fail(rejected("Front logon account region is inconsistent"));
  }

  auto game_region_value = member_by_name(**success, "m_gameAccountRegion");
  if (!game_region_value) return error::fail(game_region_value.error());
  auto game_region = as_integer(**game_region_value, "Front game-account region");
  if (!game_region) return error::fail(game_region.error());
  if (*game_region < 0 || *game_region > 255) {
    return error::fail(rejected("Front game-account region is outside byte range"));
  }
  out.game_account_region = static_cast<std::uint8_t>(*game_region);

  auto name_value = member_by_name(**success, "m_gameAccountName");
  if (!name_value) return error::fail(name_value.error());
  auto name = as_bytes(**name_value, "Front game-account name");
  if (!name) return error::fail(name.error());
  const std::string& expected = bootstrap.game_account_name;
  if ((*name)->size() != expected.size() ||
      !std::equal((*name)->begin(), (*name)->end(), expected.begin(),
                  [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); })) {
    return error::fail(rejected("Front logon game-account name is inconsistent"));
  }

  auto ping_value = member_by_name(**common, "m_pingTimeout");
  if (!ping_value) return error::fail(ping_value.error());
  auto ping = as_integer(**ping_value, "Front ping timeout");
  if (!ping) return error::fail(ping.error());
  out.ping_timeout = *ping;

  auto failures_value = member_by_name(**success, "m_logonFailures");
  if (!failures_value) return error::fail(failures_value.error());
  auto failures = as_integer(**failures_value, "Front logon failure count");
  if (!failures) return error::fail(failures.error());
  out.logon_failures = *failures;

  auto raf = member_by_name(**root, "m_raf");
  if (!raf) return error::fail(raf.error());
  const auto* optional = (*raf)->as_optional();
  out.raf = optional == nullptr || optional->has_value();
  return out;
}

}  // namespace native::protocol
