// Writes the seeds a program makes, from the tests' fixtures and the
// shipped schema (the record seeds are the default value of every incoming
// route type), a folder per target:
//   fuzz_write_seeds <folder>
// scripts/fuzz runs it before fuzzing; fuzz/corpus keeps only the seeds no
// program makes.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bgs/frame.hpp"
#include "bgs/protocol/codec.hpp"
#include "bgs/protocol/game_utilities.hpp"
#include "bsn/codec.hpp"
#include "fuzz_support.hpp"
#include "heavy_notes.hpp"
#include "native/protocol/zo2_native_protocol.hpp"
#include "schema_dsl/compile.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace bp = bgs::protocol;

std::filesystem::path g_root;

Bytes hex(std::string_view text) {
  Bytes out;
  int high = -1;
  for (char c : text) {
    int v = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                   : -1;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

void write(const std::string& target, const std::string& name, const Bytes& bytes) {
  const auto folder = g_root / target;
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s/%s\n", target.c_str(), name.c_str());
    std::exit(1);
  }
}

Bytes blob_of(std::string_view description) {
  auto blob = schema_dsl::build_blob(description);
  if (!blob) {
    std::fprintf(stderr, "seed schema: %s\n", blob.error().message.c_str());
    std::exit(1);
  }
  return *blob;
}

// Small schemas in the manner of the codec and metadata tests: every kind
// once, explicit and implicit indices, a member without a name.
constexpr std::string_view kEveryKind = R"(
type Count = u8
type Flag = bool
type Counts = array(3, 0, 7) of Count
type Data = bytes(4, 0, 15)
type Bits = bitarray(5, 0, 31)
type Digest = blob[4]
type Either = choice(2, 0, 3) { 0 number: Count, 3 flag: Flag }
type Colour = enum(3, -1, 5) { -1 none, 4 red }
type Code = fourcc
type Nothing = void
type MaybeCount = optional Count
type Single = float32
type Double = float64
type Text = string(5, 0, 10)
type CountAlias = alias Count
type Everything = struct {
  m_count: Count, _: Flag, m_counts: Counts, m_data: Data, m_bits: Bits, m_digest: Digest,
  m_either: Either, m_colour: Colour, m_code: Code, m_nothing: Nothing, m_maybe: MaybeCount,
  m_single: Single, m_double: Double, m_text: Text, m_alias: CountAlias
}
)";
constexpr std::string_view kOneType = "type Flag = bool\n";
constexpr std::string_view kNested = R"(
type Handle = struct { m_region: u8, 3 m_realm: u32, 7 m_id: u64 }
type Handles = array[2] of Handle
type Pick = choice(1, 0, 1) { 0 handle: Handle, 1 handles: Handles }
)";

void metadata_seeds() {
  const Bytes every = blob_of(kEveryKind), one = blob_of(kOneType), nested = blob_of(kNested);
  write("metadata_parse", "every_kind", every);
  write("metadata_parse", "one_type", one);
  write("metadata_parse", "nested", nested);
  write("metadata_scan", "garbage_then_blob", join({text("MZ\x90"), every}));
  write("metadata_scan", "two_blobs", join({one, nested}));
  write("metadata_scan", "blob_inside_image", join({Bytes(17, 0), nested, Bytes(9, 0xCC)}));
}

// A value of the type: what a run of equal bytes decodes to (all zero bits
// give minimal counts, lengths and integers; other patterns reach a choice
// whose smallest index is not declared).
std::optional<bsn::BsnValue> some_value(const metadata::ProtocolMetadata& m, std::uint32_t type) {
  for (std::uint8_t fill : {0x00, 0x55, 0xFF, 0x11}) {
    const Bytes bits(512, fill);
    if (auto decoded = bsn::BsnCodec::decode(m, type, bits, std::nullopt, 0)) return decoded->value;
  }
  return std::nullopt;
}

