#include "ground/banner_text.h"

#include <algorithm>
#include <string_view>

namespace ruvu {
namespace {

constexpr char32_t kReplacement = U'\uFFFD';
constexpr char32_t kFirstStrongIsolate = U'\u2068';
constexpr char32_t kPopDirectionalIsolate = U'\u2069';
constexpr char32_t kEllipsis = U'\u2026';
constexpr std::size_t kIsolateCost = 2;  // FSI and PDI

// The code points of `text`, each maximal ill-formed subsequence read as one U+FFFD.
std::u32string decodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += lead;
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t point = 0;
    unsigned char low = 0x80;  // the range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      point = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      point = lead & 0x07;
      if (lead == 0xF0) low = 0x90;   // no overlong forms
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t taken = 1;
    for (; taken < length && i + taken < text.size(); ++taken) {
      const auto next = static_cast<unsigned char>(text[i + taken]);
      if (next < (taken == 1 ? low : 0x80) || next > (taken == 1 ? high : 0xBF)) break;
      point = (point << 6) | (next & 0x3F);
    }
    out += taken == length ? point : kReplacement;
    i += taken;
  }
  return out;
}

void appendUtf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

bool isControl(char32_t point) {
  return (point < 0x20 && point != U'\n') || (point >= 0x7F && point <= 0x9F);
}

// A line feed or U+2029 ends a bidirectional paragraph, and with it every isolate.
bool endsParagraph(char32_t point) {
  return point == U'\n' || point == U'\u2029';
}

bool isIsolateInitiator(char32_t point) {
  return point >= U'\u2066' && point <= U'\u2068';
}

// `line` without the isolate initiators and PDIs that do not pair up inside it.
std::u32string balancedIsolates(const std::u32string& line) {
  std::vector<std::size_t> open;
  std::vector<bool> unpaired(line.size(), false);
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (isIsolateInitiator(line[i])) {
      open.push_back(i);
    } else if (line[i] == kPopDirectionalIsolate) {
      if (open.empty()) {
        unpaired[i] = true;
      } else {
        open.pop_back();
      }
    }
  }
  for (const auto i : open) unpaired[i] = true;
  std::u32string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (!unpaired[i]) out += line[i];
  }
  return out;
}

struct Segment {
  std::u32string text;
  bool isolated = false;

  std::size_t cost() const { return text.size() + (isolated ? kIsolateCost : 0); }
};

// The part's code points as segments: fixed text as one, a supplied run as one isolated
// segment per line with text in it and the line breaks between them as fixed segments.
void appendSegments(std::vector<Segment>& segments, const BannerPart& part) {
  auto points = decodeUtf8(part.text);
  std::erase_if(points, isControl);
  if (!part.supplied) {
    segments.push_back({std::move(points), false});
    return;
  }
  auto begin = points.begin();
  while (true) {
    const auto end = std::find_if(begin, points.end(), endsParagraph);
    if (auto line = balancedIsolates(std::u32string(begin, end)); !line.empty()) {
      segments.push_back({std::move(line), true});
    }
    if (end == points.end()) break;
    segments.push_back({std::u32string(1, *end), false});
    begin = end + 1;
  }
}

void appendSegment(std::string& out, const Segment& segment) {
  if (segment.isolated) appendUtf8(out, kFirstStrongIsolate);
  for (const auto point : segment.text) appendUtf8(out, point);
  if (segment.isolated) appendUtf8(out, kPopDirectionalIsolate);
}

}  // namespace

std::string bannerText(const std::vector<BannerPart>& parts, std::size_t limit) {
  std::vector<Segment> segments;
  for (const auto& part : parts) appendSegments(segments, part);

  std::size_t total = 0;
  for (const auto& segment : segments) total += segment.cost();
  std::string out;
  if (total <= limit) {
    for (const auto& segment : segments) appendSegment(out, segment);
    return out;
  }

  std::size_t room = limit == 0 ? 0 : limit - 1;  // one code point is kept for the "…"
  for (const auto& segment : segments) {
    if (segment.cost() <= room) {
      appendSegment(out, segment);
      room -= segment.cost();
      continue;
    }
    if (!segment.isolated) {
      appendSegment(out, {segment.text.substr(0, room), false});
    } else if (room > kIsolateCost) {
      // The cut may leave an initiator without its PDI inside the run.
      auto head = balancedIsolates(segment.text.substr(0, room - kIsolateCost));
      if (!head.empty()) appendSegment(out, {std::move(head), true});
    }
    break;
  }
  if (limit > 0) appendUtf8(out, kEllipsis);
  return out;
}

}  // namespace ruvu
