#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The user's language for the texts of texts.h. Each text is written there in English and
// marked with N_(…), the keyword po/ extracts the catalogue by; it is looked up in the
// user's language only when it is shown, so a text compared with what a label holds is
// compared in the language the label was given.
namespace ruvu::texts {

// Finds the text to show for an English text: its translation, or the English itself.
// The platform supplies one (gettext on the desktop); without one every text is English.
using Lookup = const char* (*)(const char* english);

// A text the user sees. It converts to the text in the user's language; english() is the
// catalogue's key. Only N_ makes one, so every text is where the catalogue looks.
class Text {
 public:
  const char* english() const { return english_; }
  // The text in the user's language; the pointer lives as long as the program.
  const char* c_str() const;
  // A text is shown wherever a string is.
  operator std::string() const { return c_str(); }

  friend bool operator==(std::string_view shown, const Text& text) {
    return shown == std::string_view(text.c_str());
  }

 private:
  consteval explicit Text(const char* english) : english_(english) {}
  friend consteval Text N_(const char* english);

  const char* english_;
};

// Marks an English text for the catalogue (xgettext's keyword) and makes it a Text.
consteval Text N_(const char* english) {
  return Text(english);
}

// Holds `lookup` as the texts' language for its own lifetime; the one before it comes back
// when it ends. The desktop platform keeps one for the run, a test its own.
class LanguageScope {
 public:
  explicit LanguageScope(Lookup lookup);
  LanguageScope(const LanguageScope&) = delete;
  LanguageScope& operator=(const LanguageScope&) = delete;
  ~LanguageScope();

 private:
  Lookup previous_;
};

// One piece of a text with placeholders: a run of the text itself, or a {name}.
struct Piece {
  std::string_view text;  // the run, or the placeholder's name
  bool placeholder = false;
};

// The text in the user's language cut at its {placeholders}, in its order. A translation
// whose placeholders are not exactly `names` (one lost, renamed or added, a stray brace)
// is not used: the English is cut instead, so no value is dropped or left as a brace.
// The pieces point into the text, which lives as long as the program.
std::vector<Piece> pieces(const Text& text, std::initializer_list<std::string_view> names);

// A text with placeholders ("Downloaded {file}") filled in: each {name} of pieces() is
// replaced by its value, which is never looked up itself.
std::string fill(const Text& text,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values);

}  // namespace ruvu::texts
