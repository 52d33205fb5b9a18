/*
 * Pins what callers see of an error: its kind, its text, the predicates over operating system
 * errors and what added context does, along with the decimal form of Int128. Texts are compared as
 * whole strings, so a changed word or separator fails here. The tests share no state and can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "error/error.hpp"

using error::Error;
using error::ErrorKind;
using error::Int128;

TEST(ErrorTest, EveryKindRendersItsText) {
  const Int128 minus_two = -2;
  struct Case {
    Error error;
    ErrorKind kind;
    const char* text;
  };
  // The two decode rows fix how a field path is shown: its pairs print in the order given, each as
  // message.field and a colon, before the description. An empty path adds nothing, not even a
  // separator.
  const Case cases[] = {
      {Error::bgs("x"), ErrorKind::Bgs, "bgs protocol error: x"},
      {Error::bsn("x"), ErrorKind::Bsn, "bsn protocol error: x"},
      {Error::metadata("x"), ErrorKind::Metadata, "metadata error: x"},
      {Error::authentication("x"), ErrorKind::Authentication, "authentication error: x"},
      {Error::native_protocol("x"), ErrorKind::NativeProtocol, "native protocol error: x"},
      {Error::unsupported_route(3, 17), ErrorKind::UnsupportedRoute,
       "unsupported native record route slot=3 command=17"},
      {Error::native_rejected(minus_two), ErrorKind::NativeRejected, "native server rejected the connection: error=-2"},
      {Error::resume_rejected(minus_two, 30), ErrorKind::ResumeRejected,
       "native Battle.net resume was rejected (error=-2 wait=30)"},
      {Error::incomplete_frame("x"), ErrorKind::IncompleteFrame, "incomplete frame: x"},
      {Error::server_rejected("x"), ErrorKind::ServerRejected, "server rejected the request: x"},
      {Error::transport("x"), ErrorKind::Transport, "transport error: x"},
      {Error::io({"disk on fire", std::nullopt}), ErrorKind::Io, "disk on fire"},
      {Error::websocket("The WebSocket stream was gracefully closed"), ErrorKind::WebSocket,
       "The WebSocket stream was gracefully closed"},
      {Error::decode({"invalid wire type", {}}), ErrorKind::Decode,
       "failed to decode Protobuf message: invalid wire type"},
      {Error::decode({"invalid wire type", {{"Header", "token"}, {"Outer", "header"}}}), ErrorKind::Decode,
       "failed to decode Protobuf message: Header.token: Outer.header: invalid wire type"},
      {Error::url("mismatch"), ErrorKind::Url, "mismatch"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind) << c.text;
    EXPECT_EQ(c.error.message(), c.text);
    EXPECT_EQ(fmt::format("{}", c.error), c.text);
  }
  // Counted from 0, the table's 15 kinds end at 14, so a kind put in before Url moves this number
  // and fails here.
  EXPECT_EQ(static_cast<int>(ErrorKind::Url), 14);
}

TEST(ErrorTest, OsErrorCarriesTheSystemDescriptionAndNumber) {
  const Error e = Error::os(ENOENT);
  EXPECT_EQ(e.kind(), ErrorKind::Io);
  // The description is taken from strerror because its wording belongs to the C library; the 2 is
  // ENOENT's number on Linux.
  EXPECT_EQ(e.message(), std::string(std::strerror(ENOENT)) + " (os error 2)");
}

TEST(ErrorTest, OnlyAnEmptyReadIsAnIdleTimeout) {
  EXPECT_TRUE(Error::os(EAGAIN).is_idle_timeout());
  EXPECT_TRUE(Error::os(EAGAIN).is_would_block());
  EXPECT_TRUE(Error::os(ETIMEDOUT).is_idle_timeout());
  EXPECT_FALSE(Error::os(ETIMEDOUT).is_would_block());
  EXPECT_TRUE(Error::os(EINTR).is_idle_timeout());
  EXPECT_TRUE(Error::os(EINTR).is_interrupted());
  EXPECT_FALSE(Error::os(ECONNRESET).is_idle_timeout());
  EXPECT_FALSE(Error::io(error::IoFailure{"native Battle.net connection closed", std::nullopt}).is_idle_timeout());
  // The words alone do not make a timeout: this error is built from a text, not from a system
  // error number.
  EXPECT_FALSE(Error::transport("timed out").is_idle_timeout());
}

TEST(ErrorTest, ContextJoinsOnlyOntoBsn) {
  // The text after the prefix grows from "T" to "T; A" and then "T; A; B", in the order of the
  // calls.
  const Error joined = Error::bsn("T").with_context("A").with_context("B");
  EXPECT_EQ(joined.message(), "bsn protocol error: T; A; B");

  const Error metadata = Error::metadata("bad");
  EXPECT_EQ(metadata.with_context("ignored"), metadata);
  const Error incomplete = Error::incomplete_frame("need 8 bits at position 0, only 0 remain");
  EXPECT_EQ(incomplete.with_context("ignored"), incomplete);
}

TEST(ErrorTest, Int128DecimalCoversTheExtremes) {
  const Int128 max = std::numeric_limits<Int128>::max();
  const Int128 min = std::numeric_limits<Int128>::min();
  EXPECT_EQ(error::int128_to_string(0), "0");
  EXPECT_EQ(error::int128_to_string(-1), "-1");
  EXPECT_EQ(error::int128_to_string(static_cast<Int128>(UINT64_MAX)), "18446744073709551615");
  EXPECT_EQ(error::int128_to_string(max), "170141183460469231731687303715884105727");
  // The magnitude of the minimum, 2^127, is one more than the maximum, so a conversion that first
  // negates the value as an Int128 would overflow here.
  EXPECT_EQ(error::int128_to_string(min), "-170141183460469231731687303715884105728");
}
