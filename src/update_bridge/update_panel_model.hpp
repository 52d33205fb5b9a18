#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// What the update panel shows, as data: its state, the texts and colours of
// each state, and what one update event does to it. The window applies the
// result to its views; nothing here touches a view.
namespace update_bridge {

enum class UpdateStage : std::uint8_t {
  Idle = 0,
  Checking = 1,
  Available = 2,
  Downloading = 3,
  Extracting = 4,
  Ready = 5,
  Installing = 6,
  Current = 7,
  Error = 8,
};

// The panel's state, one of the stages above; Downloading and Extracting
// carry their progress, 0 to 1.
struct UpdateState {
  struct Idle {
    friend bool operator==(Idle, Idle) = default;
  };
  struct Checking {
    friend bool operator==(Checking, Checking) = default;
  };
  struct Available {
    friend bool operator==(Available, Available) = default;
  };
  struct Downloading {
    double progress = 0;
    friend bool operator==(Downloading, Downloading) = default;
  };
  struct Extracting {
    double progress = 0;
    friend bool operator==(Extracting, Extracting) = default;
  };
  struct Ready {
    friend bool operator==(Ready, Ready) = default;
  };
  struct Installing {
    friend bool operator==(Installing, Installing) = default;
  };
  struct Current {
    friend bool operator==(Current, Current) = default;
  };
  struct Error {
    friend bool operator==(Error, Error) = default;
  };

  // The kinds in tag order, as UpdateStage numbers them.
  std::variant<Idle, Checking, Available, Downloading, Extracting, Ready, Installing, Current, Error> value;

  template <class Kind>
  bool is() const {
    return std::holds_alternative<Kind>(value);
  }
  UpdateStage stage() const { return UpdateStage(value.index()); }
  // The progress of Downloading and Extracting, 0 for the others.
  double progress() const;
  // E.g. "Idle" or "Downloading { progress: 0.4 }".
  std::string debug_text() const;
  friend bool operator==(const UpdateState&, const UpdateState&) = default;
};

struct Rgba {
  double red, green, blue, alpha;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// The progress bar's width at 1.0, in points.
inline constexpr double kProgressBarWidth = 704;

// The panel's texts for one state. A text left empty keeps what the panel
// shows (Available keeps the headline and summary its event wrote).
struct UpdatePanelLook {
  std::optional<std::string> headline;
  std::optional<std::string> summary;
  std::string status;
  Rgba status_color;
  double progress;
  std::string primary_title;
  bool primary_enabled;
  std::string secondary_title;
  bool primary_shown = true;
};

// `installed_version` is the program's own, e.g. "0.1.18".
UpdatePanelLook update_panel_look(const UpdateState& state, std::string_view installed_version);
// The panel of a program that has no updater (the notes say why): no check
// can run, so it says so once and offers no retry, only CLOSE.
UpdatePanelLook no_updater_look(std::string_view installed_version);

// "15.0 MB" for 15,728,640 bytes; "download size unavailable" for 0.
std::string download_size_text(std::uint64_t bytes);

struct NotesToShow {
  std::string text;
  std::string format;
  friend bool operator==(const NotesToShow&, const NotesToShow&) = default;
};

// What one update event does to the panel, in this order: the headline and
// summary (an offer writes them), the notes, the new state; then the panel
// is rendered when `render` is set. `shown` says whether the event counts as
// one the user should see (everything but "dismissed").
struct UpdateEventOutcome {
  std::optional<std::string> headline;
  std::optional<std::string> summary;
  std::optional<NotesToShow> notes;
  std::optional<UpdateState> state;
  bool render = false;
  bool shown = false;
};

// Reads one update event's JSON text. Never fails: an unreadable event or
// one of an unknown kind turns the panel to Error with a message saying so.
UpdateEventOutcome read_update_event(std::string_view json);

// The event's text "kind"; none when the text is not JSON, not an object or
// has no text "kind". Example: {"kind":"ready"} → "ready".
std::optional<std::string> update_event_kind(std::string_view json);

// What the panel's primary button does in a state.
enum class PrimaryStep {
  // A check, download, extraction or installation is running.
  Nothing,
  // Idle, Current, Error: start a new check.
  StartCheck,
  // Available, Ready: answer the updater with "install".
  Install,
};
PrimaryStep primary_step(UpdateStage stage);

}  // namespace update_bridge
