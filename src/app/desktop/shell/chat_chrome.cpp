// The chat chrome: everything the window shows when no panel is open. Each
// area builds its own part; the shell places them, in the order they stack.
#include <QPointer>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/shell/construction.hpp"

namespace app::desktop {

void build_chat_area(AppDelegate& delegate, platform::View* content) {
  platform::View* chrome = delegate.chat().build_chrome(content);
  delegate.account_menu().build_button(delegate, chrome);
  delegate.chat().build_chat_panel(chrome);
  delegate.settings().show_scene_in(delegate.chat().chat_background.get(),
                                    [view = QPointer<platform::TextView>(delegate.chat().transcript.get())] {
                                      if (view) view->backdrop_changed();
                                    });
  delegate.roster().build_column(chrome);
  delegate.chat().build_composer(chrome);
  delegate.social().build_friends_button(chrome);
  // Last, so the cards float over the whole chat area.
  delegate.toasts().build_layer(chrome);
}

}  // namespace app::desktop
