#pragma once

// Whole-message encoding and decoding of the Game Service messages.

#include <span>

#include "bgs/model/wiping_allocator.hpp"
#include "wire/fields.hpp"
#include "wire/writer.hpp"

namespace bgs::protocol {

// The exact encoding of one message, in a wiping buffer (request bodies carry
// credentials and keys). Example: encode(ConnectRequest{}) is 18 01.
template <class M>
model::SecretBuffer encode(const M& m) {
  return wire::encode<model::SecretBuffer>(m);
}

// Strict decoding of one whole message; failures are `Error::Decode` with
// the (message, field) context, innermost first.
template <class M>
error::Result<M> decode(std::span<const std::uint8_t> bytes) {
  return wire::decode<M>(bytes);
}

}  // namespace bgs::protocol
