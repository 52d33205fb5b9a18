#pragma once

#include "app/platform/attributed_text.hpp"
#include "app/platform/view.hpp"

class QTextEdit;

namespace app::platform {

// Read-only, selectable rich text that grows downwards with its content;
// scrolling belongs to the ScrollView it sits in.
class TextView : public View {
 public:
  explicit TextView(Rect frame = {});

  bool flipped() const override { return true; }
  void set_attributed_text(const AttributedString& s);
  QString plain_text() const;
  void set_text_container_inset(Size inset);
  void set_background(Color c);
  QTextEdit* editor() const { return edit_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void frame_did_change() override;

 private:
  void fit_height();

  QTextEdit* edit_;
  double min_height_;
  double laid_out_width_ = -1;
  Size inset_;
};

}  // namespace app::platform
