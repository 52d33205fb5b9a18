#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "update_bridge/update_bridge.hpp"
#include "update_bridge/update_error.hpp"

// The updater's side of the conversation with the window: the engine calls
// one method per step of an update session, the driver turns each into one
// update event for the sink and keeps the engine's pending questions (the
// replies and the cancellation) until the panel answers them.
namespace update_bridge {

// The answer to an offered or ready-to-install update.
enum class UpdateChoice : int { Install = 1, Dismiss = 2 };

using UpdateReply = std::function<void(UpdateChoice)>;
using Cancellation = std::function<void()>;
using Acknowledgement = std::function<void()>;

// One release the feed offers, as the driver reports it.
struct OfferedUpdate {
  std::string display_version;
  std::optional<std::string> title{};
  std::optional<std::string> description{};
  // The description's format as the feed names it ("markdown", "html"…).
  std::optional<std::string> description_format{};
  std::uint64_t content_length = 0;
};

// Release notes downloaded on their own, with the type the server gave.
struct NotesDownload {
  std::string data;
  std::optional<std::string> mime_type;
};

// The notes format the window renders with, from the feed's format or the
// server's content type: "markdown" when the lower-cased source contains
// "markdown", else "html" when it contains "html", else "plain-text".
// Example: "Text/Markdown; charset=utf-8" → "markdown".
std::string notes_format(std::optional<std::string_view> source);

class UpdateDriver {
 public:
  explicit UpdateDriver(std::weak_ptr<UpdateEventSink> sink);

  // Engine callbacks, main thread only. Each emits its event synchronously.
  void show_user_initiated_update_check(Cancellation cancellation);
  void show_update_found(const OfferedUpdate& update, UpdateReply reply);
  void show_update_release_notes(const NotesDownload& notes);
  // `error` null: the download failed without a description.
  void show_update_release_notes_failed(const UpdateError* error);
  void show_update_not_found(const UpdateError& error, Acknowledgement acknowledgement);
  void show_updater_error(const UpdateError& error, Acknowledgement acknowledgement);
  void show_download_initiated(Cancellation cancellation);
  void show_download_expected_length(std::uint64_t length);
  void show_download_received(std::uint64_t length);
  void show_extraction_started();
  void show_extraction_progress(double progress);
  void show_ready_to_install_and_relaunch(UpdateReply reply);
  void show_installing_update();
  void show_update_installed_and_relaunched(Acknowledgement acknowledgement);
  void dismiss_update_installation();
  void show_update_in_focus();
  // The updater could not start; `error` null when it gave no reason.
  void show_start_failure(const UpdateError* error);

  // The panel's answers, main thread only; never from inside the sink call
  // that delivered the event being answered. Each stored answer is cleared
  // before it runs, so a second press does nothing.
  // Install the update that is ready, else the one on offer.
  void perform_primary_action();
  // Dismiss the update that is ready, else the one on offer, else cancel
  // the running check or download.
  void dismiss();

  std::uint64_t expected_length() const { return expected_length_; }
  std::uint64_t received_length() const { return received_length_; }

 private:
  void send(const nlohmann::json& event) const;

  std::weak_ptr<UpdateEventSink> sink_;
  UpdateReply update_reply_;
  UpdateReply ready_reply_;
  Cancellation cancellation_;
  std::uint64_t expected_length_ = 0;
  std::uint64_t received_length_ = 0;
};

}  // namespace update_bridge
