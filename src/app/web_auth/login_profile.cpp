#include "app/web_auth/login_profile.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace app::web_auth {

namespace {

QString under(QStandardPaths::StandardLocation location) {
  return QStandardPaths::writableLocation(location) + QStringLiteral("/QtWebEngine/") +
         QString::fromLatin1(LoginProfile::kStorageName);
}

}  // namespace

LoginProfile::LoginProfile() = default;
LoginProfile::~LoginProfile() = default;

QString LoginProfile::storage_path() { return under(QStandardPaths::AppDataLocation); }
QString LoginProfile::cache_path() { return under(QStandardPaths::CacheLocation); }

QWebEngineProfile* LoginProfile::profile() {
  if (!profile_) {
    // A profile released by a sign-out may still have written to its
    // folders on the way out; they are removed again before it is used.
    if (QFile::exists(clear_marker())) {
      remove_folders();
      QFile::remove(clear_marker());
    }
    profile_ = std::make_unique<QWebEngineProfile>(QString::fromLatin1(kStorageName));
    profile_->setPersistentStoragePath(storage_path());
    profile_->setCachePath(cache_path());
  }
  return profile_.get();
}

void LoginProfile::clear_site_data() {
  if (profile_) {
    profile_->cookieStore()->deleteAllCookies();
    profile_->clearHttpCache();
    profile_->clearAllVisitedLinks();
    // The engine finishes with a released profile's files in the
    // background; the marker has them removed before the next use, in this
    // run or the next.
    profile_.reset();
    QDir().mkpath(QFileInfo(clear_marker()).path());
    QFile marker(clear_marker());
    (void)marker.open(QIODevice::WriteOnly);
  }
  remove_folders();
}

QString LoginProfile::clear_marker() { return storage_path() + QStringLiteral(".clear"); }

void LoginProfile::remove_folders() {
  QDir(storage_path()).removeRecursively();
  QDir(cache_path()).removeRecursively();
}

}  // namespace app::web_auth
