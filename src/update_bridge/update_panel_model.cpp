/*
 * Turns update events and panel states into plain data for the update panel. An event's JSON text
 * goes through read_update_event, which gives the text changes and, for many kinds, a new
 * UpdateState. update_panel_look turns such a state into texts, colour, progress and buttons, and
 * primary_step maps its stage to what the primary button does. Nothing is remembered between
 * calls, so each result depends on the arguments alone.
 */
#include "update_bridge/update_panel_model.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace update_bridge {
namespace {

using nlohmann::json;

constexpr Rgba kBlue{0.2, 0.66, 0.94, 1.0};
constexpr Rgba kGreen{0.28, 0.82, 0.52, 1.0};
constexpr Rgba kRed{1.0, 0.38, 0.3, 1.0};
// Stands in when an "error" or "not_found" event brings no text "message".
constexpr const char* kNotCompleted = "The update could not be completed.";

const char* stage_name(UpdateStage stage) {
  switch (stage) {
    case UpdateStage::Idle: return "Idle";
    case UpdateStage::Checking: return "Checking";
    case UpdateStage::Available: return "Available";
    case UpdateStage::Downloading: return "Downloading";
    case UpdateStage::Extracting: return "Extracting";
    case UpdateStage::Ready: return "Ready";
    case UpdateStage::Installing: return "Installing";
    case UpdateStage::Current: return "Current";
    case UpdateStage::Error: return "Error";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

// Clamps before scaling and rounds to a whole number: 0.426 gives "43%" and 1.7 gives "100%".
std::string percent(double progress) { return fmt::format("{:.0f}%", std::clamp(progress, 0.0, 1.0) * 100); }

// With exceptions off, malformed text comes back as a discarded value instead of a throw, so
// callers test is_discarded() to tell it from real JSON.
json parse(std::string_view text) { return json::parse(text, nullptr, /*allow_exceptions=*/false); }

// The member's text, when the event is an object and the member is a text.
std::optional<std::string> text_member(const json& event, const char* key) {
  if (!event.is_object()) return std::nullopt;
  const auto it = event.find(key);
  if (it == event.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A number read as a double, 0 when absent or not a number, clamped to 0..1.
double progress_of(const json& event) {
  const auto it = event.find("progress");
  // Integers count as numbers too, so 1 reads as 1.0, while a quoted "0.5" is a text and reads as
  // 0.
  if (it == event.end() || !it->is_number()) return 0.0;
  return std::clamp(it->get<double>(), 0.0, 1.0);
}

std::uint64_t size_of(const json& event) {
  const auto it = event.find("size");
  // The parser stores a whole number without a sign as unsigned. A negative or fractional size
  // such as -5 or 1.5 therefore reads as 0, which download_size_text reports as unavailable.
  if (it == event.end() || !it->is_number_unsigned()) return 0;
  return it->get<std::uint64_t>();
}

// Uses the same format name that read_update_event falls back to when an event names none.
NotesToShow plain(std::string text) { return {std::move(text), "plain-text"}; }

}  // namespace

double UpdateState::progress() const {
  if (const auto* d = std::get_if<Downloading>(&value)) return d->progress;
  if (const auto* e = std::get_if<Extracting>(&value)) return e->progress;
  return 0;
}

std::string UpdateState::debug_text() const {
  // Only the two stages that carry a progress print it; the doubled braces in the format come out
  // as single ones.
  if (is<Downloading>() || is<Extracting>()) {
    return fmt::format("{} {{ progress: {} }}", stage_name(stage()), progress());
  }
  return stage_name(stage());
}

// The looks are filled by position, so their values must follow the member order of
// UpdatePanelLook: headline, summary, status, colour, progress, primary title, primary enabled,
// secondary title. primary_shown is left at its default, true.
UpdatePanelLook update_panel_look(const UpdateState& state, std::string_view installed_version) {
  // Clamped here as well because an UpdateState can be built directly with any double, without
  // passing through progress_of.
  const double progress = std::clamp(state.progress(), 0.0, 1.0);
  switch (state.stage()) {
    // Idle looks the same as Checking. The bar has a fixed 0.08, about 56 of its 704 points, since
    // a check reports no progress.
    case UpdateStage::Idle:
    case UpdateStage::Checking:
      return {"Checking for updates…",
              fmt::format("Installed {}", installed_version),
              "Contacting the update service…",
              kBlue,
              0.08,
              "CHECKING",
              false,
              "CANCEL"};
    case UpdateStage::Available:
      return {std::nullopt, std::nullopt, "Ready to download", kBlue, 0.0, "UPDATE NOW", true, "LATER"};
    case UpdateStage::Downloading:
      // One clamped value feeds both the percentage and the bar, so they agree: 0.5 gives "50%"
      // and half the width.
      return {"Downloading the update",
              "You can keep using chat while the update downloads.",
              "Downloading update… " + percent(progress),
              kBlue,
              progress,
              "DOWNLOADING",
              false,
              "CANCEL"};
    case UpdateStage::Extracting:
      return {"Preparing the update",
              "Verifying the signature and preparing the application.",
              "Verifying and extracting… " + percent(progress),
              kBlue,
              progress,
              "VERIFYING",
              false,
              "LATER"};
    case UpdateStage::Ready:
      return {"Valtrice is ready to update",
              "Relaunch to finish installing the signed update.",
              "Ready to install and relaunch",
              kGreen,
              1.0,
              "RELAUNCH",
              true,
              "LATER"};
    case UpdateStage::Installing:
      return {"Installing the update",
              "Valtrice will relaunch when installation is complete.",
              "Installing…",
              kGreen,
              1.0,
              "INSTALLING",
              false,
              "LATER"};
    case UpdateStage::Current:
      return {"Valtrice is up to date",
              fmt::format("Version {} is installed.", installed_version),
              "No update is available",
              kGreen,
              1.0,
              "CHECK AGAIN",
              true,
              "CLOSE"};
    // These texts are the same for every failure; the particular reason travels in the notes that
    // read_update_event sets.
    case UpdateStage::Error:
      return {"Update check failed",
              "Valtrice could not reach or validate the update service.",
              "Review the details above and try again.",
              kRed,
              1.0,
              "TRY AGAIN",
              true,
              "CLOSE"};
  }
  return {};
}

UpdatePanelLook no_updater_look(std::string_view installed_version) {
  UpdatePanelLook look{
      "Updates are not available", fmt::format("Installed {}", installed_version), "", kBlue, 0.0, "", false, "CLOSE"};
  // primary_shown defaults to true, so the button has to be hidden explicitly; its empty title is
  // then not needed.
  look.primary_shown = false;
  return look;
}

std::string download_size_text(std::uint64_t bytes) {
  // 0 doubles as "not known", because size_of returns it for a missing or unusable size.
  if (bytes == 0) return "download size unavailable";
  // One MB here is 1024 * 1024 bytes, so 1,572,864 bytes give "1.5 MB".
  return fmt::format("{:.1f} MB", double(bytes) / 1048576.0);
}

// Starts from an outcome that changes nothing and fills in only what the event's kind affects;
// members left empty leave that part of the panel as it is.
UpdateEventOutcome read_update_event(std::string_view text) {
  UpdateEventOutcome out;
  // These defaults hold for every kind except "focus" and "dismissed", which switch them off
  // below.
  out.render = true;
  out.shown = true;
  const json event = parse(text);
  // Without this test, unreadable text would still end in Error through the default kind below,
  // but with the general message instead of this one.
  if (event.is_discarded()) {
    out.state = UpdateState{UpdateState::Error{}};
    out.notes = plain("The update service returned an unreadable response.");
    return out;
  }
  // Valid JSON without a text "kind", such as [] or {"kind":3}, is treated as an "error" event.
  // Any other kind can only have come from an object, so the branches below may call size_of and
  // progress_of without checking that again.
  const std::string kind = text_member(event, "kind").value_or("error");
  if (kind == "checking") {
    out.state = UpdateState{UpdateState::Checking{}};
  } else if (kind == "available") {
    const std::string version = text_member(event, "version").value_or("new");
    const std::string title = text_member(event, "title").value_or("Valtrice update");
    out.headline = fmt::format("Valtrice {} is available", version);
    // A size of 15728640 and no title give "Valtrice update  •  15.0 MB".
    out.summary = fmt::format("{}  •  {}", title, download_size_text(size_of(event)));
    out.notes = NotesToShow{text_member(event, "notes").value_or("Release notes are not available."),
                            text_member(event, "notes_format").value_or("plain-text")};
    out.state = UpdateState{UpdateState::Available{}};
  } else if (kind == "notes") {
    // Release notes may arrive apart from the offer. The state stays as it is, and an event
    // without text notes leaves the old ones in place.
    if (auto notes = text_member(event, "notes")) {
      out.notes = NotesToShow{std::move(*notes), text_member(event, "notes_format").value_or("plain-text")};
    }
  } else if (kind == "not_found") {
    // Finding no update is a normal end of a check, so the state becomes Current and the message
    // goes into the notes.
    out.notes = plain(text_member(event, "message").value_or(kNotCompleted));
    out.state = UpdateState{UpdateState::Current{}};
  } else if (kind == "error") {
    out.notes = plain(text_member(event, "message").value_or(kNotCompleted));
    out.state = UpdateState{UpdateState::Error{}};
  } else if (kind == "downloading") {
    out.state = UpdateState{UpdateState::Downloading{progress_of(event)}};
  } else if (kind == "extracting") {
    out.state = UpdateState{UpdateState::Extracting{progress_of(event)}};
  } else if (kind == "ready") {
    out.state = UpdateState{UpdateState::Ready{}};
  } else if (kind == "installing") {
    out.state = UpdateState{UpdateState::Installing{}};
  } else if (kind == "installed") {
    // Ends in the same state as "not_found" but leaves the notes alone.
    out.state = UpdateState{UpdateState::Current{}};
  } else if (kind == "focus") {
    // Counts as shown, yet changes no text or state, so there is nothing to render.
    out.render = false;
  } else if (kind == "dismissed") {
    out.render = false;
    out.shown = false;
  } else {
    out.state = UpdateState{UpdateState::Error{}};
    out.notes = plain("The update service returned an unknown event.");
  }
  return out;
}

std::optional<std::string> update_event_kind(std::string_view text) {
  const json event = parse(text);
  // Unlike read_update_event, a missing kind stays empty here and does not become "error".
  return event.is_discarded() ? std::nullopt : text_member(event, "kind");
}

// Has no default label, so a compiler that checks enum switches can point out a newly added stage.
PrimaryStep primary_step(UpdateStage stage) {
  switch (stage) {
    case UpdateStage::Checking:
    case UpdateStage::Downloading:
    case UpdateStage::Extracting:
    case UpdateStage::Installing: return PrimaryStep::Nothing;
    case UpdateStage::Idle:
    case UpdateStage::Current:
    case UpdateStage::Error: return PrimaryStep::StartCheck;
    case UpdateStage::Available:
    case UpdateStage::Ready: return PrimaryStep::Install;
  }
  return PrimaryStep::Nothing;
}

}  // namespace update_bridge
