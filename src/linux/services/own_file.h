#pragma once

#include <cstddef>
#include <string>

namespace ruvu::desktop {

// One of the program's own small files (settings, the autostart entry, the list of
// downloads under way), read so that nothing placed at its path can hold or flood
// start-up: opened without blocking (a FIFO never waits for a writer), taken only from a
// regular file (a symbolic link only to one), read to at most a limit.
struct OwnFileText {
  enum class State {
    Missing,   // nothing at the path
    Read,      // a regular file this user owns of at most the limit, read whole
    Unusable,  // anything else: not a regular file, another's, larger than the limit, unreadable
  };
  State state = State::Missing;
  // The whole file when Read; of a regular file that is another's or too large, its first
  // `limit` bytes; empty otherwise.
  std::string text;
};

OwnFileText readOwnFile(const std::string& path, std::size_t limit);

}  // namespace ruvu::desktop
