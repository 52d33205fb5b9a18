// Rules of the session driver that need no server: the start-up channel
// list, trimming, the deployment file and where the metadata is found.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/connection/deployment_file.hpp"
#include "app/connection/metadata_location.hpp"
#include "app/connection/session.hpp"
#include "app/connection/session_loop.hpp"
#include "chat/white_space.hpp"
#include "test_schema.hpp"

namespace {

namespace fs = std::filesystem;
using app::connection::MetadataSearch;
using chat::ChatChannel;

// A fresh folder, removed afterwards.
class TempFolder {
 public:
  // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
  // folder's real name is known only after the call. That is why root_ is set last. A failure
  // aborts the whole test process.
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "valtrice-session-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    // The overload with an error code reports failure without throwing. An exception leaving a
    // destructor would end the process.
    fs::remove_all(root_, ignored);
  }
  // The name may hold folders, as in "good/Resources/x.bin", so the parent chain is made first; an
  // ofstream does not create folders. The stream closes on return, so a caller can load the path
  // at once.
  fs::path write(const std::string& name, std::span<const std::uint8_t> bytes) const {
    const fs::path path = root_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // Views the characters as bytes and passes them on with the text's own length, so no closing
  // zero byte reaches the file.
  fs::path write(const std::string& name, std::string_view text) const {
    return write(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

TEST(StartChannels, RepeatsDroppedFallbackAndAtMostSeven) {
  using List = std::vector<ChatChannel>;
  // The fallback expected for an empty list.
  const ChatChannel p1033{ChatChannel::Public{1033}};
  struct Case {
    List given;
    List expected;
  } cases[] = {
      {{}, {p1033}},
      {{ChatChannel::Private{"a"}, ChatChannel::Private{"A"}, ChatChannel::Private{"a"}},
       {ChatChannel::Private{"a"}, ChatChannel::Private{"A"}}},
      {{ChatChannel::Club{4}, ChatChannel::Public{4}, ChatChannel::Club{4}},
       {ChatChannel::Club{4}, ChatChannel::Public{4}}},
  };
  // The first of equal entries keeps its place. Equality covers the kind and the exact spelling:
  // "a" and "A" are two private channels, and club 4 is not public 4.
  for (const auto& c : cases) EXPECT_EQ(app::connection::normalise_channels(c.given), c.expected);

  List nine;
  for (std::uint16_t i = 1; i <= 9; ++i) nine.emplace_back(ChatChannel::Public{i});
  const List first_seven(nine.begin(), nine.begin() + 7);
  EXPECT_EQ(app::connection::normalise_channels(nine), first_seven);
  // Repeats go before the cut: an eighth distinct channel behind repeats stays out.
  List with_repeats = {ChatChannel::Public{1}, ChatChannel::Public{1}};
  // The list is now 1, 1, 2 to 9. Dropping the repeat first gives 1 to 9, cut to 1 to 7. Cutting
  // first would leave 1, 1, 2 to 6, and so only six channels.
  with_repeats.insert(with_repeats.end(), nine.begin() + 1, nine.end());
  EXPECT_EQ(app::connection::normalise_channels(with_repeats), first_seven);
}

TEST(TrimWhiteSpace, UnicodeWhiteSpaceAtBothEnds) {
  // White space inside the text stays, as in "mid dle", and text made up only of white space
  // becomes empty. In the last case C0 A0 would decode to 0x20 and E0 82 A0 to 0xA0 if overlong
  // forms were accepted, so the bytes must come back untouched.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"  hello  ", "hello"},
      {"\t\n\v\f\r x \r\n", "x"},
      {"\u3000\u00A0mid dle\u2029\u0085", "mid dle"},
      {"\u200B zero width is not white space \u200B", "\u200B zero width is not white space \u200B"},
      {" \t ", ""},
      {"", ""},
      {"caf\u00E9", "caf\u00E9"},
      {"\xC2", "\xC2"},  // a cut character stays as it is
      // Overlong forms of a space and of a no-break space are no white space.
      {"\xC0\xA0x\xE0\x82\xA0", "\xC0\xA0x\xE0\x82\xA0"},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(chat::trim_white_space(given), expected) << given;
}

TEST(DeploymentFile, EveryMemberOverridesItsPlaceholder) {
  const std::string modulus(1024, 'a');
  // The raw string is split in two so that the modulus can be spliced in. The labels mix
  // lower-case and upper-case digits, so both must be read, and 4294967295 is the largest value 32
  // bits hold.
  const std::string text = R"({"regional_host": "localhost", "regional_port": 4000,
    "subprotocol_token": "abcdefghijklmnopq", "account_host": "abcdefghijklmnopqr",
    "thumbprint_modulus": ")" +
                           modulus + R"(", "receive_label": "000102030405060708090a0b0c0d0e0f",
    "send_label": "F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF", "toon_select_addend": 341,
    "cache_request_addend": 4294967295})";
  auto settings = app::connection::parse_deployment_settings(text, "d.json");
  ASSERT_TRUE(settings) << settings.error().message();
  EXPECT_EQ(settings->regional_host, "localhost");
  EXPECT_EQ(settings->regional_port, 4000);
  EXPECT_EQ(settings->subprotocol_token, "abcdefghijklmnopq");
  EXPECT_EQ(settings->account_host, "abcdefghijklmnopqr");
  // Two digits make one byte, so 1024 times 'a' becomes 512 bytes of 0xAA.
  EXPECT_EQ(settings->thumbprint_modulus, std::vector<std::uint8_t>(512, 0xAA));
  // The last pair "0f" gives 0x0F, and below the first pair "F0" gives 0xF0: bytes keep the order
  // of the text, with the high digit first.
  EXPECT_EQ(settings->receive_label[15], 0x0F);
  EXPECT_EQ(settings->send_label[0], 0xF0);
  EXPECT_EQ(settings->toon_select_addend, 341u);
  EXPECT_EQ(settings->cache_request_addend, 4294967295u);

  // What the writer writes reads back the same.
  auto again = app::connection::parse_deployment_settings(app::connection::deployment_settings_json(*settings), "w");
  // The written text passes through the same parser, so it has to satisfy every check on lengths,
  // digits and ranges as well as carry the values.
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again->thumbprint_modulus, settings->thumbprint_modulus);
  EXPECT_EQ(again->send_label, settings->send_label);
  EXPECT_EQ(again->regional_port, 4000);
}

TEST(DeploymentFile, AbsentMembersKeepThePlaceholders) {
  auto settings = app::connection::parse_deployment_settings(R"({"regional_port": 1120})", "d.json");
  ASSERT_TRUE(settings);
  // A default-constructed object supplies the expected values, so changing a placeholder does not
  // break this test.
  const bgs::DeploymentSettings placeholders;
  EXPECT_EQ(settings->regional_port, 1120);
  EXPECT_EQ(settings->regional_host, placeholders.regional_host);
  EXPECT_EQ(settings->thumbprint_modulus, placeholders.thumbprint_modulus);
  EXPECT_TRUE(app::connection::parse_deployment_settings("{}", "d.json"));
}

TEST(DeploymentFile, RefusalsNameTheFileAndTheMember) {
  // The numbers sit just outside their ranges: 0 and 65536 for a port, and 4294967296, one more
  // than 32 bits hold. A misspelt member is an error, so a typing mistake cannot silently leave a
  // placeholder in force.
  const std::pair<std::string, std::string> cases[] = {
      {"{", "deployment file d.json: not valid JSON: "},
      {"[]", "deployment file d.json: must hold one JSON object"},
      {R"({"regional_prot": 1})", "deployment file d.json: unknown setting \"regional_prot\""},
      {R"({"regional_port": "4000"})", "deployment file d.json: regional_port must be a number from 1 to 65535"},
      {R"({"regional_port": 0})", "deployment file d.json: regional_port must be a number from 1 to 65535"},
      {R"({"regional_port": 65536})", "deployment file d.json: regional_port must be a number from 1 to 65535"},
      {R"({"regional_port": -1})", "deployment file d.json: regional_port must be a number from 1 to 65535"},
      {R"({"toon_select_addend": 4294967296})",
       "deployment file d.json: toon_select_addend must be a number from 0 to 4294967295"},
      {R"({"subprotocol_token": "short"})",
       "deployment file d.json: subprotocol_token must be 17 printable ASCII characters, got 5 bytes"},
      {R"({"account_host": 18})",
       "deployment file d.json: account_host must be a text of 18 printable ASCII characters"},
      {R"({"regional_host": ""})",
       "deployment file d.json: regional_host must be 1 to 255 printable ASCII characters, got 0 bytes"},
      {R"({"receive_label": "00"})",
       "deployment file d.json: receive_label must be 16 bytes written as 32 hexadecimal digits"},
      {R"({"send_label": "zz0102030405060708090a0b0c0d0e0f"})",
       "deployment file d.json: send_label must be 16 bytes written as 32 hexadecimal digits"},
      {R"({"thumbprint_modulus": "00"})",
       "deployment file d.json: thumbprint_modulus must be 512 bytes written as 1024 hexadecimal digits"},
  };
  for (const auto& [text, expected] : cases) {
    auto settings = app::connection::parse_deployment_settings(text, "d.json");
    ASSERT_FALSE(settings) << text;
    // Only the start of the message is compared, because the JSON case ends in a colon and the
    // detail after it is not pinned here.
    EXPECT_EQ(settings.error().message().substr(0, expected.size()), expected) << text;
  }
}

TEST(DeploymentFile, LoadedFromTheFileTheVariableNames) {
  TempFolder folder;
  const auto good = folder.write("good.json", R"({"regional_host": "localhost"})");
  // Valid JSON with a number where a text belongs, so the file is read and then refused; the error
  // must carry its full path.
  const auto bad = folder.write("bad.json", R"({"regional_host": 1})");
  ::setenv(app::connection::kDeploymentVariable, good.c_str(), 1);
  auto loaded = app::connection::load_deployment_settings();
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->regional_host, "localhost");

