#pragma once

// A release-notes conversion that waits on its thread until the test lets it
// go: it takes as long as the test wants, a later render comes meanwhile,
// or the renderer goes while it runs. Shared with that thread, which may
// still be finishing when a test ends.

#include <QString>
#include <QTextDocument>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "update_bridge/notes/page.hpp"
#include "update_bridge/notes/document.hpp"
#include "update_bridge/notes/renderer.hpp"

namespace update_test {

struct HeldConversion {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool released = false;

  void release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
  bool is_released() {
    std::lock_guard lock(mutex);
    return released;
  }
  // True once a conversion is waiting, within `limit`.
  bool wait_started(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return started; });
  }
  // Waits until released, for at most `limit`; then lets go in any case.
  void release_after(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, limit, [&] { return released; });
    released = true;
    changed.notify_all();
  }
  // A conversion one of whose steps waits for the test, whether wanted or
  // not.
  static update_bridge::ReleaseNotesRenderer::Convert holding(const std::shared_ptr<HeldConversion>& held) {
    return [held](const std::string& text, const std::string& format, const update_bridge::NotesLayout&,
                  const update_bridge::StillWanted&) {
      std::unique_lock lock(held->mutex);
      held->started = true;
      held->changed.notify_all();
      held->changed.wait(lock, [&] { return held->released; });
      return update_bridge::release_notes_document(text, format);
    };
  }
};

}  // namespace update_test
