// The record stream over a real socket pair: records split across reads,
// the skipped route, padding, end of stream, protection switched on with
// bytes already buffered, and the diagnostic dumps.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "chat_server_peer.hpp"
#include "club_records.hpp"
#include "native/client/native_connection.hpp"
#include "native/stream/diagnostic_dump.hpp"
#include "native/stream/record_route.hpp"
#include "scoped_env.hpp"
#include "socket_pair_stream.hpp"
#include "test_schema.hpp"

namespace {

using namespace std::chrono_literals;
using bsn::BsnValue;
using native::client::NativeConnection;
using native_test::ScopedEnv;
using Bytes = std::vector<std::uint8_t>;

// The fixture's connection_ is the client under test at one end of the pair; the tests play the
// server on the other end through write_server() and server_. Records for the client are made with
// the schema in protocol_, so no wire bytes need to be kept here for a normal record.
class RecordStream : public native_test::SocketPairStream {
 protected:
  // A ServerVersion record (slot 1, command 3): 43 bits, 6 bytes.
  Bytes version_record(std::uint32_t version) const {
    // The 43 bits are 6 for the command, 1 that says a slot follows, 4 for the slot and 32 for the
    // version. That leaves 5 bits of padding in the sixth byte.
    native::protocol::FieldList fields;
    fields.emplace_back("m_version", BsnValue::integer(version));
    auto type = protocol_.incoming_type(1, 3);
    auto value = protocol_.struct_value(*type, std::move(fields));
    // Mind the order of arguments: encode_request() takes the command before the slot,
    // incoming_type() the slot before the command.
    return *protocol_.encode_request(3, 1, *type, *value);
  }

  // Throws if the record is not a reflected one, so call it once next_record() has succeeded and a
  // version record is expected.
  static std::uint32_t version_of(const native::client::ReceivedRecord& record) {
    const auto& value = std::get<native::model::Reflected>(record.message).value;
    return static_cast<std::uint32_t>(*value.as_struct()->get("m_version")->value.as_integer());
  }
};

TEST_F(RecordStream, ASplitRecordWaitsForTheRest) {
  const Bytes record = version_record(97364);
  ASSERT_EQ(record.size(), 6u);
  write_server(Bytes(record.begin(), record.begin() + 1));

  // The first byte has no more than one of the four slot bits, so not even the route is known yet.
  // The read that finds nothing more ends in EAGAIN, and the byte stays buffered for the next
  // call.
  auto first = connection_->next_record();
  ASSERT_FALSE(first);
  ASSERT_NE(first.error().io_failure(), nullptr);
  EXPECT_EQ(first.error().io_failure()->os_error, EAGAIN);
  EXPECT_EQ(connection_->buffered_bytes(), 1u);

  write_server(Bytes(record.begin() + 1, record.begin() + 4));
  EXPECT_FALSE(connection_->next_record());  // still short: waits again
  EXPECT_EQ(connection_->buffered_bytes(), 4u);

  // The calls that failed must have consumed nothing, or the last two bytes would not complete the
  // record.
  write_server(Bytes(record.begin() + 4, record.end()));
  auto whole = connection_->next_record();
  ASSERT_TRUE(whole) << whole.error().message();
  EXPECT_EQ(version_of(*whole), 97364u);
  EXPECT_EQ(whole->length, 6u);
  EXPECT_EQ(whole->body_bits, 32u);
  EXPECT_EQ(connection_->buffered_bytes(), 0u);
}

// What has reached the socket is read without a wait for more, and an end
// of stream is left for next_record to report.
TEST_F(RecordStream, WhatHasArrivedIsReadWithoutWaitingAndAnEndIsLeftToReport) {
  // Nothing has come yet: that is false, not an error, and the call does not block.
  EXPECT_FALSE(connection_->receive_waiting());
  EXPECT_EQ(connection_->buffered_bytes(), 0u);

  const Bytes first = version_record(1);
  const Bytes second = version_record(2);
  write_server(Bytes(first.begin(), first.begin() + 3));
  EXPECT_TRUE(connection_->receive_waiting());
  EXPECT_FALSE(connection_->record_ready());  // a part only
  // The result tells whether new bytes came, not whether any are buffered: three still are.
  EXPECT_FALSE(connection_->receive_waiting());

  Bytes rest(first.begin() + 3, first.end());
  // The rest of the first record and the whole of the second arrive together: 3 + 3 + 6 = 12
  // bytes.
  rest.insert(rest.end(), second.begin(), second.end());
  write_server(rest);
  EXPECT_TRUE(connection_->receive_waiting());
  ASSERT_TRUE(connection_->record_ready());
  EXPECT_EQ(connection_->buffered_bytes(), 12u);

  ::close(server_);
  // The number may be given to another descriptor once closed, so the fixture must not keep it.
  server_ = -1;
  EXPECT_FALSE(connection_->receive_waiting());
  // Records that arrived before the end are still handed out; the closed connection is reported
  // after the last of them.
  for (const std::uint32_t version : {1u, 2u}) {
    auto record = connection_->next_record();
    ASSERT_TRUE(record) << record.error().message();
    EXPECT_EQ(version_of(*record), version);
  }
  auto closed = connection_->next_record();
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), error::Error::io(error::IoFailure{"native Battle.net connection closed", std::nullopt}));
}

