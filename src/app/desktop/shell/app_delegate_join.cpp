// What the join dialog asks of the window: a confirmed join switches tabs
// under the chat area's cross-fade.
#include "app/desktop/shell/app_delegate.hpp"

namespace app::desktop {

void AppDelegate::cross_fade_tabs(const std::function<void()>& change) { chat_.cross_fade_tabs(change); }

}  // namespace app::desktop
