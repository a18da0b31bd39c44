/*
 * Turns GLib's ordered locale names into a list of spelling languages and hands it to the web
 * context. The engine's list is then read back, and if nothing was kept, the fallback language is
 * set instead.
 */
#include "linux/web/spelling.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace ruvu::desktop {

namespace {

constexpr const char* kFallbackLanguage = "en_US";

}  // namespace

std::vector<std::string> localeSpellingLanguages() {
  std::vector<std::string> languages;
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
    const std::string_view each(*name);
    if (each.empty() || each == "C" || each == "POSIX") continue;
    // With "de_AT.UTF-8", "de_AT", "de", "C" this leaves "de_AT" and "de": GLib lists the plain
    // forms as entries of their own.
    if (each.find_first_of(".@") != std::string_view::npos) continue;
    if (std::find(languages.begin(), languages.end(), each) == languages.end()) {
      languages.emplace_back(each);
    }
  }
  return languages;
}

void enableSpellChecking(WebKitWebContext* context) {
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  const auto languages = localeSpellingLanguages();
  // Borrows the strings of `languages`, which must stay alive and unchanged until the call below;
  // the extra slot holds the terminating null.
  std::vector<const gchar*> list;
  list.reserve(languages.size() + 1);
  for (const auto& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  // The engine keeps only the languages enchant has a dictionary for.
  webkit_web_context_set_spell_checking_languages(context, list.data());
  const gchar* const* kept = webkit_web_context_get_spell_checking_languages(context);
  if (kept == nullptr || *kept == nullptr) {
    const std::array<const gchar*, 2> fallback = {kFallbackLanguage, nullptr};
    webkit_web_context_set_spell_checking_languages(context, fallback.data());
  }
}

}  // namespace ruvu::desktop
