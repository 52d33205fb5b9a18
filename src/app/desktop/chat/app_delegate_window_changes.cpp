// What the chat model reports, drawn: each change redraws only the channel
// views it reaches, and each of those once however many changes reach it.
#include <variant>

#include "app/desktop/shell/app_delegate.hpp"

namespace app::desktop {
namespace {

// The channel views a list of changes reaches, drawn after the changes
// that act at once (a line added in place, rows moving).
struct Redraw {
  bool tabs = false;
  bool header = false;
  bool transcript = false;
  bool fade = false;
  bool roster = false;
  bool header_image = false;

  // Every channel view, as after a change of the current tab.
  void all() { tabs = header = transcript = roster = header_image = true; }
};

}  // namespace

void AppDelegate::apply_window_changes(const WindowChanges& changes) {
  using C = WindowChange;
  Redraw redraw;
  const std::size_t current = state_->model.current_tab();
  for (const WindowChange& change : changes) {
    std::visit(
        [&](const auto& c) {
          using Kind = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<Kind, C::TabInserted> || std::is_same_v<Kind, C::TabRekeyed>) {
            redraw.tabs = redraw.header = redraw.roster = redraw.header_image = true;
          } else if constexpr (std::is_same_v<Kind, C::TabMarked>) {
            redraw.tabs = true;
          } else if constexpr (std::is_same_v<Kind, C::TabRemoved> || std::is_same_v<Kind, C::CurrentTabChanged> ||
                               std::is_same_v<Kind, C::ChannelViewsStale>) {
            // The transcript is drawn again with no line fading.
            redraw.all();
          } else if constexpr (std::is_same_v<Kind, C::LineReplaced>) {
            // The "Joined …" line fades in like a new one.
            if (c.tab == current) redraw.transcript = redraw.fade = true;
          } else if constexpr (std::is_same_v<Kind, C::LinesAppended>) {
            if (c.tab == current) draw_appended_line(c.dropped);
          } else if constexpr (std::is_same_v<Kind, C::RosterReplaced>) {
            update_channel_header();
            animate_roster_diff(c.rows);
            redraw.header_image = true;
          } else if constexpr (std::is_same_v<Kind, C::RosterFiltered>) {
            update_channel_header();
            animate_roster_diff(c.rows);
          } else if constexpr (std::is_same_v<Kind, C::OpenChannelsChanged>) {
            save_open_channels();
          } else {
            // A refused channel and a new stage are their callers' to act on.
            static_assert(std::is_same_v<Kind, C::ChannelRefused> || std::is_same_v<Kind, C::StageChanged>);
          }
        },
        change.value);
  }
  if (redraw.tabs) render_channel_tabs();
  if (redraw.header) update_channel_header();
  if (redraw.transcript) render_transcript(redraw.fade);
  if (redraw.roster) reload_roster();
  if (redraw.header_image) update_channel_header_image();
}

}  // namespace app::desktop
