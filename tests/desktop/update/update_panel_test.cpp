// The update panel on the real window: what each update event shows, the
// release notes in the notes view, "Check for Updates…" and the two
// buttons, and the panel of a program that has no updater.
#include <gtest/gtest.h>

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "../../update_bridge/notes/held_conversion.hpp"
#include "launched.hpp"
#include "update_bridge/notes/page.hpp"
#include "update_bridge/notes/document.hpp"
#include "update_bridge/notes/renderer.hpp"

namespace {

using namespace app::desktop;
using desktop_test::Launched;
using desktop_test::LaunchOptions;
using desktop_test::settle;

// Ends the silent launch check and lets the connection overlay go, so the
// panel behaves as it does for a user who is chatting.
void past_launch(Launched& w) {
  // The answer to the check made at launch; without it the first connection would still be
  // waiting.
  w.update_event(R"({"kind":"not_found","message":"Valtrice 0.1.18 is the newest version available."})");
  // A failed ASSERT here leaves only this helper: the calling test is marked as failed but runs
  // on.
  ASSERT_EQ(w.connects(), 1);
  w.model().set_stage(app::connection::ConnectionStage::Connected);
  w.delegate->connection().finish_transition();
  settle();
  ASSERT_FALSE(w.delegate->overlays().any_visible());
}

QString notes_text(Launched& w) { return w.update_panel().update_ui->notes->plain_text(); }

// Notes and messages are converted off the main thread and arrive a moment
// later.
bool notes_become(Launched& w, const QString& text) {
  // At most 3000 turns of 10 ms, about 30 seconds. The whole text must match, and a text that
  // already matches returns at once, so this cannot show that an event changed nothing.
  desktop_test::spin_until([&] { return notes_text(w) == text; }, 3000);
  return notes_text(w) == text;
}

// One update event and what the panel must show after it. `bar` is the width of the progress fill,
// with 704 for a full bar.
struct Shown {
  const char* event;
  const char* headline;
  const char* summary;
  const char* status;
  app::platform::Color status_color;
  double bar;
  const char* primary;
  bool enabled;
  const char* secondary;
};

TEST(UpdatePanel, EachEventShowsItsStage) {
  const app::platform::Color blue{0.2, 0.66, 0.94, 1}, green{0.28, 0.82, 0.52, 1}, red{1.0, 0.38, 0.3, 1};
  // The rows run in this order on one window, so each also checks that nothing of the stage before
  // is left over. Progress 0.42 gives 42% and 0.42 * 704 = 295.68; 1.7 is held to 100% and 704.
  // The size 15728640 / (1024 * 1024) is shown as 15.0 MB, and a check without progress still
  // shows a sliver, 0.08 * 704 = 56.32.
  const Shown cases[] = {
      {R"({"kind":"checking"})", "Checking for updates…", "Installed 0.1.18", "Contacting the update service…", blue,
       0.08 * 704, "CHECKING", false, "CANCEL"},
      {R"({"kind":"available","version":"0.1.19","title":"Spring","size":15728640})", "Valtrice 0.1.19 is available",
       "Spring  •  15.0 MB", "Ready to download", blue, 0, "UPDATE NOW", true, "LATER"},
      {R"({"kind":"downloading","progress":0.42})", "Downloading the update",
       "You can keep using chat while the update downloads.", "Downloading update… 42%", blue, 0.42 * 704,
       "DOWNLOADING", false, "CANCEL"},
      {R"({"kind":"extracting","progress":1.7})", "Preparing the update",
       "Verifying the signature and preparing the application.", "Verifying and extracting… 100%", blue, 704,
       "VERIFYING", false, "LATER"},
      {R"({"kind":"ready"})", "Valtrice is ready to update", "Relaunch to finish installing the signed update.",
       "Ready to install and relaunch", green, 704, "RELAUNCH", true, "LATER"},
      {R"({"kind":"installing"})", "Installing the update", "Valtrice will relaunch when installation is complete.",
       "Installing…", green, 704, "INSTALLING", false, "LATER"},
      {R"({"kind":"installed"})", "Valtrice is up to date", "Version 0.1.18 is installed.", "No update is available",
       green, 704, "CHECK AGAIN", true, "CLOSE"},
      {R"({"kind":"error","message":"No network."})", "Update check failed",
       "Valtrice could not reach or validate the update service.", "Review the details above and try again.", red, 704,
       "TRY AGAIN", true, "CLOSE"},
  };
  Launched w;
  past_launch(w);
  // Taken once for all rows: events change these controls and do not replace them.
  const UpdateUi& ui = *w.update_panel().update_ui;
  for (const Shown& c : cases) {
    SCOPED_TRACE(c.event);
    w.update_event(c.event);
    settle();
    EXPECT_TRUE(w.open(OverlayKind::Update));
    EXPECT_EQ(ui.headline->text(), QString::fromUtf8(c.headline));
    EXPECT_EQ(ui.summary->text(), QString::fromUtf8(c.summary));
    EXPECT_EQ(ui.status->text(), QString::fromUtf8(c.status));
    EXPECT_EQ(ui.status->text_color(), c.status_color);
    EXPECT_NEAR(ui.progress_fill->frame().width, c.bar, 1e-9);
    // The fill grows from a fixed left edge; only its width follows the progress.
    EXPECT_DOUBLE_EQ(ui.progress_fill->frame().x, 38);
    EXPECT_EQ(ui.primary->title(), c.primary);
    EXPECT_EQ(ui.primary->is_enabled(), c.enabled);
    EXPECT_EQ(ui.secondary->title(), c.secondary);
    EXPECT_FALSE(ui.secondary->hidden());
  }
  // The error row has to stay last, since its message is awaited here, after the loop.
  EXPECT_TRUE(notes_become(w, "No network.")) << notes_text(w).toStdString();
}

TEST(UpdatePanel, NotesAndMessagesReachTheNotesView) {
  Launched w;
  past_launch(w);
  // This text comes from the event past_launch() sent.
  EXPECT_TRUE(notes_become(w, "Valtrice 0.1.18 is the newest version available.")) << notes_text(w).toStdString();
  // Headings, list marks and emphasis become formatting, so the plain text holds only the words,
  // one line for each block.
  w.update_event(
      R"({"kind":"available","version":"0.1.19","notes":"## New\n\n- **faster** joins","notes_format":"markdown"})");
  EXPECT_TRUE(notes_become(w, "New\nfaster joins")) << notes_text(w).toStdString();
  w.update_event(R"({"kind":"notes","notes":"<p>From the <b>site</b></p>","notes_format":"text/html"})");
  EXPECT_TRUE(notes_become(w, "From the site")) << notes_text(w).toStdString();
  w.update_event(R"({"kind":"notes","notes":7})");
  // Waiting for the text would succeed at once here, as it is the old one; settling first gives a
  // wrong change the chance to show.
  settle();
  EXPECT_EQ(notes_text(w), "From the site") << "a notes event without text keeps the notes";
  // A kind the panel does not know counts as a failure, and so does text that is not JSON below:
  // both put a message in place of the notes.
  w.update_event(R"({"kind":"rebooting"})");
  EXPECT_TRUE(notes_become(w, "The update service returned an unknown event.")) << notes_text(w).toStdString();
  EXPECT_TRUE(w.update_panel().update_ui->stage.is<UpdateState::Error>());
  w.update_event("{not json");
  EXPECT_TRUE(notes_become(w, "The update service returned an unreadable response.")) << notes_text(w).toStdString();
}

TEST(UpdatePanel, TheNotesViewSpacesItsParagraphsGrowsWithThemAndLoadsNothing) {
  Launched w;
  past_launch(w);
  app::platform::TextView* notes = w.update_panel().update_ui->notes;
  // The image names a local file, so a view that followed such links would have something to open.
  std::string long_notes = "# Title\n\n![shot](file:///etc/hostname)\n\n";
  // Thirty items make the text taller than the 248 the frame is compared with below.
  for (int i = 0; i < 30; ++i) long_notes += "- item " + std::to_string(i) + "\n";
  nlohmann::json event = {{"kind", "available"}, {"notes", long_notes}, {"notes_format", "markdown"}};
  // dump() escapes the line breaks in the notes, which JSON does not allow raw in a string.
  w.update_event(event.dump());
  // Only the first block is awaited: the image leaves a character of its own in the plain text,
  // which makes comparing the whole awkward.
  ASSERT_TRUE(desktop_test::spin_until([&] { return notes->document()->begin().text() == "Title"; }, 3000));
  const QTextBlock title = notes->document()->begin();
  EXPECT_EQ(title.text(), "Title");
  EXPECT_DOUBLE_EQ(title.blockFormat().bottomMargin(), 20);
  EXPECT_GT(notes->frame().height, 248) << "the view grows with its text";
  const QVariant image = notes->document()->resource(QTextDocument::ImageResource, QUrl("file:///etc/hostname"));
  EXPECT_EQ(image.value<QImage>().size(), QSize(1, 1)) << "no file behind an image is read";
}

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Notes that froze or crashed the window in Qt's layout or the Markdown
// renderer reach the notes view bounded: tables not nested, cut (ending
// in an ellipsis) where they are past the bounds, never shown as their
// source; the launch check shows them before the first connection.
TEST(UpdatePanel, NotesThatWouldFreezeTheWindowShowBounded) {
  struct Case {
    const char* what;
    const char* format;
    std::string notes;
    // What the text shown holds.
    std::string shown;
  };
  // Where "deep" is expected the innermost text must survive; where an ellipsis is, the notes must
  // have been cut. "aaaa" does not occur in the source "a*a*a*", so finding it proves that the
  // Markdown was read. The last case is small as text but asks for 127 * 32,000, over four
  // million, table cells.
  const Case cases[] = {
      {"14 nested tables", "text/html", repeated("<table><tr><td>", 14) + "deep", "deep"},
      {"3000 nested tables", "text/html", repeated("<table><tr><td>", 3000) + "deep", "\u2026"},
      {"a declaration before 20 nested tables", "text/html", "<!x '>" + repeated("<table><tr><td>", 20) + "deep",
       "deep"},
      // Shown as deep as the quotes' bound, not cut.
      {"quotes, then emphasis", "markdown", repeated(">", 5000) + repeated("a*", 5000), "aaaa"},
      {"a header of 127 cells padded over 32,000 short lines", "markdown",
       "|" + repeated("a|", 127) + "\n|" + repeated("-|", 127) + "\n" + repeated("x\n", 32000), "\u2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new window for each case, without past_launch(), so the notes arrive while the launch
    // check is still running.
    Launched w;
    const nlohmann::json event = {
        {"kind", "available"}, {"version", "0.1.19"}, {"notes", c.notes}, {"notes_format", c.format}};
    w.update_event(event.dump());
    EXPECT_TRUE(w.open(OverlayKind::Update));
    const QString shown = QString::fromStdString(c.shown);
    // The text is searched, not compared, because bounded notes may hold more than the expected
    // piece. A failure prints only the first 200 characters of what can be a very long text.
    ASSERT_TRUE(desktop_test::spin_until([&] { return notes_text(w).contains(shown); }, 3000))
        << notes_text(w).left(200).toStdString();
    const QTextDocument& notes = *w.update_panel().update_ui->notes->document();
    // Each of these marks comes from one kind of source above: HTML tables, quotes and Markdown
    // tables.
    EXPECT_FALSE(notes_text(w).contains("<table") || notes_text(w).contains(">>>") || notes_text(w).contains("|"))
        << "shown as its source";
    EXPECT_LE(std::size_t(notes.blockCount()), update_bridge::DocumentBounds{}.blocks);
    for (QTextBlock block = notes.begin(); block.isValid(); block = block.next()) {
      int tables = 0;
      // Climbs from the block's innermost frame to the root, whose parent is null, counting the
      // tables on the way: a plain paragraph gives 0, a cell 1, and a cell of a nested table 2.
      for (QTextFrame* frame = QTextCursor(block).currentFrame(); frame != nullptr; frame = frame->parentFrame()) {
        tables += qobject_cast<QTextTable*>(frame) != nullptr;
      }
      EXPECT_LE(tables, 1) << "a table in a table";
    }
    (void)w.update_panel().update_ui->notes->grab();
  }
}

// Notes still converting when the user closes the panel and then quits (the
// program deletes the window): neither waits for the conversion.
TEST(UpdatePanel, ClosingThePanelAndQuittingDuringAConversionReturnAtOnce) {
  // Shared by the watchdog thread, the renderer's conversion and the test, which outlive one
  // another in no fixed order.
  auto held = std::make_shared<update_test::HeldConversion>();
  // Lets the conversion go should the window wait for it after all, so that
  // a failing test ends.
  std::thread watchdog([held] { held->release_after(std::chrono::seconds(20)); });
  {
    Launched w;
    // The notes view's renderer, with a conversion that waits for the test.
    new update_bridge::ReleaseNotesRenderer([](std::unique_ptr<QTextDocument>) {}, w.update_panel().update_ui->notes,
                                            update_test::HeldConversion::holding(held));
    const nlohmann::json event = {
        {"kind", "available"}, {"version", "0.1.19"}, {"notes", "## New\n\n- faster"}, {"notes_format", "markdown"}};
    w.update_event(event.dump());
    ASSERT_TRUE(w.open(OverlayKind::Update));
    // Closing must happen while the conversion is really running; before it starts, the test would
    // prove nothing.
    ASSERT_TRUE(held->wait_started());
    w.delegate->update().close_software_update();
    settle();
    EXPECT_FALSE(w.open(OverlayKind::Update));
    // past_launch() was not called, so the first connection was still held back by the open panel.
    EXPECT_EQ(w.connects(), 1) << "closing the panel starts the first connection";
  }
  // The window is gone by now. Had its destructor waited, only the watchdog could have freed it,
  // after 20 seconds, and this would be true.
  EXPECT_FALSE(held->is_released()) << "the window waited for the conversion as it went";
  held->release();
  // A std::thread destroyed without a join ends the whole program.
  watchdog.join();
}

TEST(UpdatePanel, EventsOpenTheClosedPanelExceptDismissed) {
  Launched w;
  past_launch(w);
  // The panel is closed at this point, and this event must leave it so; the next one carries no
  // news either, yet opens it.
  w.update_event(R"({"kind":"dismissed"})");
  settle();
  EXPECT_FALSE(w.open(OverlayKind::Update));
  w.update_event(R"({"kind":"focus"})");
  settle();
  EXPECT_TRUE(w.open(OverlayKind::Update));
}

TEST(UpdatePanel, ButtonsFollowTheStage) {
  Launched w;
  past_launch(w);
  // The check made at launch, from which the counts below go on.
  ASSERT_EQ(w.updates->checks, 1);
  // "Check for Updates…": Checking, the panel, a check.
  w.delegate->update().show_software_update();
  settle();
  EXPECT_TRUE(w.open(OverlayKind::Update));
  EXPECT_TRUE(w.update_panel().update_ui->stage.is<UpdateState::Checking>());
  EXPECT_EQ(w.updates->checks, 2);
  // While a check, download, extraction or installation runs: nothing.
  for (const char* busy : {R"({"kind":"checking"})", R"({"kind":"downloading"})", R"({"kind":"extracting"})",
                           R"({"kind":"installing"})"}) {
    w.update_event(busy);
    // Called directly and not through the button, which is disabled in these stages: the action
    // itself must refuse.
    w.delegate->update().perform_primary();
  }
  // Still the launch check and the one asked for by hand.
  EXPECT_EQ(w.updates->checks, 2);
  EXPECT_EQ(w.updates->primary_actions, 0);
  // An offer and a ready update are answered with "install".
  w.update_event(R"({"kind":"available"})");
  w.delegate->update().perform_primary();
  w.update_event(R"({"kind":"ready"})");
  w.delegate->update().perform_primary();
  EXPECT_EQ(w.updates->primary_actions, 2);
  // Up to date or failed: a new check.
  w.update_event(R"({"kind":"error"})");
  w.delegate->update().perform_primary();
  // The new check replaces the error stage at once, before any event answers it.
  EXPECT_TRUE(w.update_panel().update_ui->stage.is<UpdateState::Checking>());
  EXPECT_EQ(w.updates->checks, 3);
  // Closing keeps the stage and starts no second connection.
  w.update_event(R"({"kind":"ready"})");
  w.delegate->update().close_software_update();
  settle();
  EXPECT_FALSE(w.open(OverlayKind::Update));
  // Reopening can thus still offer the relaunch; the updater is told of the closing once.
  EXPECT_TRUE(w.update_panel().update_ui->stage.is<UpdateState::Ready>());
  EXPECT_EQ(w.updates->dismisses, 1);
  // past_launch() has already read the first connection, so this counts what came after that.
  EXPECT_EQ(w.connects(), 0);
}

TEST(UpdatePanel, WithoutAnUpdaterThePanelSaysWhyInsteadOfCheckingForEver) {
  // Put into the JSON below as it is, so it must hold no quotes or backslashes.
  const std::string reason = "Software updates are not configured for this build.";
  LaunchOptions options;
  options.updater_handle = false;
  // The event comes while the window is still being made, as from an updater that fails to start.
  options.events_while_creating = {R"({"kind":"error","message":")" + reason + R"("})"};
  Launched w(options);
  // With no updater there is no launch check to wait for. The error is kept as the stage, but does
  // not open the panel as an error event otherwise would.
  EXPECT_EQ(w.connects(), 1) << "the program connects at once";
  EXPECT_FALSE(w.open(OverlayKind::Update));
  EXPECT_TRUE(w.update_panel().update_ui->stage.is<UpdateState::Error>());
  // The rest of past_launch() by hand, as that helper would first send the result of a check,
  // which this program cannot make.
  w.model().set_stage(app::connection::ConnectionStage::Connected);
  w.delegate->connection().finish_transition();
  settle();

  w.delegate->update().show_software_update();
  settle();
  ASSERT_TRUE(w.open(OverlayKind::Update));
  // One true thing: no updater, and why; nothing failed, and no retry
  // that cannot succeed is offered.
  const UpdateUi& ui = *w.update_panel().update_ui;
  // Run three times: on opening, after the primary action and on reopening, since each could bring
  // back the checking stage or a retry.
  const auto says_only_why = [&] {
    EXPECT_EQ(ui.headline->text(), "Updates are not available");
    EXPECT_EQ(ui.summary->text(), "Installed 0.1.18");
    EXPECT_TRUE(notes_become(w, QString::fromStdString(reason))) << notes_text(w).toStdString();
    EXPECT_EQ(ui.status->text(), "");
    EXPECT_TRUE(ui.primary->hidden());
    EXPECT_FALSE(ui.secondary->hidden());
    EXPECT_EQ(ui.secondary->title(), "CLOSE");
  };
  says_only_why();
  settle();
  // An error otherwise fills the bar to 704; here nothing was tried, so it stays empty.
  EXPECT_DOUBLE_EQ(ui.progress_fill->frame().width, 0);
  // The button is hidden, but the action can still be called; it must neither change the panel nor
  // start a check.
  w.delegate->update().perform_primary();
  says_only_why();
  EXPECT_EQ(w.updates->checks, 0);
  w.delegate->update().close_software_update();
  // Waits up to 500 turns of 10 ms for the panel to go, so that the next call opens it afresh.
  ASSERT_TRUE(desktop_test::spin_until([&] { return !w.open(OverlayKind::Update); }));
  w.delegate->update().show_software_update();
  ASSERT_TRUE(w.open(OverlayKind::Update));
  says_only_why();
}

}  // namespace
