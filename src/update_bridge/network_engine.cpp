/*
 * Runs an update session as a chain of callbacks on the main thread, with phase_ recording how far
 * it has come. The feed and its signature lead to an offer, the user's answer to a download, the
 * finished download to a worker thread that verifies and unpacks, and the second answer to the
 * switch and the restart. Calls to the driver may answer before they return, so phase_ is set
 * before such a call and checked again after it where work would follow. Sessions that break off
 * go through fail() or end_dismissed(), which clean up while offered_ and lock_ are still set.
 */
#include "update_bridge/network_engine.hpp"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QProcess>

#include <fmt/format.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "update_bridge/archive_extract.hpp"
#include "update_bridge/transfer.hpp"

namespace update_bridge {
namespace {

namespace fs = std::filesystem;

// A detached signature is 64 bytes, well under a kilobyte as base64.
constexpr std::uint64_t kMaxSignatureBytes = 1024;

// The span only points into the array, which has to outlive it.
std::span<const std::uint8_t> bytes_of(const QByteArray& data) {
  return {reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size())};
}

}  // namespace

UpdateResult<std::unique_ptr<UpdateEngine>> NetworkUpdateEngine::create(const UpdateConfig& config,
                                                                        UpdateDriver& driver) {
  // The settings that need no disk or network are checked first, so a build without updates fails
  // before its installation is looked at.
  if (config.feed_url.empty()) return update_failure("Software updates are not configured for this build.");
  if (!is_https_address(config.feed_url)) {
    return update_failure("The update feed of this build does not have an https address.");
  }
  auto key = parse_public_key(config.public_key);
  if (!key) return update_failure("The update signing key of this build is not usable.");
  auto layout = find_install_layout(config.executable, config.executable_in_version);
  if (!layout) return std::unexpected(layout.error());
  // A run that ended mid-update (a crash, a power cut, a quit while it
  // unpacked) may have left a half-unpacked version, with links not yet
  // checked, and a part of a download: nothing of them is kept until an
  // update comes. While another copy holds the update lock they are its
  // work in progress, and stay.
  if (const auto lock = take_update_lock(*layout)) remove_leftovers(*layout);
  // Starting from the default configuration keeps the authorities it already has; the extra ones
  // are added to them.
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  for (const std::string& pem : config.extra_authorities_pem) {
    const auto read = QSslCertificate::fromData(QByteArray::fromStdString(pem), QSsl::Pem);
    // fromData reports unreadable input by returning an empty list, so that is what counts as
    // failure.
    if (read.isEmpty()) return update_failure("An authority given to the updater is not a PEM certificate.");
    tls.addCaCertificates(read);
  }
  // Marked before the layout is moved into the engine on the next statement, after which it can no
  // longer be read here.
  std::optional<FileLock> running_marked = mark_running_version(*layout);
  // The constructor is private, out of reach of std::make_unique, hence the plain new.
  std::unique_ptr<NetworkUpdateEngine> engine(
      new NetworkUpdateEngine(config, driver, *key, std::move(*layout), std::move(tls)));
  engine->running_marked_ = std::move(running_marked);
  return engine;
}

NetworkUpdateEngine::NetworkUpdateEngine(const UpdateConfig& config, UpdateDriver& driver, Ed25519PublicKey key,
                                         InstallLayout layout, QSslConfiguration tls)
    : config_(config),
      driver_(driver),
      key_(key),
      layout_(std::move(layout)),
      tls_(std::move(tls)),
      network_(new QNetworkAccessManager(this)) {}

NetworkUpdateEngine::~NetworkUpdateEngine() {
  // The flag is set before the join so that an extraction under way can stop early; the signature
  // check is not given it and is waited for.
  stop_worker_ = true;
  // The worker uses this object's key and stop flag and posts calls to it, so it must have ended
  // before any member goes. Calls it has already queued are discarded with the QObject.
  join_worker();
  drop_transfers();
  // The program is quitting: a half-unpacked version, which may take long
  // to remove, is left to the next start.
  clean_up(/*leave_unpacked=*/true);
}

QPointer<Transfer> NetworkUpdateEngine::fetch(const std::string& url, const char* what, std::uint64_t max_bytes,
                                              bool small, Transfer::Handlers handlers) {
  // The archive gets a zero deadline, as its duration depends on its size; the inactivity bound
  // applies to it as to the small transfers.
  const Transfer::Bounds bounds{config_.bounds.inactivity,
                                small ? config_.bounds.small_transfer_deadline : std::chrono::milliseconds(0),
                                max_bytes, config_.bounds.max_redirects};
  // The engine is the parent and so owns the transfer. The QPointer returned becomes null by
  // itself once the transfer is deleted.
  return new Transfer(
      *network_, tls_, QStringLiteral("Valtrice/%1").arg(QString::fromStdString(config_.current_version)),
      QUrl(QString::fromStdString(url), QUrl::StrictMode), QString::fromUtf8(what), bounds, std::move(handlers), this);
}

