// The chat session's events as the model takes them: joins and their
// answers, member lists, members who come and go and their lines, channel
// lines, and the social kinds, which the social part takes.
#include <utility>

#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/model/every_kind.hpp"
#include "chat/player_names.hpp"

namespace app::desktop {

namespace {

void append(WindowChanges& to, WindowChanges from) {
  for (WindowChange& change : from) to.push_back(std::move(change));
}

}  // namespace

ModelChanges ChatWindowModel::apply(chat::ChatEvent event, const std::string& time) {
  using E = chat::ChatEvent;
  const auto window = [](WindowChanges changes) { return ModelChanges{std::move(changes), {}}; };
  return visit_every_kind(
      event.value,
      [&](const E::ChannelJoined& joined) {
        // The user was told the join failed: the channel is not opened now.
        if (take_given_up_join(joined.channel)) return window(refuse_late_join(joined));
        const std::string title = channel_title(joined.channel);
        WindowChanges changes = apply_channel_joined(joined, title, time);
        if (!changes.empty() && changes.front().as<WindowChange::ChannelRefused>())
          append(changes, append_line(std::nullopt, TranscriptBody::Error{join::answer_past_limit_text(title)}, time));
        return window(std::move(changes));
      },
      [&](const E::JoinFailed& failed) {
        // A join given up on is not told a second time.
        if (failed.channel && take_given_up_join(*failed.channel)) return ModelChanges{};
        return window(apply_join_failure(failed.channel, failed.reason, time));
      },
      [&](E::Roster& roster) {
        // Only the newest list of a channel waits; the table changes when
        // the flush runs, so a burst of lists touches no view.
        const double seconds = store_roster(std::move(roster), Clock::now());
        return window({{WindowChange::RosterWaiting{seconds}}});
      },
      [&](const E::MemberJoined& came) {
        return window(append_line(
            came.index, TranscriptBody::Membership{chat::shown_name(came.user.visible_name()) + " joined the channel."},
            time));
      },
      [&](const E::MemberLeft& went) {
        return window(append_line(
            went.index, TranscriptBody::Membership{chat::shown_name(went.user.visible_name()) + " left the channel."},
            time));
      },
      [&](E::Message& message) {
        return window(
            append_line(message.index, TranscriptBody::Chat{std::move(message.text), std::move(message.author)}, time));
      },
      [&](const E::Idle&) { return ModelChanges{}; },
      [&](E::WhisperFailed& failed) {
        // The conversation it was written in says so too.
        ModelChanges out = window(append_line(
            std::nullopt, TranscriptBody::Error{whisper_failure_text(failed.partner.name, failed.reason)}, time));
        out.social = social_.apply(std::move(failed), time, friends_panel_shown_);
        return out;
      },
      [&]<one_of<E::Whisper, E::Friends, E::BlockedAccounts, E::ConferenceDescriptions, E::GroupInvitation,
                 E::GroupUpdate, E::GroupSearchResults>
              Kind>(Kind& social) {
        ModelChanges out;
        out.social = social_.apply(std::move(social), time, friends_panel_shown_);
        for (const SocialChange& change : out.social)
          if (const auto* named = std::get_if<social_change::GroupNamed>(&change))
            append(out.window, rename_group_tabs(named->group_id, named->name));
        return out;
      });
}

WindowChanges ChatWindowModel::tell_error(std::string text, const std::string& time) {
  return append_line(std::nullopt, TranscriptBody::Error{std::move(text)}, time);
}

WindowChanges ChatWindowModel::set_transcript_options(TranscriptOptions options) {
  if (options == transcript_options_) return {};
  transcript_options_ = options;
  return {{WindowChange::TranscriptOptionsChanged{}}};
}

std::string ChatWindowModel::channel_title(const chat::ChatChannel& channel) const {
  if (const auto* club = std::get_if<chat::ChatChannel::Club>(&channel.value)) {
    const std::map<std::uint32_t, GroupName>& names = social_.group_names();
    if (auto it = names.find(club->club_id); it != names.end() && !it->second.name.empty()) return it->second.name;
    // Before this session has named the group, the name it had last time
    // keeps a restored tab and its lines alike.
    if (auto it = saved_group_names_.find(club->club_id); it != saved_group_names_.end() && !it->second.empty())
      return it->second;
  }
  return channel_display_name(channel);
}

}  // namespace app::desktop
