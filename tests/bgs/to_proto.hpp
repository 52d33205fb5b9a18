/*
 * The overloads take a record by const reference and return a self-contained message by value, so
 * the record may change or go away afterwards. Two helpers bridge byte containers and the strings
 * that protobuf uses for bytes.
 */
#pragma once

// Our message records as libprotobuf messages, field for field, so a test can
// compare what our codec holds with what libprotobuf reads or writes.

#include <cstdint>
#include <span>
#include <string>

#include "bgs/protocol/connection.hpp"
#include "bgs/protocol/game_utilities.hpp"
#include "bgs/protocol/header.hpp"
#include "connection.pb.h"
#include "game_utilities.pb.h"
#include "ids.pb.h"
#include "rpc.pb.h"

namespace bgs_test {

pb::EntityId to_proto(const bgs::protocol::EntityId& m);
pb::ProcessId to_proto(const bgs::protocol::ProcessId& m);
pb::ObjectAddress to_proto(const bgs::protocol::ObjectAddress& m);
pb::ErrorInfo to_proto(const bgs::protocol::ErrorInfo& m);
pb::FanoutTarget to_proto(const bgs::protocol::FanoutTarget& m);
pb::Header to_proto(const bgs::protocol::Header& m);
pb::ConnectRequest to_proto(const bgs::protocol::ConnectRequest& m);
pb::BindResponse to_proto(const bgs::protocol::BindResponse& m);
pb::ContentHandle to_proto(const bgs::protocol::ContentHandle& m);
pb::ConnectionMeteringContentHandles to_proto(const bgs::protocol::ConnectionMeteringContentHandles& m);
pb::ConnectResponse to_proto(const bgs::protocol::ConnectResponse& m);
pb::EchoRequest to_proto(const bgs::protocol::EchoRequest& m);
pb::EchoResponse to_proto(const bgs::protocol::EchoResponse& m);
pb::Variant to_proto(const bgs::protocol::Variant& m);
pb::Attribute to_proto(const bgs::protocol::Attribute& m);
pb::ClientInfo to_proto(const bgs::protocol::ClientInfo& m);
pb::ClientRequest to_proto(const bgs::protocol::ClientRequest& m);
pb::ClientResponse to_proto(const bgs::protocol::ClientResponse& m);

// Works from the iterator range, so the length comes from the container and a zero byte doesn't
// end the string. An empty container gives an empty string.
template <class Container>
std::string as_string(const Container& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Returns a view, not a copy: the string must outlive the span and must not be resized meanwhile.
// A span kept from a temporary string would dangle.
inline std::span<const std::uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace bgs_test