  ::setenv(app::connection::kDeploymentVariable, bad.c_str(), 1);
  loaded = app::connection::load_deployment_settings();
  ASSERT_FALSE(loaded);
  EXPECT_NE(loaded.error().message().find(bad.string()), std::string::npos) << loaded.error().message();

  // Never created. A variable that names an absent file is an error and does not fall back to the
  // placeholders.
  const auto missing = folder.root() / "missing.json";
  ::setenv(app::connection::kDeploymentVariable, missing.c_str(), 1);
  loaded = app::connection::load_deployment_settings();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message(),
            "deployment file " + missing.string() + ": cannot be read: No such file or directory");

  ::unsetenv(app::connection::kDeploymentVariable);
  // With no variable set, loading succeeds and gives the placeholders.
  loaded = app::connection::load_deployment_settings();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->regional_host, bgs::DeploymentSettings{}.regional_host);
}

TEST(MetadataLocation, CandidatesBesideTheExecutableAndItsAncestors) {
  MetadataSearch search;
  search.metadata_variable = "/env/m.bin";
  search.running_executable = "/a/b/c";
  search.build_metadata = "/build/m.bin";
  // The order is the rule: the variable's path first, then a Resources folder at the executable's
  // own path and at each ancestor up to the root, and the build's blob last.
  EXPECT_EQ(app::connection::metadata_candidates(search),
            (std::vector<std::string>{"/env/m.bin", "/a/b/c/Resources/zo2-97364-metadata.bin",
                                      "/a/b/Resources/zo2-97364-metadata.bin", "/a/Resources/zo2-97364-metadata.bin",
                                      "/Resources/zo2-97364-metadata.bin", "/build/m.bin"}));
  // Cleared so that only the climb adds entries. It stops after six folders: the path itself and
  // five ancestors, from /1/2/3/4/5/6/7 up to /1/2, never reaching /1 or the root.
  search = {};
  search.running_executable = "/1/2/3/4/5/6/7";
  const auto candidates = app::connection::metadata_candidates(search);
  ASSERT_EQ(candidates.size(), 6u);
  EXPECT_EQ(candidates.back(), "/1/2/Resources/zo2-97364-metadata.bin");
}