TEST_F(RecordStream, SkipsTheUnmappedClubRecordAsThirtyEightBytes) {
  Bytes skipped(38, 0xAB);
  // The low six bits are the command, 0x40 says a slot follows, and 0x80 is the highest bit of the
  // slot. Its other three bits are the lowest of the next byte, 101 here; 0xA8 keeps the five bits
  // above them as in the filler.
  skipped[0] = 50 | 0x40 | 0x80;  // command 50, slot 13 = 0b1101
  skipped[1] = 0xA8 | 0b101;
  // One byte short: the record must not be dropped in part, so all 37 bytes stay buffered.
  write_server(Bytes(skipped.begin(), skipped.begin() + 37));
  auto waiting = connection_->next_record();
  ASSERT_FALSE(waiting);
  EXPECT_NE(waiting.error().io_failure(), nullptr);
  EXPECT_EQ(connection_->buffered_bytes(), 37u);

  // The last byte of the skipped record and a whole record after it. A skip of 37 or 39 bytes
  // would put the version record out of step. One call passes over the first and returns the
  // second.
  Bytes rest{skipped.back()};
  const Bytes record = version_record(7);
  rest.insert(rest.end(), record.begin(), record.end());
  write_server(rest);
  auto next = connection_->next_record();
  ASSERT_TRUE(next) << next.error().message();
  EXPECT_EQ(version_of(*next), 7u);
  EXPECT_EQ(connection_->buffered_bytes(), 0u);
}

TEST_F(RecordStream, RefusesNonZeroPaddingAndKeepsTheRecord) {
  Bytes record = version_record(1);
  // The last byte has bits 40 to 47 of the record, and the fields end after bit 42, so its upper
  // five bits must be zero.
  record.back() |= 0x80;  // the top padding bit
  write_server(record);
  auto result = connection_->next_record();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), error::Error::native_protocol("native record has non-zero padding"));
  // The refused record is not consumed, so its bytes are still there for a diagnostic dump.
  EXPECT_EQ(connection_->buffered_bytes(), 6u);
}

TEST_F(RecordStream, RefusesARecordWithoutSlotAndAnUnknownRoute) {
  // Command 5 with 0x40 clear.
  write_server(Bytes{0x05, 0x00});
  auto no_slot = connection_->next_record();
  ASSERT_FALSE(no_slot);
  EXPECT_EQ(no_slot.error(), error::Error::native_protocol("native server record has no service slot"));

  // Starts again with a new pair, as the bytes refused above would otherwise come before the next
  // record.
  TearDown();
  SetUp();
  // 0x43 is command 3 with the slot bit; the slot's highest bit is 0 and its other three are 111.
  write_server(Bytes{0x43, 0x07});  // command 3 on slot 7
  auto unknown = connection_->next_record();
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), error::Error::unsupported_route(7, 3));
  EXPECT_EQ(connection_->buffered_bytes(), 2u);
}

