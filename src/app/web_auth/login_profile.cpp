#include "app/web_auth/login_profile.hpp"

#include <QDir>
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
    profile_.reset();
  }
  QDir(storage_path()).removeRecursively();
  QDir(cache_path()).removeRecursively();
}

}  // namespace app::web_auth