// The root type of every incoming route with some value of it encoded: as a
// body for the codec and as a whole record for the stream.
void record_seeds() {
  auto protocol = native::protocol::Zo2NativeProtocol::make(fuzz::shipped_schema());
  if (!protocol) {
    std::fprintf(stderr, "protocol: %s\n", protocol.error().message().c_str());
    std::exit(1);
  }
  const auto routes = native::protocol::incoming_route_table();
  Bytes stream;
  for (std::size_t i = 0; i < routes.size(); ++i) {
    const auto& route = routes[i];
    const std::uint32_t type = *protocol->incoming_type(route.slot, route.command);
    auto value = some_value(protocol->metadata(), type);
    if (!value) {
      std::fprintf(stderr, "no seed value for route %u:%u\n", route.slot, route.command);
      continue;
    }
    bsn::BitWriter body;
    if (!bsn::BsnCodec::encode_into(protocol->metadata(), body, type, *value)) continue;
    const std::string name = std::to_string(route.slot) + "_" + std::to_string(route.command);
    write("bsn_decode", name, join({Bytes{static_cast<std::uint8_t>(i), 0}, body.bytes()}));
    auto record = protocol->encode_request(route.command, route.slot, type, *value);
    if (!record) continue;
    write("native_record_stream", name, *record);
    stream.insert(stream.end(), record->begin(), record->end());
  }
  write("native_record_stream", "every_route", stream);
}

void frame_seeds() {
  // frame_test: the connect request, a response up to the end, a body with
  // its size, and a response header as libprotobuf writes it.
  write("bgs_frame", "connect", hex("00 0B 08 00 10 01 18 00 5D 91 69 44 65 18 01"));
  write("bgs_frame", "empty_body", hex("00 05 08 FE 01 18 05"));
  write("bgs_frame", "sized_body", hex("00 04 18 01 28 02 0A 0B"));
  write("bgs_frame", "response", join({hex("00 09 08 FE 01 18 09 28 03 30 00"), text("xyz")}));
  // messages_test: unknown fields skipped, a nested error.
  const Bytes skipped = hex("08 FE 01 60 05 18 07 8A 01 02 61 62 8B 01 08 01 8C 01 9D 01 01 02 03 04");
  write("bgs_frame", "skipped_fields", join({Bytes{0, static_cast<std::uint8_t>(skipped.size())}, skipped}));
  const Bytes nested = hex("3A 0A 0A 00 10 03 18 91 D3 91 AA 06");
  write("bgs_frame", "nested_error", join({Bytes{0, static_cast<std::uint8_t>(nested.size())}, nested}));
}

Bytes attribute(std::string_view name, bp::Variant value) {
  bp::Attribute a{std::string(name), std::move(value)};
  const auto bytes = bp::encode(a);
  return join({Bytes{0x0A, static_cast<std::uint8_t>(bytes.size())}, Bytes(bytes.begin(), bytes.end())});
}

bp::Variant string_value(std::string_view s) {
  bp::Variant v;
  v.string_value = std::string(s);
  return v;
}

bp::Variant blob_value(Bytes b) {
  bp::Variant v;
  v.blob_value = bgs::model::SecretBuffer(b.begin(), b.end());
  return v;
}

// bootstrap_test's well-formed answer.
Bytes bootstrap_answer() {
  bp::Variant region;
  region.uint_value = 2;
  return join({attribute("address", string_value("127.0.0.1:1120")),
               attribute("session_key", blob_value(Bytes(64, 0x11))), attribute("account_region", region),
               attribute("game_account_name", string_value("1-S2-1-123")),
               attribute("account_mail", string_value("someone@example.invalid")),
               attribute("logon_response", blob_value({1, 2, 3}))});
}

void message_seeds() {
  // The first byte picks the message, in the order of bgs_messages.cpp.
  auto message = [](std::uint8_t which, const std::string& name, const Bytes& body) {
    write("bgs_messages", name, join({Bytes{which}, body}));
  };
  message(0, "header", hex("08 FE 01 60 05 18 07 8A 01 02 61 62 8B 01 08 01 8C 01 9D 01 01 02 03 04"));
  message(1, "connect_response",
          hex("0A 04 08 01 10 02 12 04 08 03 10 04 18 00 22 03 0A 01 05 2A 12 0A 10 0D 01 00 00 00 "
              "15 02 00 00 00 1A 02 AB CD 22 00 30 80 01 38 01"));
  message(2, "echo_request", hex("09 01 00 00 00 00 00 00 00 10 01 1A 02 61 62 22 04 08 01 10 02 2A 01 63"));
  message(3, "challenge",
          join({hex("0A 01 74 12 0C"), text("web_auth_url"), hex("1A 21"), text("https://eu.login.example.test/x?a")}));
  message(4, "challenge_result", hex("0A 01 74 10 01"));
  message(5, "logon_result",
          join({hex("08 00 12 12 09 01 00 00 00 00 00 00 00 11 02 00 00 00 00 00 00 00 "
                    "1A 12 09 03 00 00 00 00 00 00 00 11 04 00 00 00 00 00 00 00 "
                    "22 01 65 2A 02 01 02 30 01 3A 01 62 42 02 55 53 4A 40"),
                Bytes(64, 0x22), hex("50 00 5A 01 63")}));
  message(6, "logon_update", hex("08 0C"));
  message(7, "game_account_selected", hex("08 00 12 12 09 01 00 00 00 00 00 00 00 11 02 00 00 00 00 00 00 00"));
  message(8, "web_credentials", hex("0A 04 01 02 03 04"));
  message(9, "client_response", bootstrap_answer());
  write("bgs_bootstrap", "answer", bootstrap_answer());
}

