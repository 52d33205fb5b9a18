// Draws the control gallery, the contact sheet of the generated images, the
// main window with each of its panels and the login window offscreen:
// valtrice_gallery <images folder> <output folder>.
#include <QApplication>
#include <QDirIterator>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/desktop/controls/field_editor.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/platform/animation.hpp"
#include "app/web_auth/web_engine.hpp"
#include "shell/login_gallery.hpp"
#include "test_pki.hpp"
#include "roster/roster_gallery.hpp"
#include "shell/window_gallery.hpp"

using namespace app::desktop;
using app::platform::Color;
using app::platform::Rect;
using app::platform::View;

namespace {

const Color kCaption{0.49, 0.56, 0.66, 1};

void caption(View* parent, const QString& text, Rect frame) {
  parent->add_subview(make_label(text, frame, 11, false, kCaption));
}

// Sends the enter event straight to the button, which handles it before this returns. No real
// pointer has to move, so several buttons can look hovered in one picture.
void hover(PointerButton* b) {
  QEnterEvent e(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
  QApplication::sendEvent(b, &e);
}

// Opaque 24-bit pictures compress best here (dithered palettes add noise).
bool save_small(const QImage& image, const QString& path) {
  // For PNG a low quality number means stronger compression, not lost detail. RGB888 has no alpha,
  // so transparency is dropped.
  return image.convertToFormat(QImage::Format_RGB888).save(path, "PNG", 9);
}

// Builds a throw-away view tree, shows it, grabs it and deletes it. Frames count y upwards from
// the bottom of their parent: captions at 566 stand above the buttons at 500 in a root 600 high.
// Needs a running QApplication.
QImage gallery(AppDelegate& delegate) {
  // Comes before any control is built, so that no glow is caught half-way. It is not switched back
  // here, so the pictures drawn after this one run with it too.
  app::platform::set_instant_animations(true);
  auto* root = new View({0, 0, 980, 600});
  root->setAutoFillBackground(true);
  root->setAttribute(Qt::WA_NoSystemBackground, false);
  QPalette pal = root->palette();
  pal.setColor(QPalette::Window, Color{0.045, 0.059, 0.082, 1}.qt());
  root->setPalette(pal);

  // Buttons: idle, hovered with its glow, pressed; plain and emphasised.
  caption(root, "Buttons: idle, hovered, pressed", {24, 566, 400, 16});
  const char* states[] = {"Idle", "Hover", "Pressed"};
  for (int row = 0; row < 2; ++row) {
    for (int i = 0; i < 3; ++i) {
      const bool emphasised = row == 1;
      // Columns are 150 apart and rows 60: the pressed button of the second row lands at x 324, y
      // 440. That row reads "Reconnect" throughout, so its states are told by column. The empty
      // Trigger is enough, as nothing is clicked.
      PointerButton* b = make_action_button(delegate, emphasised ? "Reconnect" : states[i], Trigger(),
                                            {24.0 + i * 150, 500.0 - row * 60, 132, 44}, emphasised);
      root->add_subview(b);
      if (i == 1) hover(b);
      if (i == 2) b->set_highlighted(true);
    }
  }
  // Boxes.
  caption(root, "Boxes: panel, solid, fill, halo, warning halo", {500, 566, 440, 16});
  root->add_subview(make_panel_box({500, 490, 80, 60}));
  root->add_subview(make_solid_box({590, 490, 80, 60}));
  root->add_subview(make_fill_box({680, 490, 80, 60}, {0.235, 0.498, 0.831, 1}));
  auto* halo = make_modal_halo({770, 490, 80, 60}, false);
  halo->set_alpha(1);
  root->add_subview(halo);
  auto* warn = make_modal_halo({860, 490, 80, 60}, true);
  warn->set_alpha(1);
  root->add_subview(warn);

  // A modal whose glows and shadow reach past its edge.
  caption(root, "Modal frame: glows and shadow reach past its edge", {24, 372, 460, 16});
  auto* modal = new View({200, 150, 380, 190});
  root->add_subview(modal);
  // The frame goes in before the title and the buttons, since later siblings are painted over
  // earlier ones. Frames inside the modal are relative to it: Join ends at 206 + 154 = 360,
  // leaving 20 of its 380.
  make_modal_frame(modal, delegate.state().assets);
  make_modal_title(modal, delegate.state().assets.modal_title_band, {20, 130, 340, 46}, "JOIN A CHANNEL",
                   {20, 140, 340, 26}, 17);
  modal->add_subview(make_action_button(delegate, "Join", Trigger(), {206, 20, 154, 44}, true));
  modal->add_subview(make_action_button(delegate, "Cancel", Trigger(), {40, 20, 154, 44}, false));

  // Text fields: placeholder, and text with the short caret.
  caption(root, "Text fields: placeholder, text with the short caret", {640, 372, 320, 16});
  auto* frame1 = make_solid_box({640, 310, 316, 42});
  root->add_subview(frame1);
  // The field is a sibling of its box, not a child, so its frame is in root's coordinates: 12 in
  // from each side (652 - 640, and 316 - 24 = 292 wide). Moving the box means moving the field as
  // well.
  auto* empty = new app::platform::TextField({652, 321, 292, 18});
  empty->set_font(app::platform::font(app::platform::FontName::RavovureDarive, 13));
  empty->set_text_color({0.84, 0.88, 0.94, 1});
  set_placeholder(empty, "Press Enter to chat");
  root->add_subview(empty);
  auto* frame2 = make_solid_box({640, 250, 316, 42});
  // The box knows nothing of the field's focus, so the brighter, thicker border is set by hand.
  frame2->set_border_color({0.2, 0.66, 0.94, 1});
  frame2->set_border_width(2);
  root->add_subview(frame2);
  auto* typed = new app::platform::TextField({652, 261, 292, 18});
  typed->set_font(app::platform::font(app::platform::FontName::RavovureDarive, 13));
  typed->set_text_color({0.84, 0.88, 0.94, 1});
  typed->set_caret_shaper(delegate.field_editor());
  typed->set_text("glhf everyone");
  root->add_subview(typed);

  root->show();
  root->activateWindow();
  QTest::qWait(50);
  // Focus needs a shown, active window, hence the wait before it; the wait after it lets the focus
  // events run.
  typed->focus();
  QTest::qWait(50);
  // A caret blinks, so it is forced on right before the grab; otherwise the picture would depend
  // on timing.
  typed->line_edit()->set_caret_on(true);
  QApplication::processEvents();
  QImage shot = root->grab().toImage();
  delete root;
  return shot;
}

// Draws each picture found below the folder into a grid of eight columns, with its file name
// underneath.
QImage contact_sheet(const QString& images) {
  QStringList files;
  QDirIterator it(images, {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    // Two of the seventeen portrait atlases stand for the rest.
    if (file.contains("/portrait-atlases/") && !file.endsWith("atlas-00.png") && !file.endsWith("atlas-16.png"))
      continue;
    files << file;
  }
  // The directory iterator promises no order; sorting keeps the cells in the same places from run
  // to run.
  files.sort();
  const int cell_w = 150, cell_h = 112, cols = 8;
  // Rounds up: 16 files give 2 rows, 17 give 3. No files give 0 rows and so a null image, whose
  // saving fails and makes the program return 1.
  const int rows = int((files.size() + cols - 1) / cols);
  QImage sheet(cols * cell_w, rows * cell_h, QImage::Format_RGB32);
  sheet.fill(QColor(18, 22, 30));
  QPainter p(&sheet);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QFont f;
  f.setPixelSize(9);
  p.setFont(f);
  for (int i = 0; i < files.size(); ++i) {
    const QImage img(files[i]);
    const QRect cell((i % cols) * cell_w, (i / cols) * cell_h, cell_w, cell_h);
    // Leaves 138 by 86 for the picture and a strip at the bottom for the name.
    const QRect box = cell.adjusted(6, 6, -6, -20);
    p.fillRect(box, QColor(40, 46, 58));
    // Large pictures shrink to fit and small ones are not enlarged: 276 by 86 becomes 138 by 43,
    // while 64 by 64 stays as it is.
    QSize s = img.size().scaled(box.size(), Qt::KeepAspectRatio);
    if (img.width() <= box.width() && img.height() <= box.height()) s = img.size();
    QRect target(QPoint(), s);
    target.moveCenter(box.center());
    p.drawImage(target, img);
    p.setPen(QColor(150, 165, 185));
    p.drawText(cell.adjusted(4, cell_h - 18, -4, -2), Qt::AlignCenter | Qt::TextWrapAnywhere,
               QDir(images).relativeFilePath(files[i]).section('/', -1));
  }
  return sheet;
}

}  // namespace

// Returns 2 for wrong arguments, 1 when a picture failed and 0 otherwise. The output folder must
// already exist, as saving an image does not create it.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <images folder> <output folder>\n", argv[0]);
    return 2;
  }
  // The last argument 0 keeps a platform the caller has already chosen; the two folders below are
  // replaced whatever they were.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The login page's profile writes under the user's data and cache
  // folders: a throw-away pair here.
  QTemporaryDir data;
  setenv("XDG_DATA_HOME", (data.path() + "/data").toLocal8Bit().constData(), 1);
  setenv("XDG_CACHE_HOME", (data.path() + "/cache").toLocal8Bit().constData(), 1);
  peers::game_service::trust_test_authority();
  // Web engine set-up has to come before the QApplication is constructed, and the folders above
  // must be in the environment by then.
  app::web_auth::prepare_web_engine();
  QApplication application(argc, argv);
  const QString images = QString::fromLocal8Bit(argv[1]);
  const QString out = QString::fromLocal8Bit(argv[2]);
  // Declared before the delegate that uses it, so it is destroyed after it.
  SettingsDefaults defaults(out + "/.gallery-settings.conf");
  auto state = std::make_unique<AppDelegateState>();
  state->assets = load_assets({(images + "/..").toStdString(), "/nonexistent", std::nullopt});
  AppDelegate delegate(std::move(state), defaults);
  bool ok = save_small(gallery(delegate), out + "/gallery.png");
  // The drawing call stands before `&& ok` on purpose: the other way round, one failure would skip
  // every later picture.
  ok = save_small(contact_sheet(images), out + "/images.png") && ok;
  ok = draw_window_shots(images, out) && ok;
  ok = draw_login_shot(out) && ok;
  ok = draw_roster_shots(images, out) && ok;
  QFile::remove(out + "/.gallery-settings.conf");
  return ok ? 0 : 1;
}
