/*
 * Turns engine callbacks into JSON events, told apart by their "kind", and hands them as text to
 * the sink through send. Callbacks that ask something also store the engine's reply or
 * cancellation, which perform_primary_action and dismiss later take out and run. Acknowledgements
 * are not stored: they run as soon as their event has been sent. Download progress relies on
 * show_download_initiated coming first, since it zeroes the byte counts that the later length and
 * data callbacks fill.
 */
#include "update_bridge/update_driver.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace update_bridge {
namespace {

using nlohmann::json;

constexpr const char* kNotesUnavailable = "Release notes are not available for this update.";

// Changes only A to Z, whatever the locale, and leaves bytes of multi-byte characters as they are.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

// The first of the texts that is not empty.
std::string first_present(std::initializer_list<std::string_view> texts, std::string_view fallback) {
  for (std::string_view t : texts) {
    if (!t.empty()) return std::string(t);
  }
  return std::string(fallback);
}

bool valid_utf8(std::string_view text) {
  // The dump is made only for its check: by default it throws type_error on bytes that are not
  // UTF-8.
  try {
    (void)json(text).dump();
    return true;
  } catch (const json::type_error&) {
    return false;
  }
}

// Takes a stored answer out before it runs, so that it runs at most once
// even when it leads back here.
template <class F>
F take(F& slot) {
  F out = std::move(slot);
  // A moved-from std::function may still hold something, so only this makes the slot test as empty
  // afterwards.
  slot = nullptr;
  return out;
}

}  // namespace

std::string notes_format(std::optional<std::string_view> source) {
  if (!source) return "plain-text";
  const std::string lower = lower_ascii(*source);
  if (lower.find("markdown") != std::string::npos) return "markdown";
  if (lower.find("html") != std::string::npos) return "html";
  return "plain-text";
}

UpdateDriver::UpdateDriver(std::weak_ptr<UpdateEventSink> sink) : sink_(std::move(sink)) {}

// Events for a sink that is gone are dropped. Bytes that are not UTF-8
// become U+FFFD, as a platform string would hold them, so a stray byte in an
// error text cannot lose the event.
void UpdateDriver::send(const json& event) const {
  // The locked pointer keeps the sink alive until the call below returns.
  auto sink = sink_.lock();
  if (!sink) return;
  sink->valtrice_sparkle_event(event.dump(-1, ' ', false, json::error_handler_t::replace));
}

void UpdateDriver::show_user_initiated_update_check(Cancellation cancellation) {
  cancellation_ = std::move(cancellation);
  send({{"kind", "checking"}});
}

void UpdateDriver::show_update_found(const OfferedUpdate& update, UpdateReply reply) {
  update_reply_ = std::move(reply);
  // The check has ended with an offer. Left in place, its cancellation would be run by a second
  // dismiss, once the reply is used up.
  cancellation_ = nullptr;
  const std::string notes =
      update.description && !update.description->empty() ? *update.description : kNotesUnavailable;
  send({{"kind", "available"},
        {"version", update.display_version},
        {"title", update.title.value_or("Valtrice update")},
        {"notes", notes},
        {"notes_format", notes_format(update.description_format)},
        {"size", update.content_length}});
}

void UpdateDriver::show_update_release_notes(const NotesDownload& notes) {
  // Notes that are not UTF-8 are replaced whole by the fixed sentence here, before send could
  // patch them with U+FFFD.
  send({{"kind", "notes"},
        {"notes", valid_utf8(notes.data) ? notes.data : std::string(kNotesUnavailable)},
        {"notes_format", notes_format(notes.mime_type)}});
}

void UpdateDriver::show_update_release_notes_failed(const UpdateError* error) {
  // A null error and an empty description both end in the fallback sentence.
  send({{"kind", "notes"},
        {"notes", first_present({error ? std::string_view(error->description) : ""},
                                "Release notes could not be downloaded.")}});
}

void UpdateDriver::show_update_not_found(const UpdateError& error, Acknowledgement acknowledgement) {
  cancellation_ = nullptr;
  send({{"kind", "not_found"},
        {"message", first_present({error.recovery_suggestion, error.description}, "Valtrice is up to date.")}});
  // An empty std::function throws when called, hence the test.
  if (acknowledgement) acknowledgement();
}

void UpdateDriver::show_updater_error(const UpdateError& error, Acknowledgement acknowledgement) {
  cancellation_ = nullptr;
  send({{"kind", "error"},
        {"message",
         first_present({error.recovery_suggestion, error.description}, "The update could not be completed.")}});
  if (acknowledgement) acknowledgement();
}

void UpdateDriver::show_download_initiated(Cancellation cancellation) {
  cancellation_ = std::move(cancellation);
  received_length_ = 0;
  // A length left over from an earlier download would measure this one
  // against the wrong size until the server reports the new length.
  expected_length_ = 0;
  send({{"kind", "downloading"}, {"progress", 0.0}});
}

// Sends no event: the new length first shows in the progress of the next received chunk.
void UpdateDriver::show_download_expected_length(std::uint64_t length) { expected_length_ = length; }

void UpdateDriver::show_download_received(std::uint64_t length) {
  // The length is that of one chunk, not a running total. With 1000 bytes expected, chunks of 250
  // and 500 report 0.25 and then 0.75; a total of 1200 is capped at 1.0, and an unknown length (0)
  // reports 0.0.
  received_length_ += length;
  const double progress =
      expected_length_ == 0 ? 0.0 : std::min(1.0, double(received_length_) / double(expected_length_));
  send({{"kind", "downloading"}, {"progress", progress}});
}

void UpdateDriver::show_extraction_started() {
  // From here on dismiss can no longer cancel the download.
  cancellation_ = nullptr;
  send({{"kind", "extracting"}, {"progress", 0.0}});
}

void UpdateDriver::show_extraction_progress(double progress) { send({{"kind", "extracting"}, {"progress", progress}}); }

void UpdateDriver::show_ready_to_install_and_relaunch(UpdateReply reply) {
  // Kept apart from the offer's reply, so that the panel's next answer goes to this question
  // first.
  ready_reply_ = std::move(reply);
  send({{"kind", "ready"}});
}

void UpdateDriver::show_installing_update() { send({{"kind", "installing"}}); }

void UpdateDriver::show_update_installed_and_relaunched(Acknowledgement acknowledgement) {
  send({{"kind", "installed"}});
  if (acknowledgement) acknowledgement();
}

void UpdateDriver::dismiss_update_installation() { send({{"kind", "dismissed"}}); }

void UpdateDriver::show_update_in_focus() { send({{"kind", "focus"}}); }

void UpdateDriver::show_start_failure(const UpdateError* error) {
  send({{"kind", "error"},
        {"message", first_present({error ? std::string_view(error->description) : ""}, "Sparkle could not start.")}});
}

void UpdateDriver::perform_primary_action() {
  if (ready_reply_) {
    take(ready_reply_)(UpdateChoice::Install);
  } else if (update_reply_) {
    take(update_reply_)(UpdateChoice::Install);
  }
}

// One press settles one question at most, and with nothing stored it does nothing.
void UpdateDriver::dismiss() {
  if (ready_reply_) {
    take(ready_reply_)(UpdateChoice::Dismiss);
  } else if (update_reply_) {
    take(update_reply_)(UpdateChoice::Dismiss);
  } else if (cancellation_) {
    take(cancellation_)();
  }
}

}  // namespace update_bridge
