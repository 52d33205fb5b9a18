// The whole updater against the fake update service over HTTPS: a signed
// feed, the notes, the download, the archive's signature, unpacking, the
// switch of "current" and the relaunch; and every failure leaving the
// installation as it was.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "child_process.hpp"
#include "qt_app.hpp"
#include "recording_sink.hpp"
#include "release_kit.hpp"
#include "temp_folder.hpp"
#include "update_bridge/archive_extract.hpp"
#include "update_bridge/update_bridge.hpp"
#include "update_bridge/update_config.hpp"
#include "update_feed_peer.hpp"

namespace update_bridge {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using peers::update_feed::ArchiveEntry;
using peers::update_feed::FeedRelease;
using peers::update_feed::Route;
using update_test::RecordingSink;

// Goes into both the updater's configuration and the published release. An item is offered only
// when its platform equals the configured one, so the two must stay the same.
constexpr const char* kPlatform = "linux-test";
// Outside the temporary folder, where only a broken refusal could write.
constexpr const char* kAbsoluteVictim = "/tmp/valtrice-update-test-absolute-entry";

// What publish() is to serve. The defaults describe a good release, newer than the installed
// 0.1.18 and signed with the configured key, so a test names only the field it spoils. Designated
// initializers must follow the order of declaration, so moving a field can break the tests that
// set several.
struct Publication {
  std::string version = "0.1.19";
  std::vector<ArchiveEntry> entries = peers::update_feed::release_entries();
  // Touches only the archive's signature inside the feed. The feed itself still carries the right
  // key's signature, so the release is offered and the refusal comes after the install button is
  // pressed.
  bool sign_archive_with_other_key = false;
  bool sign_feed_with_other_key = false;
  std::string padding{};  // served after the archive, beyond its announced length
  Route::Behaviour archive_behaviour = Route::Behaviour::Normal;
  // The updater keeps the highest serial it has accepted, so a test that publishes twice to one
  // installation must not go back unless it wants the refusal.
  std::uint64_t serial = 1;
  // The notes' hash in the feed: none, theirs, or another text's.
  enum class NotesHash { None, Right, Wrong } notes_hash = NotesHash::None;
};

// A small installation in a temporary folder, with a fake service and a signing key of its own.
// Members are built in the order of declaration, so app_made stands first and the Qt application
// exists before the rest. A test sets the routes with publish(), starts the updater with create(),
// presses buttons through the valtrice_sparkle functions and reads the answers from the sink.
struct EngineFixture {
  bool app_made = (update_test::qt_app(), true);
  peers::update_feed::UpdateFeedPeer peer;
  peers::update_feed::SigningKey key;
  update_test::TempFolder temp;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  UpdateController* handle = nullptr;
  int quits = 0;
  std::uint64_t archive_length = 0;

  // Lays out one folder per version and a relative link to the one in use.
  // expect_installation_unchanged() compares the text of the link, so it has to stay
  // "versions/0.1.18" and not become an absolute path.
  EngineFixture() {
    update_test::write_file(temp / "versions/0.1.18/bin/valtrice", "#!/bin/sh\n");
    fs::permissions(temp / "versions/0.1.18/bin/valtrice", fs::perms::owner_all);
    fs::create_directory_symlink("versions/0.1.18", temp / "current");
  }
  // Runs before the members are destroyed, so the updater goes while the sink, the peer, the
  // folder and the counter its callback uses still exist. The handle is null here in a test that
  // got no updater.
  ~EngineFixture() { valtrice_sparkle_destroy(handle); }

  // Returns a new configuration at each call, which a test may change before it goes to create().
  // The path of the executable runs through the "current" link, not through the version's own
  // folder.
  UpdateConfig config() {
    UpdateConfig c;
    c.feed_url = peer.url("/feed.json");
    c.public_key = key.public_key_base64();
    c.current_version = "0.1.18";
    c.platform = kPlatform;
    c.executable = temp / "current/bin/valtrice";
    c.extra_authorities_pem = {peers::update_feed::authority_pem()};
    // Only counts, since really quitting would end the test program. The lambda holds the
    // fixture's address, so the fixture must outlive the updater.
    c.quit = [this] { ++quits; };
    return c;
  }

