#pragma once

// Failure propagation for the fake chat server's record builders, which
// look up and build a value at nearly every step.
//
// Example: PEER_TAKE(type, protocol.incoming_type(5, 1)); binds `type` to
// the type id, or returns the look-up's error from the enclosing function.

#include "error/error.hpp"

// `auto& name = *expr` when expr succeeds; its error is returned otherwise.
#define PEER_TAKE(name, expr)                                       \
  auto name##_result = (expr);                                      \
  if (!name##_result) return ::error::fail(name##_result.error()); \
  auto& name = *name##_result
