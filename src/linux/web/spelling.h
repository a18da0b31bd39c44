#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace ruvu::desktop {

// The spelling languages of the user's locale, best first, from GLib's language names
// ("de_AT.UTF-8", "de_AT", "de", "C"): the plain language and country names, without
// encodings, modifiers or the C locale.
std::vector<std::string> localeSpellingLanguages();

// Turns spell checking on in `context`'s text fields, in the languages of the user's
// locale that have a dictionary, or in American English when none has.
void enableSpellChecking(WebKitWebContext* context);

}  // namespace ruvu::desktop
