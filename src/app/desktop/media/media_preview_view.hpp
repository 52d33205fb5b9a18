#pragma once

#include <QTimer>

#include <cstddef>
#include <memory>

#include "app/desktop/media/media_cache.hpp"
#include "app/platform/view.hpp"

namespace app::desktop {

// Shows a decoded media preview, scaled proportionally into its frame; an
// animation plays its frames, each for its delay, for as long as the view
// exists. The frames were decoded on the download thread: playing them
// decodes nothing. Main thread only.
class MediaPreviewView : public platform::View {
 public:
  MediaPreviewView(platform::Rect frame, std::shared_ptr<const media::Preview> preview);

  const media::Preview& preview() const { return *preview_; }
  std::size_t current_frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void advance();

  std::shared_ptr<const media::Preview> preview_;
  std::size_t frame_ = 0;
  QTimer timer_;
};

}  // namespace app::desktop
