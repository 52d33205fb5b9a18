#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "update_bridge/notes/document.hpp"

class QTextDocument;

namespace update_bridge {

// Release notes turned into the update panel's text off the main thread.
// The notes come from outside; notes/document.hpp keeps every step of
// a conversion bounded by what it reads, and this keeps the steps away from
// the window: the notes' document is built, reshaped, given its fonts and
// laid out as the view shows it on a thread of the renderers' own, and the
// finished document itself is handed to the view, which only draws it. A
// conversion that is no longer wanted (newer notes came, the renderer
// went, the program is quitting) stops at its next step: nothing of the
// window waits for one, and the program, which waits for the conversions'
// threads as it ends, waits for one step at most. No clock decides what is
// shown: notes show once converted, however long the machine takes.
class ReleaseNotesRenderer : public QObject {
 public:
  // Receives the notes to show, laid out as the layout render() was given
  // says, and keeps them as long as it wants. Main thread.
  using Show = std::function<void(std::unique_ptr<QTextDocument> notes)>;

  // Builds the notes' document; runs on a thread of the pool, may outlive
  // the renderer, and returns null once `wanted` says it is no longer
  // wanted, which it asks between its steps.
  using Convert = std::function<std::unique_ptr<QTextDocument>(const std::string& text, const std::string& format,
                                                               const NotesLayout& layout, const StillWanted& wanted)>;

  // `convert`: release_notes_document() unless a test gives its own.
  explicit ReleaseNotesRenderer(Show show, QObject* parent = nullptr, Convert convert = {});
  // Returns at once, a conversion under way or not; its result goes
  // nowhere, and it stops at its next step.
  ~ReleaseNotesRenderer() override;

  // Shows `text` in `format` (as release_notes_page() reads it), in the
  // fonts of `layout` and laid out as it says, once converted: Markdown
  // and HTML, cut when they are past the bounds. A later call replaces an
  // earlier one not shown yet. Main thread.
  void render(std::string text, std::string format, NotesLayout layout = {});

  // Returns once no conversion runs, true, or false when some still ran at
  // `limit`; those no longer wanted stop at their next step. Conversions
  // use the application's fonts: whoever ends the application waits for
  // them first. Main thread.
  static bool wait_for_conversions(std::optional<std::chrono::milliseconds> limit = std::nullopt);

 private:
  // What the renderer shares with its conversions, which may end after it.
  struct Mailbox;

  // Starts `convert` on the pool as the one conversion wanted. Main thread.
  void start(Convert convert, std::string text, std::string format);
  // Main thread, from a conversion by a queued call.
  void converted(std::uint64_t job, std::unique_ptr<QTextDocument> notes);
  // No conversion is wanted any longer. Main thread.
  void abandon();

  Show show_;
  Convert convert_;
  std::uint64_t job_ = 0;
  std::shared_ptr<Mailbox> mailbox_;
  bool converting_ = false;
  NotesLayout layout_;
};

}  // namespace update_bridge
