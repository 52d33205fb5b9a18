#pragma once

// An environment variable set for the length of a test, for the diagnostic
// switches the chat server client reads once: the switches are read again
// whenever a variable is set or unset here.

#include <cstdlib>

#include "native/stream/environment.hpp"

namespace native_test {

// Sets `name` to `value` now and unsets it when it goes out of scope.
// Example: ScopedEnv trace("ZO2_TRACE_NATIVE_ROUTES", ""); leaves the variable
// set to the empty text until the end of the block.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    ::setenv(name, value, 1);
    native::stream::reload_trace_switches();
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    ::unsetenv(name_);
    native::stream::reload_trace_switches();
  }

 private:
  const char* name_;
};

}  // namespace native_test
