#include "linux/services/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ruvu::desktop {
namespace {

// An open file descriptor, closed when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Up to `most` bytes from `fd`; absent on a read error.
bool readUpTo(int fd, std::size_t most, std::string& out) {
  out.assign(most, '\0');
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t count = ::read(fd, out.data() + filled, out.size() - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  out.resize(filled);
  return true;
}

}  // namespace

OwnFileText readOwnFile(const std::string& path, std::size_t limit) {
  using State = OwnFileText::State;
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return {errno == ENOENT ? State::Missing : State::Unusable, {}};
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return {State::Unusable, {}};
  OwnFileText result{State::Unusable, {}};
  // One byte past the limit shows a file that grew after fstat.
  if (!readUpTo(fd.get(), limit + 1, result.text)) return {State::Unusable, {}};
  const bool whole = result.text.size() <= limit && status.st_size <= static_cast<off_t>(limit);
  if (whole && status.st_uid == ::geteuid()) {
    result.state = State::Read;
  } else if (result.text.size() > limit) {
    result.text.resize(limit);
  }
  return result;
}

}  // namespace ruvu::desktop
