/*
 * Derives the login profile's two folders from the application's name and deletes them, optionally
 * leaving a marker file that has LoginProfile delete them again.
 */
#include "app/web_auth/login_site_data.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace app::web_auth {

namespace {

QString under(QStandardPaths::StandardLocation location) {
  return QStandardPaths::writableLocation(location) + QStringLiteral("/QtWebEngine/") +
         QString::fromLatin1(kLoginStorageName);
}

}  // namespace

QString login_storage_path() { return under(QStandardPaths::AppDataLocation); }
QString login_cache_path() { return under(QStandardPaths::CacheLocation); }
// A sibling of the storage folder, not inside it, so removing that folder leaves the marker
// standing.
QString login_clear_marker() { return login_storage_path() + QStringLiteral(".clear"); }

void remove_login_site_data() {
  QDir(login_storage_path()).removeRecursively();
  QDir(login_cache_path()).removeRecursively();
}

void forget_login_site_data() {
  // Opening a file does not create missing parent folders.
  QDir().mkpath(QFileInfo(login_clear_marker()).path());
  QFile marker(login_clear_marker());
  (void)marker.open(QIODevice::WriteOnly);
  remove_login_site_data();
}

}  // namespace app::web_auth
