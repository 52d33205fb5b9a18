// The requests of the resume/proof handshake and the switch to protection.

#include <array>

#include "error/try.hpp"
#include "native/protocol/four_cc.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace native::protocol {

namespace {

using bsn::BsnValue;

// Both names are views, so they must refer to text that outlives the table; the rows below use
// string literals. resume_request() turns them into FourCC values when it builds each element.
struct ComponentVersion {
  std::string_view program;
  std::string_view component;
  std::uint32_t version;
};

// The component versions the resume request announces, in this order.
constexpr std::array<ComponentVersion, 5> kComponentVersions = {{
    {"S2", "NGD1", 1539890369},
    {"S2", "NGD2", 4208867890},
    {"S2", "NGD3", 202543973},
    {"S2", "NGD4", 2260189421},
    {"Bnet", "Mc64", 661159},
}};

// Copies the text's bytes as they are, with no terminator and no check of their encoding, for
// schema members that hold raw bytes instead of a string.
BsnValue bytes_of(std::string_view text) {
  return BsnValue::bytes(std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace

// Looks up the nested type ids from the outside in, then builds the values from the inside out,
// because struct_value() needs the exact type of each level. The first failed look-up ends the
// call with its error, so a partly built request is not returned.
error::Result<std::vector<std::uint8_t>> Zo2NativeProtocol::resume_request(const bgs::model::Zo2Bootstrap& bootstrap,
                                                                           std::optional<std::uint8_t> region) const {
  auto common_type = TRY(member_type(types_.resume_request, "RequestCommon"));
  auto versions_type = TRY(member_type(common_type, "m_versions"));
  auto version_type = TRY(array_element(versions_type));

  // One struct per table row, appended in table order, so reordering kComponentVersions reorders
  // the array in the request.
  std::vector<BsnValue> versions;
  for (const ComponentVersion& row : kComponentVersions) {
    FieldList fields;
    fields.emplace_back("m_programId", BsnValue::four_cc(four_cc(row.program)));
    fields.emplace_back("m_component", BsnValue::four_cc(four_cc(row.component)));
    fields.emplace_back("m_version", BsnValue::integer(row.version));
    auto element = TRY(struct_value(version_type, std::move(fields)));
    versions.push_back(std::move(element));
  }

  FieldList common_fields;
  common_fields.emplace_back("m_program", BsnValue::four_cc(four_cc("S2")));
  common_fields.emplace_back("m_platform", BsnValue::four_cc(four_cc("Mc64")));
  common_fields.emplace_back("m_locale", BsnValue::four_cc(four_cc("enUS")));
  common_fields.emplace_back("m_versions", BsnValue::array(std::move(versions)));
  auto common = TRY(struct_value(common_type, std::move(common_fields)));

  FieldList fields;
  fields.emplace_back("RequestCommon", std::move(common));
  fields.emplace_back("m_account", bytes_of(bootstrap.account_mail));
  // A given region wins over the bootstrap's. The test is for presence, not for a nonzero value,
  // so a region of 0 is sent as 0 and does not fall back to account_region.
  fields.emplace_back("m_gameAccountRegion", BsnValue::integer(region ? *region : bootstrap.account_region));
  fields.emplace_back("m_gameAccountName", bytes_of(bootstrap.game_account_name));
  auto request = TRY(struct_value(types_.resume_request, std::move(fields)));
  return encode_request(stream::routes::kResume, types_.resume_request, request);
}

// Wraps each answer in a struct of its own, since the elements of m_response are structs with an
// m_data member and not bare bytes. The answers keep the caller's order, and an empty list gives
// an empty array, not an error.
error::Result<std::vector<std::uint8_t>> Zo2NativeProtocol::proof_response(
    const std::vector<std::vector<std::uint8_t>>& answers) const {
  auto list_type = TRY(member_type(types_.proof_response, "m_response"));
  auto element_type = TRY(array_element(list_type));
  std::vector<BsnValue> elements;
  for (const auto& answer : answers) {
    FieldList fields;
    fields.emplace_back("m_data", BsnValue::bytes(answer));
    auto element = TRY(struct_value(element_type, std::move(fields)));
    elements.push_back(std::move(element));
  }
  FieldList fields;
  fields.emplace_back("m_response", BsnValue::array(std::move(elements)));
  auto response = TRY(struct_value(types_.proof_response, std::move(fields)));
  return encode_request(stream::routes::kProof, types_.proof_response, response);
}

// The body is a struct built with no fields, so the route in the header is what tells the request
// apart.
error::Result<std::vector<std::uint8_t>> Zo2NativeProtocol::enable_encryption() const {
  auto value = TRY(struct_value(types_.enable_encryption, {}));
  return encode_request(stream::routes::kEnableEncryption, types_.enable_encryption, value);
}

}  // namespace native::protocol