  // Builds from the inside out: the archive first, because its length and signature go into the
  // feed, then the feed, because its signature covers the finished text. Calling it again sets the
  // same paths anew, which is how the replay test moves from serial 5 to 4 and then to 6.
  void publish(const Publication& p) {
    const std::string archive = peers::update_feed::make_tar_gz(p.entries);
    archive_length = archive.size();
    const peers::update_feed::SigningKey other;
    FeedRelease release;
    release.version = p.version;
    release.archive_url = peer.url("/valtrice.tar.gz");
    release.length = archive.size();
    release.signature_base64 = (p.sign_archive_with_other_key ? other : key).sign_base64(archive);
    release.title = "Valtrice " + p.version;
    release.description = "## New\n\n- faster";
    release.release_notes_url = peer.url("/notes.md");
    release.platform = kPlatform;
    const std::string notes = "# Valtrice " + p.version + "\n\nBetter.";
    if (p.notes_hash != Publication::NotesHash::None) {
      // The wrong hash is that of the notes with one space added. It is still 64 proper digits, so
      // the feed is accepted and only the comparison with the fetched notes can fail.
      release.release_notes_sha256 =
          peers::update_feed::sha256_hex(p.notes_hash == Publication::NotesHash::Right ? notes : notes + " ");
    }
    const std::string feed = peers::update_feed::make_feed({release}, p.serial);
    peer.set("/feed.json", {200, "application/json", feed});
    // Signs the very string that is served. The signature is over bytes, so building the feed a
    // second time for one of the two could make them differ.
    peer.set("/feed.json.sig", {200, "text/plain", (p.sign_feed_with_other_key ? other : key).sign_base64(feed)});
    peer.set("/notes.md", {200, "text/markdown; charset=utf-8", notes});
    // The padding joins only here, after the length and the signature were taken from the bare
    // archive. With 4096 bytes of it, the body is exactly 4096 bytes longer than the feed
    // announces.
    peer.set("/valtrice.tar.gz", {200, "application/gzip", archive + p.padding, p.archive_behaviour});
  }

  // ASSERT_NE can only be used in a function returning void, so the handle is left in the member
  // instead of being returned. If creation fails, the sink's last event is printed as the reason.
  void create(const UpdateConfig& c) {
    handle = valtrice_sparkle_create(sink, c);
    ASSERT_NE(handle, nullptr) << (sink->texts.empty() ? "" : sink->texts.back());
  }

  // Searches all events recorded so far, so a kind left from an earlier session satisfies it at
  // once. Clear the sink's texts before waiting for the same kind a second time.
  bool wait_for(const std::string& kind) {
    return update_test::run_until([&] {
      const auto kinds = sink->kinds();
      return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    });
  }
  // Looks only at the newest event. "ready" counts as an end although the session goes on, because
  // nothing more happens there until the button is pressed again.
  bool wait_for_end() {
    return update_test::run_until([&] {
      const auto kinds = sink->kinds();
      return !kinds.empty() && (kinds.back() == "error" || kinds.back() == "not_found" || kinds.back() == "dismissed" ||
                                kinds.back() == "ready");
    });
  }

  // The kinds in order, a run of one kind counted once.
  std::vector<std::string> steps() const {
    std::vector<std::string> out;
    for (const auto& k : sink->kinds()) {
      // For example, checking, downloading, downloading, extracting becomes checking, downloading,
      // extracting. The number of progress events varies with timing, so tests compare this
      // shortened list.
      if (out.empty() || out.back() != k) out.push_back(k);
    }
    return out;
  }
  // Use it only for kinds whose events carry a number in "progress", since the value is read
  // without asking whether it is there.
  std::vector<double> progress_of(const std::string& kind) const {
    std::vector<double> out;
    for (std::size_t i = 0; i < sink->texts.size(); ++i) {
      const auto e = sink->event(i);
      if (e["kind"] == kind) out.push_back(e["progress"].get<double>());
    }
    return out;
  }

