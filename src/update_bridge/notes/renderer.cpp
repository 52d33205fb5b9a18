#include "update_bridge/notes/renderer.hpp"

#include <QCoreApplication>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "update_bridge/notes/page.hpp"

namespace update_bridge {

struct ReleaseNotesRenderer::Mailbox {
  // The renderer while it lives: a conversion posts its result to it under
  // the lock, which the renderer takes to leave, so no result is posted to
  // a renderer on its way out.
  std::mutex mutex;
  ReleaseNotesRenderer* renderer = nullptr;
  QThread* main_thread = nullptr;
  // The one conversion wanted, 0 for none; conversions ask it between
  // their steps.
  std::atomic<std::uint64_t> wanted{0};
};

namespace {

// The threads conversions run on: a pool of their own, whose threads stay
// until the program waits for them as it ends (a thread keeps the fonts
// it has loaded to tell which characters a font has, fonts.hpp).
QThreadPool& conversion_threads() {
  static QThreadPool* const threads = [] {
    auto* pool = new QThreadPool;
    pool->setExpiryTimeout(-1);
    // Replaced conversions end at their next step; newer ones do not wait
    // for that in line.
    pool->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
    return pool;
  }();
  return *threads;
}

std::unique_ptr<QTextDocument> convert_rich(const std::string& text, const std::string& format,
                                            const NotesLayout& layout, const StillWanted& wanted) {
  return release_notes_document(text, format, layout, wanted);
}

std::unique_ptr<QTextDocument> convert_plain(const std::string& text, const std::string&, const NotesLayout& layout,
                                             const StillWanted& wanted) {
  return release_notes_document(text, "plain-text", layout, wanted);
}

}  // namespace

ReleaseNotesRenderer::ReleaseNotesRenderer(Show show, QObject* parent, Convert convert)
    : QObject(parent),
      show_(std::move(show)),
      convert_(convert ? std::move(convert) : Convert(convert_rich)),
      mailbox_(std::make_shared<Mailbox>()) {
  mailbox_->renderer = this;
  mailbox_->main_thread = thread();
  // The window may outlive the event loop by a while; its conversions stop
  // as the program starts to end.
  if (QCoreApplication* application = QCoreApplication::instance()) {
    QObject::connect(application, &QCoreApplication::aboutToQuit, this, [this] { abandon(); });
  }
}

ReleaseNotesRenderer::~ReleaseNotesRenderer() {
  std::lock_guard lock(mailbox_->mutex);
  mailbox_->renderer = nullptr;
  mailbox_->wanted.store(0);
}

void ReleaseNotesRenderer::render(std::string text, std::string format, NotesLayout layout) {
  layout_ = std::move(layout);
  converting_ = true;
  Convert convert = notes_are_rich(format) ? convert_ : Convert(convert_plain);
  start(std::move(convert), std::move(text), std::move(format));
}

void ReleaseNotesRenderer::start(Convert convert, std::string text, std::string format) {
  const std::uint64_t job = ++job_;
  // The conversion wanted before this one stops at its next step.
  mailbox_->wanted.store(job);
  conversion_threads().start([mailbox = mailbox_, convert = std::move(convert), job, text = std::move(text),
                              format = std::move(format), layout = layout_] {
    const StillWanted wanted = [&mailbox, job] { return mailbox->wanted.load() == job; };
    if (!wanted()) return;
    std::unique_ptr<QTextDocument> notes = convert(text, format, layout, wanted);
    if (!notes) return;
    std::lock_guard lock(mailbox->mutex);
    // Unwanted, the document goes with this thread, whose it is.
    if (mailbox->renderer == nullptr || !wanted()) return;
    // Handed over whole: from here on only the main thread touches it, and
    // drops it when the result is no longer wanted.
    notes->moveToThread(mailbox->main_thread);
    ReleaseNotesRenderer* renderer = mailbox->renderer;
    auto handed = std::make_shared<std::unique_ptr<QTextDocument>>(std::move(notes));
    QMetaObject::invokeMethod(
        renderer, [renderer, job, handed] { renderer->converted(job, std::move(*handed)); }, Qt::QueuedConnection);
  });
}

bool ReleaseNotesRenderer::wait_for_conversions(std::optional<std::chrono::milliseconds> limit) {
  return conversion_threads().waitForDone(limit ? int(limit->count()) : -1);
}

void ReleaseNotesRenderer::converted(std::uint64_t job, std::unique_ptr<QTextDocument> notes) {
  if (job != job_ || !converting_ || !notes) return;
  converting_ = false;
  adopt_notes(*notes);
  show_(std::move(notes));
}

void ReleaseNotesRenderer::abandon() {
  mailbox_->wanted.store(0);
  converting_ = false;
}

}  // namespace update_bridge
