/*
 * Chooses the wording to show for a text and fills in its {name} placeholders. A single file-wide
 * pointer holds the lookup in force; each scope saves the one before it and puts it back, so
 * scopes have to end in the reverse order of their start. Cutting and filling share one path,
 * which checks the translation's placeholders first and falls back to the English.
 */
#include "ground/translation.h"

#include <optional>
#include <set>

namespace ruvu::texts {

namespace {

// The language the LanguageScope alive now holds; none means English.
Lookup current = nullptr;

// `text` cut at its {name} placeholders, when every brace belongs to one and the names
// are exactly `names`; nothing otherwise.
std::optional<std::vector<Piece>> cut(std::string_view text,
                                      const std::set<std::string_view>& names) {
  std::vector<Piece> cuts;
  std::set<std::string_view> found;
  // Start of the plain text not yet pushed: "Got {n} of" gives "Got ", the placeholder n, then "
  // of".
  std::size_t run = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // The loop jumps past the brace closing a placeholder, so one met here has no opener.
    if (text[at] == '}') return std::nullopt;
    if (text[at] != '{') continue;
    const std::size_t end = text.find_first_of("{}", at + 1);
    // Stopping at either brace rejects "{a{b}" as well as an unclosed "{" and an empty "{}".
    if (end == std::string_view::npos || text[end] != '}' || end == at + 1) return std::nullopt;
    if (at > run) cuts.push_back({text.substr(run, at - run)});
    const auto name = text.substr(at + 1, end - at - 1);
    cuts.push_back({name, true});
    found.insert(name);
    at = end;
    run = end + 1;
  }
  if (run < text.size()) cuts.push_back({text.substr(run)});
  // Compared as sets, so a translation may reorder or repeat placeholders.
  if (found != names) return std::nullopt;
  return cuts;
}

std::vector<Piece> piecesFor(const Text& text, const std::set<std::string_view>& names) {
  if (auto translated = cut(text.c_str(), names)) return *translated;
  if (auto english = cut(text.english(), names)) return *english;
  return {{text.english()}};  // a text of ours without those placeholders: shown as written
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

std::vector<Piece> pieces(const Text& text, std::initializer_list<std::string_view> names) {
  return piecesFor(text, std::set<std::string_view>(names));
}

std::string fill(const Text& text,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::set<std::string_view> names;
  for (const auto& value : values) names.insert(value.first);
  std::string out;
  for (const Piece& piece : piecesFor(text, names)) {
    if (!piece.placeholder) {
      out += piece.text;
      continue;
    }
    // Values are appended after the cutting, so braces inside them stay as they are.
    for (const auto& [name, value] : values) {
      if (name == piece.text) out += value;
    }
  }
  return out;
}

}  // namespace ruvu::texts
