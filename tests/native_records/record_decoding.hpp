#pragma once

// What the record tests share: the generated protocol, and decoding whole
// records as the record stream does (the route from the header, the body
// through the protocol's entry point).

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bsn/bits.hpp"
#include "native/model/incoming_message.hpp"
#include "native/protocol/zo2_native_protocol.hpp"
#include "native/stream/record_route.hpp"
#include "test_schema.hpp"

namespace records_test {

using Bytes = std::vector<std::uint8_t>;

// The generated protocol, built once for the whole test program.
inline const native::protocol::Zo2NativeProtocol& protocol() {
  static const native::protocol::Zo2NativeProtocol p = native_test::generated_protocol();
  return p;
}

// The payload of kind K of one whole record (a test failure otherwise).
template <native::model::IncomingKind K>
native::model::IncomingPayload<K> decode_as(const native::protocol::Zo2NativeProtocol& protocol, const Bytes& bytes) {
  auto message = native_test::decode_record(protocol, bytes);
  if (!message) {
    ADD_FAILURE() << message.error().message();
    return {};
  }
  const auto* payload = native::model::incoming_if<K>(*message);
  if (payload == nullptr) {
    ADD_FAILURE() << "decoded as " << native::model::debug_text(*message);
    return {};
  }
  return *payload;
}

// Every proper prefix of the record (the header's two bytes and more) is a
// shortage, never a message or another failure.
inline void expect_every_prefix_incomplete(const native::protocol::Zo2NativeProtocol& protocol, const Bytes& bytes) {
  for (std::size_t n = 2; n < bytes.size(); ++n) {
    const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    auto route = native::stream::routing_header(prefix);
    ASSERT_TRUE(route);
    bsn::BitReader reader(prefix);
    ASSERT_TRUE(reader.set_position(route->body_position));
    auto decoded = protocol.decode_incoming_from(reader, *route);
    ASSERT_FALSE(decoded) << "a " << n << "-byte prefix of " << bytes.size() << " bytes decoded";
    EXPECT_TRUE(decoded.error().is(error::ErrorKind::IncompleteFrame))
        << n << " of " << bytes.size() << " bytes: " << decoded.error().message();
  }
}

// A reader over a hand-packed body, standing at its first bit; the bytes
// must outlive it.
inline bsn::BitReader body_reader(const Bytes& bytes) {
  bsn::BitReader reader(bytes);
  EXPECT_TRUE(reader.set_position(11));
  return reader;
}

}  // namespace records_test
