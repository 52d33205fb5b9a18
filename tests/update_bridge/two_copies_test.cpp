// Two copies of the program on one installation: one at a time downloads,
// unpacks and installs; another that starts meanwhile leaves that work
// alone, one offered the update meanwhile says another copy is at it, and
// no update removes the version a copy still runs from.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "qt_app.hpp"
#include "recording_sink.hpp"
#include "release_kit.hpp"
#include "temp_folder.hpp"
#include "update_bridge/archive_extract.hpp"
#include "update_bridge/install_layout.hpp"
#include "update_bridge/update_bridge.hpp"
#include "update_bridge/update_config.hpp"
#include "update_feed_peer.hpp"

namespace update_bridge {
namespace {

namespace fs = std::filesystem;
using peers::update_feed::ArchiveEntry;
using update_test::RecordingSink;

constexpr const char* kPlatform = "linux-test";
constexpr const char* kBusy =
    "Another copy of Valtrice is updating this installation: once it has installed the update, or its update panel "
    "has been closed, try again.";

// An installation of 0.1.18, and the configuration of a copy of the program
// started from it.
struct Installation {
  update_test::TempFolder temp;
  peers::update_feed::SigningKey key;

  Installation() {
    update_test::write_file(temp / "versions/0.1.18/bin/valtrice", "#!/bin/sh\n");
    fs::permissions(temp / "versions/0.1.18/bin/valtrice", fs::perms::owner_all);
    fs::create_directory_symlink("versions/0.1.18", temp / "current");
  }

