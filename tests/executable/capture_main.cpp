// Writes what an X window (or the whole screen) shows to a PNG: the
// README's screenshots of the real program under xvfb-run.
//
// Usage: valtrice_capture WINDOW-ID|root|pid:PID OUT.png
// pid:PID captures the screen where that process's largest window lies,
// with whatever shows over it (a login window over the main window).

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <optional>
#include <string>

#include "x_display.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: valtrice_capture WINDOW-ID|root|pid:PID OUT.png\n", stderr);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication application(argc, argv);
  const std::string which = argv[1];
  WId window = 0;
  std::optional<process_harness::XDisplay::Area> area;
  if (which.starts_with("pid:")) {
    bool ok = false;
    const auto pid = QString::fromStdString(which.substr(4)).toInt(&ok);
    process_harness::XDisplay display;
    if (ok) area = display.largest_window(pid);
    if (!area) {
      std::fprintf(stderr, "valtrice_capture: %s has no window on the screen\n", argv[1]);
      return 1;
    }
  } else if (which != "root") {
    bool ok = false;
    window = QString::fromStdString(which).toULongLong(&ok, 0);
    if (!ok) {
      std::fprintf(stderr, "valtrice_capture: %s is not a window id\n", argv[1]);
      return 2;
    }
  }
  const QPixmap picture =
      area ? QGuiApplication::primaryScreen()->grabWindow(0, area->x, area->y, area->width, area->height)
           : QGuiApplication::primaryScreen()->grabWindow(window);
  if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "valtrice_capture: cannot capture %s into %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
