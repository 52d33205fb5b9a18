#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "app/connection/connection_stage.hpp"
#include "app/desktop/model/transcript_entry.hpp"

// How the rows of the roster changed, row by row, so that the table moves
// only those: the rest of a long roster is neither looked at nor redrawn.
// Example: shown [1, 2, 3] becoming [1, 3, 4] with 3 renamed in place is
// removed {1}, inserted {2}, updated {1}.
struct RosterRowChanges {
  // Rows of the list shown before that go, ascending.
  std::vector<int> removed;
  // Rows of the list shown after that come, ascending.
  std::vector<int> inserted;
  // Rows of the list shown after whose member now reads otherwise
  // (presence, portrait, name or clan tag), ascending.
  std::vector<int> updated;
  // The rows cannot move one by one (the members kept changed their order,
  // or more than 24 rows come and go): the table reloads whole.
  bool reload = false;
  bool empty() const { return removed.empty() && inserted.empty() && updated.empty() && !reload; }
  friend bool operator==(const RosterRowChanges&, const RosterRowChanges&) = default;
};

// What one change of the chat window's model asks its views to redraw. The
// model answers every event and every decision of the user with a list of
// these, in the order they happened; a view redraws exactly what they name.
namespace app::desktop {

struct WindowChange {
  // A tab came at `tab` (the ones after it moved up by one).
  struct TabInserted {
    std::size_t tab = 0;
    friend bool operator==(const TabInserted&, const TabInserted&) = default;
  };
  // The tab at `tab` went (the ones after it moved down by one).
  struct TabRemoved {
    std::size_t tab = 0;
    friend bool operator==(const TabRemoved&, const TabRemoved&) = default;
  };
  // The tab took a slot, another channel key, or another name.
  struct TabRekeyed {
    std::size_t tab = 0;
    friend bool operator==(const TabRekeyed&, const TabRekeyed&) = default;
  };
  // The tab's unread mark changed.
  struct TabMarked {
    std::size_t tab = 0;
    bool unread = false;
    friend bool operator==(const TabMarked&, const TabMarked&) = default;
  };
  // Another tab is current: every channel view shows it.
  struct CurrentTabChanged {
    std::size_t tab = 0;
    friend bool operator==(const CurrentTabChanged&, const CurrentTabChanged&) = default;
  };
  // `line` came at the end of the tab's transcript, numbered `end` - 1; the
  // tab now holds the lines numbered from `first` up to `end` (not
  // included), as the bound may have taken the oldest. A view draws the line
  // from the record, never reading it back from the tab, and takes out the
  // lines it drew numbered before `first`.
  struct LinesAppended {
    std::size_t tab = 0;
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    TranscriptEntry line;
    friend bool operator==(const LinesAppended&, const LinesAppended&) = default;
  };
  // The tab's last line now says something else ("Joining …" became
  // "Joined …"), or a line was written where no view expects one.
  struct LineReplaced {
    std::size_t tab = 0;
    friend bool operator==(const LineReplaced&, const LineReplaced&) = default;
  };
  // A refused join may have taken the tab the views show and put its
  // reason in the current one: the channel views redraw whole, no line fading.
  struct ChannelViewsStale {
    friend bool operator==(const ChannelViewsStale&, const ChannelViewsStale&) = default;
  };
  // The current tab's member list was replaced: how its shown rows changed.
  struct RosterReplaced {
    std::size_t tab = 0;
    RosterRowChanges rows;
    friend bool operator==(const RosterReplaced&, const RosterReplaced&) = default;
  };
  // The roster filter changed: how the shown rows changed.
  struct RosterFiltered {
    RosterRowChanges rows;
    friend bool operator==(const RosterFiltered&, const RosterFiltered&) = default;
  };
  // The open channels are to be saved again.
  struct OpenChannelsChanged {
    friend bool operator==(const OpenChannelsChanged&, const OpenChannelsChanged&) = default;
  };
  // A join answer no tab can take: the server's `slot` is left again
  // unless a tab still counts it as its own (`leave` false).
  struct ChannelRefused {
    std::uint8_t slot = 0;
    bool leave = false;
    friend bool operator==(const ChannelRefused&, const ChannelRefused&) = default;
  };
  // The connection went from `previous` to `stage`.
  struct StageChanged {
    connection::ConnectionStage previous = connection::ConnectionStage::Offline;
    connection::ConnectionStage stage = connection::ConnectionStage::Offline;
    friend bool operator==(const StageChanged&, const StageChanged&) = default;
  };

  // A member list waits for the roster's next flush, which is due in
  // `seconds` (the flush is armed again for that).
  struct RosterWaiting {
    double seconds = 0;
    friend bool operator==(const RosterWaiting&, const RosterWaiting&) = default;
  };
  // The settings changed what the transcript shows (time stamps, join and
  // leave lines): the current tab's lines are drawn again.
  struct TranscriptOptionsChanged {
    friend bool operator==(const TranscriptOptionsChanged&, const TranscriptOptionsChanged&) = default;
  };

  using Value = std::variant<TabInserted, TabRemoved, TabRekeyed, TabMarked, CurrentTabChanged, LinesAppended,
                             LineReplaced, ChannelViewsStale, RosterReplaced, RosterFiltered, OpenChannelsChanged,
                             ChannelRefused, StageChanged, RosterWaiting, TranscriptOptionsChanged>;
  Value value;

  template <class Kind>
  const Kind* as() const {
    return std::get_if<Kind>(&value);
  }
  friend bool operator==(const WindowChange&, const WindowChange&) = default;
};

using WindowChanges = std::vector<WindowChange>;

}  // namespace app::desktop
