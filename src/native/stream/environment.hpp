#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace native::stream {

// Diagnostic switches are read at the point of use. A switch is on when the
// variable is set to anything, the empty value included.
bool env_switch(const char* name);

// A variable that carries a value: absent when unset or not valid UTF-8.
std::optional<std::string> env_text(const char* name);

// One line to standard error, written whole in one call.
void trace_line(std::string_view line);

}  // namespace native::stream
