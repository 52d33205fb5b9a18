#pragma once

// Where the login pages keep their cookies, storage and cache: the folders
// of the persistent web profile, under the user's data and cache folders.
// Knowing them needs nothing of the web engine, so the program can forget
// a signed-in login without starting it. Main thread only (the folders
// follow the application's name).

#include <QString>

namespace app::web_auth {

// The storage name of the profile on disk.
inline constexpr const char* kLoginStorageName = "7A48AF1D-4B08-4F37-9F4F-5D6E813FE2A4";

QString login_storage_path();
QString login_cache_path();

// Removes both folders.
void remove_login_site_data();

// Present while folders that a released profile may still write to are to
// be removed again before the next profile uses them.
QString login_clear_marker();

// Removes both folders and leaves the marker: an engine that is still
// ending (a profile just released, a login helper told to end) may write
// its files back, and the next profile removes them before it starts.
void forget_login_site_data();

}  // namespace app::web_auth
