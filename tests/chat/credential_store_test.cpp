// The web-credential file against a temporary HOME: its path, the size
// bounds, regular files only (no symbolic link), the folder and file modes,
// the atomic replacement and what a logon makes of a file it cannot use.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "auth/file_credential_store.hpp"
#include "temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using auth::FileCredentialStore;
using auth::kMaxCredentialBytes;
using bgs::model::SecretBytes;

// A helper that returns a value cannot use ASSERT_TRUE, which needs a void function, so bytes that
// SecretBytes refuses stop the whole run.
SecretBytes secret_of(std::size_t size, std::uint8_t fill = 0x5A) {
  auto secret = SecretBytes::make(bgs::model::SecretBuffer(size, fill));
  if (!secret) std::abort();
  return std::move(*secret);
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the file is
// complete on return. An existing file is truncated, and size 0 leaves an empty one.
void write_file(const fs::path& path, std::size_t size, char fill = 'x') {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(size, fill);
}

// lstat looks at a link itself and not at its target. A failed call gives 0, which equals none of
// the modes expected below, so a missing path fails the comparison.
unsigned mode_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Everything in the folder whose name ends in ".tmp".
std::vector<std::string> temporary_files(const fs::path& folder) {
  std::vector<std::string> out;
  // directory_iterator throws on a missing folder, so that case is answered first, as no files.
  if (!fs::exists(folder)) return out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const auto name = entry.path().filename().string();
    if (name.ends_with(".tmp")) out.push_back(name);
  }
  return out;
}

// Members are built in the order they are declared, so HOME already points to the temporary folder
// when default_store() runs. Swapped, the store could be made for the real home.
class CredentialFile : public ::testing::Test {
 protected:
  chat_test::TempHome home;
  FileCredentialStore store = FileCredentialStore::default_store();
};

TEST_F(CredentialFile, LivesUnderTheHomeFolder) {
  ASSERT_TRUE(store.path());
  EXPECT_EQ(*store.path(), home.file().string());
}

TEST_F(CredentialFile, StoresLoadsAndDeletes) {
  // A load has two layers: the outer result tells whether it failed, the inner optional whether
  // anything was stored. A missing file is a success with an empty inner value.
  auto missing = store.load();
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
  EXPECT_TRUE(store.remove()) << "a missing file is no failure";

  // The longest secret goes first and three bytes follow. If the old file were overwritten without
  // being cut, bytes of 0x11 would remain behind the three of 0x22 and the comparison of the whole
  // content would fail.
  ASSERT_TRUE(store.store(secret_of(kMaxCredentialBytes, 0x11)));
  ASSERT_TRUE(store.store(secret_of(3, 0x22))) << "a second store replaces the first";
  auto loaded = store.load();
  ASSERT_TRUE(loaded) << loaded.error().message();
  ASSERT_TRUE(*loaded);
  const auto bytes = (*loaded)->expose();
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), (std::vector<std::uint8_t>{0x22, 0x22, 0x22}));
  EXPECT_TRUE(temporary_files(home.folder()).empty());

  ASSERT_TRUE(store.remove());
  EXPECT_FALSE(fs::exists(home.file()));
  EXPECT_TRUE(fs::is_directory(home.folder())) << "the folder stays";
}

TEST_F(CredentialFile, MakesTheFolderAndTheFileOwnerOnly) {
  // The folder exists beforehand and is opened to 0755, so the 0700 checked below must come from
  // store() tightening a folder it did not create.
  fs::create_directories(home.folder());
  ::chmod(home.folder().c_str(), 0755);
  ::chmod((home.root() / "Library").c_str(), 0755);
  ASSERT_TRUE(store.store(secret_of(8)));
  EXPECT_EQ(mode_of(home.folder()), 0700u);
  EXPECT_EQ(mode_of(home.file()), 0600u);

  // Folders created on the way are owner-only too.
  chat_test::TempHome fresh;
  // The fixture's store was made under the first HOME, so a new one is made for the fresh home.
  // Nothing exists there yet, and each level has to be created by this call.
  ASSERT_TRUE(FileCredentialStore::default_store().store(secret_of(8)));
  EXPECT_EQ(mode_of(fresh.root() / "Library"), 0700u);
  EXPECT_EQ(mode_of(fresh.root() / "Library" / "Application Support"), 0700u);
  EXPECT_EQ(mode_of(fresh.folder()), 0700u);
}

// The lambdas below convert to the plain function pointer only because they capture nothing, so a
// row has to reach its paths through the TempHome it is given.
struct LoadCase {
  const char* name;
  void (*prepare)(const chat_test::TempHome&);
  const char* failure;  // null: loads
};

