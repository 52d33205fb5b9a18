// The update panel's rules as data: each state's look, what each event does,
// the launch check's follow-ups and the primary button.

#include <gtest/gtest.h>

#include <vector>

#include "update_bridge/update_panel_model.hpp"

namespace update_bridge {
namespace {

// Checks the update panel's decisions as plain functions, with no window and no service.
// UpdateState values go through update_panel_look to get texts, colour, bar and buttons; JSON
// event texts go through read_update_event to get a state, notes and visibility; primary_step maps
// a stage to what the main button does. Most tests are tables whose rows run through one loop, so
// a new case is normally a new row. The tests share just the small builders and colours defined
// here and can run in any order.
UpdateState downloading(double p) { return {UpdateState::Downloading{p}}; }
UpdateState extracting(double p) { return {UpdateState::Extracting{p}}; }

// Blue marks the states still under way or waiting for the user's go-ahead, green those from Ready
// onwards including Current, and red the error. The look's colour is compared with EXPECT_EQ, so a
// changed shade in the model has to be changed here too.
constexpr Rgba kBlue{0.2, 0.66, 0.94, 1.0};
constexpr Rgba kGreen{0.28, 0.82, 0.52, 1.0};
constexpr Rgba kRed{1.0, 0.38, 0.3, 1.0};

// One expected look. A null headline or summary means the look must leave that field empty, not
// set it to an empty text; the Available row uses this because those two texts come from the event
// that made the offer, as AnOfferWritesHeadlineSummaryAndNotes checks. The progress is a fraction
// of the bar from 0 to 1.
struct LookCase {
  UpdateState state;
  const char* headline;  // null: unchanged
  const char* summary;
  const char* status;
  Rgba color;
  double progress;
  const char* primary;
  bool enabled;
  const char* secondary;
};

// Idle and Checking must look identical, so a panel opened before its check starts shows no
// different text. The version handed to update_panel_look appears in the summaries of Idle,
// Checking and Current. A progress of 0.42 must show up twice, as 42% in the status and as 0.42 in
// the bar.
TEST(UpdatePanelLook, EveryStateHasItsTexts) {
  const std::vector<LookCase> cases = {
      {{UpdateState::Idle{}},
       "Checking for updates…",
       "Installed 0.1.18",
       "Contacting the update service…",
       kBlue,
       0.08,
       "CHECKING",
       false,
       "CANCEL"},
      {{UpdateState::Checking{}},
       "Checking for updates…",
       "Installed 0.1.18",
       "Contacting the update service…",
       kBlue,
       0.08,
       "CHECKING",
       false,
       "CANCEL"},
      {{UpdateState::Available{}}, nullptr, nullptr, "Ready to download", kBlue, 0.0, "UPDATE NOW", true, "LATER"},
      {downloading(0.42), "Downloading the update", "You can keep using chat while the update downloads.",
       "Downloading update… 42%", kBlue, 0.42, "DOWNLOADING", false, "CANCEL"},
      {extracting(0.5), "Preparing the update", "Verifying the signature and preparing the application.",
       "Verifying and extracting… 50%", kBlue, 0.5, "VERIFYING", false, "LATER"},
      {{UpdateState::Ready{}},
       "Valtrice is ready to update",
       "Relaunch to finish installing the signed update.",
       "Ready to install and relaunch",
       kGreen,
       1.0,
       "RELAUNCH",
       true,
       "LATER"},
      {{UpdateState::Installing{}},
       "Installing the update",
       "Valtrice will relaunch when installation is complete.",
       "Installing…",
       kGreen,
       1.0,
       "INSTALLING",
       false,
       "LATER"},
      {{UpdateState::Current{}},
       "Valtrice is up to date",
       "Version 0.1.18 is installed.",
       "No update is available",
       kGreen,
       1.0,
       "CHECK AGAIN",
       true,
       "CLOSE"},
      {{UpdateState::Error{}},
       "Update check failed",
       "Valtrice could not reach or validate the update service.",
       "Review the details above and try again.",
       kRed,
       1.0,
       "TRY AGAIN",
       true,
       "CLOSE"},
  };
  for (const auto& c : cases) {
    // The rows share the same expectation lines, so the trace is what names the failing state.
    SCOPED_TRACE(c.state.debug_text());
    const UpdatePanelLook look = update_panel_look(c.state, "0.1.18");
    // The null test has to come first: building a std::string from a null pointer is undefined. An
    // empty optional equals just another empty optional, so a headline of "" would fail the
    // Available row.
    EXPECT_EQ(look.headline, c.headline ? std::optional<std::string>(c.headline) : std::nullopt);
    EXPECT_EQ(look.summary, c.summary ? std::optional<std::string>(c.summary) : std::nullopt);
    EXPECT_EQ(look.status, c.status);
    EXPECT_EQ(look.status_color, c.color);
    EXPECT_DOUBLE_EQ(look.progress, c.progress);
    EXPECT_EQ(look.primary_title, c.primary);
    EXPECT_EQ(look.primary_enabled, c.enabled);
    EXPECT_EQ(look.secondary_title, c.secondary);
  }
}

TEST(UpdatePanelLook, PercentagesAreWholeAndWithinTheBar) {
  EXPECT_EQ(update_panel_look(downloading(0.0), "1").status, "Downloading update… 0%");
  EXPECT_EQ(update_panel_look(downloading(1.0), "1").status, "Downloading update… 100%");
  // 0.996 is 99.6 percent, which rounds to 100; truncating would give 99.
  EXPECT_EQ(update_panel_look(extracting(0.996), "1").status, "Verifying and extracting… 100%");
  // The look limits the bar itself, whatever the caller passes: 3.0 becomes 1.0. It does not rely
  // on read_update_event having limited the value first.
  EXPECT_DOUBLE_EQ(update_panel_look(downloading(3.0), "1").progress, 1.0);
}

TEST(UpdatePanelLook, SizeTextIsMegabytesWithOneDecimal) {
  // A megabyte here is 1024 × 1024 bytes: 15 × 1,048,576 = 15,728,640. Dividing by a million would
  // give 15.7.
  EXPECT_EQ(download_size_text(15'728'640), "15.0 MB");
  EXPECT_EQ(download_size_text(1'572'864), "1.5 MB");
  // One byte is a known size and rounds down to 0.0 MB, whereas zero below stands for a size
  // nobody gave and gets words in place of a number.
  EXPECT_EQ(download_size_text(1), "0.0 MB");
  EXPECT_EQ(download_size_text(0), "download size unavailable");
}

// The loop over the looks uses this text to name its rows, so it has to tell the variants apart
// and carry the progress.
TEST(UpdateState, DebugTextNamesTheVariantAndItsProgress) {
  EXPECT_EQ(UpdateState{UpdateState::Ready{}}.debug_text(), "Ready");
  EXPECT_EQ(downloading(0.25).debug_text(), "Downloading { progress: 0.25 }");
}

// The expected outcome of one event. An empty state or empty notes means the event says nothing
// about them, which differs from setting a default. The two flags are independent: focus asks for
// no render but stays shown, while dismissed asks for neither.
struct EventCase {
  const char* json;
  std::optional<UpdateState> state;
  std::optional<NotesToShow> notes;
  bool render;
  bool shown;
};

// Messages and fallback texts carry the plain-text format, so characters such as * or < in them
// are not read as markup.
NotesToShow plain(const char* text) { return {text, "plain-text"}; }

// Three failures have three texts. Input that does not parse, such as the empty string, is an
// unreadable response; a kind that is text but unknown is an unknown event; and valid JSON without
// a usable kind shows its message, or the general text when it has none. Kinds are case-sensitive,
// so "Checking" is unknown.
TEST(UpdateEvents, EachKindMovesThePanel) {
  // The progress rows cover the limits: 1.7 becomes 1.0, -0.2 becomes 0.0, and a missing value or
  // the string "0.5" counts as 0.0. The integer 1 is accepted as 1.0.
  const std::vector<EventCase> cases = {
      {R"({"kind":"checking"})", UpdateState{UpdateState::Checking{}}, std::nullopt, true, true},
      {R"({"kind":"notes","notes":"# Hi","notes_format":"markdown"})", std::nullopt, NotesToShow{"# Hi", "markdown"},
       true, true},
      {R"({"kind":"notes","notes":"Hi"})", std::nullopt, plain("Hi"), true, true},
      {R"({"kind":"notes","notes":7})", std::nullopt, std::nullopt, true, true},
      {R"({"kind":"not_found","message":"Valtrice 1 is the newest version available."})",
       UpdateState{UpdateState::Current{}}, plain("Valtrice 1 is the newest version available."), true, true},
      {R"({"kind":"not_found"})", UpdateState{UpdateState::Current{}}, plain("The update could not be completed."),
       true, true},
      {R"({"kind":"error","message":"No network."})", UpdateState{UpdateState::Error{}}, plain("No network."), true,
       true},
      {R"({"kind":"error","message":3})", UpdateState{UpdateState::Error{}},
       plain("The update could not be completed."), true, true},
      {R"({"kind":"downloading","progress":0.3})", downloading(0.3), std::nullopt, true, true},
      {R"({"kind":"downloading","progress":1.7})", downloading(1.0), std::nullopt, true, true},
      {R"({"kind":"downloading","progress":-0.2})", downloading(0.0), std::nullopt, true, true},
      {R"({"kind":"downloading"})", downloading(0.0), std::nullopt, true, true},
      {R"({"kind":"downloading","progress":"0.5"})", downloading(0.0), std::nullopt, true, true},
      {R"({"kind":"extracting","progress":1})", extracting(1.0), std::nullopt, true, true},
      {R"({"kind":"ready"})", UpdateState{UpdateState::Ready{}}, std::nullopt, true, true},
      {R"({"kind":"installing"})", UpdateState{UpdateState::Installing{}}, std::nullopt, true, true},
      {R"({"kind":"installed"})", UpdateState{UpdateState::Current{}}, std::nullopt, true, true},
      {R"({"kind":"focus"})", std::nullopt, std::nullopt, false, true},
      {R"({"kind":"dismissed"})", std::nullopt, std::nullopt, false, false},
      {R"({"kind":"rebooting"})", UpdateState{UpdateState::Error{}},
       plain("The update service returned an unknown event."), true, true},
      {R"({"kind":"Checking"})", UpdateState{UpdateState::Error{}},
       plain("The update service returned an unknown event."), true, true},
      {R"({"message":"No kind."})", UpdateState{UpdateState::Error{}}, plain("No kind."), true, true},
      {R"({"kind":1})", UpdateState{UpdateState::Error{}}, plain("The update could not be completed."), true, true},
      {R"(["kind","checking"])", UpdateState{UpdateState::Error{}}, plain("The update could not be completed."), true,
       true},
      {R"({"kind":)", UpdateState{UpdateState::Error{}}, plain("The update service returned an unreadable response."),
       true, true},
      {"", UpdateState{UpdateState::Error{}}, plain("The update service returned an unreadable response."), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Malformed input has to come back as an Error outcome; an exception escaping from here would
    // fail the test.
    const UpdateEventOutcome out = read_update_event(c.json);
    EXPECT_EQ(out.state, c.state);
    EXPECT_EQ(out.notes, c.notes);
    EXPECT_EQ(out.render, c.render);
    EXPECT_EQ(out.shown, c.shown);
    // None of these rows is an offer, and a headline belongs to the available event alone among
    // the kinds tested here.
    EXPECT_FALSE(out.headline.has_value());
  }
}

// The summary joins the title and the size text, so 15728640 reads as "Spring  •  15.0 MB". Each
// missing member has its own default, and a member of the wrong type or range counts as missing: a
// version of 2, a size of 1.5 and a size of -5 all give the same texts as an event with nothing
// but its kind.
TEST(UpdateEvents, AnOfferWritesHeadlineSummaryAndNotes) {
  struct Case {
    const char* json;
    const char* headline;
    const char* summary;
    NotesToShow notes;
  };
  const std::vector<Case> cases = {
      {R"({"kind":"available","version":"0.1.19","title":"Spring","notes":"**x**","notes_format":"markdown","size":15728640})",
       "Valtrice 0.1.19 is available",
       "Spring  •  15.0 MB",
       {"**x**", "markdown"}},
      {R"({"kind":"available"})",
       "Valtrice new is available",
       "Valtrice update  •  download size unavailable",
       {"Release notes are not available.", "plain-text"}},
      {R"({"kind":"available","size":-5})",
       "Valtrice new is available",
       "Valtrice update  •  download size unavailable",
       {"Release notes are not available.", "plain-text"}},
      {R"({"kind":"available","size":1.5,"version":2})",
       "Valtrice new is available",
       "Valtrice update  •  download size unavailable",
       {"Release notes are not available.", "plain-text"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const UpdateEventOutcome out = read_update_event(c.json);
    // Comparing an optional with a C string fails when the optional is empty, so this also checks
    // that a headline was set.
    EXPECT_EQ(out.headline, c.headline);
    EXPECT_EQ(out.summary, c.summary);
    EXPECT_EQ(out.notes, c.notes);
    EXPECT_EQ(out.state, UpdateState{UpdateState::Available{}});
    EXPECT_TRUE(out.shown);
  }
}

// The kind is returned as written and is not checked against the known ones: "Checking" comes back
// here although read_update_event treats it as unknown. Text that is not JSON, or JSON that is not
// an object, gives an empty result and must not throw.
TEST(UpdateEvents, TheKindIsATextMemberOfAnObject) {
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
      {R"({"kind":"available","version":"2"})", "available"},
      {R"({"kind":"Checking"})", "Checking"},
      {R"({"kind":2})", std::nullopt},
      {R"({})", std::nullopt},
      {R"("checking")", std::nullopt},
      {R"([{"kind":"ready"}])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& [json, kind] : cases) EXPECT_EQ(update_event_kind(json), kind) << json;
}

// Install serves two stages, starting the download of an offer and relaunching once it is ready.
// The stages that give Nothing are ones whose button the look disables. Idle differs: its look
// shows a disabled button, yet its step is StartCheck, so the step must not be derived from
// primary_enabled.
TEST(PrimaryButton, WaitsWhileBusyChecksWhenSettledAndInstallsAnOffer) {
  // Just the stages listed are checked, so a stage added to the enum needs a row of its own.
  const std::vector<std::pair<UpdateStage, PrimaryStep>> cases = {
      {UpdateStage::Idle, PrimaryStep::StartCheck},    {UpdateStage::Checking, PrimaryStep::Nothing},
      {UpdateStage::Available, PrimaryStep::Install},  {UpdateStage::Downloading, PrimaryStep::Nothing},
      {UpdateStage::Extracting, PrimaryStep::Nothing}, {UpdateStage::Ready, PrimaryStep::Install},
      {UpdateStage::Installing, PrimaryStep::Nothing}, {UpdateStage::Current, PrimaryStep::StartCheck},
      {UpdateStage::Error, PrimaryStep::StartCheck},
  };
  for (const auto& [stage, step] : cases) EXPECT_EQ(primary_step(stage), step) << int(stage);
}

}  // namespace
}  // namespace update_bridge
