#include "update_bridge/release_notes_renderer.hpp"

#include <QTextDocument>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <mutex>
#include <utility>

#include "update_bridge/release_notes.hpp"
#include "update_bridge/release_notes_import.hpp"

namespace update_bridge {

struct ReleaseNotesRenderer::Mailbox {
  // The renderer while it lives: a conversion posts its result to it under
  // the lock, which the renderer takes to leave, so no result is posted to
  // a renderer on its way out.
  std::mutex mutex;
  ReleaseNotesRenderer* renderer = nullptr;
  QThread* main_thread = nullptr;
  // The newest generation asked for, read by conversions to skip those that
  // were replaced before they began.
  std::atomic<std::uint64_t> latest{0};
};

ReleaseNotesRenderer::ReleaseNotesRenderer(Show show, QObject* parent, std::chrono::milliseconds budget,
                                           Convert convert)
    : QObject(parent),
      show_(std::move(show)),
      budget_(budget),
      convert_(convert ? std::move(convert) : Convert([](const std::string& text, const std::string& format) {
        return release_notes_document(text, format);
      })),
      mailbox_(std::make_shared<Mailbox>()) {
  mailbox_->renderer = this;
  mailbox_->main_thread = thread();
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { budget_spent(); });
}

ReleaseNotesRenderer::~ReleaseNotesRenderer() {
  std::lock_guard lock(mailbox_->mutex);
  mailbox_->renderer = nullptr;
  mailbox_->latest.store(0);
}

void ReleaseNotesRenderer::render(std::string text, std::string format) {
  const std::uint64_t generation = ++generation_;
  mailbox_->latest.store(generation);
  if (!notes_are_rich(format)) {
    timer_.stop();
    converting_ = false;
    show_plain(text);
    return;
  }
  converting_ = true;
  pending_text_ = text;
  timer_.start(budget_);
  QThreadPool::globalInstance()->start(
      [mailbox = mailbox_, convert = convert_, generation, text = std::move(text), format = std::move(format)] {
        if (mailbox->latest.load() != generation) return;
        std::unique_ptr<QTextDocument> notes = convert(text, format);
        std::lock_guard lock(mailbox->mutex);
        // Unwanted, the document goes with this thread, whose it is.
        if (mailbox->renderer == nullptr || mailbox->latest.load() != generation) return;
        // Handed over whole: from here on only the main thread touches it,
        // and drops it when the result is no longer wanted.
        notes->moveToThread(mailbox->main_thread);
        ReleaseNotesRenderer* renderer = mailbox->renderer;
        QMetaObject::invokeMethod(
            renderer,
            [renderer, generation, notes = std::shared_ptr<QTextDocument>(std::move(notes))] {
              renderer->converted(generation, notes);
            },
            Qt::QueuedConnection);
      });
}

void ReleaseNotesRenderer::converted(std::uint64_t generation, const std::shared_ptr<QTextDocument>& notes) {
  if (generation != generation_ || !converting_) return;
  timer_.stop();
  converting_ = false;
  pending_text_.clear();
  show_(*notes);
}

void ReleaseNotesRenderer::budget_spent() {
  if (!converting_) return;
  converting_ = false;
  show_plain(std::exchange(pending_text_, {}));
}

void ReleaseNotesRenderer::show_plain(const std::string& text) {
  show_(*import_release_notes_page(QString::fromStdString(plain_release_notes_page(text))));
}

}  // namespace update_bridge
