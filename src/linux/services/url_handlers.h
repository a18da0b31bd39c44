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

}  // namespace ruvu::desktop