void address_seeds() {
  auto endpoint = [](const std::string& name, std::string_view address) {
    write("bgs_endpoint", name, join({Bytes{0x04, 0x5F}, text(address)}));  // default port 1119
  };
  endpoint("host_port", "  host:1120 \t");
  endpoint("ipv4", "10.0.0.1:1120");
  endpoint("ipv6_bracketed", "[::ffff:1.2.3.4]:1");
  endpoint("ipv6_bare", "2001:db8::8:800:200c:417a");
  endpoint("wide_space", "\u00A0\u3000host:1120\u2028");
  endpoint("plus_port", "host:+80");

  write("bgs_challenge_url", "query", text("https://eu.login.example.test/login?app=x&ref=%26a%3Db%2Fc"));
  write("bgs_challenge_url", "upper_case_port", text("HTTPS://EU.Login.EXAMPLE.test:8443/Path/%7Ex#Frag"));
  write("bgs_challenge_url", "escaped_host", text("https://e%75.login.example.test/"));
  write("bgs_challenge_url", "look_alike", text("https://evil-login.example.test/"));
  write("bgs_challenge_url", "user_info", text("https://login.example.test@evil.test/"));

  write("web_auth_ticket", "ticket", text("http://localhost:0/?ST=ST-US-4c0f-test-ticket"));
  write("web_auth_ticket", "two_tickets", text("HTTP://LocalHost:00/done?a=1&ST=first%21&ST=second#x"));
  write("web_auth_ticket", "plus_and_escape", text("http://localhost:0/?ST=a+b%20c%2Bd%zz"));
  write("web_auth_ticket", "address_not_name", text("http://127.0.0.1:0/?ST=x"));
  write("web_auth_ticket", "user_info_port_80", text("http://u:p@local%68ost:80/?st=x&ST"));
}

// Credentials as the web login hands them out (opaque bytes), and files at
// the limit and one byte over it.
void credential_seeds() {
  write("auth_credential_file", "credentials", text("EU-0123456789abcdef0123456789abcdef-987654321"));
  write("auth_credential_file", "one_byte", Bytes{0x01});
  write("auth_credential_file", "at_the_limit", Bytes(16384, 0xA5));
  write("auth_credential_file", "over_the_limit", Bytes(16385, 0xA5));
}

}  // namespace

// The release notes' heavy shapes and the notes once shown wrong
// (tests/update_bridge/notes/heavy_notes.hpp): the first byte picks the format
// (0 Markdown, 1 HTML), the rest is the notes.
void release_notes_seeds() {
  std::vector<update_test::HeavyNotes> all = update_test::heavy_notes();
  for (update_test::HeavyNotes& notes : update_test::misshown_notes()) all.push_back(std::move(notes));
  for (const update_test::HeavyNotes& notes : all) {
    const std::uint8_t format = std::string_view(notes.format) == "markdown" ? 0 : 1;
    write("update_release_notes", std::string("shape_") + notes.id, join({Bytes{format}, text(notes.text)}));
    if (format == 1) write("update_notes_sanitize", std::string("shape_") + notes.id, text(notes.text));
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_write_seeds <corpus folder>\n");
    return 2;
  }
  g_root = argv[1];
  metadata_seeds();
  record_seeds();
  frame_seeds();
  message_seeds();
  address_seeds();
  credential_seeds();
  release_notes_seeds();
  return 0;
}
