/*
 * Supplies the tests with metadata and protocols, from the generated file or from schema text, and
 * with a decoder for single records. Setup failures abort the process, so those helpers return
 * plain values and tests need not check them. decode_record returns its errors instead, since
 * tests look at them.
 */
#include "error/try.hpp"
#include "test_schema.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "bsn/bits.hpp"
#include "native/stream/record_route.hpp"
#include "schema_dsl/compile.hpp"

namespace native_test {

namespace {

// Being noreturn, it lets callers use a Result straight after the failed case has been dealt with.
[[noreturn]] void fatal(const std::string& what) {
  std::fprintf(stderr, "test schema: %s\n", what.c_str());
  std::abort();
}

metadata::ProtocolMetadata parse_or_die(std::vector<std::uint8_t> bytes) {
  auto parsed = metadata::ProtocolMetadata::parse(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
  if (!parsed) fatal(parsed.error().message());
  return std::move(*parsed);
}

}  // namespace

std::string generated_blob_path() { return VALTRICE_BUILD_METADATA_PATH; }

const std::vector<std::uint8_t>& generated_blob() {
  // The file is read on the first call only; later calls return a reference to the same bytes,
  // which live until the program ends.
  static const std::vector<std::uint8_t> blob = [] {
    std::ifstream in(VALTRICE_BUILD_METADATA_PATH, std::ios::binary);
    if (!in) fatal("cannot read " VALTRICE_BUILD_METADATA_PATH);
    return std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }();
  return blob;
}

metadata::ProtocolMetadata generated_metadata() { return parse_or_die(generated_blob()); }

native::protocol::Zo2NativeProtocol generated_protocol() {
  auto protocol = native::protocol::Zo2NativeProtocol::make(generated_metadata());
  if (!protocol) fatal(protocol.error().message());
  return std::move(*protocol);
}

metadata::ProtocolMetadata metadata_from(std::string_view description) {
  auto blob = schema_dsl::build_blob(description);
  if (!blob) fatal(blob.error().message);
  return parse_or_die(std::move(*blob));
}

std::string schema_description_text() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(VALTRICE_SCHEMA_SOURCE_DIR)) {
    if (entry.path().extension() == ".bsn") files.push_back(entry.path());
  }
  // Directory order is unspecified, so sorting keeps the joined text the same from run to run.
  std::sort(files.begin(), files.end());
  std::string text;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Keeps a last line without a newline from running into the next file.
    text += "\n";
  }
  return text;
}

native::protocol::Zo2NativeProtocol protocol_with(std::string_view extra, std::vector<std::string> replaced) {
  std::string text = schema_description_text();
  int renamed = 0;
  for (const std::string& name : replaced) {
    // The leading type and the trailing equals sign keep a name from matching a longer one that
    // starts with it.
    const std::string declaration = "type " + name + " =";
    const auto at = text.find(declaration);
    if (at == std::string::npos) fatal("no declaration of " + name);
    // The old declaration is renamed, not removed: Battlenet::Toon::Handle becomes
    // Replaced0::Battlenet::Toon::Handle. References by the old name then reach the declaration in
    // extra.
    text.replace(at, declaration.size(), "type Replaced" + std::to_string(renamed++) + "::" + name + " =");
  }
  text += "\n";
  text += extra;
  auto protocol = native::protocol::Zo2NativeProtocol::make(metadata_from(text));
  if (!protocol) fatal(protocol.error().message());
  return std::move(*protocol);
}

}  // namespace native_test

namespace native_test {

error::Result<native::model::IncomingMessage> decode_record(const native::protocol::Zo2NativeProtocol& protocol,
                                                            const std::vector<std::uint8_t>& bytes) {
  auto route = TRY(native::stream::routing_header(bytes));
  bsn::BitReader reader(bytes);
  TRY(reader.set_position(route.body_position));
  auto decoded = TRY(protocol.decode_incoming_from(reader, route));
  // Rounds the bits read up to whole bytes, so 14 bits count as 2. Bytes left over after the
  // record are an error.
  const std::uint64_t length = (reader.position() + 7) / 8;
  if (length != bytes.size()) {
    return error::fail(error::Error::transport("decoded " + std::to_string(length) + " bytes of a " +
                                               std::to_string(bytes.size()) + "-byte record"));
  }
  return std::move(decoded.second);
}

}  // namespace native_test
