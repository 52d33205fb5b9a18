#pragma once

// The window as a controller sees it, for testing a controller without the
// delegate: it records each field notice that reaches it and answers the
// rest as an empty window.
#include <string>
#include <vector>

#include "app/desktop/controls/window_actions.hpp"
#include "app/desktop/controls/resources.hpp"

namespace desktop_test {

class RecordingActions : public app::desktop::WindowActions {
 public:
  void text_did_begin_editing(app::platform::View*) override { performed.push_back("began editing"); }
  void text_did_end_editing(app::platform::View*) override { performed.push_back("ended editing"); }
  void text_did_change(app::platform::View*) override { performed.push_back("changed"); }
  bool control_text_command(app::platform::View*, app::platform::TextCommand) override { return false; }
  const app::desktop::ValtriceFieldEditor* field_editor() override { return nullptr; }
  app::platform::View* topmost_overlay() const override { return overlay; }
  const app::desktop::AppAssets& assets() const override { return assets_; }
  void window_did_become_key() override {}
  void window_did_resign_key() override {}
  void window_will_close() override {}

  std::vector<std::string> performed;
  app::platform::View* overlay = nullptr;

 private:
  app::desktop::AppAssets assets_;
};

}  // namespace desktop_test
