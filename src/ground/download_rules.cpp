#include "ground/download_rules.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "ground/banner_text.h"
#include "ground/utf8.h"

namespace ruvu {
namespace {

// Types opened by viewers, compared whole.
constexpr auto kViewedTypes = std::to_array<std::string_view>({
    // Documents.
    "application/pdf",
    "application/rtf",
    "application/epub+zip",
    "application/msword",
    "application/vnd.ms-excel",
    "application/vnd.ms-powerpoint",
    "application/vnd.oasis.opendocument.text",
    "application/vnd.oasis.opendocument.spreadsheet",
    "application/vnd.oasis.opendocument.presentation",
    "application/vnd.oasis.opendocument.graphics",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    "application/vnd.openxmlformats-officedocument.presentationml.presentation",
    // Plain text.
    "text/plain",
    "text/csv",
    "text/markdown",
    "text/x-log",
    "text/rtf",
    // Archives, opened by an archive viewer.
    "application/zip",
    "application/x-tar",
    "application/gzip",
    "application/x-gzip",
    "application/x-compressed-tar",
    "application/x-bzip",
    "application/x-bzip2",
    "application/x-bzip-compressed-tar",
    "application/x-bzip2-compressed-tar",
    "application/x-xz",
    "application/x-xz-compressed-tar",
    "application/x-7z-compressed",
    "application/x-rar",
    "application/vnd.rar",
    "application/x-rar-compressed",
    "application/zstd",
    "application/x-zstd-compressed-tar",
    "application/x-lzma",
    "application/x-lzip",
    // An empty file: nothing in it can run.
    "application/x-zerosize",
    // Spelled both ways by the desktop's type database.
    "application/x-zip-compressed",
    "application/x-7z",
});

// Whole families of viewed types, but for members that can carry script.
constexpr auto kViewedFamilies = std::to_array<std::string_view>({"image/", "audio/", "video/"});
constexpr auto kScriptableImages =
    std::to_array<std::string_view>({"image/svg+xml", "image/svg+xml-compressed"});

bool isViewed(std::string_view type) {
  if (std::find(kViewedTypes.begin(), kViewedTypes.end(), type) != kViewedTypes.end()) {
    return true;
  }
  if (std::find(kScriptableImages.begin(), kScriptableImages.end(), type) !=
      kScriptableImages.end()) {
    return false;
  }
  return std::any_of(kViewedFamilies.begin(), kViewedFamilies.end(), [&](auto family) {
    return type.size() > family.size() && type.starts_with(family);
  });
}

constexpr char32_t kEllipsis = U'\u2026';
// The longest extension kept whole when a name is shortened, in code points.
constexpr std::size_t kLongestKeptExtension = 16;
// FSI and PDI around the supplied name.
constexpr std::size_t kIsolateCost = 2;

// Line breaks and white space of any kind, each read as one space.
bool isSpace(char32_t p) {
  return p == U' ' || p == U'\t' || p == U'\n' || p == U'\v' || p == U'\f' || p == U'\r' ||
         p == 0x85 || p == 0xA0 || p == 0x1680 || (p >= 0x2000 && p <= 0x200A) || p == 0x2028 ||
         p == 0x2029 || p == 0x202F || p == 0x205F || p == 0x3000 || p == 0x180E;
}

// Characters dropped from a name: controls, and the marks, embeddings, overrides and
// isolates that would show a name in another order than it is ("exe.pdf" from
// "\u202Efdp.exe").
bool isDropped(char32_t p) {
  return (p < 0x20 && !isSpace(p)) || (p >= 0x7F && p <= 0x9F && p != 0x85) || p == 0x061C ||
         p == 0x200B || p == 0x200E || p == 0x200F || (p >= 0x202A && p <= 0x202E) ||
         (p >= 0x2066 && p <= 0x2069) || p == 0xFEFF;
}

std::u32string cleanedName(std::string_view fileName) {
  std::u32string out;
  bool pendingSpace = false;
  for (const auto point : decodeUtf8(fileName)) {
    if (isDropped(point)) continue;
    if (isSpace(point)) {
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out += U' ';
    pendingSpace = false;
    out += point;
  }
  return out;
}

}  // namespace

bool opensInViewer(const std::vector<std::string>& contentTypes) {
  return !contentTypes.empty() &&
         std::all_of(contentTypes.begin(), contentTypes.end(),
                     [](const std::string& type) { return isViewed(type); });
}

std::string downloadTitle(const texts::Text& text, std::string_view fileName) {
  const auto pieces = texts::pieces(text, {"file"});
  std::size_t fixed = kIsolateCost;
  for (const auto& piece : pieces) {
    if (!piece.placeholder) fixed += decodeUtf8(piece.text).size();
  }
  std::u32string name = cleanedName(fileName);
  const std::size_t room = kTitleLimit > fixed ? kTitleLimit - fixed : 0;
  if (name.size() > room && room > 1) {
    const auto dot = name.rfind(U'.');
    std::u32string extension;
    if (dot != std::u32string::npos && dot > 0 && name.size() - dot <= kLongestKeptExtension &&
        name.size() - dot < room) {
      extension = name.substr(dot);
    }
    name = name.substr(0, room - 1 - extension.size()) + kEllipsis + extension;
  }
  std::vector<BannerPart> parts;
  for (const auto& piece : pieces) {
    parts.push_back(piece.placeholder ? BannerPart{encodeUtf8(name), true}
                                      : BannerPart{std::string(piece.text), false});
  }
  return bannerText(parts, kTitleLimit);
}

std::string byteSizeText(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  constexpr std::array<const char*, 5> kUnits = {"kB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(bytes) / 1000.0;
  std::size_t unit = 0;
  while (value >= 999.95 && unit + 1 < kUnits.size()) {
    value /= 1000.0;
    ++unit;
  }
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.1f %s", value, kUnits[unit]);
  return text.data();
}

}  // namespace ruvu