TEST_F(CredentialFile, LoadRefusesWhatCannotBeStoredCredentials) {
  const LoadCase cases[] = {
      {"empty", [](const auto& h) { write_file(h.file(), 0); },
       "authentication error: credential cache has an invalid length"},
      {"largest", [](const auto& h) { write_file(h.file(), kMaxCredentialBytes); }, nullptr},
      {"one byte too long", [](const auto& h) { write_file(h.file(), kMaxCredentialBytes + 1); },
       "authentication error: credential cache has an invalid length"},
      {"link to a valid file",
       [](const auto& h) {
         // The target would load if it were opened, so the refusal can only come from the link
         // itself.
         write_file(h.root() / "elsewhere.bin", 8);
         fs::create_directories(h.folder());
         fs::create_symlink(h.root() / "elsewhere.bin", h.file());
       },
       "authentication error: credential cache is not a regular file"},
      {"folder", [](const auto& h) { fs::create_directories(h.file()); },
       "authentication error: credential cache is not a regular file"},
      {"pipe",
       [](const auto& h) {
         // An ordinary open of a pipe for reading waits until a writer appears, and here none
         // does. A load that opened the path without looking at its type could hang the test
         // instead of failing it.
         fs::create_directories(h.folder());
         ::mkfifo(h.file().c_str(), 0600);
       },
       "authentication error: credential cache is not a regular file"},
      {"a file where the folder belongs",
       [](const auto& h) { write_file(h.root() / "Library" / "Application Support", 1); },
       "authentication error: credential cache inspect failed: Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    // Each row gets its own home, made before default_store() is called, so no row sees what
    // another one prepared.
    chat_test::TempHome case_home;
    c.prepare(case_home);
    auto loaded = FileCredentialStore::default_store().load();
    if (c.failure == nullptr) {
      ASSERT_TRUE(loaded) << c.name << ": " << loaded.error().message();
      ASSERT_TRUE(*loaded) << c.name;
      EXPECT_EQ((*loaded)->expose().size(), kMaxCredentialBytes) << c.name;
    } else {
      ASSERT_FALSE(loaded) << c.name;
      EXPECT_EQ(loaded.error().message(), c.failure) << c.name;
    }
  }
}

// (A secret is never empty, so one byte too many is the one bad size left.)
TEST_F(CredentialFile, StoreRefusesTooManyBytesBeforeTouchingTheDisk) {
  auto stored = store.store(secret_of(kMaxCredentialBytes + 1));
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message(), "authentication error: credential cache has an invalid length");
  // The refused store has not even created the first folder, so the length is checked before any
  // folder is made.
  EXPECT_FALSE(fs::exists(home.root() / "Library"));
}

TEST_F(CredentialFile, ALinkIsReplacedOrRemovedItselfNeverItsTarget) {
  const auto target = home.root() / "target.bin";
  write_file(target, 4, 't');
  fs::create_directories(home.folder());
  fs::create_symlink(target, home.file());

  // Two bytes are stored while the target holds four. Writing through the link would change the
  // target's size, so the size check below tells the two apart.
  ASSERT_TRUE(store.store(secret_of(2)));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(home.file())));
  EXPECT_EQ(fs::file_size(target), 4u) << "the link's target is untouched";

  fs::remove(home.file());
  // The store above put a regular file in place of the link, so the link is set up again before
  // remove() is tried on it.
  fs::create_symlink(target, home.file());
  ASSERT_TRUE(store.remove());
  // symlink_status does not follow links, so a link left behind would still count as existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(home.file())));
  EXPECT_TRUE(fs::exists(target));
}

TEST_F(CredentialFile, AFailedReplaceLeavesNoTemporaryFile) {
  // A folder with something in it at the file's own path cannot be replaced by a file, so the
  // store gets as far as the last step and fails there, with its temporary file already written.
  fs::create_directories(home.file() / "inside");
  auto stored = store.store(secret_of(8));
  ASSERT_FALSE(stored);
  EXPECT_TRUE(stored.error().message().starts_with("authentication error: credential cache replace failed: "))
      << stored.error().message();
  EXPECT_TRUE(temporary_files(home.folder()).empty());
}

TEST(CredentialFileHome, AnUnsetEmptyOrRelativeHomeIsNoHomeFolder) {
  chat_test::TempHome home;  // restores HOME afterwards
  const char* homes[] = {nullptr, "", "relative/home"};
  for (const char* value : homes) {
    // setenv needs a string, so the null entry stands for a HOME that is not set at all.
    if (value == nullptr) {
      ::unsetenv("HOME");
    } else {
      ::setenv("HOME", value, 1);
    }
    const auto store = FileCredentialStore::default_store();
    EXPECT_FALSE(store.path());
    const std::string text = "authentication error: could not locate the current user's home directory";
    auto loaded = store.load();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(), text);
    auto stored = store.store(secret_of(4));
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().message(), text);
    auto removed = store.remove();
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().message(), text);
  }
  // Joined to an empty HOME, the store's path would become relative and land in the working
  // directory. That is where this looks.
  EXPECT_FALSE(fs::exists("Library/Application Support/Valtrice/web-credentials.bin"));
}

// load_for_logon turns two refusals of load(), the bad length and the path that is not a regular
// file, into success with nothing stored, so a logon can go on and store anew. Other errors pass
// through unchanged.
TEST_F(CredentialFile, ALogonTreatsAnUnusableFileAsNothingStored) {
  write_file(home.file(), 0);
  auto empty = auth::load_for_logon(store);
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_FALSE(*empty);
  ASSERT_TRUE(store.store(secret_of(5))) << "the next store replaces the unusable file";
  auto loaded = auth::load_for_logon(store);
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->expose().size(), 5u);

  fs::remove(home.file());
  fs::create_symlink(home.root(), home.file());
  auto linked = auth::load_for_logon(store);
  ASSERT_TRUE(linked);
  EXPECT_FALSE(*linked);

  // Other failures stay failures.
  fs::remove(home.file());
  // The folder has to go before a file can take its name. Looking up anything below that file then
  // fails with "Not a directory", which is an error of the path and not of the credential file.
  fs::remove_all(home.root() / "Library");
  write_file(home.root() / "Library", 1);
  auto broken = auth::load_for_logon(store);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(),
            "authentication error: credential cache inspect failed: Not a directory (os error 20)");
}

}  // namespace