void NetworkUpdateEngine::drop_transfers() {
  for (QPointer<Transfer>* transfer : {&feed_transfer_, &notes_transfer_, &download_}) {
    if (*transfer) (*transfer)->cancel();
    *transfer = nullptr;
  }
}

void NetworkUpdateEngine::check_for_updates() {
  // One session at a time: a second request, at whatever phase, only brings the running one
  // forward.
  if (phase_ != Phase::Idle) {
    driver_.show_update_in_focus();
    return;
  }
  phase_ = Phase::Checking;
  driver_.show_user_initiated_update_check([this] {
    drop_transfers();
    end_dismissed();
  });
  // The driver may have called the cancel handler before returning. The phase is then Idle again,
  // and a fetch started now would belong to no session.
  if (phase_ != Phase::Checking) return;
  feed_transfer_ = fetch(
      config_.feed_url, "the update feed", kMaxFeedBytes, true, {.on_done = [this](UpdateResult<FetchedBody> feed) {
        if (!feed) return fail(feed.error());
        // The signature's transfer takes the place of the feed's in feed_transfer_, so a cancel
        // reaches whichever of the two is running. The feed's bytes travel along in the capture,
        // to be verified exactly as received.
        feed_transfer_ = fetch(config_.feed_url + ".sig", "the update feed's signature", kMaxSignatureBytes, true,
                               {.on_done = [this, body = feed->body](UpdateResult<FetchedBody> signature) {
                                 if (!signature) return fail(signature.error());
                                 on_feed_signature(body, signature->body);
                               }});
      }});
}

void NetworkUpdateEngine::on_feed_signature(const QByteArray& feed_bytes, const QByteArray& signature) {
  feed_transfer_ = nullptr;
  auto feed = read_signed_feed(bytes_of(feed_bytes), signature.toStdString(), key_);
  if (!feed) return fail(feed.error());
  // A well-signed but older feed, sent again, would keep this installation
  // on an old version.
  if (auto fresh = accept_feed_serial(layout_.feed_serial(), feed->serial); !fresh) return fail(fresh.error());
  // Only a feed whose signature and serial have both been accepted gets as far as choosing a
  // release.
  auto item = newest_update(*feed, config_.current_version, config_.platform);
  if (!item) {
    // No lock has been taken and no file staged at this point, so setting the phase is enough to
    // end the session, without clean_up().
    phase_ = Phase::Idle;
    driver_.show_update_not_found(
        {fmt::format("Valtrice {} is the newest version available.", config_.current_version), {}}, nullptr);
    return;
  }
  offer(*item);
}

void NetworkUpdateEngine::offer(const FeedItem& item) {
  // Compared with the announced length, before anything is offered or fetched; an archive of
  // exactly the maximum passes.
  if (item.enclosure.length > config_.bounds.max_archive_bytes) {
    return fail({"The update is larger than allowed.", {}});
  }
  phase_ = Phase::Offered;
  // Kept as a copy, because the feed it came from is gone by the time the user answers.
  offered_ = item;
  driver_.show_update_found(
      {item.display_version, item.title, item.description, item.description_format, item.enclosure.length},
      [this](UpdateChoice choice) { answer_offer(choice); });
  // The answer may already have come during the call above, and with it a download or the end of
  // the session; notes are fetched only while the offer still stands.
  if (phase_ != Phase::Offered || !item.release_notes_url) return;
  notes_transfer_ =
      fetch(*item.release_notes_url, "the release notes", kMaxFetchedNotesBytes, true,
            {.on_done = [this, hash = item.release_notes_sha256](UpdateResult<FetchedBody> notes) {
              notes_transfer_ = nullptr;
              // Notes that cannot be had do not end the session: the driver is told, and the offer
              // can still be answered.
              if (!notes) return driver_.show_update_release_notes_failed(&notes.error());
              // The hash is optional in the feed item; the comparison is made when the item
              // carries one.
              if (hash && sha256(bytes_of(notes->body)) != *hash) {
                const UpdateError mismatch{"The release notes are not the ones the update feed names.", {}};
                return driver_.show_update_release_notes_failed(&mismatch);
              }
              driver_.show_update_release_notes(
                  {notes->body.toStdString(),
                   notes->content_type.isEmpty() ? std::nullopt : std::optional(notes->content_type.toStdString())});
            }});
}

void NetworkUpdateEngine::answer_offer(UpdateChoice choice) {
  // Notes still on their way would arrive in the middle of the download.
  drop_transfers();
  // Install is the one answer that goes on; any other ends the session, with nothing on disk to
  // remove yet.
  if (choice == UpdateChoice::Install) {
    start_download();
  } else {
    end_dismissed();
  }
}

