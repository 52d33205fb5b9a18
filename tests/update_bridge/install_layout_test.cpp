// The per-user installation: which programs can update themselves, and how a
// new version is put in place and made current.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "ordinary_user.hpp"
#include "temp_folder.hpp"
#include "update_bridge/folder_removal.hpp"
#include "update_bridge/install_layout.hpp"

namespace update_bridge {
namespace {

namespace fs = std::filesystem;

// Relative to a version folder, so the same value builds the test trees and tells the functions
// under test where the program sits in a version.
constexpr const char* kProgram = "bin/valtrice";
// Compared in full below, so a change to the wording has to be made here as well.
constexpr const char* kNotUpdatable =
    "This copy of Valtrice is not installed in a folder it can update (a system package or a "
    "development build): update it the way it was installed.";

// The mode is replaced, not added to: the file ends up readable, writable and executable by its
// owner and closed to everyone else.
void make_program(const fs::path& path) {
  update_test::write_file(path, "#!/bin/sh\n");
  fs::permissions(path, fs::perms::owner_all);
}

// <root>/versions/<version>/bin/valtrice with current -> versions/<version>.
fs::path make_installation(const fs::path& root, const std::string& version) {
  make_program(root / "versions" / version / kProgram);
  // The target is relative, so it is resolved from the root: current -> versions/1.0. Creating the
  // link throws if current exists, so this can be called once for each root.
  fs::create_directory_symlink(fs::path("versions") / version, root / "current");
  return root / "versions" / version / kProgram;
}

TEST(InstallLayout, AProgramInAVersionFolderWithACurrentLinkCanUpdate) {
  update_test::TempFolder temp;
  make_installation(temp.path(), "0.1.18");
  // Started through the link, as the desktop entry does.
  auto layout = find_install_layout(temp / "current/bin/valtrice", kProgram);
  ASSERT_TRUE(layout.has_value()) << layout.error().description;
  // The root comes back with links resolved, so the temporary folder's path is resolved too before
  // comparing.
  EXPECT_EQ(layout->root, fs::canonical(temp.path()));
  // The version is the name of the folder the link leads to: current/bin/valtrice is really
  // versions/0.1.18/bin/valtrice.
  EXPECT_EQ(layout->running, "0.1.18");
}

TEST(InstallLayout, ProgramsElsewhereCannotUpdate) {
  update_test::TempFolder temp;
  // Each tree lacks one thing: here there is no versions folder at all, and in the next one no
  // current beside it.
  make_program(temp / "build/bin/valtrice");
  make_program(temp / "nolink/versions/1/bin/valtrice");
  make_program(temp / "plain/versions/1/bin/valtrice");
  // A real folder named current, where a link is required.
  fs::create_directory(temp / "plain/current");
  // The link is right, but the folder holding the versions is not called versions.
  make_program(temp / "wrong/releases/1/bin/valtrice");
  fs::create_directory_symlink("releases/1", temp / "wrong/current");
  // The last path is never created, so a program that does not exist gets the same answer as a
  // misplaced one.
  for (const char* program : {"build/bin/valtrice", "nolink/versions/1/bin/valtrice", "plain/versions/1/bin/valtrice",
                              "wrong/releases/1/bin/valtrice", "missing/bin/valtrice"}) {
    auto layout = find_install_layout(temp / program, kProgram);
    ASSERT_FALSE(layout.has_value()) << program;
    EXPECT_EQ(layout.error().description, kNotUpdatable);
  }
}

TEST(InstallLayout, AFolderTheUserCannotWriteCannotUpdate) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write anywhere";
  update_test::TempFolder temp;
  const fs::path program = make_installation(temp.path(), "1");
  // Read and enter rights stay, so the program can still be reached and only the missing write
  // right decides the answer.
  fs::permissions(temp.path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(find_install_layout(program, kProgram).has_value());
  // Write access is given back so that the temporary folder's contents can be deleted. The check
  // above is an EXPECT, so this line runs even when it fails.
  fs::permissions(temp.path(), fs::perms::owner_all);
}

TEST(InstallLayout, AnUnpackedVersionIsRenamedOnlyWithItsProgram) {
  update_test::TempFolder temp;
  const auto layout = *find_install_layout(make_installation(temp.path(), "1"), kProgram);

  // Something was unpacked, but not the program: a partial folder that merely exists is not
  // enough.
  update_test::write_file(layout.partial_folder("2") / "lib/x", "x");
  auto missing = finish_unpacking(layout, "2", kProgram);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().description, "The update does not contain the Valtrice program.");

