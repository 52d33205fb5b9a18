/*
 * Gives checked access to decoded values, turning a missing field or a wrong kind into a protocol
 * error that carries the caller's name for it. The pointers returned refer into the value passed
 * in, so that value must outlive them and stay unchanged while they are used.
 */
#include "native/protocol/value_rules.hpp"

#include <fmt/format.h>

namespace native::protocol {

namespace {

error::Error not_a(std::string_view name, std::string_view what) {
  return error::Error::native_protocol(fmt::format("{} is not {}", name, what));
}

}  // namespace

// Stops at an absent optional and returns that optional itself, so the kind tests below fail on it
// with their usual message. A value that is no optional is returned as it is.
const bsn::BsnValue& unwrap_present(const bsn::BsnValue& value) {
  const bsn::BsnValue* v = &value;
  while (const auto* optional = v->as_optional()) {
    if (!optional->has_value()) break;
    v = optional->get();
  }
  return *v;
}

// The field's value is returned with its optionals still around it, so a caller can tell an absent
// optional from a missing field.
error::Result<const bsn::BsnValue*> member_by_name(const bsn::BsnStruct& value, std::string_view member) {
  const bsn::BsnField* field = value.get(member);
  if (field == nullptr) {
    return error::fail(error::Error::native_protocol(fmt::format("native struct is missing {}", member)));
  }
  return &field->value;
}

error::Result<const bsn::BsnStruct*> as_struct(const bsn::BsnValue& value, std::string_view name) {
  if (const auto* s = unwrap_present(value).as_struct()) return s;
  return error::fail(not_a(name, "a struct"));
}

error::Result<const std::vector<bsn::BsnValue>*> as_array(const bsn::BsnValue& value, std::string_view name) {
  if (const auto* a = unwrap_present(value).as_array()) return a;
  return error::fail(not_a(name, "an array"));
}

error::Result<const std::vector<std::uint8_t>*> as_bytes(const bsn::BsnValue& value, std::string_view name) {
  if (const auto* b = unwrap_present(value).as_bytes()) return b;
  return error::fail(not_a(name, "bytes"));
}

error::Result<const bsn::BsnChoice*> as_choice(const bsn::BsnValue& value, std::string_view name) {
  if (const auto* c = unwrap_present(value).as_choice()) return c;
  return error::fail(not_a(name, "a choice"));
}

// Returns a copy, unlike the other rules, so the result does not depend on the value's lifetime.
error::Result<error::Int128> as_integer(const bsn::BsnValue& value, std::string_view name) {
  if (const auto* i = unwrap_present(value).as_integer()) return *i;
  return error::fail(not_a(name, "an integer"));
}

}  // namespace native::protocol