void NetworkUpdateEngine::start_download() {
  // A reference into offered_, which fail() and end_dismissed() empty: item must not be read after
  // either has run.
  const FeedItem& item = *offered_;
  // From here until the session ends, this copy alone changes the
  // installation: another one that starts now leaves the download and the
  // unpacked folder alone, and one that is offered the update too says
  // another copy is at it.
  auto lock = take_update_lock(layout_);
  if (!lock) return fail(lock.error());
  // Stored before the steps that may fail, since clean_up() does nothing unless lock_ is set.
  lock_ = std::move(*lock);
  // Another copy may have installed it since this one started: nothing is
  // downloaded to be refused once unpacked.
  if (auto fresh = not_installed_yet(layout_, item.version); !fresh) return fail(fresh.error());
  // Done only now that the lock is held. It also frees the download's name, which the NewOnly open
  // below requires to be unused.
  remove_leftovers(layout_);
  std::error_code ec;
  fs::create_directory(layout_.staging(), ec);
  // Only the owner may enter the staging folder. Errors here and in creating it are not looked at,
  // as a missing folder shows when the file is opened.
  fs::permissions(layout_.staging(), fs::perms::owner_all, ec);
  staging_ = std::make_unique<QFile>(QString::fromStdString(layout_.download_file(item.version).string()));
  if (!staging_->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    return fail({"The update could not be saved: " + staging_->errorString().toStdString() + ".", {}});
  }
  phase_ = Phase::Downloading;
  received_bytes_ = 0;
  unreported_bytes_ = 0;
  driver_.show_download_initiated([this] {
    drop_transfers();
    end_dismissed();
  });
  // A cancel during the call above has emptied offered_, so this return must come before item is
  // read again.
  if (phase_ != Phase::Downloading) return;
  const std::uint64_t length = item.enclosure.length;
  // The announced length is also passed as the transfer's maximum, so the same number bounds the
  // archive from above here and from below in on_done.
  download_ =
      fetch(item.enclosure.url, "the update archive", length, false,
            {.on_headers = [this, length](std::optional<std::uint64_t> announced) -> UpdateResult<void> {
               // A server need not announce a length. Without one the transfer goes on, and the
               // count of received bytes decides at the end.
               if (announced && *announced != length) {
                 return update_failure("The update archive does not have the length the feed announced.");
               }
               driver_.show_download_expected_length(length);
               return {};
             },
             .on_data = [this, length](const QByteArray& piece) -> UpdateResult<void> {
               // A short write, as on a full disk, counts as a failure just like an error does.
               if (staging_->write(piece) != piece.size()) {
                 return update_failure("The update could not be saved: " + staging_->errorString().toStdString() + ".");
               }
               received_bytes_ += std::uint64_t(piece.size());
               unreported_bytes_ += std::uint64_t(piece.size());
               // About one event per percent, and always the last piece.
               if (unreported_bytes_ * 100 >= length || received_bytes_ == length) {
                 // The driver is given the bytes since the last report, not the total, so the
                 // counter starts again from zero.
                 const std::uint64_t report = std::exchange(unreported_bytes_, 0);
                 driver_.show_download_received(report);
               }
               return {};
             },
             .on_done =
                 [this, length](UpdateResult<FetchedBody> done) {
                   download_ = nullptr;
                   if (!done) return fail(done.error());
                   if (received_bytes_ != length) {
                     return fail({"The update archive ended before its announced length.", {}});
                   }
                   // QFile buffers what is written, so an error may show only here. It must be
                   // seen before the worker reads the file by its path.
                   if (!staging_->flush()) return fail({"The update could not be saved.", {}});
                   // Closed but not reset: staging_ still knows the file, so that clean_up() can
                   // remove it if the session fails.
                   staging_->close();
                   start_extraction();
                 }});
}

void NetworkUpdateEngine::start_extraction() {
  phase_ = Phase::Extracting;
  driver_.show_extraction_started();
  if (phase_ != Phase::Extracting) return;
  // The worker gets copies of what it needs, so it never reads offered_ or the other members that
  // the main thread changes.
  const FeedItem item = *offered_;
  const InstallLayout layout = layout_;
  const std::string program = config_.executable_in_version;
  const ExtractLimits limits = config_.extract_limits;
  // Cleared before the thread starts; clearing it afterwards could undo a stop asked for in
  // between.
  stop_worker_ = false;
  worker_ = std::thread([this, item, layout, program, limits] {
    const fs::path archive = layout.download_file(item.version);
    // Nothing of the archive is read as an archive before its signature
    // holds.
    UpdateResult<void> result = ed25519_verify_file(key_, archive.c_str(), item.enclosure.signature);
    // Each step runs only if the one before succeeded, so the first failure is the one that gets
    // reported.
    if (result) {
      // Progress is posted to the main thread, where the driver is used. The phase is checked when
      // the call is delivered, not when it is queued.
      ExtractControl control{[this](double share) {
                               QMetaObject::invokeMethod(
                                   this,
                                   [this, share] {
                                     if (phase_ == Phase::Extracting) driver_.show_extraction_progress(share);
                                   },
                                   Qt::QueuedConnection);
                             },
                             &stop_worker_};
      result = extract_archive(archive, layout.partial_folder(item.version), limits, control);
    }
    if (result) result = finish_unpacking(layout, item.version, program);
    std::error_code ec;
    // The archive goes whether or not unpacking worked, as nothing after this reads it.
    fs::remove(archive, ec);
    // Posted last, so it is delivered after the progress calls queued before it, and the thread
    // has nothing left to do when it is joined.
    QMetaObject::invokeMethod(
        this, [this, result = std::move(result)] { extracted(result); }, Qt::QueuedConnection);
  });
}

