#pragma once

// The generated protocol metadata and protocols built from it or from small
// schemas stated inline, for the native tests.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "metadata/protocol_metadata.hpp"
#include "native/model/incoming_message.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace native_test {

// Where the build wrote zo2-97364-metadata.bin. Only this folder's
// test_schema.cpp is compiled with the build folder's path, so the compiler
// cache serves every other test file to a checkout in another folder.
std::string generated_blob_path();

// The bytes of the generated zo2-97364-metadata.bin.
const std::vector<std::uint8_t>& generated_blob();

// The generated metadata, parsed (aborts when it does not parse).
metadata::ProtocolMetadata generated_metadata();

// A protocol over the generated metadata (aborts when it cannot be built).
native::protocol::Zo2NativeProtocol generated_protocol();

// Metadata parsed from a schema description (aborts on any error).
metadata::ProtocolMetadata metadata_from(std::string_view description);

}  // namespace native_test

namespace native_test {

// The text of every schema description file of protocol/bsn, in name order.
std::string schema_description_text();

// A protocol over the generated description with `extra` appended (further
// types for a test) and, first, each named `type` declaration renamed out of
// the way so that `extra` can declare it anew. Aborts on any error.
// Example: protocol_with("type Battlenet::Token = u64\n", {"Battlenet::Token"}).
native::protocol::Zo2NativeProtocol protocol_with(std::string_view extra, std::vector<std::string> replaced = {});

}  // namespace native_test

namespace native_test {

// Decodes one whole record as the record stream does: the route from its
// header, the body through the protocol. A record whose decoded length is
// not exactly the bytes given fails with a Transport error naming both.
error::Result<native::model::IncomingMessage> decode_record(const native::protocol::Zo2NativeProtocol& protocol,
                                                            const std::vector<std::uint8_t>& bytes);

}  // namespace native_test