TEST(MetadataLocation, FoldersAndMissingPathsAreSkippedAParseFailureIsFinal) {
  TempFolder folder;
  const auto& blob = native_test::generated_blob();
  const auto good = folder.write("good/Resources/zo2-97364-metadata.bin", blob);
  const auto broken = folder.write("broken.bin", std::string_view("not metadata"));

  MetadataSearch search;
  search.metadata_variable = folder.root().string();  // a folder
  // "bin" does not exist. The climb tries good/bin/Resources first, then finds the blob in
  // good/Resources.
  search.running_executable = (folder.root() / "good" / "bin").string();
  auto found = app::connection::locate_protocol_metadata(search);
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(found->bytes().size(), blob.size());

  search.metadata_variable = (folder.root() / "missing.bin").string();
  EXPECT_TRUE(app::connection::locate_protocol_metadata(search));

  // A link to the file counts as the file.
  const auto link = folder.root() / "link.bin";
  fs::create_symlink(good, link);
  // Cleared so that the link is the only candidate and success cannot come from the climb.
  search = {};
  search.metadata_variable = link.string();
  EXPECT_TRUE(app::connection::locate_protocol_metadata(search));

  search.metadata_variable = broken.string();
  // The good blob is still within reach of the climb, so the error shows that the search ends at
  // the first file it can read, even when that file does not parse.
  search.running_executable = (folder.root() / "good" / "bin").string();
  found = app::connection::locate_protocol_metadata(search);
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().is(error::ErrorKind::Metadata)) << found.error().message();
}

