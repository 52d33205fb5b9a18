// The signed feed: base64 and keys, the signature over the exact bytes before
// anything is parsed, the feed's rules, and which release is offered.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "release_kit.hpp"
#include "temp_folder.hpp"
#include "update_bridge/update_feed.hpp"

namespace update_bridge {
namespace {

using peers::update_feed::FeedRelease;
using peers::update_feed::SigningKey;

// A view without a copy, valid only as long as the string. A literal passed here makes a temporary
// string that lasts to the end of the full expression, which is enough for a direct call.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Base64, DecodesPaddedTextAndRefusesTheRest) {
  // The letters A, A and E stand for 0, 0 and 4, six bits each. The first sixteen bits are the
  // bytes 0 and 1, and the two left over are zero.
  EXPECT_EQ(decode_base64("AAE="), (std::vector<std::uint8_t>{0, 1}));
  EXPECT_EQ(decode_base64(" TWFu\n"), (std::vector<std::uint8_t>{'M', 'a', 'n'}));
  EXPECT_EQ(decode_base64("TQ=="), (std::vector<std::uint8_t>{'M'}));
  EXPECT_EQ(decode_base64(""), std::vector<std::uint8_t>{});
  // In order: a length that is no multiple of four, padding before the end in two forms, data
  // after padding, a character outside the alphabet, padding alone, and white space inside. White
  // space is read past only around the text, as in the case above.
  for (const char* bad : {"AAE", "A=AA", "AA=A", "AA==AAAA", "AA*A", "====", "AAAA AAAA"}) {
    EXPECT_FALSE(decode_base64(bad).has_value()) << bad;
  }
}

TEST(Base64, KeysAndSignaturesMustHaveTheirLength) {
  const SigningKey key;
  EXPECT_TRUE(parse_public_key(key.public_key_base64()).has_value());
  // An Ed25519 public key has 32 bytes and a signature 64. "AAE=" decodes to two, and the key
  // offered as a signature below has half the bytes needed, so good base64 alone is not enough.
  EXPECT_FALSE(parse_public_key("AAE=").has_value());
  EXPECT_TRUE(parse_signature(key.sign_base64("x")).has_value());
  EXPECT_FALSE(parse_signature(key.public_key_base64()).has_value());
}

TEST(Versions, CompareNumberByNumber) {
  // Compared as text, "0.1.10" would come before "0.1.9". By number 10 is greater than 9, and a
  // number left out counts as 0, so 1.2 equals 1.2.0.
  EXPECT_EQ(compare_versions("0.1.9", "0.1.10"), -1);
  EXPECT_EQ(compare_versions("1.2", "1.2.0"), 0);
  EXPECT_EQ(compare_versions("2", "1.99.99"), 1);
  for (const char* good : {"0.1.19", "1", "1.2.3.4", "999999999"}) EXPECT_TRUE(valid_version(good)) << good;
  // One to four numbers of at most nine digits pass: 999999999 does, 1234567890 has a digit too
  // many and 1.2.3.4.5 a number too many. A version also names a folder under "versions", so a
  // slash or ".." must not get through.
  for (const char* bad : {"", "1..2", "v1", "1.2.3-beta", "1.2.3.4.5", "1234567890", "../1", "1/2"}) {
    EXPECT_FALSE(valid_version(bad)) << bad;
  }
}

// Gives each test a new key. public_key is computed from key while the fixture is built, so key
// must stay declared before it.
struct FeedTest : ::testing::Test {
  SigningKey key;
  Ed25519PublicKey public_key = *parse_public_key(key.public_key_base64());

