// The reference of the whole-program benchmark: the least a Qt Widgets
// program does to show a window of the main window's size.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.resize(1180, 780);
  window.show();
  return application.exec();
}
