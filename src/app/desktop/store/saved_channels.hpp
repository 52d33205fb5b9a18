#pragma once

#include <cstdint>
#include <set>

#include "app/desktop/model/change_dispatcher.hpp"
#include "app/desktop/store/defaults.hpp"

namespace app::desktop {

class ChatWindowModel;

// Keeps the user defaults in step with the chat model: "openChannels" when
// the open channels change, and in "groupNames" the names of the groups a
// launch reads back (the user's own, and those of the open and the saved
// tabs). The model learns the saved names from it. Main thread only.
class SavedChannels : public ChangeListener {
 public:
  SavedChannels(Defaults& defaults, ChatWindowModel& model);

  void window_changed(const WindowChanges& changes) override;
  void social_changed(const SocialChanges& changes) override;

  // Stores the open tabs' channels and the names this session knows of
  // their groups (a group found by a search is named before its tab opens).
  void save_open_channels();
  // The groups whose names "groupNames" keeps.
  std::set<std::uint32_t> groups_with_saved_names() const;

 private:
  void save_group_names_of_tabs();

  Defaults& defaults_;
  ChatWindowModel& model_;
};

}  // namespace app::desktop
