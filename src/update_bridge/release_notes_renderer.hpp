#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QTextDocument;

namespace update_bridge {

// Release notes turned into the update panel's text off the main thread.
// The notes come from outside; the bounds of release_notes_bounds.hpp keep
// what reaches Qt small, and this keeps whatever still costs (the Markdown
// renderer, the HTML import) away from the window: the page is built and
// imported on a thread of Qt's global pool, and only the finished
// document's text is handed to the view. A conversion that has not finished
// within the budget is shown as plain text instead, and its late result is
// dropped. Nothing of the window waits for a conversion: one under way when
// the renderer goes finishes on its own (the application waits for the
// pool's threads only as it ends, after the window is gone).
class ReleaseNotesRenderer : public QObject {
 public:
  // Receives the notes to show; the document is gone after the call.
  // Main thread.
  using Show = std::function<void(const QTextDocument& notes)>;

  // Builds the notes' document; runs on a thread of the pool, and may
  // outlive the renderer.
  using Convert = std::function<std::unique_ptr<QTextDocument>(const std::string& text, const std::string& format)>;

  static constexpr std::chrono::milliseconds kBudget{2000};

  // `convert`: release_notes_document() unless a test gives its own.
  explicit ReleaseNotesRenderer(Show show, QObject* parent = nullptr, std::chrono::milliseconds budget = kBudget,
                                Convert convert = {});
  // Returns at once, a conversion under way or not; its result goes
  // nowhere.
  ~ReleaseNotesRenderer() override;

  // Shows `text` in `format` (as release_notes_page() reads it): plain text
  // at once, Markdown and HTML when converted or when the budget runs out.
  // A later call replaces an earlier one not shown yet. Main thread.
  void render(std::string text, std::string format);
  // True while a conversion is on its way to being shown. Main thread.
  bool converting() const { return converting_; }

 private:
  // What the renderer shares with its conversions, which may end after it.
  struct Mailbox;

  // Main thread, from a conversion by a queued call.
  void converted(std::uint64_t generation, const std::shared_ptr<QTextDocument>& notes);
  // Main thread.
  void show_plain(const std::string& text);
  void budget_spent();

  Show show_;
  std::chrono::milliseconds budget_;
  Convert convert_;
  QTimer timer_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<Mailbox> mailbox_;
  bool converting_ = false;
  std::string pending_text_;
};

}  // namespace update_bridge
