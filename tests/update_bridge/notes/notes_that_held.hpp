#pragma once

// The notes that once held the window's thread for over a second, and the
// update panel's notes view they were shown in: the stall test and
// bench/notes measure the same.

#include <QChar>
#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QTextDocument>

#include <chrono>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "app/platform/scroll_view.hpp"
#include "app/platform/text_view.hpp"
#include "update_bridge/notes/document.hpp"
#include "update_bridge/notes/renderer.hpp"

// A letter of every script Qt knows, each followed by a blank (Unicode has
// about 160): a note of 719 bytes.
inline std::string every_script() {
  std::string text;
  std::set<QChar::Script> seen;
  for (char32_t c = 0x41; c < 0x40000; ++c) {
    const QChar::Script script = QChar::script(c);
    const QChar::Category category = QChar::category(c);
    if (script <= QChar::Script_Common || seen.contains(script) || category < QChar::Letter_Uppercase ||
        category > QChar::Letter_Other) {
      continue;
    }
    seen.insert(script);
    text += QString::fromUcs4(&c, 1).toStdString() + " ";
  }
  return text;
}

// 300 KB of bytes from 0x80 to 0xFF, mostly not UTF-8.
inline std::string random_high_bytes() {
  std::mt19937 random(64);
  std::string bytes(300 * 1024, '\0');
  for (char& byte : bytes) byte = char(0x80 + random() % 0x80);
  return bytes;
}

// The panel's notes view in its scroll view, as the panel builds them,
// open and showing what it shows before notes come.
struct OpenNotesPanel {
  OpenNotesPanel() {
    view->set_text_container_inset({22, 20});
    view->set_autoresizing_mask(app::platform::mask::width);
    view->set_html(QStringLiteral("<p>Release notes will appear here when an update is found.</p>"));
    scroll.set_document_view(view);
    scroll.show();
    (void)scroll.grab();
    // The window's activation, which gives the editor of the text before
    // the notes its focus.
    QCoreApplication::processEvents();
  }
  // Has the panel convert the notes it is given with no budget of the
  // converting thread's time: what they show within the counted bounds
  // alone, whatever the machine's speed (the budget has tests of its
  // own). The panel keeps the renderer its view has.
  void without_budget() {
    new update_bridge::ReleaseNotesRenderer(
        [shown = QPointer<app::platform::TextView>(view)](std::unique_ptr<QTextDocument> notes) {
          if (shown) shown->show_document(std::move(notes));
        },
        view,
        [](const std::string& text, const std::string& format, const update_bridge::NotesLayout& layout,
           const update_bridge::StillWanted& wanted) {
          update_bridge::NotesLayout unbudgeted = layout;
          unbudgeted.budget = update_bridge::kUnboundedLayout;
          return update_bridge::release_notes_document(text, format, unbudgeted, wanted);
        });
  }
  app::platform::ScrollView scroll{{0, 0, 698, 252}};
  app::platform::TextView* view = new app::platform::TextView({0, 0, 680, 248});
};