void NetworkUpdateEngine::extracted(UpdateResult<void> result) {
  // The thread must be joined before worker_ can be assigned again: assigning over a joinable
  // std::thread terminates the program.
  join_worker();
  if (!result) return fail(result.error());
  // The worker has already deleted the file, so only the object is dropped. The lock stays held
  // while the user decides.
  staging_.reset();
  std::error_code ec;
  fs::remove_all(layout_.staging(), ec);
  phase_ = Phase::Ready;
  driver_.show_ready_to_install_and_relaunch([this](UpdateChoice choice) { answer_ready(choice); });
}

void NetworkUpdateEngine::answer_ready(UpdateChoice choice) {
  if (choice == UpdateChoice::Install) {
    install();
    return;
  }
  std::error_code ec;
  // The folder has its final name by now, which clean_up() does not remove. This has to happen
  // before end_dismissed() empties offered_ and releases the lock.
  fs::remove_all(layout_.version_folder(offered_->version), ec);
  end_dismissed();
}

void NetworkUpdateEngine::install() {
  phase_ = Phase::Installing;
  driver_.show_installing_update();
  const std::string version = offered_->version;
  if (auto switched = switch_current(layout_, version); !switched) {
    std::error_code ec;
    // The switch failed, so "current" still names the earlier version and the new folder can go.
    fs::remove_all(layout_.version_folder(version), ec);
    return fail(switched.error());
  }
  // The path goes through "current", which now leads to the new version. A detached process goes
  // on after this one quits.
  const fs::path program = layout_.current() / config_.executable_in_version;
  if (!QProcess::startDetached(QString::fromStdString(program.string()), {})) {
    // The new version is in place; only the restart is left to the user.
    phase_ = Phase::Idle;
    // fail() is not used, as the installation succeeded. The staging folder is gone and the
    // unpacked one renamed, so the lock is all that is left to release.
    lock_.reset();
    driver_.show_updater_error(
        {fmt::format("Valtrice {} is installed but could not be started: start Valtrice again to use it.",
                     offered_->display_version),
         {}},
        nullptr);
    return;
  }
  // No "installed": this process would report its own, older version. The
  // new one is running; this one leaves the way closing the window does.
  if (config_.quit) {
    config_.quit();
  } else {
    // Queued, so that the program quits from its event loop after the driver's callback has
    // returned.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
  }
}

void NetworkUpdateEngine::fail(const UpdateError& error) {
  drop_transfers();
  // clean_up() finds the unpacked folder through offered_, so it must run before the reset below.
  // The driver is told last, when the engine is Idle and can take a new check.
  clean_up();
  phase_ = Phase::Idle;
  offered_.reset();
  driver_.show_updater_error(error, nullptr);
}

void NetworkUpdateEngine::end_dismissed() {
  // Transfers are not dropped here: callers that may have some running do that first.
  clean_up();
  phase_ = Phase::Idle;
  offered_.reset();
  driver_.dismiss_update_installation();
}

void NetworkUpdateEngine::clean_up(bool leave_unpacked) {
  // Without the lock nothing here is this session's: another copy's work
  // may be in progress.
  if (!lock_) return;
  // Still set only when the session ended before extracted() succeeded.
  if (staging_) {
    staging_->close();
    staging_->remove();
    staging_.reset();
  }
  if (offered_ && !leave_unpacked) {
    std::error_code ec;
    fs::remove_all(layout_.partial_folder(offered_->version), ec);
  }
  std::error_code ec;
  fs::remove_all(layout_.staging(), ec);
  // Released last: from here another copy may start its own update, and a removal still going on
  // could hit that copy's files.
  lock_.reset();
}

void NetworkUpdateEngine::join_worker() {
  // A thread never started, or already joined, is not joinable, so calling this again does
  // nothing.
  if (worker_.joinable()) worker_.join();
}

}  // namespace update_bridge
