#include "app/desktop/settings/chat_toggles.hpp"

#include "app/desktop/settings/settings_rules.hpp"
#include "app/desktop/store/defaults.hpp"
#include "app/desktop/store/settings.hpp"

namespace app::desktop {

// A switch's help tip stays below the tiles' tips, so that a bubble names
// one control, and its row on the page.
static_assert(chat_toggle_tip(kChatToggles.size() - 1) < kTileTipBase, "the chat switches' tips reach the tiles'");
static_assert(chat_toggle_row(kChatToggles.size() - 1).y >= 0, "the chat switches run off the Chat page");

std::optional<std::size_t> chat_toggle_tagged(int tag) {
  if (tag < 0 || std::size_t(tag) >= kChatToggles.size()) return std::nullopt;
  return std::size_t(tag);
}

std::optional<std::size_t> chat_toggle_with_tip(int tip) {
  if (tip < kFirstChatToggleTip) return std::nullopt;
  return chat_toggle_tagged(tip - kFirstChatToggleTip);
}

TranscriptOptions stored_transcript_options(const Defaults& defaults) {
  TranscriptOptions options;
  for (const ChatToggle& toggle : kChatToggles)
    options.*toggle.option = read_bool_setting(defaults, toggle.key, toggle.default_on);
  return options;
}

}  // namespace app::desktop
