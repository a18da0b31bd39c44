#pragma once

#include <string>

namespace ruvu::desktop {

// Hands `url` to the desktop's default handler for its scheme (x-scheme-handler/... in
// mimeapps.list), started in the background through GIO and never through a shell. False
// when the address has no scheme, or its scheme no handler.
bool openWithDefaultHandler(const std::string& url);

// Opens the file at `path` with the desktop's default application for its content type,
// through GIO. False when the file has no such application.
bool openWithDefaultApplication(const std::string& path);

// Shows the file at `path` selected in the desktop's file manager
// (org.freedesktop.FileManager1.ShowItems on the session bus), or, where no file manager
// answers that, opens its folder with the folder's default application. The file itself
// is never opened. False when the path has no file address.
bool showInFileManager(const std::string& path);

}  // namespace ruvu::desktop
