// Unpacking a release archive: what is written, and every entry that makes
// the whole archive refused with nothing left behind.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <vector>

#include "release_kit.hpp"
#include "temp_folder.hpp"
#include "update_bridge/archive_extract.hpp"

namespace update_bridge {
namespace {

namespace fs = std::filesystem;
using peers::update_feed::ArchiveEntry;
using peers::update_feed::make_tar_gz;
using Type = ArchiveEntry::Type;

std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(ArchiveExtract, AReleaseUnpacksWithItsLinksAndWithoutSetIdBits) {
  update_test::TempFolder temp;
  const std::string archive = make_tar_gz(peers::update_feed::release_entries());
  update_test::write_file(temp / "release.tar.gz", archive);
  std::vector<double> progress;
  const auto result =
      extract_archive(temp / "release.tar.gz", temp / "out", {}, {[&](double p) { progress.push_back(p); }});
  ASSERT_TRUE(result.has_value()) << result.error().description;

  const fs::path out = temp / "out";
  EXPECT_TRUE(fs::is_regular_file(out / "bin/valtrice"));
  EXPECT_EQ(fs::status(out / "bin/valtrice").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(fs::read_symlink(out / "lib/libvaltrice.so"), "libvaltrice.so.1");
  EXPECT_EQ(fs::file_size(out / "lib/libvaltrice.so"), 300'000u);
  struct stat st {};
  ASSERT_EQ(::stat((out / "share/valtrice/notes.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & (S_ISUID | S_ISGID | S_ISVTX), 0u);
  ASSERT_FALSE(progress.empty());
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST(ArchiveExtract, HostileEntriesRefuseTheWholeArchive) {
  struct Case {
    const char* name;
    std::vector<ArchiveEntry> entries;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"parent", {{"bin/ok", Type::File, "x"}, {"../x", Type::File, "x"}}, "an entry outside its folder: ../x"},
      {"deep parent", {{"a/../../x", Type::File, "x"}}, "an entry outside its folder: a/../../x"},
      {"absolute", {{"/abs", Type::File, "x"}}, "an entry outside its folder: /abs"},
      {"link up", {{"lib/up", Type::Symlink, "../../x"}}, "a link out of its folder: lib/up"},
      {"absolute link", {{"passwd", Type::Symlink, "/etc/passwd"}}, "a link out of its folder: passwd"},
      {"link chain", {{"a", Type::Symlink, "."}, {"b", Type::Symlink, "a/.."}}, "a link out of its folder: b"},
      {"hard link", {{"f", Type::File, "x"}, {"h", Type::HardLink, "f"}}, "a hard link: h"},
      {"pipe", {{"fifo", Type::Fifo}}, "a special file: fifo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    update_test::TempFolder temp;
    const auto result = extract_archive(bytes(make_tar_gz(c.entries)), temp / "out", {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().description, std::string("The update archive has ") + c.reason);
    EXPECT_FALSE(fs::exists(temp / "out"));
    EXPECT_FALSE(fs::exists(temp / "x"));
    EXPECT_TRUE(fs::is_empty(temp.path()));
  }
}

TEST(ArchiveExtract, NothingIsWrittenThroughALinkInsideTheTree) {
  update_test::TempFolder temp;
  fs::create_directory(temp / "elsewhere");
  const auto result = extract_archive(
      bytes(make_tar_gz({{"d", Type::Symlink, "."}, {"d/x", Type::File, "through the link"}})), temp / "out", {});
  ASSERT_FALSE(result.has_value());
  EXPECT_FALSE(fs::exists(temp / "out"));
}

TEST(ArchiveExtract, BrokenOversizedAndCancelledArchivesLeaveNothing) {
  const std::string good = make_tar_gz(peers::update_feed::release_entries());
  struct Case {
    const char* name;
    std::string archive;
    ExtractLimits limits;
    bool stop;
  };
  const std::vector<Case> cases = {
      {"not an archive", "this is not a tar file at all, not even close..........", {}, false},
      {"cut short", good.substr(0, good.size() / 2), {}, false},
      {"too many bytes", good, {.max_bytes = 1000}, false},
      {"too many entries", good, {.max_entries = 2}, false},
      {"stopped", good, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    update_test::TempFolder temp;
    std::atomic<bool> stop{c.stop};
    const auto result = extract_archive(bytes(c.archive), temp / "out", c.limits, {nullptr, &stop});
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(fs::is_empty(temp.path()));
  }
}

TEST(ArchiveExtract, AnExistingDestinationIsNotReused) {
  update_test::TempFolder temp;
  fs::create_directory(temp / "out");
  update_test::write_file(temp / "out/keep", "mine");
  const auto result = extract_archive(bytes(make_tar_gz(peers::update_feed::release_entries())), temp / "out", {});
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(update_test::read_file(temp / "out/keep"), "mine");
}

}  // namespace
}  // namespace update_bridge
