// The window's names for the transcript, kept for its many callers; the
// transcript itself is the chat controller's.
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"

namespace app::desktop {

std::string AppDelegate::format_receive_time() const { return state_->time_formatter.format(QTime::currentTime()); }

void AppDelegate::append_transcript_entry(std::optional<std::uint8_t> slot, TranscriptBody body) {
  state_->changes.publish(state_->model.append_line(slot, std::move(body), format_receive_time()));
}

}  // namespace app::desktop
