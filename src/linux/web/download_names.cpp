#include "linux/web/download_names.h"

namespace ruvu::desktop {

namespace {

constexpr std::string_view kFallbackName = "download";
// An extension longer than this is not kept whole when the name is shortened.
constexpr std::size_t kLongestExtension = 16;

bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

// The length of the direction mark, embedding, override or isolate (U+061C, U+200E,
// U+200F, U+202A to U+202E, U+2066 to U+2069) in UTF-8 at `at`, or 0: such a character
// would show the name in another order than it is ("exe.pdf" from "\u202Efdp.exe").
std::size_t directionMarkAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) {
    return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0;
  };
  if (byte(0) == 0xD8 && byte(1) == 0x9C) return 2;  // U+061C
  if (byte(0) != 0xE2) return 0;
  const unsigned char second = byte(1);
  const unsigned char third = byte(2);
  if (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) {
    return 3;
  }
  if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return 3;
  return 0;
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
  for (std::size_t i = 0; i < suggested.size(); ++i) {
    if (const auto mark = directionMarkAt(suggested, i); mark > 0) {
      i += mark - 1;
      continue;
    }
    if (!isControl(static_cast<unsigned char>(suggested[i]))) name.push_back(suggested[i]);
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
