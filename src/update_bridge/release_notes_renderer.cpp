#include "update_bridge/release_notes_renderer.hpp"

#include <QCoreApplication>
#include <QTextDocument>

#include <utility>

#include "update_bridge/release_notes.hpp"
#include "update_bridge/release_notes_import.hpp"

namespace update_bridge {

namespace {

std::unique_ptr<QTextDocument> convert_notes(const std::string& text, const std::string& format) {
  return import_release_notes_page(QString::fromStdString(release_notes_page(text, format)));
}

}  // namespace

ReleaseNotesRenderer::ReleaseNotesRenderer(Show show, QObject* parent, std::chrono::milliseconds budget,
                                           Convert convert)
    : QObject(parent),
      show_(std::move(show)),
      budget_(budget),
      convert_(convert ? std::move(convert) : Convert(convert_notes)),
      worker_(new QObject),
      latest_(std::make_shared<std::atomic<std::uint64_t>>(0)) {
  thread_.setObjectName(QStringLiteral("valtrice-notes"));
  worker_->moveToThread(&thread_);
  thread_.start();
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { budget_spent(); });
}

ReleaseNotesRenderer::~ReleaseNotesRenderer() {
  latest_->store(0);
  thread_.quit();
  thread_.wait();
  delete worker_;
}

void ReleaseNotesRenderer::render(std::string text, std::string format) {
  const std::uint64_t generation = ++generation_;
  latest_->store(generation);
  if (!notes_are_rich(format)) {
    timer_.stop();
    converting_ = false;
    show_plain(text);
    return;
  }
  converting_ = true;
  pending_text_ = text;
  timer_.start(budget_);
  QThread* main_thread = thread();
  QMetaObject::invokeMethod(
      worker_,
      [this, main_thread, generation, latest = latest_, text = std::move(text), format = std::move(format)] {
        if (latest->load() != generation) return;
        std::unique_ptr<QTextDocument> notes = convert_(text, format);
        // Handed over whole: from here on only the main thread touches it,
        // and drops it when the result is no longer wanted.
        notes->moveToThread(main_thread);
        QMetaObject::invokeMethod(
            this,
            [this, generation, notes = std::shared_ptr<QTextDocument>(std::move(notes))] {
              converted(generation, notes);
            },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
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
