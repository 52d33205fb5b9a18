#pragma once

#include <string>
#include <variant>

#include "bsn/value.hpp"

namespace native::model {

// A record decoded generically: the whole body as a schema value.
struct Reflected {
  bsn::BsnValue value;
  friend bool operator==(const Reflected&, const Reflected&) = default;
};

// One decoded incoming record. The kinds keep the protocol's tag order;
// Reflected is tag 0, and the dedicated record kinds follow it as their
// decoders are added.
using IncomingMessage = std::variant<Reflected>;

// "Reflected(<value debug text>)".
std::string debug_text(const IncomingMessage& message);

}  // namespace native::model