  // Nothing is downloaded in these tests, so the length and the signed text need not fit a real
  // archive. The signature must still be a real one, because the parser checks that it decodes to
  // 64 bytes.
  FeedRelease release(std::string version, std::string platform = "linux-x86_64") {
    FeedRelease r;
    r.version = std::move(version);
    r.archive_url = "https://example.org/v.tar.gz";
    r.length = 100;
    r.signature_base64 = key.sign_base64("archive");
    r.platform = std::move(platform);
    return r;
  }
};

TEST_F(FeedTest, ASignedFeedIsReadAndTheNewestFittingReleaseOffered) {
  // The order is mixed on purpose, and 0.1.20 is the newest but for another platform. For 0.1.18
  // on linux-x86_64 only 0.1.19 is left, as 0.1.17 is older and 0.1.18 is no update to itself.
  const std::string feed = peers::update_feed::make_feed(
      {release("0.1.17"), release("0.1.20", "linux-aarch64"), release("0.1.19"), release("0.1.18")});
  auto read = read_signed_feed(bytes(feed), key.sign_base64(feed), public_key);
  ASSERT_TRUE(read.has_value()) << read.error().description;
  // Reading keeps the items of all platforms; choosing among them is left to newest_update().
  ASSERT_EQ(read->items.size(), 4u);
  const auto offered = newest_update(*read, "0.1.18", "linux-x86_64");
  ASSERT_TRUE(offered.has_value());
  EXPECT_EQ(offered->version, "0.1.19");
  EXPECT_EQ(offered->enclosure.length, 100u);
  EXPECT_EQ(offered->description_format, "markdown");
  EXPECT_FALSE(newest_update(*read, "0.1.19", "linux-x86_64").has_value());
  EXPECT_FALSE(newest_update(*read, "0.1.0", "windows").has_value());
}

TEST_F(FeedTest, AFeedWithoutTheKeysSignatureIsNotRead) {
  const std::string feed = peers::update_feed::make_feed({release("0.1.19")});
  const SigningKey stranger;
  std::string tampered = feed;
  // Changes one byte and keeps the length. The signature covers the exact bytes, so it fails
  // whether or not the text would still parse.
  tampered.back() = ' ';
  const std::vector<std::pair<std::string, std::string>> cases = {
      {tampered, key.sign_base64(feed)},
      {feed, stranger.sign_base64(feed)},
      {feed, "not base64"},
      {feed, ""},
      // Even an unparsable feed fails on its signature, not on its text.
      {"{", key.sign_base64("other")},
  };
  // Every cause gives the same message, be it a changed text, another key or a signature that
  // cannot be decoded.
  for (const auto& [text, signature] : cases) {
    auto read = read_signed_feed(bytes(text), signature, public_key);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().description, "The update feed's signature is not valid.");
  }
}

TEST_F(FeedTest, MalformedFeedsAreRefusedWithTheirReason) {
  // Starts from a good feed and changes its first item only, so the reason reported belongs to
  // that one change.
  const auto with = [&](auto change) {
    nlohmann::json feed = nlohmann::json::parse(peers::update_feed::make_feed({release("0.1.19")}));
    change(feed["items"][0]);
    return feed.dump();
  };
  // A discarded JSON value stands for "no serial at all" and removes the key; a null would instead
  // be written into the feed as a value.
  const auto with_serial = [&](nlohmann::json serial) {
    nlohmann::json feed = nlohmann::json::parse(peers::update_feed::make_feed({release("0.1.19")}));
    if (serial.is_discarded()) {
      feed.erase("serial");
    } else {
      feed["serial"] = serial;
    }
    return feed.dump();
  };
  const std::vector<std::pair<std::string, const char*>> cases = {
      {"not json", "it is not JSON"},
      {"[]", "it is not a JSON object"},
      {"{}", "it has no item list"},
      {with([](auto& i) { i["version"] = "0.1.19-beta"; }), "a version is not dotted numbers"},
      {with([](auto& i) { i.erase("version"); }), "\"version\" is missing"},
      {with([](auto& i) { i["title"] = 3; }), "\"title\" is not a text"},
      {with([](auto& i) { i["enclosure"]["url"] = "http://example.org/v.tar.gz"; }), "an archive address is not https"},
      {with([](auto& i) { i["release_notes_url"] = "file:///etc/passwd"; }), "a release-notes address is not https"},
      {with([](auto& i) { i["enclosure"]["length"] = 0; }), "an archive length is not a positive whole number"},
      {with([](auto& i) { i["enclosure"]["length"] = -4; }), "an archive length is not a positive whole number"},
      {with([](auto& i) { i["enclosure"]["ed25519_signature"] = "AAE="; }),
       "an archive signature is not 64 bytes of base64"},
      {with([](auto& i) { i.erase("enclosure"); }), "an item has no enclosure"},
      {with([](auto& i) { i["release_notes_sha256"] = std::string(63, 'a'); }),
       "a release-notes hash is not 64 hexadecimal digits"},
      {with([](auto& i) { i["release_notes_sha256"] = std::string(63, 'a') + "g"; }),
       "a release-notes hash is not 64 hexadecimal digits"},
      {with_serial(nlohmann::json::value_t::discarded), "its serial is not a positive whole number"},
      {with_serial(0), "its serial is not a positive whole number"},
      {with_serial(-3), "its serial is not a positive whole number"},
      {with_serial("7"), "its serial is not a positive whole number"},
      {with_serial(2.5), "its serial is not a positive whole number"},
  };
  for (const auto& [text, reason] : cases) {
    // Calls the parser directly. Through read_signed_feed() each of these texts would first need a
    // valid signature for its reason to be seen.
    auto read = parse_feed(text);
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_EQ(read.error().description, std::string("The update feed is not valid: ") + reason + ".");
  }
  // Keys the parser does not know are passed over, so a feed can gain new ones without being
  // refused by copies already installed.
  auto unknown_keys = parse_feed(with([](auto& i) { i["delta_url"] = "later"; }));
  EXPECT_TRUE(unknown_keys.has_value());
}

