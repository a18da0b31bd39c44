#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ground/translation.h"

namespace ruvu {

// Whether a saved download may be opened with the desktop's default application for it:
// only when every type it was taken for (by its name and by its first bytes) is one whose
// applications view rather than run — documents, images but SVG, audio, video, plain text
// and archives. Anything else (programs, scripts, desktop entries, installers, Java
// archives, web pages, SVG, unknown data, no type at all) is shown in its folder instead.
// Types are compared whole: a script is a kind of text to the desktop, not text here.
bool opensInViewer(const std::vector<std::string>& contentTypes);

// A notification title naming a downloaded file: `text` in the user's language with its
// {file} placeholder replaced by the file's name, cleaned as a desk's supplied text is (invalid
// UTF-8 replaced, control and direction characters dropped, line breaks and runs of white space
// made one space, no white space at either end) and isolated, and at most kTitleLimit code points
// in all: a longer name loses the end of its stem, marked "…", and keeps its extension.
std::string downloadTitle(const texts::Text& text, std::string_view fileName);

// A byte count for people: "512 bytes", "3.2 kB", "10.5 MB", "2.1 GB" (powers of 1000).
std::string byteSizeText(std::uint64_t bytes);

}  // namespace ruvu
