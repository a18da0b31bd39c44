#include "linux/desktop/user_language.h"

#include <gtk/gtk.h>
#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "ground/identity.h"
#include "linux/desktop/resources.h"

namespace ruvu::desktop {

namespace {

const char* lookUp(const char* english) {
  // gettext answers the empty text with the catalogue's header; no text of ours is empty.
  if (english[0] == '\0') return english;
  return dgettext(identity::kFolderName, english);
}

bool isPlainC(int category) {
  const char* locale = std::setlocale(category, nullptr);
  if (locale == nullptr) return false;
  const std::string_view name(locale);
  return name == "C" || name == "POSIX";
}

// Sets the locale from the environment, and lets LANGUAGE choose the messages' language
// where the locale is the plain C one: its messages and its characters (so that --help
// prints the translation's letters) become C.UTF-8's.
void setLocaleFromEnvironment() {
  std::setlocale(LC_ALL, "");
  const char* language = std::getenv("LANGUAGE");
  if (language == nullptr || language[0] == '\0') return;
  for (const int category : {LC_MESSAGES, LC_CTYPE}) {
    if (isPlainC(category)) std::setlocale(category, "C.UTF-8");
  }
}

}  // namespace

UserLanguage::UserLanguage() : scope_(&lookUp) {
  setLocaleFromEnvironment();
  gtk_disable_setlocale();
  bindtextdomain(identity::kFolderName, localeFolder().c_str());
  bind_textdomain_codeset(identity::kFolderName, "UTF-8");
  textdomain(identity::kFolderName);
}

}  // namespace ruvu::desktop
