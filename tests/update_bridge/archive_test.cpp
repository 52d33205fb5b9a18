// Unpacking a release archive: what is written, and every entry that makes
// the whole archive refused with nothing left behind.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "ordinary_user.hpp"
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
      // The same chains to a place that does not exist (yet): its name
      // alone stays inside, the links lead it out.
      {"link chain to nothing",
       {{"a", Type::Symlink, "."}, {"b", Type::Symlink, "a/a/../../outside"}},
       "a link out of its folder: b"},
      {"deep link chain to nothing",
       {{"lib", Type::Directory}, {"lib/a", Type::Symlink, ".."}, {"b", Type::Symlink, "lib/a/lib/a/../../../x/y"}},
       "a link out of its folder: b"},
      {"link through a later link",
       {{"c", Type::Symlink, "d/../missing"}, {"d", Type::Symlink, "."}},
       "a link out of its folder: c"},
      {"hard link", {{"f", Type::File, "x"}, {"h", Type::HardLink, "f"}}, "a hard link: h"},
      {"pipe", {{"fifo", Type::Fifo}}, "a special file: fifo"},
      // A name quoted in the message can neither clear the screen nor start
      // a line of its own.
      {"controls in the name",
       {{"\x1b[2J\n\x7F/../../x", Type::File, "x"}},
       "an entry outside its folder: \u241B[2J\u240A\u2421/../../x"},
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

// What a message quotes of an archive or of the network shows each
// character that would act instead: a name cannot break the message into
// lines, clear a terminal or turn the text around.
TEST(OutsideText, ControlsShowAsSymbols) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"bin/valtrice", "bin/valtrice"},
      {"caf\u00E9 \u65E5\u672C", "caf\u00E9 \u65E5\u672C"},
      {"a\tb\r\nc\x1b[0m", "a\u2409b\u240D\u240Ac\u241B[0m"},
      {"del\x7F", "del\u2421"},
      {"c1\u0085 rtl\u202Eexe.txt iso\u2067x", "c1\uFFFD rtl\uFFFDexe.txt iso\uFFFDx"},
      {"line\u2028par\u2029", "line\u2424par\u2424"},
      {"bad\xFF\xC3", "bad\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_outside_text(c.text), c.shown) << c.text;
}

TEST(ArchiveExtract, NothingIsWrittenThroughALinkInsideTheTree) {
  update_test::TempFolder temp;
  fs::create_directory(temp / "elsewhere");
  const auto result = extract_archive(
      bytes(make_tar_gz({{"d", Type::Symlink, "."}, {"d/x", Type::File, "through the link"}})), temp / "out", {});
  ASSERT_FALSE(result.has_value());
  EXPECT_FALSE(fs::exists(temp / "out"));
}

// A stopped extraction (the program quits) returns at once; what it wrote
// stays, as after a crash, for the next start to remove.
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
      // Nothing but folders and links: no file's data to stop between.
      {"stopped, without files",
       make_tar_gz({{"lib", Type::Directory}, {"lib/a", Type::Symlink, ".."}, {"b", Type::Symlink, "lib/a/lib"}}),
       {},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    update_test::TempFolder temp;
    std::atomic<bool> stop{c.stop};
    const auto result = extract_archive(bytes(c.archive), temp / "out", c.limits, {nullptr, &stop});
    EXPECT_FALSE(result.has_value());
    if (c.stop) {
      EXPECT_EQ(result.error().description, "The update was cancelled.");
      EXPECT_TRUE(fs::exists(temp / "out")) << "the quit waited for the folder's removal";
    } else {
      EXPECT_TRUE(fs::is_empty(temp.path()));
    }
  }
}

