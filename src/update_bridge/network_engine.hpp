#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "update_bridge/install_layout.hpp"
#include "update_bridge/signature.hpp"
#include "update_bridge/transfer.hpp"
#include "update_bridge/update_config.hpp"
#include "update_bridge/update_driver.hpp"
#include "update_bridge/update_engine.hpp"
#include "update_bridge/update_feed.hpp"

class QNetworkAccessManager;

namespace update_bridge {

// The updater behind the bridge. One update session at a time:
//
//   check: the feed and its signature over HTTPS; the signature is checked
//          before the feed is read; a release newer than this one is offered
//          with its notes, else "not found";
//   install (answer to the offer): the archive is streamed to a staging
//          file and must have exactly the announced length;
//   then, on a worker thread: the archive's signature is checked, and only
//          then is it unpacked into versions/<version>.partial and renamed;
//   relaunch (answer to "ready"): "current" is switched in one rename, the
//          new version is started and this one quits the normal way.
//
// From the download until the session ends this copy holds the
// installation's update lock; another copy that is offered the update
// meanwhile refuses it with a message that says so. Every failure ends the
// session with an "error" and removes what it left; a cancelled or
// dismissed session ends with "dismissed". Main thread only, apart from the
// worker, which reports back through queued calls.
class NetworkUpdateEngine : public QObject, public UpdateEngine {
 public:
  // Fails when updates are off for this build or the program is not
  // installed where it can update itself.
  static UpdateResult<std::unique_ptr<UpdateEngine>> create(const UpdateConfig& config, UpdateDriver& driver);
  ~NetworkUpdateEngine() override;

  void check_for_updates() override;

 private:
  enum class Phase { Idle, Checking, Offered, Downloading, Extracting, Ready, Installing };

  NetworkUpdateEngine(const UpdateConfig& config, UpdateDriver& driver, Ed25519PublicKey key, InstallLayout layout,
                      QSslConfiguration tls);

  // `small`: the feed, its signature or the notes, which have a deadline.
  QPointer<Transfer> fetch(const std::string& url, const char* what, std::uint64_t max_bytes, bool small,
                           Transfer::Handlers handlers);
  void drop_transfers();
  void on_feed_signature(const QByteArray& feed, const QByteArray& signature);
  void offer(const FeedItem& item);
  void answer_offer(UpdateChoice choice);
  void start_download();
  void start_extraction();
  void extracted(UpdateResult<void> result);
  void answer_ready(UpdateChoice choice);
  void install();
  // Ends the session: removes what it left, then reports.
  void fail(const UpdateError& error);
  void end_dismissed();
  // Removes what the session left and lets the update lock go; nothing
  // without the lock. `leave_unpacked`: the unpacked folder stays for the
  // next start to remove.
  void clean_up(bool leave_unpacked = false);
  void join_worker();

  UpdateConfig config_;
  UpdateDriver& driver_;
  Ed25519PublicKey key_;
  InstallLayout layout_;
  // Held from the download until the session ends.
  std::optional<FileLock> lock_;
  // Held while the program runs: its version is in use.
  std::optional<FileLock> running_marked_;
  QSslConfiguration tls_;
  QNetworkAccessManager* network_;
  Phase phase_ = Phase::Idle;
  std::optional<FeedItem> offered_;
  QPointer<Transfer> feed_transfer_;
  QPointer<Transfer> notes_transfer_;
  QPointer<Transfer> download_;
  std::unique_ptr<QFile> staging_;
  std::uint64_t unreported_bytes_ = 0;
  std::uint64_t received_bytes_ = 0;
  std::thread worker_;
  std::atomic<bool> stop_worker_{false};
};

}  // namespace update_bridge
