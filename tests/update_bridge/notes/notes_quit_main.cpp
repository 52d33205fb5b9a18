// A program that quits while its release notes convert, as Valtrice does
// when its window is closed: the event loop ends, the window (here the
// notes view, with its renderer) goes, the program settles what its own
// threads still do, then the application goes. It writes
// "quitting" on standard output as it asks the application to quit, so the
// test can time the rest.

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/desktop/shell/termination.hpp"
#include "app/desktop/update/update_ui.hpp"
#include "app/platform/text_view.hpp"

namespace {

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  auto* notes = new app::platform::TextView({0, 0, 680, 248});
  notes->set_text_container_inset({22, 20});
  // Notes whose import once took minutes (a style sheet of many rules over
  // deeply nested links), notes whose parse was long (long text
  // after nested bold elements), then notes of both directions, each
  // converting when the program quits.
  std::string rules;
  for (int i = 0; i < 100; ++i) rules += "a { color: #12345" + std::to_string(i % 10) + "; }\n";
  app::desktop::render_release_notes(notes, "<style>" + rules + "</style>" + repeated("<a>x", 1995), "text/html");
  app::desktop::render_release_notes(notes, repeated("<b>", 1000) + repeated(std::string(3'700, 'x') + "<!x>", 60),
                                     "text/html");
  app::desktop::render_release_notes(notes, repeated("a \xd7\x90\xd7\x91 ", 5000), "markdown");
  QTimer::singleShot(0, &application, [&application] {
    std::printf("quitting\n");
    std::fflush(stdout);
    application.quit();
  });
  const int status = application.exec();
  delete notes;
  return app::desktop::settle_before_teardown(status);
}
