/*
 * Builds the one-line trace of a transport control frame and its shorter debug node. The summary
 * walks the headers, recognises each by the members it holds and fills the route, correlation or
 * content part. Values of an unexpected shape print as a question mark or leave a part at its
 * default, so tracing does not fail on a malformed header.
 */
#include "native/model/message_frame.hpp"

#include <fmt/format.h>

namespace native::model {

namespace {

// The pointer refers into `s` and is null when the member is absent, so it must not outlive the
// struct.
const bsn::BsnValue* first_field(const bsn::BsnStruct& s, std::string_view name) {
  const bsn::BsnField* field = s.get(name);
  return field != nullptr ? &field->value : nullptr;
}

// A route name code as text: its bytes from the most significant down,
// zero bytes left out; a code with a byte outside 33..126 shows as hex.
// Example: 0x00414243 gives "ABC", 0x410A4243 gives "0x410a4243".
std::string route_name_text(std::uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto byte = static_cast<std::uint8_t>(code >> shift);
    if (byte == 0) continue;
    // Drops the characters gathered so far: in 0x410A4243 the "A" is already in `text` when 0x0A
    // turns the whole code to hex.
    if (byte <= 32 || byte > 126) return fmt::format("0x{:08x}", code);
    text += static_cast<char>(byte);
  }
  // A code of 0 skips all four bytes and gives an empty text.
  return text;
}

}  // namespace

std::string trace_value_text(const bsn::BsnValue* value) {
  // Each turn removes one optional layer. An absent optional yields null, which ends the loop.
  while (value != nullptr) {
    if (const auto* integer = value->as_integer()) return error::int128_to_string(*integer);
    const auto* optional = value->as_optional();
    if (optional == nullptr) break;
    value = optional->get();
  }
  return "?";
}

std::string ConnectionMessageFrame::trace_summary() const {
  std::string route = "route=? command=?";
  std::string correlation = "correlation=? reply=?";
  std::string content;
  for (const bsn::BsnStruct& header : headers) {
    const bsn::BsnValue* data = first_field(header, "m_data");
    if (data == nullptr) continue;
    const auto* choice = data->as_choice();
    if (choice == nullptr) continue;
    const auto* s = choice->value().as_struct();
    if (s == nullptr || s->fields.empty()) continue;
    // The kind is told by members, not by the choice's tag, and `m_name` is tested first, so a
    // struct that also has `m_id` counts as a route.
    if (const bsn::BsnValue* name = first_field(*s, "m_name")) {
      const auto* code = name->as_four_cc();
      route = fmt::format("route={} command={}", code != nullptr ? route_name_text(*code) : "?",
                          trace_value_text(first_field(*s, "m_command")));
      continue;
    }
    const bsn::BsnValue* id = first_field(*s, "m_id");
    if (id != nullptr && id->as_integer() != nullptr) {
      // A missing or non-boolean `m_reply` reads as false.
      const bsn::BsnValue* reply = first_field(*s, "m_reply");
      const bool is_reply = reply != nullptr && reply->as_bool() != nullptr && *reply->as_bool();
      correlation = fmt::format("correlation={} reply={}", error::int128_to_string(*id->as_integer()), is_reply);
      continue;
    }
    if (first_field(*s, "m_size") != nullptr) {
      // The leading space belongs to this part because the final format puts content directly
      // after the correlation; without content no double space appears.
      content = fmt::format(" size={} encoding={}", trace_value_text(first_field(*s, "m_size")),
                            trace_value_text(first_field(*s, "m_encoding")));
    }
  }
  std::string bytes = "[";
  for (std::size_t i = 0; i < payload.size(); ++i) {
    if (i != 0) bytes += ", ";
    bytes += fmt::format("{:02x}", payload[i]);
  }
  bytes += "]";
  return fmt::format("frame_type={} {} {}{} payload={}", error::int128_to_string(frame_type), route, correlation,
                     content, bytes);
}

DebugNode debug_node(const ConnectionMessageFrame& v) {
  return DebugNode::structure("ConnectionMessageFrame",
                              {{"frame_type", to_node(v.frame_type)},
                               {"header_count", to_node(v.headers.size())},
                               {"payload_bytes", to_node(v.payload.size())}},
                              /*non_exhaustive=*/true);
}

}  // namespace native::model
