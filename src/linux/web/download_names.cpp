#include "linux/web/download_names.h"

namespace ruvu::desktop {

namespace {

constexpr std::string_view kFallbackName = "download";
// An extension longer than this is not kept whole when the name is shortened.
constexpr std::size_t kLongestExtension = 16;

bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

bool isContinuationByte(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The first `length` bytes of `text`, shortened to end on a whole UTF-8 character.
std::string_view cutAtCharacter(std::string_view text, std::size_t length) {
  if (length >= text.size()) return text;
  while (length > 0 && isContinuationByte(static_cast<unsigned char>(text[length]))) --length;
  return text.substr(0, length);
}

// Where the extension starts (its dot), or npos; a leading dot starts no extension.
std::size_t extensionStart(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot == 0 ? std::string_view::npos : dot;
}

}  // namespace

std::string safeFileName(std::string_view suggested) {
  if (const auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos) {
    suggested.remove_prefix(slash + 1);
  }
  std::string name;
  name.reserve(suggested.size());
  for (const char c : suggested) {
    if (!isControl(static_cast<unsigned char>(c))) name.push_back(c);
  }
  const auto first = name.find_first_not_of(". ");
  if (first == std::string::npos) return std::string(kFallbackName);
  name.erase(0, first);
  name.erase(name.find_last_not_of(' ') + 1);

  if (name.size() > kLongestFileName) {
    const auto dot = extensionStart(name);
    const std::string extension = dot != std::string::npos && name.size() - dot <= kLongestExtension
                                      ? name.substr(dot)
                                      : std::string();
    name = std::string(cutAtCharacter(name, kLongestFileName - extension.size())) + extension;
  }
  return name;
}

std::string numberedFileName(std::string_view name, int n) {
  if (n <= 0) return std::string(name);
  const auto dot = extensionStart(name);
  const auto stem = name.substr(0, dot);
  const auto extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  return std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
}

}  // namespace ruvu::desktop