TEST_F(FeedTest, TheSerialAndTheNotesHashAreRead) {
  FeedRelease r = release("0.1.19");
  r.release_notes_url = "https://example.org/notes.md";
  r.release_notes_sha256 = peers::update_feed::sha256_hex("# Notes");
  const auto read = parse_feed(peers::update_feed::make_feed({r}, 42));
  ASSERT_TRUE(read.has_value()) << read.error().description;
  EXPECT_EQ(read->serial, 42u);
  ASSERT_TRUE(read->items[0].release_notes_sha256.has_value());
  // The feed holds the hash as hexadecimal text and the item holds its bytes, so this compares the
  // decoded digits with a hash computed from the notes themselves.
  EXPECT_EQ(*read->items[0].release_notes_sha256, sha256(bytes("# Notes")));
  // Digits in either case give the same bytes.
  EXPECT_EQ(parse_sha256_hex(std::string(64, 'F')), parse_sha256_hex(std::string(64, 'f')));
}

// The newest serial accepted is kept; an older feed, well signed as it may
// be, is refused and changes nothing.
TEST(FeedSerial, AnOlderFeedIsRefusedAndTheNewestIsKept) {
  update_test::TempFolder temp;
  const auto file = temp / "feed-serial";
  struct Step {
    std::uint64_t serial;
    bool accepted;
    const char* kept;
  };
  // No record exists before the first step, so 5 is accepted and written. The same serial passes
  // again, since checking an unchanged feed is the normal case; 4 and 1 are refused, and 9
  // replaces the record.
  const Step steps[] = {{5, true, "5"}, {5, true, "5"}, {4, false, "5"}, {1, false, "5"}, {9, true, "9"}};
  for (const Step& step : steps) {
    const auto result = accept_feed_serial(file, step.serial);
    EXPECT_EQ(result.has_value(), step.accepted) << step.serial;
    if (!result) {
      EXPECT_EQ(result.error().description, "The update service sent an older update feed than one it sent before.");
    }
    EXPECT_EQ(update_test::read_file(file), step.kept) << step.serial;
  }
  update_test::write_file(file, "nine");
  // Even 10 is refused, because a text that is no number gives nothing to compare with. Treating
  // it as no record would let an older feed through.
  const auto unreadable = accept_feed_serial(file, 10);
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_EQ(unreadable.error().description, "The record of the newest update feed (" + file.string() +
                                                ") does not hold a serial: remove it, and Valtrice keeps a new one at "
                                                "its next check.");
  EXPECT_EQ(update_test::read_file(file), "nine") << "nothing is overwritten";
}

// The record as an editor, a shell or a crash may leave it: white space
// after the number is read past, and an empty record (what a crash while it
// was written could leave) counts as none, said on standard error, instead
// of stopping every update until someone deletes it. A record half-written
// beside it is written over.
TEST(FeedSerial, ARecordWithALineEndOrLeftEmptyStillWorks) {
  struct Case {
    const char* name;
    // A record is rewritten only when the serial rises: 41 against "41\n" leaves the line end in
    // place, while 42 replaces the whole text with "42".
    const char* record;
    // This text must not be taken for the record. In the case with an empty record and "4" beside
    // it, serial 2 is accepted.
    const char* half_written;  // the record's unfinished replacement, if any
    std::uint64_t serial;
    bool accepted;
    const char* kept;
    bool logged;
  } cases[] = {
      {"line end", "41\n", nullptr, 41, true, "41\n", false},
      {"line end, older", "41\n", nullptr, 40, false, "41\n", false},
      {"spaces and a Windows line end", "41 \t\r\n", nullptr, 42, true, "42", false},
      {"empty", "", nullptr, 3, true, "3", true},
      {"only a line end", "\n", nullptr, 3, true, "3", true},
      {"interrupted, left empty", "", "4", 2, true, "2", true},
      {"interrupted beside a whole record", "41", "4", 42, true, "42", false},
      {"interrupted beside a whole record, older", "41", "4", 40, false, "41", false},
      {"a byte order mark",
       "\xEF\xBB\xBF"
       "41\n",
       nullptr, 42, true, "42", false},
      {"a byte order mark, older",
       "\xEF\xBB\xBF"
       "41\n",
       nullptr, 40, false,
       "\xEF\xBB\xBF"
       "41\n",
       false},
      {"space before", " \t41", nullptr, 40, false, " \t41", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    update_test::TempFolder temp;
    const auto file = temp / "feed-serial";
    update_test::write_file(file, c.record);
    if (c.half_written) update_test::write_file(temp / "feed-serial.new", c.half_written);
    // Captured only around the one call, so the text searched below comes from this check alone.
    testing::internal::CaptureStderr();
    const auto result = accept_feed_serial(file, c.serial);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.has_value(), c.accepted) << (result ? "" : result.error().description);
    EXPECT_EQ(update_test::read_file(file), c.kept);
    // Compares both ways: the notice must appear for an empty record and must be absent in the
    // other cases.
    EXPECT_EQ(log.find("record of the newest update feed (" + file.string() + ") holds no serial") != std::string::npos,
              c.logged)
        << log;
    // Holds only after an accepted serial; a refused one may leave the unfinished file where it
    // was.
    EXPECT_FALSE(c.accepted && std::filesystem::exists(temp / "feed-serial.new"));
  }
}

