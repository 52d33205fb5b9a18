#include "app/web_auth/login_profile.hpp"

#include <QFile>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace app::web_auth {

LoginProfile::LoginProfile() = default;
LoginProfile::~LoginProfile() = default;

QWebEngineProfile* LoginProfile::profile() {
  if (!profile_) {
    // A profile released by a sign-out may still have written to its
    // folders on the way out; they are removed again before it is used.
    if (QFile::exists(login_clear_marker())) {
      remove_login_site_data();
      QFile::remove(login_clear_marker());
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
    forget_login_site_data();
    return;
  }
  remove_login_site_data();
}

}  // namespace app::web_auth
