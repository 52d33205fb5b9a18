#pragma once

// A transport control frame of the chat server (route 1, 13). The client
// takes no action on it; the record stream traces a one-line summary of each
// one when ZO2_TRACE_MESSAGE_FRAMES is set.

#include <cstdint>
#include <string>
#include <vector>

#include "bsn/value.hpp"
#include "error/int128.hpp"
#include "native/model/debug_form.hpp"

namespace native::model {

struct ConnectionMessageFrame {
  error::Int128 frame_type = 0;
  // Each header kept whole; its member "m_data" is a choice of a route,
  // correlation, content or stream struct.
  std::vector<bsn::BsnStruct> headers;
  std::vector<std::uint8_t> payload;

  // The trace line's text, e.g.
  // "frame_type=129 route=TrnC command=3 correlation=0 reply=false size=4
  // encoding=1 payload=[00, 00, 00, 00]". A part whose header is missing or
  // malformed keeps its default ("route=? command=?", "correlation=?
  // reply=?", no content part); a later header replaces an earlier one.
  std::string trace_summary() const;

  friend bool operator==(const ConnectionMessageFrame&, const ConnectionMessageFrame&) = default;
};

// Follows present optionals inward: an integer gives its decimal text,
// anything else (an absent value included) "?".
// Example: trace_value_text(Optional(Some(Integer(-4)))) == "-4".
std::string trace_value_text(const bsn::BsnValue* value);

// Neither headers nor payload bytes are shown, only their counts:
// ConnectionMessageFrame { frame_type: 129, header_count: 4, payload_bytes: 11, .. }.
DebugNode debug_node(const ConnectionMessageFrame& v);

}  // namespace native::model