// Every entry of the archive must be where it was written when the
// unpacking ends: one removed or cut short meanwhile (by another program at
// work in the folder) refuses the version rather than leave one that starts
// and then fails.
TEST(ArchiveExtract, AnEntryLostWhileUnpackingRefusesTheArchive) {
  std::string noise(1 << 20, '\0');
  std::uint32_t state = 7;
  for (char& c : noise) c = char((state = state * 1664525u + 1013904223u) >> 24);
  const std::string archive = make_tar_gz({{"lib", Type::Directory},
                                           {"lib/first", Type::File, std::string(40'000, 'a')},
                                           {"share/second", Type::File, std::string(40'000, 'b')},
                                           {"lib/big", Type::File, noise},
                                           {"bin/valtrice", Type::File, "#!/bin/sh\n", 0755}});
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> meddle;  // given the folder, once "lib/first" is in it
    const char* reason;
  } cases[] = {
      // The writer makes the folder again for the next file in it.
      {"a folder removed", [](const fs::path& out) { fs::remove_all(out / "lib"); }, "lib/first is missing"},
      {"a file removed", [](const fs::path& out) { fs::remove(out / "share/second"); }, "share/second is missing"},
      {"a file cut short", [](const fs::path& out) { fs::resize_file(out / "lib/first", 10); },
       "lib/first is not whole"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    update_test::TempFolder temp;
    const fs::path out = temp / "out";
    bool meddled = false;
    const auto result = extract_archive(bytes(archive), out, {}, {[&](double) {
                                          if (meddled || !fs::exists(out / "share/second")) return;
                                          meddled = true;
                                          c.meddle(out);
                                        }});
    ASSERT_TRUE(meddled) << "the unpacking never reported its progress in time";
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().description, std::string("The update archive could not be unpacked: ") + c.reason + ".");
    EXPECT_TRUE(fs::is_empty(temp.path()));
  }
}

// A file that stores only some of its blocks is still as large as it says:
// a few bytes of archive may not make gigabytes of holes pass the limit.
TEST(ArchiveExtract, SparseFilesCountWithTheirWholeSize) {
  std::vector<ArchiveEntry> entries;
  for (int i = 0; i < 3; ++i) {
    entries.push_back({"hole" + std::to_string(i), Type::File, "x", 0644, std::uint64_t(600) << 10});
  }
  const std::string archive = make_tar_gz(entries);
  update_test::TempFolder temp;
  ASSERT_TRUE(extract_archive(bytes(archive), temp / "within", {.max_bytes = 2 << 20}).has_value())
      << "the archive does not unpack at all";
  EXPECT_EQ(fs::file_size(temp / "within/hole0"), 600u << 10);
  const auto result = extract_archive(bytes(archive), temp / "out", {.max_bytes = 1 << 20});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().description, "The update archive could not be unpacked: it is larger than allowed.");
  EXPECT_FALSE(fs::exists(temp / "out"));
}

TEST(ArchiveExtract, AnExistingDestinationIsNotReused) {
  update_test::TempFolder temp;
  fs::create_directory(temp / "out");
  update_test::write_file(temp / "out/keep", "mine");
  const auto result = extract_archive(bytes(make_tar_gz(peers::update_feed::release_entries())), temp / "out", {});
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(update_test::read_file(temp / "out/keep"), "mine");
}

TEST(ArchiveExtract, LinksThatStayInsideAreKeptWherever) {
  update_test::TempFolder temp;
  const auto result = extract_archive(bytes(make_tar_gz({
                                          {"a", Type::Symlink, "."},
                                          {"lib", Type::Directory},
                                          {"lib/up", Type::Symlink, ".."},
                                          {"b", Type::Symlink, "a/a/lib/up/not-yet"},
                                          {"c", Type::Symlink, "lib/up/lib/up/a"},
                                      })),
                                      temp / "out", {});
  ASSERT_TRUE(result.has_value()) << result.error().description;
  EXPECT_EQ(fs::read_symlink(temp / "out/b"), "a/a/lib/up/not-yet");
  EXPECT_EQ(fs::canonical(temp / "out/c"), fs::canonical(temp / "out"));
}

// Whatever modes the archive gives, folders and programs come out 0755 and
// other files 0644, narrowed by the umask, so no other user may write in the
// installation and its owner may always enter and remove it: the folder
// itself and folders the archive does not list too, also when the umask
// takes nothing away.
TEST(ArchiveExtract, ModesAreTheUsualOnesUnderTheUmask) {
  const std::vector<ArchiveEntry> entries = {
      {"open", Type::Directory, "", 0777},
      {"open/program", Type::File, "x", 0777},
      {"setuid", Type::File, "x", 04755},
      {"shared", Type::File, "x", 0666},
      {"private", Type::File, "x", 0600},
      {"locked", Type::Directory, "", 0},
      {"locked/inner", Type::File, "x", 0},
      {"group-program", Type::File, "x", 0710},
      {"unlisted/bin/program", Type::File, "x", 0755},
  };
  struct Case {
    mode_t umask;
    mode_t folder, program, file;
  } cases[] = {{022, 0755, 0755, 0644}, {077, 0700, 0700, 0600}, {002, 0755, 0755, 0644}, {0, 0755, 0755, 0644}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.umask);
    update_test::TempFolder temp;
    const mode_t previous = ::umask(c.umask);
    const auto result = extract_archive(bytes(make_tar_gz(entries)), temp / "out", {});
    ::umask(previous);
    ASSERT_TRUE(result.has_value()) << result.error().description;
    const auto mode = [&](const char* name) {
      struct stat st {};
      EXPECT_EQ(::lstat((temp / "out" / name).c_str(), &st), 0) << name;
      return st.st_mode & 07777;
    };
    for (const char* folder : {".", "open", "locked", "unlisted", "unlisted/bin"})
      EXPECT_EQ(mode(folder), c.folder) << folder;
    for (const char* program : {"open/program", "setuid", "group-program", "unlisted/bin/program"})
      EXPECT_EQ(mode(program), c.program) << program;
    for (const char* file : {"shared", "private", "locked/inner"}) EXPECT_EQ(mode(file), c.file) << file;
  }
}

// A umask that takes rights from the owner would make folders the
// program cannot enter, or a program it cannot start, and the writer's
// failure, or the missing program, would not say why: the unpacking is
// refused with what to change, before anything is written.
TEST(ArchiveExtract, AUmaskThatTakesTheOwnersRightsIsNamed) {
  const std::string release = make_tar_gz(peers::update_feed::release_entries());
  for (const mode_t mask : {mode_t(0177), mode_t(0277), mode_t(0100), mode_t(0777)}) {
    SCOPED_TRACE(mask);
    update_test::TempFolder temp;
    const mode_t previous = ::umask(mask);
    const auto result = extract_archive(bytes(release), temp / "out", {});
    ::umask(previous);
    ASSERT_FALSE(result.has_value());
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", unsigned(mask));
    EXPECT_EQ(result.error().description,
              std::string("The update cannot be unpacked while the umask (") + octal +
                  ") takes rights from the owner of the files it makes: start Valtrice with a umask such as 022 or "
                  "077, and try again.");
    EXPECT_TRUE(fs::is_empty(temp.path()));
  }
}

// An archive's first bytes choose its compression; one that libarchive
// would leave to a program (found in PATH, whatever it is) is refused
// unread, and no program starts.
TEST(ArchiveExtract, OtherCompressionsAreRefusedAndStartNoProgram) {
  update_test::TempFolder temp;
  const auto ran = temp / "ran";
  for (const char* program : {"lrzip", "lzop", "grzip"}) {
    update_test::write_file(temp / "bin" / program,
                            "#!/bin/sh\necho \"$0\" >> '" + ran.string() + "'\ncat > /dev/null\n");
    fs::permissions(temp / "bin" / program, fs::perms::owner_all);
  }
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", ((temp / "bin").string() + ":" + path).c_str(), 1);
  struct Case {
    const char* name;
    std::string header;
  } cases[] = {
      {"lrzip", std::string("LRZI\x00\x06", 6)},
      {"lzop", std::string("\x89LZO\x00\r\n\x1a\n", 9)},
      {"grzip", std::string("GRZipII\x00\x02\x04:)", 12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string archive = c.header + std::string(4096, '\0');
    const auto result = extract_archive(bytes(archive), temp / "out", {});
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(fs::exists(temp / "out"));
  }
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_FALSE(fs::exists(ran)) << update_test::read_file(ran);
  // The four the updater reads itself still are.
  EXPECT_TRUE(extract_archive(bytes(make_tar_gz(peers::update_feed::release_entries())), temp / "gz", {}).has_value());
}

// Following every link as the system would is work that grows with the
// links, the folders they walk and the parts of their targets, empty and
// "." parts too; past what any release needs the archive is refused,
// instead of holding the updater (and a quit) for minutes.
TEST(ArchiveExtract, LinksThatTakeTooMuchWorkToFollowRefuseTheArchive) {
  // A thousand links each walking six hundred folders down and back up.
  std::vector<ArchiveEntry> deep;
  std::string folder;
  for (int i = 0; i < 600; ++i) {
    folder += folder.empty() ? "d" : "/d";
    deep.push_back({folder, Type::Directory});
  }
  std::string down_and_up = folder;
  for (int i = 0; i < 600; ++i) down_and_up += "/..";
  for (int i = 0; i < 1000; ++i) deep.push_back({"l" + std::to_string(i), Type::Symlink, down_and_up});
  // Chains of links whose targets end in thousands of "/" and ".", which
  // name nothing to look up.
  std::vector<ArchiveEntry> slashes = {{"d", Type::Directory}};
  std::string padding(1500, '/');
  for (int i = 0; i < 1000; ++i) padding += "./";
  for (int i = 0; i < 300; ++i) {
    const std::string next = i % 10 == 9 ? "d" : "c" + std::to_string(i + 1);
    slashes.push_back({"c" + std::to_string(i), Type::Symlink, next + padding});
  }
  for (const auto* entries : {&deep, &slashes}) {
    const std::string archive = make_tar_gz(*entries);
    EXPECT_LT(archive.size(), 64u * 1024);
    update_test::TempFolder temp;
    const auto result = extract_archive(bytes(archive), temp / "out", {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().description,
              "The update archive could not be unpacked: its links take too long to follow.");
    EXPECT_TRUE(fs::is_empty(temp.path()));
  }
}

// A refused archive that made a folder its owner may not enter leaves
// nothing behind, so the same version can be unpacked again. Tried as an
// ordinary user: the superuser removes any folder whatever its mode.
TEST(ArchiveExtract, ARefusedArchiveWithALockedFolderCanBeTriedAgain) {
  update_test::TempFolder temp;
  const std::string refused = make_tar_gz({{"locked", Type::Directory, "", 0},
                                           {"locked/deeper", Type::Directory, "", 0},
                                           {"locked/deeper/f", Type::File, "x", 0},
                                           {"../escape", Type::File, "x"}});
  const std::string good = make_tar_gz(peers::update_feed::release_entries());
  const fs::path out = temp / "out";
  const int outcome = update_test::as_ordinary_user(temp.path(), [&] {
    if (extract_archive(bytes(refused), out, {}).has_value()) return 1;
    if (fs::exists(out)) return 2;
    if (!extract_archive(bytes(good), out, {}).has_value()) return 3;
    return 0;
  });
  EXPECT_EQ(outcome, 0) << "1: not refused, 2: a folder was left, 3: the second try failed";
}

}  // namespace
}  // namespace update_bridge
