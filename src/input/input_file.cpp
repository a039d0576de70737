/*
 * Opens a regular file or a FIFO without blocking, refuses other kinds, and hands out its bytes in
 * blocks under a byte limit and a limit on silence. Open must succeed before Read: it stores the
 * descriptor, the kind, the bounds and the text used in messages, and Read adds up the delivered
 * bytes in read_ across calls. ReadInputFile drives both in a loop and hands over the bytes only
 * once the end is reached. A failure returns false with its reason in *err, which may be null.
 */
#include "input/input_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace termplace {

namespace {

bool Fail(std::string* err, std::string reason) {
  if (err) *err = std::move(reason);
  return false;
}

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Whole seconds are shown as seconds, other waits in milliseconds: 10000 gives "10 s", 1500 gives
// "1500 ms".
std::string WaitText(std::chrono::milliseconds wait) {
  const auto ms = wait.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

}  // namespace

std::string QuoteForMessage(std::string_view text, std::size_t limit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown = "'";
  const std::size_t kept = text.size() > limit ? limit : text.size();
  for (std::size_t i = 0; i < kept; ++i) {
    // Unsigned, so that byte 0xC3 is 195 and not negative: the shift then stays within kHex, and
    // the byte is shown as \xC3.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 32 && byte < 127) {
      shown.push_back(text[i]);
    } else {
      shown += "\\x";
      shown.push_back(kHex[byte >> 4]);
      shown.push_back(kHex[byte & 15]);
    }
  }
  if (kept < text.size()) shown += "...";
  shown += "'";
  return shown;
}

// fd_ stays -1 until Open has accepted a file; a refusing Open closes its descriptor itself.
InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool InputFile::Open(const std::string& path, const std::string& what, InputBounds bounds,
                     std::string* err) {
  bounds_ = bounds;
  named_ = what + " \"" + path + "\"";
  // Not blocking: opening a FIFO without a writer would otherwise wait for one forever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno != 0 ? errno : ENOENT;
    return Fail(err, "Cannot open " + named_ + ": " + std::strerror(error) + ".");
  }
  struct stat status {};
  // Asked of the open descriptor, not of the path, so the answer is about the very file that will
  // be read.
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    ::close(fd);
    return Fail(err, "Cannot open " + named_ + ": " + std::strerror(error) + ".");
  }
  if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode)) {
    ::close(fd);
    return Fail(err, "Cannot read " + named_ + ": it is " + KindOf(status.st_mode) +
                         "; only a regular file or a pipe is read.");
  }
  // A FIFO has no length to check in advance; Read's count catches a long one, and also a file
  // that grows after this check.
  if (S_ISREG(status.st_mode) && static_cast<std::uintmax_t>(status.st_size) > bounds.byteLimit) {
    ::close(fd);
    return Fail(err, "Cannot read " + named_ + ": it holds " + std::to_string(status.st_size) +
                         " bytes, more than the " + std::to_string(bounds.byteLimit) +
                         " this kind of file may hold.");
  }
  fd_ = fd;
  pipe_ = S_ISFIFO(status.st_mode);
  read_ = 0;
  return true;
}

bool InputFile::Read(char* data, std::size_t size, std::size_t* got, std::string* err) {
  *got = 0;
  // Reached when a caller goes on after the limit was passed. Without it room would be 0, and a
  // read of 0 bytes would look like the end of the file.
  if (read_ > bounds_.byteLimit) {
    return Fail(err, "Cannot read " + named_ + ": it holds more than the " +
                         std::to_string(bounds_.byteLimit) + " bytes this kind of file may hold.");
  }
  // One byte beyond the limit is asked for, so that a file of exactly the limit is read whole
  // and a longer one is known to be longer.
  const std::size_t room = bounds_.byteLimit + 1 - read_;
  if (size > room) size = room;
  while (true) {
    if (pipe_) {
      pollfd wait{fd_, POLLIN, 0};
      // The wait starts anew for each block, so pipeWait bounds one silence, not the whole
      // reading.
      const int ready = ::poll(&wait, 1, static_cast<int>(bounds_.pipeWait.count()));
      if (ready < 0) {
        if (errno == EINTR) continue;
        return Fail(err, "Cannot read " + named_ + ": " + std::strerror(errno) + ".");
      }
      if (ready == 0) {
        return Fail(err, "Cannot read " + named_ + ": the pipe delivered nothing for " +
                             WaitText(bounds_.pipeWait) + " (no writer?).");
      }
      // POLLIN stays set while data is left, even after the writer has closed, so the last bytes
      // are read before the end is reported.
      if ((wait.revents & POLLIN) == 0) return true;  // the writer has closed: the end
    }
    const ssize_t count = ::read(fd_, data, size);
    if (count < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Fail(err, "Cannot read " + named_ + ": " + std::strerror(errno) + ".");
    }
    *got = static_cast<std::size_t>(count);
    read_ += *got;
    if (read_ > bounds_.byteLimit) {
      return Fail(err, "Cannot read " + named_ + ": it holds more than the " +
                           std::to_string(bounds_.byteLimit) +
                           " bytes this kind of file may hold.");
    }
    return true;
  }
}

bool ReadInputFile(const std::string& path, const std::string& what, InputBounds bounds,
                   std::string* bytes, std::string* err) {
  InputFile file;
  if (!file.Open(path, what, bounds, err)) return false;
  // Gathered apart, so that *bytes keeps its old content when a later block fails.
  std::string read;
  char block[64 * 1024];
  while (true) {
    std::size_t got = 0;
    if (!file.Read(block, sizeof block, &got, err)) return false;
    if (got == 0) break;
    read.append(block, got);
  }
  *bytes = std::move(read);
  return true;
}

}  // namespace termplace
