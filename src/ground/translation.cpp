#include "ground/translation.h"

#include <set>

namespace ruvu::texts {

namespace {

// The language the LanguageScope alive now holds; none means English.
Lookup current = nullptr;

// The names of the {name} placeholders of `text`, or nothing when a brace is unbalanced.
bool placeholdersOf(std::string_view text, std::set<std::string_view>& names) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '}') return false;
    if (text[at] != '{') continue;
    const std::size_t end = text.find_first_of("{}", at + 1);
    if (end == std::string_view::npos || text[end] != '}' || end == at + 1) return false;
    names.insert(text.substr(at + 1, end - at - 1));
    at = end;
  }
  return true;
}

std::string filled(std::string_view pattern,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string out;
  out.reserve(pattern.size());
  for (std::size_t at = 0; at < pattern.size();) {
    if (pattern[at] != '{') {
      out += pattern[at++];
      continue;
    }
    const std::size_t end = pattern.find('}', at);
    const std::string_view name = pattern.substr(at + 1, end - at - 1);
    for (const auto& [key, value] : values) {
      if (key == name) {
        out += value;
        break;
      }
    }
    at = end + 1;
  }
  return out;
}

}  // namespace

const char* Text::c_str() const {
  if (current == nullptr) return english_;
  const char* shown = current(english_);
  return shown != nullptr ? shown : english_;
}

LanguageScope::LanguageScope(Lookup lookup) : previous_(current) {
  current = lookup;
}

LanguageScope::~LanguageScope() {
  current = previous_;
}

std::string fill(const Text& text,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::set<std::string_view> given;
  for (const auto& value : values) given.insert(value.first);
  std::set<std::string_view> english;
  const bool englishWellFormed = placeholdersOf(text.english(), english);
  std::set<std::string_view> shown;
  const std::string_view translated = text.c_str();
  if (englishWellFormed && placeholdersOf(translated, shown) && shown == english &&
      shown == given) {
    return filled(translated, values);
  }
  return englishWellFormed ? filled(text.english(), values) : std::string(text.english());
}

}  // namespace ruvu::texts
