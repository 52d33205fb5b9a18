/*
 * Checks a received record before its contents are used: that it is not a rejection, that it came
 * on the wanted route, and that its value is a struct whose members can be read. Each check hands
 * back an error::Result, so callers can chain them with TRY and stop at the first failure.
 */
#include "error/try.hpp"
#include "native/client/record_checks.hpp"

#include <fmt/format.h>

#include "native/protocol/value_rules.hpp"

namespace native::client {

namespace {

const bsn::BsnStruct* reflected_struct(const ReceivedRecord& record) {
  const auto* reflected = std::get_if<model::Reflected>(&record.message);
  return reflected != nullptr ? reflected->value.as_struct() : nullptr;
}

}  // namespace

// The route is tested first, so other records pass without their message being looked at. A record
// on (1, 1) always ends in a failure: native_rejected when m_error reads as an integer, otherwise
// the error of the step that could not read it.
error::Result<void> raise_if_boom(const ReceivedRecord& record) {
  if (record.route.slot != 1 || record.route.command != 1) return {};
  auto boom = TRY(record_struct(record, "Connection/Boom"));
  auto code_value = TRY(protocol::member_by_name(*boom, "m_error"));
  auto code = TRY(protocol::as_integer(*code_value, "m_error"));
  return error::fail(error::Error::native_rejected(code));
}

error::Result<void> expect_route(const ReceivedRecord& record, std::uint8_t slot, std::uint8_t command) {
  if (record.route.slot == slot && record.route.command == command) return {};
  return error::fail(
      error::Error::native_protocol(fmt::format("unexpected native record route slot={} command={}",
                                                stream::slot_text(record.route.slot), record.route.command)));
}

// The pointer is borrowed from the record, which must outlive its use.
error::Result<const bsn::BsnStruct*> record_struct(const ReceivedRecord& record, std::string_view name) {
  if (const auto* s = reflected_struct(record)) return s;
  return error::fail(error::Error::native_protocol(fmt::format("{} is not a struct", name)));
}

// A missing member and one of another type give the same error.
error::Result<bool> required_bool(const bsn::BsnStruct& value, std::string_view member) {
  const bsn::BsnField* field = value.get(member);
  if (field != nullptr) {
    if (const bool* b = field->value.as_bool()) return *b;
  }
  return error::fail(error::Error::native_protocol(fmt::format("native struct field {} is not a bool", member)));
}

}  // namespace native::client