// What a local user, or a mishap, may put at the record or beside it: the
// check neither waits nor reads without end, says what to do with what is
// not a record, and writes nothing through a link. Each check runs in a
// process of its own, so that one that would wait or read for ever fails
// here instead of holding the run.
TEST(FeedSerial, WhateverIsAtTheRecordTheCheckEndsAndWritesOnlyTheRecord) {
  // The file name differs per case because each has its own folder, so the expected message is
  // built when the path is known.
  const auto remove_it = [](const std::filesystem::path& file, const std::string& what) {
    return "The record of the newest update feed (" + file.string() + ") " + what +
           ": remove it, and Valtrice keeps a new one at its next check.";
  };
  // Opening a pipe to read can wait for a writer, and /dev/zero never ends, so the check has to
  // see what it has before it reads. The record of 100000 digits is far longer than the 20 that a
  // 64-bit number can have.
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;  // given the record's path
    const char* refused;                                     // what is wrong, or none
  } cases[] = {
      {"a pipe", [](const auto& file) { ::mkfifo(file.c_str(), 0600); }, "is not a file"},
      {"a link to an endless device", [](const auto& file) { std::filesystem::create_symlink("/dev/zero", file); },
       "is not a file"},
      {"a folder", [](const auto& file) { std::filesystem::create_directory(file); }, "is not a file"},
      {"a record too long to be one",
       [](const auto& file) { update_test::write_file(file, std::string(100'000, '7')); }, "does not hold a serial"},
      {"a link to a record",
       [](const auto& file) {
         // The link's target is relative and so is found beside the link. Its 4 is lower than the
         // 5 offered, which makes this the one case that is accepted.
         update_test::write_file(file.parent_path() / "kept-elsewhere", "4\n");
         std::filesystem::create_symlink("kept-elsewhere", file);
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    update_test::TempFolder temp;
    const auto file = temp / "feed-serial";
    c.make(file);
    // The child reports through its exit code, since an expectation that fails in another process
    // would not reach this one.
    const int outcome = update_test::in_child([&] {
      const auto result = accept_feed_serial(file, 5);
      if (c.refused == nullptr) return result.has_value() ? 0 : 1;
      return !result.has_value() && result.error().description == remove_it(file, c.refused) ? 0 : 1;
    });
    EXPECT_EQ(outcome, 0) << "1: another answer, -1: it did not end";
  }

  // A link where the new record is first written: the record is written,
  // and nothing through the link.
  update_test::TempFolder temp;
  const auto file = temp / "feed-serial";
  update_test::write_file(temp / "victim", "untouched");
  // The new record is written under this name first. Opening it without removing the link would
  // write the 7 into "victim".
  std::filesystem::create_symlink(temp / "victim", temp / "feed-serial.new");
  ASSERT_TRUE(accept_feed_serial(file, 7).has_value());
  EXPECT_EQ(update_test::read_file(file), "7");
  EXPECT_FALSE(std::filesystem::is_symlink(file));
  EXPECT_EQ(update_test::read_file(temp / "victim"), "untouched");
  // Looks at the name itself, so a link left there would count whatever it leads to.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temp / "feed-serial.new")));
}

// What stands where the new record is first written, or where its lock is
// kept, and cannot be taken away (a folder) would stop every check: the
// message names it and says to remove it, and the record stays as it was.
TEST(FeedSerial, WhatStandsBesideTheRecordIsNamedForRemoval) {
  update_test::TempFolder temp;
  const auto file = temp / "feed-serial";
  const auto beside = [&](const char* suffix) { return file.string() + suffix; };
  struct Case {
    const char* suffix;
    std::string message;
  } cases[] = {
      {".new", "The record of the newest update feed cannot be written while " + beside(".new") +
                   " is in its way (Is a directory): remove it, and check again."},
      {".lock", "The lock of the record of the newest update feed (" + beside(".lock") +
                    ") cannot be used (it is not a file): remove it, and check again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    // Each round begins again with 4, because the round before ended by accepting 5.
    update_test::write_file(file, "4");
    // An earlier accepted check may have left a file under this name, and a folder cannot be made
    // where a file stands.
    std::filesystem::remove(beside(c.suffix));
    // The folder is given something inside, so that a plain removal fails on it and the check has
    // to report it.
    std::filesystem::create_directories(beside(c.suffix) + "/inside");
    const auto result = accept_feed_serial(file, 5);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().description, c.message);
    EXPECT_EQ(update_test::read_file(file), "4");
    std::filesystem::remove_all(beside(c.suffix));
    // The same serial is accepted once the folder is gone, which shows that the advice in the
    // message is enough.
    EXPECT_TRUE(accept_feed_serial(file, 5).has_value());
    EXPECT_EQ(update_test::read_file(file), "5");
  }
}

// Copies of the program checking at the same moment take turns at the
// record: every check succeeds, and every record holds the serial, never
// an empty one.
TEST(FeedSerial, ChecksAtTheSameMomentAllSucceed) {
  // Four processes walk through the same 150 records in the same order, so they meet at many of
  // them. That makes 600 checks, all with serial 7, and each must succeed whether it writes the
  // record or finds it written.
  update_test::TempFolder temp;
  constexpr int kRecords = 150;
  const auto record = [&](int i) { return temp / ("feed-serial-" + std::to_string(i)); };
  std::vector<pid_t> copies;
  for (int copy = 0; copy < 4; ++copy) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Failures are counted and handed over as the exit status. It holds only eight bits, so the
      // count is capped at 100; 256 would otherwise arrive as 0. _exit leaves out the parent's
      // cleanup, which the child inherited.
      int failed = 0;
      for (int i = 0; i < kRecords; ++i) failed += accept_feed_serial(record(i), 7).has_value() ? 0 : 1;
      ::_exit(std::min(failed, 100));
    }
    copies.push_back(child);
  }
  for (const pid_t child : copies) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False if a signal ended the copy, in which case its exit status would mean nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "checks that failed in one copy";
  }
  // Read only after all copies have ended, so no write can still be under way.
  for (int i = 0; i < kRecords; ++i) EXPECT_EQ(update_test::read_file(record(i)), "7") << i;
}

TEST(FeedSerial, ARecordsTextIsItsNumberBetweenWhatEditorsLeave) {
  // An empty record gives 0, which no feed can carry because serials are positive, so any feed
  // passes against it. The largest number is 2^64 - 1, and one more is refused instead of wrapping
  // to 0. A byte order mark is read past only at the start.
  struct Case {
    const char* text;
    std::optional<std::uint64_t> serial;
  } cases[] = {
      {"41", 41},
      {"\xEF\xBB\xBF 41\r\n", 41},
      {" \n", 0},
      {"", 0},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt},
      {"4 1", std::nullopt},
      {"+41", std::nullopt},
      {"-1", std::nullopt},
      {"nine", std::nullopt},
      {"41\xEF\xBB\xBF", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_feed_serial(c.text), c.serial) << c.text;
}

TEST(HttpsAddress, OnlyAbsoluteHttpsWithAHost) {
  // The scheme may be in capitals, and a port or a path is optional.
  for (const char* good : {"https://example.org/feed.json", "HTTPS://example.org", "https://127.0.0.1:8443/x"}) {
    EXPECT_TRUE(is_https_address(good)) << good;
  }
  // The refused ones have another scheme, no host before the end or the next slash, a space in the
  // host, or no scheme at all.
  for (const char* bad : {"http://example.org", "https://", "https:///x", "https://a b", "ftp://x", "//x"}) {
    EXPECT_FALSE(is_https_address(bad)) << bad;
  }
}

}  // namespace
}  // namespace update_bridge
