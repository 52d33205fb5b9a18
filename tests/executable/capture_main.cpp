// Writes what an X window (or the whole screen) shows to a PNG: the
// README's screenshots of the real program under xvfb-run.
//
// Usage: valtrice_capture WINDOW-ID|root OUT.png

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: valtrice_capture WINDOW-ID|root OUT.png\n", stderr);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication application(argc, argv);
  const std::string which = argv[1];
  WId window = 0;
  if (which != "root") {
    bool ok = false;
    window = QString::fromStdString(which).toULongLong(&ok, 0);
    if (!ok) {
      std::fprintf(stderr, "valtrice_capture: %s is not a window id\n", argv[1]);
      return 2;
    }
  }
  const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(window);
  if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "valtrice_capture: cannot capture %s into %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
