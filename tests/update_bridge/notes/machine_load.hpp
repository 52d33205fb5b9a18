#pragma once

// What the notes tests run beside: the fonts a desktop falls back on, and a
// machine kept busy on the cores the test runs on.

#include <sys/types.h>

#include <vector>

namespace update_test {

// Adds Debian's Noto fonts (fonts-noto-core and fonts-noto-color-emoji,
// which scripts/install-deps installs) to the application, once: a desktop
// draws in them what DejaVu has no glyph for, and Qt looks for a font for a
// character through all of them. False when they are missing. Main thread,
// after qt_app().
bool with_fallback_fonts();

// Processes that keep the processors this one may run on busy, one for
// each of them up to `most`, for as long as the object lives; each ends by
// itself should this process end first. Main thread.
class BusyCores {
 public:
  explicit BusyCores(int most = 2);
  ~BusyCores();
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;

  int count() const { return int(children_.size()); }

 private:
  std::vector<pid_t> children_;
};

}  // namespace update_test