  // Compares the installation with what the constructor laid out. The record of the feed's serial
  // is left out on purpose: a check that accepts a feed writes it even if the session then fails
  // or is dismissed.
  void expect_installation_unchanged() const {
    EXPECT_EQ(fs::read_symlink(temp / "current"), "versions/0.1.18");
    std::vector<std::string> versions;
    // Listing the whole folder also catches what has no expected name: a leftover 0.1.19.partial,
    // or the "x" that an entry "../x" would leave beside it if it were unpacked from there.
    for (const auto& entry : fs::directory_iterator(temp / "versions")) {
      versions.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(versions, std::vector<std::string>{"0.1.18"});
    EXPECT_FALSE(fs::exists(temp / "staging"));
    EXPECT_FALSE(fs::exists(temp / "x"));
    EXPECT_FALSE(fs::exists(kAbsoluteVictim));
    EXPECT_EQ(quits, 0);
  }
};

TEST(UpdateEngine, AnUpdateIsFoundDownloadedVerifiedUnpackedInstalledAndStarted) {
  EngineFixture f;
  f.publish({});
  f.create(f.config());
  EXPECT_TRUE(f.sink->texts.empty());

  valtrice_sparkle_check(f.handle);
  ASSERT_TRUE(f.wait_for("notes"));
  // Event 0 is "checking", so the offer is event 1 and the fetched notes are event 2. The offer
  // already shows the description from the feed, and the notes from their own address replace it
  // later.
  EXPECT_EQ(f.sink->event(1), (nlohmann::json{{"kind", "available"},
                                              {"version", "0.1.19"},
                                              {"title", "Valtrice 0.1.19"},
                                              {"notes", "## New\n\n- faster"},
                                              {"notes_format", "markdown"},
                                              {"size", f.archive_length}}));
  EXPECT_EQ(
      f.sink->event(2),
      (nlohmann::json{{"kind", "notes"}, {"notes", "# Valtrice 0.1.19\n\nBetter."}, {"notes_format", "markdown"}}));

  // The same call means two things: on an offer it starts the download, and once the session is
  // "ready" it installs. The wait between the two presses is therefore needed.
  valtrice_sparkle_primary_action(f.handle);
  ASSERT_TRUE(f.wait_for("ready"));
  valtrice_sparkle_primary_action(f.handle);
  // The quit callback only counts, so this process lives on and can watch for the file that the
  // relaunched program leaves in its version's folder.
  ASSERT_TRUE(update_test::run_until([&] { return f.quits == 1; }));
  ASSERT_TRUE(update_test::run_until([&] { return fs::exists(f.temp / "current/relaunched"); }))
      << "the new version was not started";

  EXPECT_EQ(f.steps(), (std::vector<std::string>{"checking", "available", "notes", "downloading", "extracting", "ready",
                                                 "installing"}));
  for (const char* kind : {"downloading", "extracting"}) {
    SCOPED_TRACE(kind);
    const auto progress = f.progress_of(kind);
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_EQ(progress.back(), 1.0);
    // Sorted allows equal neighbours, so a value may be reported twice, but progress must never go
    // back between 0 and 1.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  }
  EXPECT_EQ(fs::read_symlink(f.temp / "current"), "versions/0.1.19");
  // The version that was replaced stays on the disk; only the link moves.
  EXPECT_TRUE(fs::exists(f.temp / "versions/0.1.18/bin/valtrice"));
  EXPECT_EQ(fs::read_symlink(f.temp / "versions/0.1.19/lib/libvaltrice.so"), "libvaltrice.so.1");
  EXPECT_FALSE(fs::exists(f.temp / "staging"));
  EXPECT_FALSE(fs::exists(f.temp / "versions/0.1.19.partial"));
  EXPECT_EQ(update_test::read_file(f.temp / "current/relaunched"), "started\n");
}

// A run killed while it unpacks leaves its download and a half-unpacked
// version, with a link not yet checked that leads out of it; the updater
// removes both when it next starts, whether or not an update comes.
TEST(UpdateEngine, AnUpdaterStartingAfterACrashMidExtractionRemovesWhatItLeft) {
  EngineFixture f;
  // Two mebibytes (2 << 20 is 2097152 bytes) of pseudo-random data, which gzip can hardly shrink,
  // so that unpacking is still busy with this file after the links before it are written.
  std::string noise(2 << 20, '\0');
  std::uint32_t state = 1;
  // The state wraps at 32 bits, and only its top byte is used, because the low bits of such a
  // generator repeat quickly. The first state is 1664525 + 1013904223 = 1015568748, which gives
  // the byte 60. A fixed start makes each run the same.
  for (char& c : noise) c = char((state = state * 1664525u + 1013904223u) >> 24);
  const fs::path download = f.temp / "staging/0.1.19.download";
  // Read as text, "a/a/../../out" stays inside as "out". On the disk "a" leads to its own folder,
  // so "a/a" is still the version's folder and the two steps up end in the temporary folder. The
  // big file comes last, so both links exist while it is unpacked.
  update_test::write_file(download,
                          peers::update_feed::make_tar_gz({{"a", ArchiveEntry::Type::Symlink, "."},
                                                           {"b", ArchiveEntry::Type::Symlink, "a/a/../../out"},
                                                           {"lib/big", ArchiveEntry::Type::File, noise}}));
  const fs::path partial = f.temp / "versions/0.1.19.partial";
  // SIGKILL lets no destructor or handler run, so the child cannot tidy up and its files stay as a
  // real crash would leave them. A child that finishes unpacking returns 0 and fails the assertion
  // below.
  const int ended = update_test::in_child([&] {
    // Killed as soon as the link is on the disk, in the middle of the file
    // after it.
    const ExtractControl control{[&](double) {
      if (fs::is_symlink(partial / "b")) ::raise(SIGKILL);
    }};
    (void)extract_archive(download, partial, {}, control);
    return 0;
  });
  ASSERT_EQ(ended, -1) << "the unpacking was not killed";
  ASSERT_TRUE(fs::is_symlink(partial / "b"));

  // Creation alone has to do the removal: no feed is published and no check is started.
  f.create(f.config());
  // Asks for the status of the path itself without following a link, so even a link leading
  // nowhere would count as left behind.
  EXPECT_FALSE(fs::exists(fs::symlink_status(partial)));
  EXPECT_FALSE(fs::exists(f.temp / "staging"));
  EXPECT_TRUE(fs::exists(f.temp / "versions/0.1.18/bin/valtrice"));
  EXPECT_EQ(fs::read_symlink(f.temp / "current"), "versions/0.1.18");
}

TEST(UpdateEngine, ACheckDuringASessionBringsItIntoFocus) {
  EngineFixture f;
  f.publish({});
  f.create(f.config());
  valtrice_sparkle_check(f.handle);
  ASSERT_TRUE(f.wait_for("available"));
  // The loop is not run between this call and the expectation, so "focus" must be sent before the
  // call returns. The same holds for "dismissed" below.
  valtrice_sparkle_check(f.handle);
  EXPECT_EQ(f.sink->kinds().back(), "focus");
  valtrice_sparkle_dismiss(f.handle);
  EXPECT_EQ(f.sink->kinds().back(), "dismissed");
  f.expect_installation_unchanged();
}

TEST(UpdateEngine, NotesThatCannotBeFetchedSayWhyInTheNotes) {
  EngineFixture f;
  f.publish({});
  // Must follow publish(), which sets a good answer for the same path. The feed stays valid, so
  // the offer stands and only the notes carry the failure.
  f.peer.set("/notes.md", {404, "text/plain", "gone"});
  f.create(f.config());
  valtrice_sparkle_check(f.handle);
  ASSERT_TRUE(f.wait_for("notes"));
  // Compares the whole event, so it also requires that a failure text comes without
  // "notes_format".
  EXPECT_EQ(f.sink->last(), (nlohmann::json{{"kind", "notes"},
                                            {"notes",
                                             "The release notes could not be downloaded: the update "
                                             "service answered 404."}}));
}

// Notes named by their hash in the signed feed are shown only as published.
TEST(UpdateEngine, NotesWithAHashInTheFeedMustMatchIt) {
  for (const auto hash : {Publication::NotesHash::Right, Publication::NotesHash::Wrong}) {
    EngineFixture f;
    f.publish({.notes_hash = hash});
    f.create(f.config());
    valtrice_sparkle_check(f.handle);
    ASSERT_TRUE(f.wait_for("notes"));
    EXPECT_EQ(f.sink->last()["notes"], hash == Publication::NotesHash::Right
                                           ? "# Valtrice 0.1.19\n\nBetter."
                                           : "The release notes are not the ones the update feed names.");
    valtrice_sparkle_dismiss(f.handle);
  }
}

// An older feed sent again still carries the publisher's signature; it is
// refused, so a newer release seen once cannot be hidden by replaying the
// feed from before it.
TEST(UpdateEngine, AnOlderFeedReplayedIsRefused) {
  EngineFixture f;
  f.create(f.config());
  f.publish({.version = "0.1.19", .serial = 5});
  valtrice_sparkle_check(f.handle);
  ASSERT_TRUE(f.wait_for("available"));
  valtrice_sparkle_dismiss(f.handle);
  ASSERT_EQ(f.sink->kinds().back(), "dismissed");

  // Version 0.1.17 is older than the installed 0.1.18 as well, so without the serial check this
  // session would end in "not_found". The expected "error" shows that the serial is judged first.
  f.publish({.version = "0.1.17", .serial = 4});
  valtrice_sparkle_check(f.handle);
  ASSERT_TRUE(f.wait_for_end());
  EXPECT_EQ(f.sink->kinds().back(), "error");
  EXPECT_EQ(f.sink->last()["message"], "The update service sent an older update feed than one it sent before.");
  EXPECT_EQ(update_test::read_file(f.temp / "feed-serial"), "5");

  f.publish({.version = "0.1.20", .serial = 6});
  // The notes may follow the offer before the loop looks, so the offer is
  // looked for among this check's events, not taken as the last one.
  f.sink->texts.clear();
  valtrice_sparkle_check(f.handle);
  ASSERT_TRUE(f.wait_for("available"));
  const auto kinds = f.sink->kinds();
  const auto offer = std::size_t(std::find(kinds.begin(), kinds.end(), "available") - kinds.begin());
  EXPECT_EQ(f.sink->event(offer)["version"], "0.1.20");
  valtrice_sparkle_dismiss(f.handle);
  f.expect_installation_unchanged();
}

TEST(UpdateEngine, ACopyThatCannotUpdateCreatesNoUpdater) {
  EngineFixture f;
  update_test::write_file(f.temp / "build/bin/valtrice", "#!/bin/sh\n");
  struct Case {
    std::function<void(UpdateConfig&)> change;
    const char* message;
  };
  // Each case spoils one setting of an otherwise good configuration, so the message can have only
  // that cause. "AAE=" is proper base64 but decodes to two bytes, far short of a key.
  const std::vector<Case> cases = {
      {[](UpdateConfig& c) { c.feed_url.clear(); }, "Software updates are not configured for this build."},
      {[](UpdateConfig& c) { c.feed_url = "http://127.0.0.1/feed.json"; },
       "The update feed of this build does not have an https address."},
      {[](UpdateConfig& c) { c.public_key = "AAE="; }, "The update signing key of this build is not usable."},
      {[&](UpdateConfig& c) { c.executable = f.temp / "build/bin/valtrice"; },
       "This copy of Valtrice is not installed in a folder it can update (a system package or a development "
       "build): update it the way it was installed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    f.sink->texts.clear();
    UpdateConfig config = f.config();
    c.change(config);
    EXPECT_EQ(valtrice_sparkle_create(f.sink, config), nullptr);
    // Exactly one event: a refused creation says why once and leaves nothing running that could
    // say more.
    ASSERT_EQ(f.sink->texts.size(), 1u);
    EXPECT_EQ(f.sink->last(), (nlohmann::json{{"kind", "error"}, {"message", c.message}}));
  }
}

TEST(UpdateEngine, ThisBuildItselfCreatesNoUpdaterAndSaysWhy) {
  // A test program lives in a build tree, never in an installation, and the
  // build sets no feed unless its configuration asks for one.
  update_test::qt_app();
  auto sink = std::make_shared<RecordingSink>();
  EXPECT_EQ(valtrice_sparkle_create(sink), nullptr);
  ASSERT_EQ(sink->texts.size(), 1u);
  EXPECT_EQ(sink->last()["kind"], "error");
  // With a feed configured, the refusal has another cause, so then only the kind of the event is
  // checked.
  if (build_update_config().feed_url.empty()) {
    EXPECT_EQ(sink->last()["message"], "Software updates are not configured for this build.");
  }
}

struct Failure {
  const char* name;
  // Runs before the updater is created, so it can still change the configuration as well as the
  // routes.
  std::function<void(EngineFixture&, UpdateConfig&)> arrange;
  // Pressed once the update is offered; null: the session ends before.
  bool install;
  const char* last_kind;
  const char* message;  // null: any
};

// Found by GoogleTest through the argument's namespace. Without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

struct UpdateEngineFailure : ::testing::TestWithParam<Failure> {};

TEST_P(UpdateEngineFailure, EndsTheSessionAndLeavesTheInstallationAsItWas) {
  const Failure& c = GetParam();
  EngineFixture f;
  UpdateConfig config = f.config();
  c.arrange(f, config);
  f.create(config);
  valtrice_sparkle_check(f.handle);
  if (c.install) {
    ASSERT_TRUE(f.wait_for("available"));
    valtrice_sparkle_primary_action(f.handle);
  }
  ASSERT_TRUE(f.wait_for_end()) << ::testing::PrintToString(f.sink->texts);
  EXPECT_EQ(f.sink->kinds().back(), c.last_kind);
  if (c.message) {
    EXPECT_EQ(f.sink->last()["message"], c.message);
  }
  f.expect_installation_unchanged();
  // Only the case with too many redirects serves "/d", so this expectation has its weight there
  // and holds trivially for the others.
  const auto requested = f.peer.requests();
  EXPECT_EQ(std::count(requested.begin(), requested.end(), "/d"), 0) << "a fourth redirect was followed";
}

// The extra entries come after those of a good release, so by the time one is refused there may be
// unpacked files that have to be removed again.
Publication with_entries(std::vector<ArchiveEntry> entries) {
  Publication p;
  p.entries = peers::update_feed::release_entries();
  p.entries.insert(p.entries.end(), entries.begin(), entries.end());
  return p;
}

// Cases with false fail while the feed is fetched or judged, before an offer; those with true need
// the press that starts the download. A null message stands where only the kind of the ending is
// compared.
const Failure kFailures[] = {
    {"bad_feed_signature", [](EngineFixture& f, UpdateConfig&) { f.publish({.sign_feed_with_other_key = true}); },
     false, "error", "The update feed's signature is not valid."},
    {"bad_archive_signature", [](EngineFixture& f, UpdateConfig&) { f.publish({.sign_archive_with_other_key = true}); },
     true, "error", "The update's signature is not valid."},
    {"truncated", [](EngineFixture& f, UpdateConfig&) { f.publish({.archive_behaviour = Route::Behaviour::Truncate}); },
     true, "error", nullptr},
    {"oversized", [](EngineFixture& f, UpdateConfig&) { f.publish({.padding = std::string(4096, 'x')}); }, true,
     "error", "The update archive is larger than allowed."},
    {"missing_feed", [](EngineFixture&, UpdateConfig&) {}, false, "error",
     "The update feed could not be downloaded: the update service answered 404."},
    {"hanging_server",
     [](EngineFixture& f, UpdateConfig& c) {
       f.peer.set("/feed.json", {.behaviour = Route::Behaviour::Hang});
       // Short bounds let the updater give up after about a second, so the case does not wait for
       // the usual ones.
       c.bounds.inactivity = 1s;
       c.bounds.small_transfer_deadline = 1s;
     },
     false, "error", nullptr},
    {"older_feed", [](EngineFixture& f, UpdateConfig&) { f.publish({.version = "0.1.17"}); }, false, "not_found",
     "Valtrice 0.1.18 is the newest version available."},
    {"redirect_to_http",
     [](EngineFixture& f, UpdateConfig&) {
       f.publish({});
       // Same host, port and path as the real feed, with only the scheme changed, so the refusal
       // can rest on nothing else.
       f.peer.set("/feed.json",
                  {.status = 302, .location = "http://127.0.0.1:" + std::to_string(f.peer.port()) + "/feed.json"});
     },
     false, "error", "The update service sent the update feed on to an address that is not https."},
    {"too_many_redirects",
     [](EngineFixture& f, UpdateConfig&) {
       f.publish({});
       const char* hops[] = {"/feed.json", "/a", "/b", "/c", "/d"};
       // Makes four redirects: /feed.json to /a, /a to /b, /b to /c and /c to /d. Three are
       // followed, and the fourth ends the session before /d is requested.
       for (int i = 0; i < 4; ++i) f.peer.set(hops[i], {.status = 302, .location = f.peer.url(hops[i + 1])});
       f.peer.set("/d", {200, "application/json", "{}"});
     },
     false, "error", "The update service sent the update feed on too many times."},
    {"entry_climbing_out",
     [](EngineFixture& f, UpdateConfig&) {
       f.publish(with_entries({{"../x", ArchiveEntry::Type::File, "x"}}));
     },
     true, "error", "The update archive has an entry outside its folder: ../x"},
    {"absolute_entry",
     [](EngineFixture& f, UpdateConfig&) {
       f.publish(with_entries({{kAbsoluteVictim, ArchiveEntry::Type::File, "x"}}));
     },
     true, "error", nullptr},
    {"link_out_of_the_tree",
     [](EngineFixture& f, UpdateConfig&) {
       // Counted from lib inside versions/0.1.19.partial, the three steps up pass that folder and
       // "versions" and end beside them, at the "x" that expect_installation_unchanged() looks
       // for.
       f.publish(with_entries({{"lib/escape", ArchiveEntry::Type::Symlink, "../../../x"}}));
     },
     true, "error", "The update archive has a link out of its folder: lib/escape"},
    {"cancelled_download",
     [](EngineFixture& f, UpdateConfig&) {
       // The archive never finishes, so the session is still downloading when the dismissal
       // arrives.
       f.publish({.archive_behaviour = Route::Behaviour::Hang});
       f.sink->on_event = [&f](std::string_view json) {
         // The panel answers later, never from inside the event.
         if (json.find("\"downloading\"") != std::string_view::npos) {
           // The queued connection puts the call into the event loop, where it runs after the
           // updater has returned from sending the event.
           QMetaObject::invokeMethod(
               QCoreApplication::instance(), [&f] { valtrice_sparkle_dismiss(f.handle); }, Qt::QueuedConnection);
         }
       };
     },
     true, "dismissed", nullptr},
};

// The name becomes part of the test's name, so each must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateEngineFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace update_bridge
