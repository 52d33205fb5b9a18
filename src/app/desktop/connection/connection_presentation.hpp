#pragma once

// What the connection overlay shows, as plain values: the stage table, the
// offline state's texts, the step line, the short form of an error text and
// the progress bar's law. No widgets; the connection controller draws these.

#include <optional>
#include <string>
#include <string_view>

#include "app/connection/connection_stage.hpp"

namespace app::desktop {

// One row of the stage table.
struct StagePresentation {
  const char* title;
  const char* detail;
  int completed;  // steps already done; 4 at the last stage
  bool connected;
};

// The offline state a session that ended, or that the user called off,
// leaves on the overlay.
inline constexpr const char* kNotConnectedTitle = "NOT CONNECTED";
inline constexpr const char* kNotConnectedDetail = "You're offline. Reconnect whenever you're ready.";

// Stages 1 to 5; none for the offline stage.
// Example: stage 3 is "CONNECTING", "Connecting to StarCraft II.", 2 done.
std::optional<StagePresentation> stage_presentation(connection::ConnectionStage stage);

// "Step {} of 4" for stages 1 to 4; empty for the others.
// Example: stage 2 gives "Step 2 of 4".
std::string step_text(connection::ConnectionStage stage);

// One short line for an error text. A decoder's chain of "; "-joined
// contexts that names a decoded value, a field, a type and a route becomes
// those four pieces joined by " · "; any other text is shown with its white
// space collapsed, cut to 71 characters and "…" beyond 72.
// Example: "bsn protocol error: decoded value 9 exceeds BSN range maximum 7;
// field a::B.c, bits 1..4; type a::B (#3, struct), bits 0..9; native route
// slot=1 command=2, root R (#4), payload bits 0..9" gives "decoded value 9
// exceeds BSN range maximum 7 · B.c · B (#3 · slot=1 command=2  root R (#4)".
std::string connection_error_summary(std::string_view text);

// The progress bar: the shown fraction catches up fast to the steps done
// (the floor), then creeps toward the end of the running step (the
// ceiling) without reaching it. Fractions of the whole bar, 0 to 1.
struct ConnectionProgress {
  // One point of the 456-point track.
  static constexpr double kTrack = 456;
  static constexpr double kPoint = 1.0 / kTrack;

  double shown = 0;
  double floor = 0;
  double ceiling = 0;

  // Back to an empty bar.
  void reset() { shown = floor = ceiling = 0; }
  // A stage of the table: its steps done become the floor and the running
  // step's end the ceiling; the last stage fills the bar at once.
  void enter(const StagePresentation& stage);
  // An error: the bar stops creeping where it is (a catch-up to the floor
  // still completes).
  void freeze() { ceiling = shown; }
  // One tick (1/60 s). True when the shown fraction changed.
  // Example: from shown 0.1 with floor 0.5, one tick gives 0.172.
  bool advance();
  // The fill's width in points.
  double width() const { return shown * kTrack; }
};

}  // namespace app::desktop