TEST(MetadataLocation, AnExecutableGivesItsLargestBlobTheLaterOfEqualOnes) {
  TempFolder folder;
  const auto small = native_test::metadata_from("type A = u32\n");
  const auto large = native_test::metadata_from("type A = u32\ntype B = u8\ntype C = u16\n");
  const auto small_bytes = small.bytes();
  const auto large_bytes = large.bytes();
  ASSERT_LT(small_bytes.size(), large_bytes.size());

  // junk, small, junk, large, junk, small
  std::vector<std::uint8_t> image(13, 0xEE);
  // The odd junk lengths put the blobs at uneven offsets, so the scan may not rely on alignment.
  // The large blob lies between two small ones, so taking the first or the last would fail.
  image.insert(image.end(), small_bytes.begin(), small_bytes.end());
  image.insert(image.end(), 7, 0xEE);
  image.insert(image.end(), large_bytes.begin(), large_bytes.end());
  image.insert(image.end(), 5, 0xEE);
  image.insert(image.end(), small_bytes.begin(), small_bytes.end());
  MetadataSearch search;
  search.executable_variable = folder.write("game.exe", image).string();
  auto found = app::connection::locate_protocol_metadata(search);
  ASSERT_TRUE(found) << found.error().message();
  // With both end iterators given, std::equal also compares the lengths, so junk after the blob
  // would be noticed.
  EXPECT_TRUE(std::equal(found->bytes().begin(), found->bytes().end(), large_bytes.begin(), large_bytes.end()));

  // Of two equally long blobs, the later one: tell them apart by a type name.
  const auto first = native_test::metadata_from("type X = u32\n");
  const auto second = native_test::metadata_from("type Y = u32\n");
  // One-letter names keep the two blobs the same length, which the tie needs.
  ASSERT_EQ(first.bytes().size(), second.bytes().size());
  std::vector<std::uint8_t> pair(first.bytes().begin(), first.bytes().end());
  pair.insert(pair.end(), 3, 0);
  pair.insert(pair.end(), second.bytes().begin(), second.bytes().end());
  search.executable_variable = folder.write("pair.exe", pair).string();
  found = app::connection::locate_protocol_metadata(search);
  ASSERT_TRUE(found);
  // Only the second blob declares Y, so finding it proves which one was taken.
  EXPECT_TRUE(found->unique_type_id("Y"));

  // Nothing anywhere, and an executable without a blob.
  search = {};
  // With every source unset there is no candidate, and the message names the variable to set. An
  // executable that was read but holds no blob gets a different message below.
  found = app::connection::locate_protocol_metadata(search);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().message(),
            "metadata error: could not locate ZO2 protocol metadata; set ZO2_PROTOCOL_METADATA");
  search.executable_variable = folder.write("empty.exe", std::string_view("nothing here")).string();
  found = app::connection::locate_protocol_metadata(search);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().message(), "metadata error: the executable contains no valid native BSN metadata");
}

}  // namespace
