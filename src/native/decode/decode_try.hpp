#pragma once

// Failure propagation for the hand-written record decoders, which read dozens
// of fields each: every read either yields its value or ends the decode with
// the read's own error, unchanged (a shortage stays Error::IncompleteFrame).
//
// Example: DECODE_TRY(count, reader.read(6)); binds `count` to the six bits.

#include <utility>

#include "error/error.hpp"

// Binds `name` to the value of `expr`, or returns its error.
#define DECODE_TRY(name, expr)                                               \
  auto name##_result = (expr);                                               \
  if (!name##_result) return ::error::fail(std::move(name##_result.error())); \
  auto name = std::move(*name##_result)

// Runs `expr` for its effect (a skipped field), or returns its error.
#define DECODE_CHECK(expr)                                                     \
  do {                                                                         \
    if (auto decode_check_result = (expr); !decode_check_result) {             \
      return ::error::fail(std::move(decode_check_result.error()));            \
    }                                                                          \
  } while (false)
