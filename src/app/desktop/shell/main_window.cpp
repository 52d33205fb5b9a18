// The menu bar and the main window.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/shell/construction.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/controls/version.hpp"

namespace app::desktop {
namespace {

constexpr platform::Size kContentSize{1180, 780};

// The Edit items act on the focused text field or text view, as the
// responder chain would deliver them; other widgets ignore them, and so
// does a field behind the account menu, as its keys do. A field pastes as
// its paste key does: one line, what fits.
void send_to_focused_text(const AppDelegate& delegate, const char* slot) {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) return;
  if (const platform::View* cover = delegate.keyboard_cover(); cover && !cover->isAncestorOf(focus)) return;
  if (auto* field = dynamic_cast<platform::CaretLineEdit*>(focus); field && qstrcmp(slot, "paste") == 0) {
    field->paste_line();
    return;
  }
  const QByteArray signature = QByteArray(slot) + "()";
  if (focus->metaObject()->indexOfMethod(signature.constData()) < 0) return;
  QMetaObject::invokeMethod(focus, slot);
}

void build_menu_bar(AppDelegate& delegate, ModalWindow* window) {
  QMenuBar* bar = window->menuBar();
  QPalette pal = bar->palette();
  pal.setColor(QPalette::Window, platform::Color{0.045, 0.059, 0.082, 1}.qt());
  pal.setColor(QPalette::Button, platform::Color{0.045, 0.059, 0.082, 1}.qt());
  pal.setColor(QPalette::WindowText, platform::Color{0.84, 0.88, 0.94, 1}.qt());
  pal.setColor(QPalette::ButtonText, platform::Color{0.84, 0.88, 0.94, 1}.qt());
  bar->setPalette(pal);
  bar->setAutoFillBackground(true);

  QMenu* app_menu = bar->addMenu(QStringLiteral("Valtrice"));
  AppDelegate* d = &delegate;
  app_menu->addAction(make_menu_item(
      QStringLiteral("About Valtrice"),
      [window] {
        QMessageBox::about(window, QStringLiteral("About Valtrice"),
                           QStringLiteral("Valtrice %1").arg(QString::fromLatin1(application_version())));
      },
      QChar(), false, app_menu));
  QAction* settings = make_menu_item(
      QStringLiteral("Settings\u2026"), [d] { d->settings().request_settings(); }, QChar(','), false, app_menu);
  app_menu->addAction(settings);
  QAction* check = make_menu_item(
      QStringLiteral("Check for Updates\u2026"), [d] { d->update().show_software_update(); }, QChar(), false, app_menu);
  app_menu->addAction(check);
  // Both panels open only over the chat: while another panel is up the
  // menu shows both items disabled, so that choosing one never does
  // nothing. They are enabled again as the menu goes, so that Ctrl+, is
  // not left off once the panel has closed (it does nothing meanwhile).
  QObject::connect(app_menu, &QMenu::aboutToShow, app_menu, [d, settings, check] {
    for (QAction* item : {settings, check}) item->setEnabled(!d->overlays().any_visible());
  });
  QObject::connect(app_menu, &QMenu::aboutToHide, app_menu, [settings, check] {
    for (QAction* item : {settings, check}) item->setEnabled(true);
  });
  app_menu->addSeparator();
  app_menu->addAction(make_menu_item(
      QStringLiteral("Quit Valtrice"), [] { QCoreApplication::quit(); }, QChar('q'), false, app_menu));

  QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
  edit->addAction(make_menu_item(
      QStringLiteral("Undo"), [d] { send_to_focused_text(*d, "undo"); }, QChar('z'), false, edit));
  edit->addAction(make_menu_item(
      QStringLiteral("Redo"), [d] { send_to_focused_text(*d, "redo"); }, QChar('z'), true, edit));
  edit->addSeparator();
  edit->addAction(make_menu_item(
      QStringLiteral("Cut"), [d] { send_to_focused_text(*d, "cut"); }, QChar('x'), false, edit));
  edit->addAction(make_menu_item(
      QStringLiteral("Copy"), [d] { send_to_focused_text(*d, "copy"); }, QChar('c'), false, edit));
  edit->addAction(make_menu_item(
      QStringLiteral("Paste"), [d] { send_to_focused_text(*d, "paste"); }, QChar('v'), false, edit));
  edit->addAction(make_menu_item(
      QStringLiteral("Select All"), [d] { send_to_focused_text(*d, "selectAll"); }, QChar('a'), false, edit));
}

}  // namespace

ModalWindow* build_main_window(AppDelegate& delegate) {
  auto* window = new ModalWindow(&delegate, kContentSize);
  build_menu_bar(delegate, window);
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setWindowTitle(QStringLiteral("Valtrice"));
  window->content_view()->setMinimumSize(int(kMinimumContentSize.width), int(kMinimumContentSize.height));
  window->set_content_size(kContentSize);
  return window;
}

}  // namespace app::desktop
