// The driver: each engine callback becomes one update event, and the panel's
// answers reach the stored replies and cancellation in the documented order.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "recording_sink.hpp"
#include "update_bridge/update_driver.hpp"

namespace update_bridge {
namespace {

using nlohmann::json;
using update_test::RecordingSink;

// The sink must stay declared before the driver: members are initialised in declaration order, and
// the driver is built from the sink.
struct DriverTest : ::testing::Test {
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  UpdateDriver driver{sink};
};

// One driver call and the whole JSON event it must send. The comparison is on the full object, so
// an extra or a missing key fails as well as a wrong value.
struct CallbackCase {
  const char* name;
  std::function<void(UpdateDriver&)> call;
  json expected;
};

TEST_F(DriverTest, EachCallbackSendsItsEvent) {
  // The first text describes the error and the second suggests what to do. A suggestion wins when
  // there is one: `suggested` shows "Try later.", `described` falls back to "It broke.", and
  // `empty` gets the fixed sentence of the callback it is passed to.
  const UpdateError described{"It broke.", ""};
  const UpdateError suggested{"It broke.", "Try later."};
  const UpdateError empty{};
  const std::vector<CallbackCase> cases = {
      {"check", [](UpdateDriver& d) { d.show_user_initiated_update_check([] {}); }, {{"kind", "checking"}}},
      {"offer",
       [](UpdateDriver& d) {
         d.show_update_found({"0.1.19", "Spring update", "**New**", "Markdown", 1234}, [](UpdateChoice) {});
       },
       {{"kind", "available"},
        {"version", "0.1.19"},
        {"title", "Spring update"},
        {"notes", "**New**"},
        {"notes_format", "markdown"},
        {"size", 1234}}},
      {"offer without title or notes",
       [](UpdateDriver& d) {
         // An absent title, empty notes and an absent format are each replaced by a default, while
         // a size of 0 is passed on as it is.
         d.show_update_found({"0.1.19", std::nullopt, "", std::nullopt, 0}, [](UpdateChoice) {});
       },
       {{"kind", "available"},
        {"version", "0.1.19"},
        {"title", "Valtrice update"},
        {"notes", "Release notes are not available for this update."},
        {"notes_format", "plain-text"},
        {"size", 0}}},
      {"notes",
       [](UpdateDriver& d) {
         // The format is recognised although a charset parameter follows the media type, so an
         // exact comparison with "text/html" would not do.
         d.show_update_release_notes({"<b>x</b>", "text/html; charset=utf-8"});
       },
       {{"kind", "notes"}, {"notes", "<b>x</b>"}, {"notes_format", "html"}}},
      {"notes not UTF-8",
       [](UpdateDriver& d) {
         // These two bytes cannot occur in UTF-8. Such notes are replaced as a whole by the
         // fallback sentence, but the format given with them is kept.
         d.show_update_release_notes({"\xff\xfe", "text/markdown"});
       },
       {{"kind", "notes"},
        {"notes", "Release notes are not available for this update."},
        {"notes_format", "markdown"}}},
      {"notes failed",
       [&](UpdateDriver& d) { d.show_update_release_notes_failed(&described); },
       {{"kind", "notes"}, {"notes", "It broke."}}},
      {"notes failed silently",
       [](UpdateDriver& d) { d.show_update_release_notes_failed(nullptr); },
       {{"kind", "notes"}, {"notes", "Release notes could not be downloaded."}}},
      {"not found, suggestion first",
       [&](UpdateDriver& d) { d.show_update_not_found(suggested, nullptr); },
       {{"kind", "not_found"}, {"message", "Try later."}}},
      {"not found, description",
       [&](UpdateDriver& d) { d.show_update_not_found(described, nullptr); },
       {{"kind", "not_found"}, {"message", "It broke."}}},
      {"not found, nothing said",
       [&](UpdateDriver& d) { d.show_update_not_found(empty, nullptr); },
       {{"kind", "not_found"}, {"message", "Valtrice is up to date."}}},
      {"error, suggestion first",
       [&](UpdateDriver& d) { d.show_updater_error(suggested, nullptr); },
       {{"kind", "error"}, {"message", "Try later."}}},
      {"error, nothing said",
       [&](UpdateDriver& d) { d.show_updater_error(empty, nullptr); },
       {{"kind", "error"}, {"message", "The update could not be completed."}}},
      {"start failure",
       [&](UpdateDriver& d) { d.show_start_failure(&described); },
       {{"kind", "error"}, {"message", "It broke."}}},
      {"start failure without reason",
       [](UpdateDriver& d) { d.show_start_failure(nullptr); },
       {{"kind", "error"}, {"message", "Sparkle could not start."}}},
      {"download starts",
       [](UpdateDriver& d) { d.show_download_initiated([] {}); },
       {{"kind", "downloading"}, {"progress", 0.0}}},
      {"extraction starts",
       [](UpdateDriver& d) { d.show_extraction_started(); },
       {{"kind", "extracting"}, {"progress", 0.0}}},
      {"extraction progress passes through",
       [](UpdateDriver& d) { d.show_extraction_progress(1.5); },
       {{"kind", "extracting"}, {"progress", 1.5}}},
      {"ready",
       [](UpdateDriver& d) { d.show_ready_to_install_and_relaunch([](UpdateChoice) {}); },
       {{"kind", "ready"}}},
      {"installing", [](UpdateDriver& d) { d.show_installing_update(); }, {{"kind", "installing"}}},
      {"installed", [](UpdateDriver& d) { d.show_update_installed_and_relaunched(nullptr); }, {{"kind", "installed"}}},
      {"dismissed", [](UpdateDriver& d) { d.dismiss_update_installation(); }, {{"kind", "dismissed"}}},
      {"focus", [](UpdateDriver& d) { d.show_update_in_focus(); }, {{"kind", "focus"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one driver and one sink, so earlier events are cleared to let the count
    // below cover this call alone. Replies and cancellations stored by earlier cases stay in the
    // driver, and must not cause further events here.
    sink->texts.clear();
    c.call(driver);
    ASSERT_EQ(sink->texts.size(), 1u);
    EXPECT_EQ(sink->last(), c.expected);
  }
}

// Case does not matter, and whatever is neither Markdown nor HTML, including an empty or absent
// source, is shown as plain text.
TEST_F(DriverTest, NotesFormatFollowsTheSourceText) {
  const std::vector<std::pair<std::optional<std::string_view>, const char*>> cases = {
      {"text/markdown", "markdown"}, {"MARKDOWN", "markdown"}, {"Markdown", "markdown"}, {"text/html", "html"},
      {"text/plain", "plain-text"},  {"rtf", "plain-text"},    {"", "plain-text"},       {std::nullopt, "plain-text"},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(notes_format(source), expected);
}

TEST_F(DriverTest, DownloadProgressIsReceivedOverExpectedAndNeverAboveOne) {
  driver.show_download_initiated([] {});
  driver.show_download_expected_length(1000);
  for (int i = 0; i < 3; ++i) driver.show_download_received(400);
  // One event for the start and one for each of the three parts; the expected length sends none.
  // The parts add up to 400, 800 and 1200 of 1000, which gives 0.4, 0.8 and, held at the top, 1.0
  // instead of 1.2.
  ASSERT_EQ(sink->texts.size(), 4u);
  EXPECT_DOUBLE_EQ(sink->event(1)["progress"].get<double>(), 0.4);
  EXPECT_DOUBLE_EQ(sink->event(2)["progress"].get<double>(), 0.8);
  EXPECT_DOUBLE_EQ(sink->event(3)["progress"].get<double>(), 1.0);
}

TEST_F(DriverTest, ANewDownloadForgetsTheLastOnesLength) {
  driver.show_download_initiated([] {});
  driver.show_download_expected_length(1000);
  driver.show_download_received(500);
  // The next download reports no length: its progress must not be measured
  // against the first one's.
  driver.show_download_initiated([] {});
  // The received count starts again too, so it is 500 and not 1000. With an expected length of 0
  // there is nothing to divide by, and the progress stays at 0.0.
  driver.show_download_received(500);
  EXPECT_EQ(driver.expected_length(), 0u);
  EXPECT_EQ(driver.received_length(), 500u);
  EXPECT_DOUBLE_EQ(sink->last()["progress"].get<double>(), 0.0);
}

// Each acknowledgement notes how many events the sink holds when it runs. Run before its own
// event, it would see 0 and then 1 instead of 1 and 2.
TEST_F(DriverTest, AcknowledgementsRunAfterTheirEvent) {
  std::size_t seen_at_ack = 0;
  driver.show_update_not_found({}, [&] { seen_at_ack = sink->texts.size(); });
  EXPECT_EQ(seen_at_ack, 1u);
  driver.show_update_installed_and_relaunched([&] { seen_at_ack = sink->texts.size(); });
  EXPECT_EQ(seen_at_ack, 2u);
}

// Records in one log the order in which the driver calls its callbacks. They keep a pointer to
// this object and to the name given, so both must outlive any call.
struct Answers {
  std::vector<std::string> log;
  UpdateReply reply(const char* name) {
    return [this, name](UpdateChoice c) {
      log.push_back(std::string(name) + (c == UpdateChoice::Install ? " install" : " dismiss"));
    };
  }
  Cancellation cancel() {
    return [this] { log.push_back("cancel"); };
  }
};

// The ready reply goes first although the offer was stored earlier. A reply is used up by its
// answer, so the third press finds none and logs nothing.
TEST_F(DriverTest, PrimaryAnswersTheReadyReplyFirstAndEachReplyOnce) {
  Answers answers;
  driver.show_update_found({"1"}, answers.reply("offer"));
  driver.show_ready_to_install_and_relaunch(answers.reply("ready"));
  driver.perform_primary_action();
  driver.perform_primary_action();
  driver.perform_primary_action();
  EXPECT_EQ(answers.log, (std::vector<std::string>{"ready install", "offer install"}));
}

// The first dismiss answers the waiting reply, the second runs the cancellation, and the last two
// find nothing. Two cancellations were given but one "cancel" is logged, so the driver holds one
// at a time.
TEST_F(DriverTest, DismissAnswersRepliesThenCancelsThenDoesNothing) {
  Answers answers;
  driver.show_user_initiated_update_check(answers.cancel());
  driver.show_download_initiated(answers.cancel());
  driver.show_ready_to_install_and_relaunch(answers.reply("ready"));
  for (int i = 0; i < 4; ++i) driver.dismiss();
  EXPECT_EQ(answers.log, (std::vector<std::string>{"ready dismiss", "cancel"}));
}

// Once one of these four callbacks has come, the earlier cancellation no longer applies, and a
// later dismiss must not run it.
TEST_F(DriverTest, OfferNotFoundErrorAndExtractionDropTheCancellation) {
  const std::vector<std::function<void(UpdateDriver&)>> droppers = {
      [](UpdateDriver& d) { d.show_update_found({"1"}, nullptr); },
      [](UpdateDriver& d) { d.show_update_not_found({}, nullptr); },
      [](UpdateDriver& d) { d.show_updater_error({}, nullptr); },
      [](UpdateDriver& d) { d.show_extraction_started(); },
  };
  for (const auto& drop : droppers) {
    Answers answers;
    // A new driver for each case, so that a cancellation dropped by one callback cannot hide
    // another that fails to drop it.
    UpdateDriver d(sink);
    d.show_download_initiated(answers.cancel());
    drop(d);
    d.dismiss();
    EXPECT_TRUE(answers.log.empty());
  }
}

// The reply presses the primary action while it is itself being answered. It must no longer be
// available by then, or the inner press would call it again without end.
TEST_F(DriverTest, AReplyThatPressesAgainDoesNotRunTwice) {
  int runs = 0;
  driver.show_update_found({"1"}, [&](UpdateChoice) {
    ++runs;
    driver.perform_primary_action();
  });
  driver.perform_primary_action();
  EXPECT_EQ(runs, 1);
}

TEST_F(DriverTest, EventsForAReleasedSinkDisappear) {
  // Gives up the fixture's own reference, so later events have nowhere to go. The calls below must
  // still return normally, the stored reply included; there is no sink left to inspect.
  sink.reset();
  driver.show_user_initiated_update_check([] {});
  driver.show_update_found({"1"}, [](UpdateChoice) {});
  driver.perform_primary_action();
  SUCCEED();
}

TEST_F(DriverTest, ATextThatIsNotUtf8StillReachesTheSink) {
  // The byte 0xFF is never valid UTF-8, and nlohmann::json by default throws when it serialises
  // such text. Here only the bad byte is replaced, by U+FFFD (EF BF BD), and the rest of the
  // message survives, unlike release notes, which are replaced whole.
  driver.show_updater_error({"bad \xff name", ""}, nullptr);
  ASSERT_EQ(sink->texts.size(), 1u);
  EXPECT_EQ(sink->last()["message"], "bad \xEF\xBF\xBD name");
}

}  // namespace
}  // namespace update_bridge
