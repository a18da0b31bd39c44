#pragma once

#include "ground/translation.h"

namespace ruvu::desktop {

// The user's language for the program's texts, through gettext: the locale from the
// environment, the catalogue bound from localeFolder() in UTF-8, and the lookup the texts
// of ground/texts.h use while this lives. Made before GTK starts (GTK is told not to set
// the locale again).
//
// LANGUAGE is honoured in the C locale too: glibc ignores it while the messages locale is
// "C" or "POSIX", so the messages locale becomes C.UTF-8 there when LANGUAGE names one.
class UserLanguage {
 public:
  UserLanguage();
  UserLanguage(const UserLanguage&) = delete;
  UserLanguage& operator=(const UserLanguage&) = delete;
  ~UserLanguage() = default;

 private:
  texts::LanguageScope scope_;
};

}  // namespace ruvu::desktop
