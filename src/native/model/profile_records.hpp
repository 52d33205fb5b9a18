#pragma once

// The answers of the profile service: a block of a profile read, the address
// of a profile, and the handle of a toon known by name.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "error/int128.hpp"
#include "native/model/debug_form.hpp"
#include "native/model/identity.hpp"
#include "native/model/identity_debug.hpp"

namespace native::model {

// A profile read begins: how many packets follow and of which record type.
struct ProfileReadStart {
  std::uint32_t packet_count = 0;
  error::Int128 record_type = 0;
  friend bool operator==(const ProfileReadStart&, const ProfileReadStart&) = default;
};
// One block of profile data.
struct ProfileReadBlock {
  std::vector<std::uint8_t> data;
  friend bool operator==(const ProfileReadBlock&, const ProfileReadBlock&) = default;
};
// The read failed with this code.
struct ProfileReadFailure {
  std::uint16_t code = 0;
  friend bool operator==(const ProfileReadFailure&, const ProfileReadFailure&) = default;
};
// No data.
struct ProfileReadCache {
  friend bool operator==(const ProfileReadCache&, const ProfileReadCache&) = default;
};

// The four kinds in wire choice order 0 to 3.
using ProfileReadResult = std::variant<ProfileReadStart, ProfileReadBlock, ProfileReadFailure, ProfileReadCache>;

struct ProfileReadResponse {
  std::uint32_t request_id = 0;  // as the profile read request carried it
  ProfileReadResult result;
  friend bool operator==(const ProfileReadResponse&, const ProfileReadResponse&) = default;
};

// A successful answer carries an address unless it is all zero; a failed
// one carries the error.
struct ProfileAddressQueryResponse {
  std::uint32_t request_id = 0;
  std::optional<ProfileAddress> address;
  std::optional<std::uint32_t> error;
  friend bool operator==(const ProfileAddressQueryResponse&, const ProfileAddressQueryResponse&) = default;
};

// The answer to a toon-name resolution: the name asked about, the result
// code (0 = success) and the handle when the answer holds one.
struct ToonNameResolved {
  ToonFullName name;
  std::uint16_t result = 0;
  std::optional<ToonHandle> handle;
  friend bool operator==(const ToonNameResolved&, const ToonNameResolved&) = default;
};

// "Start { packet_count: 2, record_type: 3 }", "Block([1, 2])", "Failure(5)", "Cache".
inline DebugNode debug_node(const ProfileReadStart& v) {
  return record("Start", "packet_count", v.packet_count, "record_type", v.record_type);
}
inline DebugNode debug_node(const ProfileReadBlock& v) { return DebugNode::tuple("Block", {to_node(v.data)}); }
inline DebugNode debug_node(const ProfileReadFailure& v) { return DebugNode::tuple("Failure", {to_node(v.code)}); }
inline DebugNode debug_node(const ProfileReadCache&) { return DebugNode::atom("Cache"); }
inline DebugNode debug_node(const ProfileReadResponse& v) {
  return record("ProfileReadResponse", "request_id", v.request_id, "result", v.result);
}
inline DebugNode debug_node(const ProfileAddressQueryResponse& v) {
  return record("ProfileAddressQueryResponse", "request_id", v.request_id, "address", v.address, "error", v.error);
}
inline DebugNode debug_node(const ToonNameResolved& v) {
  return record("ToonNameResolved", "name", v.name, "result", v.result, "handle", v.handle);
}

}  // namespace native::model
