#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "app/desktop/model/channel_tab.hpp"
#include "chat/chat_channel.hpp"
#include "chat/chat_event.hpp"

// How the tab list follows the answers to joins: which tab a confirmed join
// lands in, what a refused or unanswered join removes, and when a join
// counts as unanswered; and every text the window says of a join (the
// notices of joins asked for and answered, and why a channel did not open).
// Pure rules over the window's own data; ChatWindowModel calls them and
// answers with the changes its views draw. Main thread only, like the data.
namespace app::desktop {

// The notice of a join: "Joining {name}…" while it waits for its answer,
// "Joined {name}." once answered, knowing its join.
// Example: {club 42, answered} named "Crew" is "Joined Crew.".
TranscriptBody::Notice join_notice(JoinSubject join, std::string_view name);

// One join that was asked for and not yet answered.
struct PendingJoin {
  chat::ChatChannel channel;
  std::chrono::steady_clock::time_point requested_at;
  friend bool operator==(const PendingJoin&, const PendingJoin&) = default;
};

// A join unanswered for this long is given up.
inline constexpr std::chrono::seconds kJoinAnswerLimit{15};

// Drops every pending join for `channel`; the others keep their order.
void remove_pending_join(std::vector<PendingJoin>& pending, const chat::ChatChannel& channel);

// Takes out the joins that have waited 15 s or more, in list order. An entry
// stamped after `now` has no age yet and stays.
// Example: requested 15.0 s before now is taken, 14.99 s before stays.
std::vector<PendingJoin> take_expired_joins(std::vector<PendingJoin>& pending,
                                            std::chrono::steady_clock::time_point now);

// Starts the answer clock for every waiting tab that has none, so that a tab
// restored from the saved channels and never answered is given up like any
// other join instead of waiting for ever.
void expect_waiting_joins(std::vector<PendingJoin>& pending, const std::vector<ChannelTab>& tabs,
                          std::chrono::steady_clock::time_point now);

// Where a confirmed join went.
struct JoinedOutcome {
  std::size_t tab = 0;       // the tab that took the slot
  std::size_t line_tab = 0;  // the tab that got the "Joined {}." line
};

// True when a tab already shows the answer's key in the answer's slot: the
// server confirmed, once more, a channel the window holds.
bool repeats_joined_tab(const std::vector<ChannelTab>& tabs, const chat::ChatEvent::ChannelJoined& joined);

// Applies a confirmed join: a repeated answer (above) only adds the
// "Joined {title}." line. Otherwise the first waiting tab of that key takes it, else
// the first waiting tab of any key (which takes the answer's key), else a new
// tab named `title` is appended. "Joined {title}." takes the place of the
// line tab's trailing notice of a join still waiting, keeping its time, or
// is added at `time`.
// The answered join leaves `pending`, and so does the join of a waiting tab
// that takes another key, which was answered by this join.
JoinedOutcome apply_channel_joined(std::vector<ChannelTab>& tabs, std::size_t& current,
                                   std::vector<PendingJoin>& pending, const chat::ChatEvent::ChannelJoined& joined,
                                   const std::string& title, const std::string& time);

// The error line of a refused or unanswered join.
// Example: public 1033 with reason 305 is "General no longer exists."; no
// channel and reason 12 is "Could not join that channel (Battle.net reason
// 12)."; club 42 without a reason is "Could not join Group 42.".
std::string join_failure_text(const std::optional<chat::ChatChannel>& channel, std::optional<std::uint16_t> reason);

// The current tab after the waiting tab at `removed` went and `count` tabs
// are left (a General tab added when none was): the same tab stays current;
// the current tab's removal selects the tab before it.
// Example: current 2, removed 0, 2 left gives 1; current 0, removed 0 gives 0.
std::size_t current_after_join_failure(std::size_t current, std::size_t removed, std::size_t count);

// What a refused or unanswered join changed.
struct JoinFailureOutcome {
  bool removed = false;     // a waiting tab went: the open channels are saved again
  bool line_added = false;  // the error line landed in the current tab
};

// Reports a refused or unanswered join: drops its pending entry, removes the
// first waiting tab of that key (a General tab takes the place of the last
// one) and adds the error line to the current tab. Nothing else of the
// current tab changes: a refusal the window cannot place says nothing about
// the channel on screen.
JoinFailureOutcome apply_join_failure(std::vector<ChannelTab>& tabs, std::size_t& current,
                                      std::vector<PendingJoin>& pending,
                                      const std::optional<chat::ChatChannel>& channel,
                                      std::optional<std::uint16_t> reason, const std::string& time);

namespace join {

// The most tabs the window keeps open.
inline constexpr std::size_t kMaxTabs = 7;
// The current tab's line when an eighth tab would open.
std::string tab_limit_text();
// The current tab's line when the server joined a channel no tab can take.
// Example: "Could not open Arcade. You can be in 7 channels at once. Close
// one to join another.".
std::string answer_past_limit_text(std::string_view title);

// Why the window did not ask to join a channel the user chose; each is an
// error line in the current tab.
enum class Refusal : std::uint8_t {
  TabLimit,          // seven tabs are open
  ControlCharacter,  // a typed name the saved channel list cannot hold
  NetworkGone,       // the network thread is gone: the join could not go out
};
std::string refusal_text(Refusal refusal);
// A confirmed join answer with seven tabs open, none of them waiting: it
// would open an eighth tab, which the saved channel list cannot keep.
bool join_answer_past_limit(const std::vector<ChannelTab>& tabs);

}  // namespace join

}  // namespace app::desktop