  make_program(layout.partial_folder("2") / kProgram);
  // The version's folder already exists and is not empty, and a plain rename onto such a folder
  // fails. The stale file's absence afterwards shows that the old folder was replaced, not merged
  // into.
  update_test::write_file(layout.version_folder("2") / "stale", "from an earlier attempt");
  ASSERT_TRUE(finish_unpacking(layout, "2", kProgram).has_value());
  EXPECT_TRUE(fs::exists(layout.version_folder("2") / kProgram));
  EXPECT_FALSE(fs::exists(layout.version_folder("2") / "stale"));
  EXPECT_FALSE(fs::exists(layout.partial_folder("2")));
}

TEST(InstallLayout, SwitchingKeepsThePreviousVersionAndPrunesOlderOnes) {
  update_test::TempFolder temp;
  // Neither the running version, 1.0, nor the new one, 1.1, so this is the one to be pruned.
  make_program(temp / "versions/0.9/bin/valtrice");
  const auto layout = *find_install_layout(make_installation(temp.path(), "1.0"), kProgram);
  make_program(layout.version_folder("1.1") / kProgram);
  update_test::write_file(layout.versions() / "notes.txt", "not a version");

  ASSERT_TRUE(switch_current(layout, "1.1").has_value());
  // Reads the link's own text, which must stay relative to the root; the next check follows it to
  // the program.
  EXPECT_EQ(fs::read_symlink(layout.current()), "versions/1.1");
  EXPECT_TRUE(fs::exists(layout.current() / kProgram));
  EXPECT_TRUE(fs::exists(layout.version_folder("1.0")));
  EXPECT_FALSE(fs::exists(layout.version_folder("0.9")));
  EXPECT_TRUE(fs::exists(layout.versions() / "notes.txt"));
  EXPECT_FALSE(fs::exists(layout.root / "current.new"));
}

TEST(InstallLayout, LeftoversOfAnInterruptedUpdateAreRemoved) {
  update_test::TempFolder temp;
  const auto layout = *find_install_layout(make_installation(temp.path(), "1"), kProgram);
  update_test::write_file(layout.download_file("2"), "half");
  update_test::write_file(layout.partial_folder("2") / "bin/x", "half");
  remove_leftovers(layout);
  // The whole staging folder goes, not just the half download.
  EXPECT_FALSE(fs::exists(layout.staging()));
  EXPECT_FALSE(fs::exists(layout.partial_folder("2")));
  EXPECT_TRUE(fs::exists(layout.version_folder("1") / kProgram));
}

// An earlier updater kept an archive's modes: a folder its owner may not
// enter, left in an unpacked version, goes all the same, or that version
// could never be unpacked again. Tried as an ordinary user: the superuser
// removes any folder whatever its mode.
TEST(InstallLayout, ALeftoverFolderItsOwnerMayNotEnterIsRemovedToo) {
  update_test::TempFolder temp;
  const auto layout = *find_install_layout(make_installation(temp.path(), "1"), kProgram);
  const fs::path locked = layout.partial_folder("2") / "locked";
  update_test::write_file(locked / "deeper/f", "half");
  // The inner folder is locked first: once the outer one has no rights, an ordinary user can no
  // longer reach what is inside.
  fs::permissions(locked / "deeper", fs::perms::none);
  fs::permissions(locked, fs::perms::none);
  const int outcome = update_test::as_ordinary_user(temp.path(), [&] {
    remove_leftovers(layout);
    return fs::exists(layout.partial_folder("2")) ? 1 : 0;
  });
  EXPECT_EQ(outcome, 0);
  EXPECT_TRUE(fs::exists(layout.version_folder("1") / kProgram));
}

// What removing a folder reports is whether anything is left: a folder
// removed, or never there, is gone; one its parent keeps (tried as an
// ordinary user, whom a parent without write access stops) is not. Links
// inside go, their targets stay.
TEST(FolderRemoval, ReportsWhetherTheFolderIsGone) {
  update_test::TempFolder temp;
  update_test::write_file(temp / "kept", "outside");
  update_test::write_file(temp / "tree/a/b/file", "x");
  // Points out of the tree, so a removal that followed links would damage the file checked below.
  fs::create_symlink(temp / "kept", temp / "tree/a/link");
  EXPECT_TRUE(remove_folder(temp / "tree"));
  EXPECT_FALSE(fs::exists(temp / "tree"));
  EXPECT_EQ(update_test::read_file(temp / "kept"), "outside");
  EXPECT_TRUE(remove_folder(temp / "never-there"));

  update_test::write_file(temp / "held/tree/file", "x");
  const int outcome = update_test::as_ordinary_user(temp.path(), [&] {
    // Deleting an entry needs write access to the folder that holds it, so tree itself cannot go,
    // whatever happens to the file inside.
    fs::permissions(temp / "held", fs::perms::owner_read | fs::perms::owner_exec);
    const bool removed = remove_folder(temp / "held/tree");
    fs::permissions(temp / "held", fs::perms::owner_all);
    // Gives 0 only when the failure is reported and the folder is indeed still there; either one
    // alone gives 1.
    return !removed && fs::exists(temp / "held/tree") ? 0 : 1;
  });
  EXPECT_EQ(outcome, 0);
}

}  // namespace
}  // namespace update_bridge
