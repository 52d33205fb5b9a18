/*
 * Turns a GameUtilities answer into the checked data for the chat server connection. The decoder
 * first sorts the attributes into one slot per recognised name, whatever order they arrive in,
 * then empties the slots in a fixed order, and last checks lengths. The two secrets become
 * SecretBytes only after those checks have passed. A failure at any step returns at once, so a
 * Zo2Bootstrap is built only from a complete answer.
 */
#include "bgs/model/bootstrap.hpp"

#include <fmt/format.h>

#include <array>

#include "bgs/protocol/codec.hpp"
#include "bgs/protocol/game_utilities.hpp"
#include "error/try.hpp"

namespace bgs::model {

using error::Error;
using error::fail;
using error::Result;

namespace {

// The recognised attribute names, in the order their values are taken out.
enum Slot { kAddress, kSessionKey, kAccountRegion, kGameAccountName, kAccountMail, kLogonResponse };
// Indexed by Slot, so both lists must keep the same order; a swapped pair would put a value under
// the wrong name.
constexpr std::array<std::string_view, 6> kNames = {"address",           "session_key",  "account_region",
                                                    "game_account_name", "account_mail", "logon_response"};

Error missing(std::string_view name) {
  return Error::bgs(fmt::format("GameUtilities response has no {} attribute", name));
}

// The value goes through debug_text, which hides texts and shows a blob only by its length, so a
// mistyped secret does not end up in the error message.
Error mistyped(std::string_view name, const VariantValue& value, std::string_view expected) {
  return Error::bgs(fmt::format("GameUtilities attribute {} is {}, expected {}", name, debug_text(value), expected));
}

}  // namespace

Error region_out_of_range() { return Error::bgs("ZO2 account region is outside byte range"); }

Result<std::string> attribute_string(std::optional<VariantValue> slot, std::string_view name) {
  if (!slot) return fail(missing(name));
  if (kind_of(*slot) != VariantKind::String) return fail(mistyped(name, *slot, "string"));
  // The slot is a by-value parameter, so moving out of it leaves nothing behind for the caller to
  // reuse.
  return std::move(std::get<static_cast<std::size_t>(VariantKind::String)>(*slot));
}

Result<SecretBuffer> attribute_blob(std::optional<VariantValue> slot, std::string_view name) {
  if (!slot) return fail(missing(name));
  if (kind_of(*slot) != VariantKind::Blob) return fail(mistyped(name, *slot, "blob"));
  return std::move(std::get<static_cast<std::size_t>(VariantKind::Blob)>(*slot));
}

Result<Zo2Bootstrap> Zo2Bootstrap::decode(std::span<const std::uint8_t> body) {
  auto response = TRY(protocol::decode<protocol::ClientResponse>(body));

  std::array<std::optional<VariantValue>, kNames.size()> slots;
  for (auto& attribute : response.attribute) {
    std::size_t index = 0;
    while (index < kNames.size() && kNames[index] != attribute.name) ++index;
    if (index == kNames.size()) continue;
    // A repeated name is an error, not a case of the last one winning. Unrecognised names were
    // skipped above and may repeat freely.
    if (slots[index]) {
      return fail(Error::bgs(fmt::format("GameUtilities returned duplicate {}", kNames[index])));
    }
    // take_value picks the first present field and would quietly drop a second one, so the count
    // is checked before it. A count of exactly one also means the slot is filled below, which the
    // duplicate test relies on.
    if (present_field_count(attribute.value) != 1) {
      return fail(Error::bgs("GameUtilities Variant must contain exactly one typed value"));
    }
    slots[index] = take_value(std::move(attribute.value));
  }

  // The order of these steps decides which error is reported when several attributes are bad: a
  // missing address hides a missing session_key.
  auto address = TRY(attribute_string(std::move(slots[kAddress]), kNames[kAddress]));
  auto session_key = TRY(attribute_blob(std::move(slots[kSessionKey]), kNames[kSessionKey]));

  auto& region = slots[kAccountRegion];
  if (!region) return fail(missing(kNames[kAccountRegion]));
  if (kind_of(*region) != VariantKind::Unsigned) {
    return fail(mistyped(kNames[kAccountRegion], *region, "uint"));
  }
  const std::uint64_t region_value = std::get<static_cast<std::size_t>(VariantKind::Unsigned)>(*region);
  // Checked before the narrowing cast at the end, which would otherwise turn 256 into region 0.
  if (region_value > 255) return fail(region_out_of_range());

  auto name = TRY(attribute_string(std::move(slots[kGameAccountName]), kNames[kGameAccountName]));
  auto mail = TRY(attribute_string(std::move(slots[kAccountMail]), kNames[kAccountMail]));
  auto logon_response = TRY(attribute_blob(std::move(slots[kLogonResponse]), kNames[kLogonResponse]));

  // The limits here and below count bytes, not characters, so a name of 20 two-byte letters is 40
  // long and fails the limit of 32.
  if (address.empty() || address.size() > 255) {
    return fail(Error::bgs("ZO2 native endpoint has an invalid length"));
  }
  if (session_key.size() != 64) return fail(Error::bgs("ZO2 native session key is not 64 bytes"));
  if (name.empty() || name.size() > 32) {
    return fail(Error::bgs("ZO2 game-account name has an invalid length"));
  }
  if (mail.empty() || mail.size() > 320) {
    return fail(Error::bgs("ZO2 account mail has an invalid length"));
  }

  auto key = TRY(SecretBytes::make(std::move(session_key)));
  // logon_response has no length check above; make refuses an empty one, which gives the minimum
  // of 1 byte.
  auto logon = TRY(SecretBytes::make(std::move(logon_response)));  // on failure the key above is wiped

  return Zo2Bootstrap{std::move(address), std::move(key),  static_cast<std::uint8_t>(region_value),
                      std::move(name),    std::move(mail), std::move(logon)};
}

}  // namespace bgs::model
