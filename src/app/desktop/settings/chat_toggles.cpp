#include "app/desktop/settings/chat_toggles.hpp"

#include "app/desktop/settings/settings_rules.hpp"
#include "app/desktop/store/defaults.hpp"
#include "app/desktop/store/settings.hpp"

namespace app::desktop {

// A switch's help tip is its own and below the tiles' tips, so that a
// bubble names one control.
static_assert([] {
  for (std::size_t i = 0; i < kChatToggles.size(); ++i) {
    if (kChatToggles[i].tip >= kTileTipBase) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (kChatToggles[j].tip == kChatToggles[i].tip) return false;
  }
  return true;
}());

std::optional<std::size_t> chat_toggle_tagged(int tag) {
  if (tag < 0 || std::size_t(tag) >= kChatToggles.size()) return std::nullopt;
  return std::size_t(tag);
}

std::optional<std::size_t> chat_toggle_with_tip(int tip) {
  for (std::size_t i = 0; i < kChatToggles.size(); ++i)
    if (kChatToggles[i].tip == tip) return i;
  return std::nullopt;
}

TranscriptOptions stored_transcript_options(const Defaults& defaults) {
  TranscriptOptions options;
  for (const ChatToggle& toggle : kChatToggles)
    options.*toggle.option = read_bool_setting(defaults, toggle.key, toggle.default_on);
  return options;
}

}  // namespace app::desktop