TEST_F(RecordStream, EndOfStreamIsTheClosedConnectionError) {
  // The beginning of a record that will not be finished. The caller must learn that the connection
  // closed, not that a frame is incomplete.
  write_server(Bytes{0x43});
  ::close(server_);
  server_ = -1;
  auto result = connection_->next_record();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), error::Error::io(error::IoFailure{"native Battle.net connection closed", std::nullopt}));
}

TEST_F(RecordStream, AnEmptyRecordIsNotSent) {
  ASSERT_TRUE(connection_->send_record({}));
  std::uint8_t byte = 0;
  // The socket is still open but empty, so this gives -1 with EAGAIN; a closed peer would give 0.
  EXPECT_EQ(::recv(server_, &byte, 1, MSG_DONTWAIT), -1);
  EXPECT_EQ(errno, EAGAIN);
}

// The keys the client derives from a session key of 64 bytes of 0x11.
native::crypto::SessionProof proof_with_key() {
  native::crypto::SessionProof proof;
  // Must match `key` in the test below, from which the server's side derives its keys.
  std::fill(proof.session_key.bytes().begin(), proof.session_key.bytes().end(), 0x11);
  return proof;
}

TEST_F(RecordStream, ProtectionDecryptsBufferedBytesAndSwitchesOnlyOnce) {
  const auto settings = bgs::DeploymentSettings{};
  const auto proof = proof_with_key();
  std::array<std::uint8_t, 64> key;
  key.fill(0x11);
  // The labels are named from the client's side, so the server sends with the client's receive
  // label and receives with its send label.
  peers::PeerRc4 server_send(peers::peer_hmac(key, {settings.receive_label}));
  peers::PeerRc4 server_receive(peers::peer_hmac(key, {settings.send_label}));

  // One clear record, then two encrypted ones, all in one write: the client
  // takes the first before the switch and holds the others' bytes already.
  Bytes wire = version_record(1);
  Bytes second = version_record(2);
  Bytes third = version_record(3);
  // The cipher is a running keystream, so records must be encrypted in the order in which they go
  // on the wire. Swapping these two calls would garble both.
  server_send.apply(second);
  server_send.apply(third);
  wire.insert(wire.end(), second.begin(), second.end());
  wire.insert(wire.end(), third.begin(), third.end());
  write_server(wire);

  auto clear = connection_->next_record();
  ASSERT_TRUE(clear);
  EXPECT_EQ(version_of(*clear), 1u);
  EXPECT_EQ(connection_->buffered_bytes(), 12u);

  // The 12 bytes in the buffer are ciphertext that was read before there was a key, so the switch
  // has to decrypt them where they lie.
  ASSERT_TRUE(connection_->enable_protection(proof, settings));
  // Applying the keystream again would spoil the bytes already decrypted. The second and third
  // records read below show that the refused call left buffer and cipher as they were.
  auto again = connection_->enable_protection(proof, settings);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), error::Error::native_protocol("native transport protection is already enabled"));

  auto decrypted = connection_->next_record();
  ASSERT_TRUE(decrypted) << decrypted.error().message();
  EXPECT_EQ(version_of(*decrypted), 2u);
  auto continued = connection_->next_record();
  ASSERT_TRUE(continued) << continued.error().message();
  EXPECT_EQ(version_of(*continued), 3u);

  // A byte received after the switch continues the same keystream.
  Bytes fourth = version_record(4);
  // Succeeds only if the client's keystream has moved on by exactly the 12 bytes that were
  // buffered at the switch.
  server_send.apply(fourth);
  write_server(fourth);
  auto later = connection_->next_record();
  ASSERT_TRUE(later);
  EXPECT_EQ(version_of(*later), 4u);

  // Sending encrypts a copy with the other keystream.
  const Bytes ping = version_record(5);
  Bytes sent = ping;
  ASSERT_TRUE(connection_->send_record(sent));
  // The caller's bytes are unchanged, so it may still log or resend them.
  EXPECT_EQ(sent, ping);
  Bytes on_wire(ping.size());
  ASSERT_EQ(::recv(server_, on_wire.data(), on_wire.size(), 0), static_cast<ssize_t>(ping.size()));
  EXPECT_NE(on_wire, ping);
  server_receive.apply(on_wire);
  EXPECT_EQ(on_wire, ping);
}

