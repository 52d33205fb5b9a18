// The update panel's texts, buttons, bar and release notes for its stage.
#include <QTextDocument>

#include "app/desktop/update/update_ui.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "app/desktop/controls/version.hpp"
#include "app/platform/animation.hpp"
#include "update_bridge/notes/document.hpp"
#include "update_bridge/notes/renderer.hpp"

namespace app::desktop {
namespace {

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

void render_update_state(UpdateUi& ui) {
  render_update_look(ui, update_bridge::update_panel_look(ui.stage, application_version()));
}

void render_update_look(UpdateUi& ui, const update_bridge::UpdatePanelLook& look) {
  if (look.headline && ui.headline) ui.headline->set_text(qt(*look.headline));
  if (look.summary && ui.summary) ui.summary->set_text(qt(*look.summary));
  if (ui.status) {
    ui.status->set_text(qt(look.status));
    const auto& c = look.status_color;
    ui.status->set_text_color({c.red, c.green, c.blue, c.alpha});
  }
  if (ui.primary) {
    ui.primary->set_title(qt(look.primary_title));
    ui.primary->set_enabled(look.primary_enabled);
    ui.primary->set_hidden(!look.primary_shown);
  }
  if (ui.secondary) {
    ui.secondary->set_title(qt(look.secondary_title));
    ui.secondary->set_hidden(false);
  }
  if (ui.progress_fill) {
    platform::Rect bar = ui.progress_fill->frame();
    bar.width = look.progress * update_bridge::kProgressBarWidth;
    platform::animate_frame(ui.progress_fill, bar, 0.16);
  }
}

void render_release_notes(platform::TextView* notes, std::string_view text, std::string_view format) {
  if (notes == nullptr) return;
  // One renderer per view, living as long as it does.
  update_bridge::ReleaseNotesRenderer* renderer = nullptr;
  for (QObject* child : notes->children()) {
    if (auto* r = dynamic_cast<update_bridge::ReleaseNotesRenderer*>(child)) renderer = r;
  }
  if (renderer == nullptr) {
    renderer = new update_bridge::ReleaseNotesRenderer(
        [notes = QPointer<platform::TextView>(notes)](std::unique_ptr<QTextDocument> converted) {
          // Laid out already, loading nothing from outside: the view only
          // draws it, and follows its height.
          if (notes) notes->show_document(std::move(converted));
        },
        notes);
  }
  // Laid out where it is converted as the view lays it out.
  renderer->render(std::string(text), std::string(format), update_bridge::NotesLayout::of(*notes->document()));
}

}  // namespace app::desktop
