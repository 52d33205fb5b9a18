#pragma once

namespace app::desktop {

// The targets of buttons, fields and menu items, named after the
// delegate's selectors; the AppDelegate dispatches them. An area's own
// timers call its controller and are no action.
enum class Action {
  controlTextDidBeginEditing,
  controlTextDidEndEditing,
  controlTextDidChange,
  closeJoinChannel,
  selectJoinRow,
  confirmJoin,
};

}  // namespace app::desktop
