#pragma once

// The one way an error is passed up: TRY(expr) evaluates a Result (any
// std::expected) and either yields its value or returns its error,
// unchanged, from the enclosing function, which returns a std::expected of
// any value type with the same error type.
//
// Example: auto count = TRY(reader.read(6)); binds the six bits, or returns
// the reader's Error::IncompleteFrame; TRY(writer.write(1, 1)); only checks.
//
// A statement expression (a GNU extension that g++ and clang both take) is
// what lets one macro serve as an expression with a value and as a
// statement; no other form of early return composes like this.

#include <expected>
#include <utility>

#include "error/error.hpp"

namespace error::detail {

// The value out of a result that holds one: moved out of a temporary or of
// std::move(named), copied out of a named result.
template <class T, class E>
T take_value(std::expected<T, E>&& result) {
  return std::move(*result);
}

template <class T, class E>
T take_value(const std::expected<T, E>& result) {
  return *result;
}

template <class E>
void take_value(std::expected<void, E>&&) {}

template <class E>
void take_value(const std::expected<void, E>&) {}

}  // namespace error::detail

namespace error {

// A result kept for later, looked at without a copy: the address of its
// value, or its error. Example: const T& t = *TRY(error::borrow(kept));
template <class T>
Result<const T*> borrow(const Result<T>& kept) {
  if (!kept) return fail(kept.error());
  return &*kept;
}

}  // namespace error

#define TRY(...)                                                                                          \
  ({                                                                                                      \
    auto&& try_result_ = (__VA_ARGS__);                                                                   \
    if (!try_result_) return ::std::unexpected(std::forward<decltype(try_result_)>(try_result_).error()); \
    ::error::detail::take_value(std::forward<decltype(try_result_)>(try_result_));                        \
  })
