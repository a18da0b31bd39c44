#include "ground/banner_text.h"

#include "ground/utf8.h"

#include <algorithm>
#include <string_view>

namespace ruvu {
namespace {

constexpr char32_t kFirstStrongIsolate = U'\u2068';
constexpr char32_t kPopDirectionalIsolate = U'\u2069';
constexpr char32_t kEllipsis = U'\u2026';
constexpr std::size_t kIsolateCost = 2;  // FSI and PDI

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