TEST_F(RecordStream, DecodeErrorDumpIsPrivateToTheUser) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  const auto folder = std::filesystem::temp_directory_path() / ("valtrice-dump-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto dump = folder / "decode.bin";
  {
    // The old file is longer than the six bytes of the dump and readable by others. A dump that
    // did not truncate it would leave a tail, and one that set the mode only on creation would
    // leave it at 0644.
    std::ofstream old(dump);
    old << "older content that is longer than the dump";
  }
  ::chmod(dump.c_str(), 0644);
  ScopedEnv errors("ZO2_TRACE_NATIVE_ERRORS", "");
  ScopedEnv path("ZO2_DECODE_ERROR_DUMP", dump.c_str());

  Bytes record = version_record(1);
  // Non-zero padding is the decode error that sets off the dump.
  record.back() |= 0x80;
  write_server(record);
  ASSERT_FALSE(connection_->next_record());

  std::ifstream in(dump, std::ios::binary);
  const Bytes written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(written, record);
  struct stat info {};
  ASSERT_EQ(::stat(dump.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::filesystem::remove_all(folder);
}

TEST_F(RecordStream, RouteTracesDescribeEachRecord) {
  ScopedEnv routes("ZO2_TRACE_NATIVE_ROUTES", "");
  write_server(version_record(1));
  ::testing::internal::CaptureStderr();
  auto received = connection_->next_record();
  ASSERT_TRUE(connection_->send_record(version_record(2)));
  // Command 5 with the slot bit uses seven bits and leaves one of the four that the slot needs.
  // The trace reports this, yet the byte is sent all the same.
  ASSERT_TRUE(connection_->send_record(Bytes{0x45}));
  Bytes sent(7);
  // Waits for the 6 + 1 bytes and empties the socket: closing one with unread data can reach the
  // peer as a reset rather than an end of stream.
  ASSERT_EQ(::recv(server_, sent.data(), sent.size(), MSG_WAITALL), 7);
  ::close(server_);
  server_ = -1;
  auto closed = connection_->next_record();
  // Ends the capture before the first ASSERT, which could otherwise return from the test with
  // stderr still redirected.
  const std::string lines = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(received);
  const auto type = *protocol_.incoming_type(1, 3);
  // The end of stream names the last record received, so that a server's hang-up can be tied to
  // what it sent before.
  EXPECT_EQ(lines, fmt::format("native-in slot=Some(1) command=3 type={} bytes=6\n"
                               "native-out slot=Some(1) command=3 bytes=6\n"
                               "native-out undecodable bytes=1 error=incomplete frame: need 4 bits at "
                               "position 7, only 1 remain\n"
                               "native-in eof after slot=Some(1) command=3 bytes=6 buffered_bytes=0 buffer=\n",
                               type));
}

TEST_F(RecordStream, MessageFrameTraceShowsEachFrameOnly) {
  ScopedEnv frames("ZO2_TRACE_MESSAGE_FRAMES", "");
  // The client's own maintenance frame is a valid frame of the server's route too.
  auto maintenance = protocol_.transport_control_maintenance(0);
  ASSERT_TRUE(maintenance);
  write_server(maintenance->second);
  // An ordinary record after the frame: it must be read and leave no line in the trace.
  write_server(version_record(5));
  ::testing::internal::CaptureStderr();
  auto frame = connection_->next_record();
  auto other = connection_->next_record();
  const std::string lines = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(frame) << frame.error().message();
  ASSERT_TRUE(other) << other.error().message();
  EXPECT_EQ(native::model::incoming_kind(frame->message), native::model::IncomingKind::MessageFrame);
  EXPECT_EQ(lines,
            "native-in message-frame frame_type=129 route=TrnC command=2 correlation=4294967295 reply=false "
            "size=11 encoding=1 payload=[03, 00, 80, 05, 7e, 40, 02, 02, 0a, 03, 01]\n");
}

TEST_F(RecordStream, DecodeErrorMinimumKeepsReceivingUntilNothingComes) {
  // Far more than the 106 bytes that will come, so the wait for more ends because the socket runs
  // dry, not because the minimum is reached.
  ScopedEnv minimum("ZO2_DECODE_ERROR_MIN", "10000");
  Bytes record = version_record(1);
  record.back() |= 0x80;
  Bytes more(100, 0x01);
  write_server(record);
  write_server(more);
  auto result = connection_->next_record();
  ASSERT_FALSE(result);
  // What fails while more is being gathered must not replace the decode error.
  EXPECT_EQ(result.error(), error::Error::native_protocol("native record has non-zero padding"));
  EXPECT_EQ(connection_->buffered_bytes(), record.size() + more.size());
}

// A temporary folder standing in for the user's cache folder.
struct CacheFolder {
  // Must stay above diagnostics, whose initialiser uses it: members are initialised in the order
  // of declaration.
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("valtrice-cache-" + std::to_string(::getpid()));
  std::filesystem::path diagnostics = root / "Valtrice/diagnostics";
  // Makes the root alone, so that each test decides what lies at the diagnostics path: a folder, a
  // link or nothing.
  CacheFolder() { std::filesystem::create_directories(root); }
  ~CacheFolder() { std::filesystem::remove_all(root); }
};

unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  // lstat does not follow a link, so a link in place of the dump would show its own mode and not
  // its target's.
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST_F(RecordStream, RecordDumpsGoToTheUsersPrivateFolder) {
  CacheFolder cache;
  std::filesystem::create_directories(cache.diagnostics);
  // A folder left open to others by an earlier run, say: making it private must work on an
  // existing folder too.
  std::filesystem::permissions(cache.diagnostics, std::filesystem::perms(0755));
  ScopedEnv home("XDG_CACHE_HOME", cache.root.c_str());
  // Entries are slot, colon, command, and the file name repeats the two numbers.
  ScopedEnv raw("ZO2_TRACE_RECORD_BYTES", "1:3");
  const Bytes record = version_record(1);
  write_server(record);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(connection_->next_record());
  const std::string lines = ::testing::internal::GetCapturedStderr();

  const auto dump = cache.diagnostics / "valtrice-record-1-3.bin";
  std::ifstream in(dump, std::ios::binary);
  EXPECT_EQ((Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}), record);
  EXPECT_EQ(mode_of(dump), 0600u);
  EXPECT_EQ(mode_of(cache.diagnostics), 0700u) << "the folder is made private";
  EXPECT_NE(lines.find("record-raw wrote 6 bytes to " + dump.string() + "\n"), std::string::npos) << lines;
}

// A record of about 12 KB trickles in one byte per read, as a hostile or
// starved server may send it: its type says how long it is, so it is
// decoded once, when its last byte is there, not again at every arrival
// (each decode writes the raw trace asked for), and the stream stays in
// step for the record after it.
TEST_F(RecordStream, ARecordTrickledInIsDecodedOnceItIsWhole) {
  CacheFolder cache;
  ScopedEnv home("XDG_CACHE_HOME", cache.root.c_str());
  // Makes each decode of the club record leave a line on stderr, which is what the test counts at
  // the end.
  ScopedEnv raw("ZO2_TRACE_RECORD_BYTES", "13:46");
  std::vector<peers::records::ClubEntry> clubs;
  for (std::uint32_t i = 0; i < 64; ++i) {
    peers::records::ClubEntry club = peers::records::club_entry({1000 + i, "Club " + std::to_string(i), 1, 2, false});
    club.avatar = std::vector<std::uint8_t>(24, 0x5A);
    club.banner = true;
    clubs.push_back(std::move(club));
  }
  const auto toon_clubs = peers::records::toon_clubs(protocol_, clubs);
  ASSERT_TRUE(toon_clubs) << toon_clubs.error().message();
  Bytes stream = *toon_clubs;
  // Guards the test itself: were the record to shrink to a few bytes, decoding it once would prove
  // little.
  ASSERT_GT(stream.size(), 8000u);
  const Bytes after = version_record(5);
  stream.insert(stream.end(), after.begin(), after.end());

  // One byte at a time, the next only once the client has read the last.
  const int client = connection_->socket().fd();
  std::thread server([&] {
    for (const std::uint8_t byte : stream) {
      if (::write(server_, &byte, 1) != 1) return;
      // FIONREAD gives the bytes that the client has not read yet. The loop ends at 0, which
      // forces one read for each byte, or when the call fails. Starting at 1 has no effect beyond
      // giving the variable a value.
      int unread = 1;
      while (::ioctl(client, FIONREAD, &unread) == 0 && unread > 0) std::this_thread::yield();
    }
  });
  ::testing::internal::CaptureStderr();
  const auto next = [&] {
    auto record = connection_->next_record();
    // A slow writer leaves the reads to time out meanwhile.
    for (int i = 0; i < 600 && !record && record.error().is_would_block(); ++i) record = connection_->next_record();
    return record;
  };
  auto clubs_record = next();
  auto version = next();
  // Joined before any ASSERT: destroying a thread that is still joinable ends the whole process.
  server.join();
  const std::string lines = ::testing::internal::GetCapturedStderr();

  ASSERT_TRUE(clubs_record) << clubs_record.error().message();
  EXPECT_EQ(clubs_record->length, toon_clubs->size());
  const auto* summaries = native::model::incoming_if<native::model::IncomingKind::ClubSummaries>(clubs_record->message);
  ASSERT_NE(summaries, nullptr);
  EXPECT_EQ(summaries->size(), 64u);
  ASSERT_TRUE(version) << version.error().message();
  // Shows that the long record was consumed to its exact length.
  EXPECT_EQ(version_of(*version), 5u);
  std::size_t decodes = 0;
  // Moves on by one character after each hit, so every line of this route is counted.
  for (std::size_t at = lines.find("record-raw slot=Some(13) command=46 "); at != std::string::npos;
       at = lines.find("record-raw slot=Some(13) command=46 ", at + 1))
    ++decodes;
  EXPECT_EQ(decodes, 1u) << "decoded again at every arrival";
}

// What may lie in wait where a dump goes: a FIFO (whose open would wait for
// a reader for ever, and hold the network thread) or a link to the folder.
// Each fails at once and writes nothing.
TEST(DiagnosticDump, NeitherWaitsOnAFifoNorWritesThroughALinkedFolder) {
  CacheFolder cache;
  ScopedEnv home("XDG_CACHE_HOME", cache.root.c_str());
  const Bytes bytes{1, 2, 3};
  // Runs `write`; a write still waiting after a minute is freed by a
  // reader, so that the fault shows as a failure rather than a hang.
  const auto returns_at_once = [](const std::filesystem::path& fifo, auto write) {
    // Run on its own thread so that this one can time the wait.
    auto done = std::async(std::launch::async, write);
    if (done.wait_for(60s) == std::future_status::ready) return done.get();
    // Opening the read end lets a writer that is stuck in open() go on. Without it get() would
    // block, and so would the destructor of the future.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    (void)done.get();
    ::close(reader);
    ADD_FAILURE() << "the dump waited on the FIFO at " << fifo;
    // True makes the caller's EXPECT_FALSE fail as well, whatever the late write returned.
    return true;
  };

  const auto planted = cache.root / "planted.bin";
  ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
  EXPECT_FALSE(returns_at_once(planted, [&] { return bool(native::stream::write_diagnostic_dump(planted, bytes)); }));

  std::filesystem::create_directories(cache.diagnostics);
  const auto fifo_in_folder = cache.diagnostics / "valtrice-record-13-54.bin";
  ASSERT_EQ(::mkfifo(fifo_in_folder.c_str(), 0600), 0);
  // The same trap inside the private folder, where the file name can be foreseen from the route.
  EXPECT_FALSE(returns_at_once(
      fifo_in_folder, [&] { return bool(native::stream::write_private_dump("valtrice-record-13-54.bin", bytes)); }));

  std::filesystem::remove_all(cache.diagnostics);
  const auto elsewhere = cache.root / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  // Here the folder itself is a link. The write must be refused before a file is made, since the
  // target folder is checked to be empty.
  std::filesystem::create_directory_symlink(elsewhere, cache.diagnostics);
  EXPECT_FALSE(native::stream::write_private_dump("valtrice-decode-buffer.bin", bytes));
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST(DiagnosticDump, DoesNotFollowALink) {
  const auto folder = std::filesystem::temp_directory_path() / ("valtrice-link-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto target = folder / "target";
  const auto link = folder / "dump.bin";
  {
    std::ofstream out(target);
    out << "keep";
  }
  // The link stands at the dump's own path, so an open that followed it would truncate the target.
  std::filesystem::create_symlink(target, link);
  const Bytes bytes{1, 2, 3};
  auto result = native::stream::write_diagnostic_dump(link.string(), bytes);
  EXPECT_FALSE(result);
  std::ifstream in(target);
  std::string content;
  in >> content;
  // The content proves more than the error does: a write could fail after the target had been
  // emptied.
  EXPECT_EQ(content, "keep");
  std::filesystem::remove_all(folder);
}

struct RawRouteCase {
  const char* list;
  bool has_slot;
  // Has a meaning only when has_slot is true.
  std::uint8_t slot;
  std::uint8_t command;
  bool dumped;
};

class RawRouteSelection : public ::testing::TestWithParam<RawRouteCase> {};

TEST_P(RawRouteSelection, FollowsTheEntryList) {
  const auto& c = GetParam();
  ScopedEnv list("ZO2_TRACE_RECORD_BYTES", c.list);
  // The variable is set for each case before the call, so the list has to be read afresh and not
  // kept from the first use.
  EXPECT_EQ(native::stream::trace_raw_route(c.has_slot, c.slot, c.command), c.dumped) << c.list;
}

// Blanks and plus signs are accepted around and before the numbers. "x" selects records without a
// slot, which is not the same as slot 0. An entry without a command selects nothing, and neither
// does 256, which does not fit in a byte: cut down to 8 bits it would be 0 and match command 0.
INSTANTIATE_TEST_SUITE_P(
    Entries, RawRouteSelection,
    ::testing::Values(RawRouteCase{"5:11, 13:54", true, 5, 11, true}, RawRouteCase{"5:11, 13:54", true, 13, 54, true},
                      RawRouteCase{" 5 : 11 ", true, 5, 11, true}, RawRouteCase{"+5:+11", true, 5, 11, true},
                      RawRouteCase{"5:11", true, 5, 12, false}, RawRouteCase{"x:5", false, 0, 5, true},
                      RawRouteCase{"x:5", true, 0, 5, false}, RawRouteCase{"5", true, 0, 5, false},
                      RawRouteCase{"5:256", true, 5, 0, false}));

TEST(RawRouteSelection, InviteSwitchSelectsClubInvitations) {
  ScopedEnv invites("ZO2_TRACE_INVITE_BYTES", "");
  // The switch stands for the single route 13:54 and needs no entry list; the next command on the
  // same slot is left out.
  EXPECT_TRUE(native::stream::trace_raw_route(true, 13, 54));
  EXPECT_FALSE(native::stream::trace_raw_route(true, 13, 55));
}

}  // namespace