  UpdateConfig config(const std::string& feed_url) const {
    UpdateConfig c;
    c.feed_url = feed_url;
    c.public_key = key.public_key_base64();
    c.current_version = "0.1.18";
    c.platform = kPlatform;
    c.executable = temp / "current/bin/valtrice";
    c.extra_authorities_pem = {peers::update_feed::authority_pem()};
    c.quit = [] {};
    return c;
  }
};

// The service offers 0.1.19, whose download goes on for as long as a test
// needs.
void offer_0_1_19(peers::update_feed::UpdateFeedPeer& peer, const Installation& installation) {
  const std::string archive = peers::update_feed::make_tar_gz(peers::update_feed::release_entries());
  peers::update_feed::FeedRelease release;
  release.version = "0.1.19";
  release.archive_url = peer.url("/valtrice.tar.gz");
  release.length = archive.size();
  release.signature_base64 = installation.key.sign_base64(archive);
  release.platform = kPlatform;
  const std::string feed = peers::update_feed::make_feed({release});
  peer.set("/feed.json", {200, "application/json", feed});
  peer.set("/feed.json.sig", {200, "text/plain", installation.key.sign_base64(feed)});
  peer.set("/valtrice.tar.gz", {.behaviour = peers::update_feed::Route::Behaviour::Hang});
}

// A copy of the program, as its update panel drives its updater.
struct Copy {
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  UpdateController* handle = nullptr;
  ~Copy() { valtrice_sparkle_destroy(handle); }
  bool reached(const std::string& kind) const {
    return update_test::run_until([&] { return !sink->texts.empty() && sink->kinds().back() == kind; });
  }
  // Checks, and takes the update offered; true when that leads to `kind`.
  bool takes_the_offer_to(const std::string& kind) const {
    valtrice_sparkle_check(handle);
    if (!reached("available")) return false;
    valtrice_sparkle_primary_action(handle);
    return reached(kind);
  }
};

// Thousands of files, then the program: what is written before the pause
// is a small part of it.
std::vector<ArchiveEntry> many_files(int count) {
  std::vector<ArchiveEntry> entries;
  std::uint32_t state = 11;
  for (int i = 0; i < count; ++i) {
    std::string noise(1024, '\0');
    for (char& c : noise) c = char((state = state * 1664525u + 1013904223u) >> 24);
    entries.push_back({"share/data/f" + std::to_string(i), ArchiveEntry::Type::File, noise});
  }
  entries.push_back({"bin/valtrice", ArchiveEntry::Type::File, "#!/bin/sh\n", 0755});
  return entries;
}

std::size_t files_under(const fs::path& folder) {
  std::size_t count = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator walk(folder, ec); !ec && walk != fs::recursive_directory_iterator();
       walk.increment(ec)) {
    count += walk->is_regular_file() ? 1 : 0;
  }
  return count;
}

// Two real processes: one unpacks an update as the updater's worker does,
// holding the update lock, and stops in the middle of its archive until
// the other, a copy of the program starting, has made its updater. The
// version accepted holds every file of the archive.
TEST(TwoCopies, ALaunchBesideAnUnpackingCopyLeavesItsVersionWhole) {
  update_test::qt_app();
  Installation installation;
  constexpr int kFiles = 2000;
  const fs::path archive = installation.temp / "release.tar.gz";
  update_test::write_file(archive, peers::update_feed::make_tar_gz(many_files(kFiles)));
  int paused[2];
  int resume[2];
  ASSERT_EQ(::pipe(paused), 0);
  ASSERT_EQ(::pipe(resume), 0);
  const pid_t unpacker = ::fork();
  ASSERT_GE(unpacker, 0);
  if (unpacker == 0) {
    const auto layout = find_install_layout(installation.temp / "current/bin/valtrice", "bin/valtrice");
    if (!layout) ::_exit(1);
    const auto lock = take_update_lock(*layout);
    if (!lock) ::_exit(1);
    bool waited = false;
    const ExtractControl control{[&](double share) {
      if (waited || share < 0.3) return;
      waited = true;
      char c = 'p';
      (void)!::write(paused[1], &c, 1);
      (void)!::read(resume[0], &c, 1);
    }};
    if (!extract_archive(archive, layout->partial_folder("0.1.19"), {}, control)) ::_exit(2);
    if (!finish_unpacking(*layout, "0.1.19", "bin/valtrice")) ::_exit(3);
    ::_exit(0);
  }
  ::close(paused[1]);
  ::close(resume[0]);
  pollfd wait_for_pause{paused[0], POLLIN, 0};
  ASSERT_EQ(::poll(&wait_for_pause, 1, 120'000), 1) << "the unpacking did not reach the middle of its archive";
  const std::size_t before = files_under(installation.temp / "versions/0.1.19.partial");
  EXPECT_GT(before, 0u);
  EXPECT_LT(before, std::size_t(kFiles));

  auto sink = std::make_shared<RecordingSink>();
  UpdateController* launched = valtrice_sparkle_create(sink, installation.config("https://127.0.0.1:1/feed.json"));
  EXPECT_NE(launched, nullptr) << (sink->texts.empty() ? "" : sink->texts.back());
  valtrice_sparkle_destroy(launched);

  const char go = 'g';
  (void)!::write(resume[1], &go, 1);
  ::close(resume[1]);
  ::close(paused[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(unpacker, &status, 0), unpacker);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "1: no lock, 2: not unpacked, 3: not accepted";
  EXPECT_EQ(files_under(installation.temp / "versions/0.1.19"), std::size_t(kFiles) + 1);
}

// While one copy downloads an update, another copy offered it says that
// one is at it, and leaves its download alone; once the first lets the
// update go, the second may take it.
TEST(TwoCopies, ASecondCopyOfferedTheUpdateMeanwhileSaysAnotherIsAtIt) {
  update_test::qt_app();
  Installation installation;
  peers::update_feed::UpdateFeedPeer peer;
  offer_0_1_19(peer, installation);
  Copy first, second;
  first.handle = valtrice_sparkle_create(first.sink, installation.config(peer.url("/feed.json")));
  second.handle = valtrice_sparkle_create(second.sink, installation.config(peer.url("/feed.json")));
  ASSERT_NE(first.handle, nullptr);
  ASSERT_NE(second.handle, nullptr);

  ASSERT_TRUE(first.takes_the_offer_to("downloading"));
  ASSERT_TRUE(second.takes_the_offer_to("error"));
  EXPECT_EQ(second.sink->last()["message"], kBusy);
  EXPECT_TRUE(fs::exists(installation.temp / "staging/0.1.19.download")) << "the first copy's download was removed";
  EXPECT_EQ(first.sink->kinds().back(), "downloading");

  valtrice_sparkle_dismiss(first.handle);
  ASSERT_TRUE(first.reached("dismissed"));
  ASSERT_TRUE(second.takes_the_offer_to("downloading"));
  valtrice_sparkle_dismiss(second.handle);
  ASSERT_TRUE(second.reached("dismissed"));
  EXPECT_FALSE(fs::exists(installation.temp / "staging"));
}

// A copy left open while others update twice keeps the version it runs
// from (its login helper and resources are read from there as it goes on);
// once it has quit, the next update removes that version as any older one.
TEST(TwoCopies, ACopyLeftOpenAcrossTwoUpdatesKeepsItsVersion) {
  update_test::qt_app();
  Installation installation;
  auto sink = std::make_shared<RecordingSink>();
  UpdateController* left_open = valtrice_sparkle_create(sink, installation.config("https://127.0.0.1:1/feed.json"));
  ASSERT_NE(left_open, nullptr) << (sink->texts.empty() ? "" : sink->texts.back());

  // Each update installed by a copy of the version before it.
  const auto update = [&](const std::string& from, const std::string& to) {
    const auto layout = find_install_layout(installation.temp / "versions" / from / "bin/valtrice", "bin/valtrice");
    ASSERT_TRUE(layout.has_value());
    update_test::write_file(layout->version_folder(to) / "bin/valtrice", "#!/bin/sh\n");
    ASSERT_TRUE(switch_current(*layout, to).has_value());
  };
  update("0.1.18", "0.1.19");
  update("0.1.19", "0.1.20");
  EXPECT_TRUE(fs::exists(installation.temp / "versions/0.1.18/bin/valtrice")) << "removed under the copy left open";
  EXPECT_TRUE(fs::exists(installation.temp / "versions/0.1.19"));

  valtrice_sparkle_destroy(left_open);
  update("0.1.20", "0.1.21");
  EXPECT_FALSE(fs::exists(installation.temp / "versions/0.1.18"));
  EXPECT_FALSE(fs::exists(installation.temp / "versions/0.1.19"));
  EXPECT_TRUE(fs::exists(installation.temp / "versions/0.1.20"));
  EXPECT_EQ(fs::read_symlink(installation.temp / "current"), "versions/0.1.21");
}

// A copy left open while another installed 0.1.19 is offered it too: it
// says so, and how to run it, without downloading it to find out.
TEST(TwoCopies, ACopyLeftOpenOfferedTheVersionInstalledMeanwhileIsToldToStartAgain) {
  update_test::qt_app();
  Installation installation;
  peers::update_feed::UpdateFeedPeer peer;
  offer_0_1_19(peer, installation);
  Copy left_open;
  left_open.handle = valtrice_sparkle_create(left_open.sink, installation.config(peer.url("/feed.json")));
  ASSERT_NE(left_open.handle, nullptr);
  update_test::write_file(installation.temp / "versions/0.1.19/bin/valtrice", "#!/bin/sh\n");
  const auto layout = find_install_layout(installation.temp / "current/bin/valtrice", "bin/valtrice");
  ASSERT_TRUE(layout.has_value());
  ASSERT_TRUE(switch_current(*layout, "0.1.19").has_value());

  ASSERT_TRUE(left_open.takes_the_offer_to("error")) << left_open.sink->kinds().back();
  EXPECT_EQ(left_open.sink->last()["message"],
            "Valtrice 0.1.19 is already installed: quit this copy and start Valtrice again to use it.");
  EXPECT_FALSE(fs::exists(installation.temp / "staging"));
  EXPECT_TRUE(fs::exists(installation.temp / "versions/0.1.19/bin/valtrice"));
  EXPECT_TRUE(fs::exists(installation.temp / "versions/0.1.18/bin/valtrice"));
}

}  // namespace
}  // namespace update_bridge
