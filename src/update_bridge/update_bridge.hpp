#pragma once

#include <memory>
#include <string_view>

#include "update_bridge/update_engine.hpp"

class QTextDocument;

// The six functions through which the window drives software updates. The
// engine behind them checks a signed feed, downloads, verifies, unpacks and
// installs; it reports every step to the sink as one small JSON object (the
// update event, e.g. {"kind":"downloading","progress":0.4}) and waits for the
// window's answer through the primary action or a dismissal.
namespace update_bridge {

// The receiver of update events: the application delegate. The bridge holds
// it only weakly; events for a sink that is gone are dropped.
class UpdateEventSink {
 public:
  virtual ~UpdateEventSink() = default;
  // Main thread; called synchronously from within the engine's callback
  // that caused the event. The receiver must not call back into the bridge
  // from inside this call.
  virtual void valtrice_sparkle_event(std::string_view json) = 0;
};

// The opaque handle of one updater; the caller owns it.
struct UpdateController;

struct UpdateConfig;

// Creates the updater and starts its engine. Returns null when it cannot
// start (no feed configured, a copy not installed in an updatable layout…);
// the sink has then already received one "error" event with the reason.
// Main thread only, like every function here.
UpdateController* valtrice_sparkle_create(std::weak_ptr<UpdateEventSink> sink);
// The same with a configuration of the caller's instead of the build's own.
UpdateController* valtrice_sparkle_create(std::weak_ptr<UpdateEventSink> sink, const UpdateConfig& config);
// The same with an engine of the caller's making.
UpdateController* valtrice_sparkle_create(std::weak_ptr<UpdateEventSink> sink, const UpdateEngineFactory& make_engine);
// A user-initiated check; its progress arrives later as events. Null does
// nothing.
void valtrice_sparkle_check(UpdateController* handle);
// Answers the pending offer or ready-to-install choice with "install".
// Null does nothing.
void valtrice_sparkle_primary_action(UpdateController* handle);
// Answers the pending choice with "dismiss", else cancels the running check
// or download. Null does nothing.
void valtrice_sparkle_dismiss(UpdateController* handle);
// Releases the handle; null does nothing.
void valtrice_sparkle_destroy(UpdateController* handle);

// Shows a release-notes page (see notes/page.hpp) in the document of the
// panel's notes view: imports the HTML, then sets the paragraph spacing of
// headings, paragraphs and list items. The document must load nothing
// itself (no file, no network, as the platform's rich text views' do);
// into any other, or with either argument null, nothing happens. Main
// thread only.
void valtrice_sparkle_render_release_notes(QTextDocument* notes, const char* html);

}  // namespace update_bridge
