#pragma once

// Where the login pages keep their cookies and storage: one persistent,
// named web profile for the whole run, so a user who signed in once is not
// asked again on the next launch. Nothing of the web engine starts until
// the first web login asks for it. Main thread only.

#include <QString>

#include <memory>

#include "app/web_auth/login_site_data.hpp"

class QWebEngineProfile;

namespace app::web_auth {

class LoginProfile {
 public:
  // The storage name of the profile on disk.
  static constexpr const char* kStorageName = kLoginStorageName;

  LoginProfile();
  // Every page of the profile must be gone by then.
  ~LoginProfile();
  LoginProfile(const LoginProfile&) = delete;
  LoginProfile& operator=(const LoginProfile&) = delete;

  // The profile, made on the first call.
  QWebEngineProfile* profile();
  bool created() const { return profile_ != nullptr; }

  // Forgets every signed-in login: cookies, site storage and cache, on disk
  // and in the running profile. Called on sign-out, when no login page is
  // open.
  void clear_site_data();

  // The profile's folders under the user's data and cache folders.
  static QString storage_path() { return login_storage_path(); }
  static QString cache_path() { return login_cache_path(); }

 private:
  std::unique_ptr<QWebEngineProfile> profile_;
};

}  // namespace app::web_auth
