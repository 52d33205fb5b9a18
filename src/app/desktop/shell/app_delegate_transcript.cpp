// The window's names for the transcript, kept for its callers; the
// transcript itself is the chat controller's.
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/controls/modal_window.hpp"

namespace app::desktop {

std::string AppDelegate::format_receive_time() const { return state_->time_formatter.format(QTime::currentTime()); }

void AppDelegate::append_transcript_entry(std::optional<std::uint8_t> slot, TranscriptBody body) {
  apply_window_changes(state_->model.append_line(slot, std::move(body), format_receive_time()));
}

void AppDelegate::apply_window_changes(const WindowChanges& changes) { state_->changes.publish(changes); }

void AppDelegate::render_transcript(bool fade) { chat_.render_transcript(fade); }

void AppDelegate::stop_text_fades() { chat_.stop_text_fades(); }

void AppDelegate::advanceMessageTextAnimation(platform::View*) { chat_.advance_text_fades(); }

std::optional<std::pair<std::uint32_t, platform::Rect>> AppDelegate::user_handle_at_point(
    platform::Point window_point) const {
  const AppDelegateState& s = *state_;
  if (!s.window) return std::nullopt;
  return chat_.user_handle_at_point(window_point, s.window->content_view());
}

}  // namespace app::desktop
