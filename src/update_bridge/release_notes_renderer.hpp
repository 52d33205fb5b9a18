#pragma once

#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QTextDocument;

namespace update_bridge {

// Release notes turned into the update panel's text off the main thread.
// The notes come from outside; the bounds of release_notes_bounds.hpp keep
// what reaches Qt small, and this keeps whatever still costs (the Markdown
// renderer, the HTML import) away from the window: the page is built and
// imported on the renderer's own thread, and only the finished document's
// text is handed to the view. A conversion that has not finished within the
// budget is shown as plain text instead, and its late result is dropped.
class ReleaseNotesRenderer : public QObject {
 public:
  // Receives the notes to show; the document is gone after the call.
  // Main thread.
  using Show = std::function<void(const QTextDocument& notes)>;

  // Builds the notes' document; runs on the renderer's thread.
  using Convert = std::function<std::unique_ptr<QTextDocument>(const std::string& text, const std::string& format)>;

  static constexpr std::chrono::milliseconds kBudget{2000};

  // `convert`: the page of release_notes_page() imported by
  // import_release_notes_page() unless a test gives its own.
  explicit ReleaseNotesRenderer(Show show, QObject* parent = nullptr, std::chrono::milliseconds budget = kBudget,
                                Convert convert = {});
  // Waits for a conversion under way, which the bounds keep short.
  ~ReleaseNotesRenderer() override;

  // Shows `text` in `format` (as release_notes_page() reads it): plain text
  // at once, Markdown and HTML when converted or when the budget runs out.
  // A later call replaces an earlier one not shown yet. Main thread.
  void render(std::string text, std::string format);
  // True while a conversion is on its way to being shown. Main thread.
  bool converting() const { return converting_; }

 private:
  // Main thread, from the renderer's thread by a queued call.
  void converted(std::uint64_t generation, const std::shared_ptr<QTextDocument>& notes);
  // Main thread.
  void show_plain(const std::string& text);
  void budget_spent();

  Show show_;
  std::chrono::milliseconds budget_;
  Convert convert_;
  QThread thread_;
  QObject* worker_;  // lives on thread_
  QTimer timer_;
  std::uint64_t generation_ = 0;
  // The newest generation asked for, read by the renderer's thread to skip
  // conversions that were replaced before they began.
  std::shared_ptr<std::atomic<std::uint64_t>> latest_;
  bool converting_ = false;
  std::string pending_text_;
};

}  // namespace update_bridge
