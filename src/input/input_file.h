// Reading an input file within bounds: only a regular file or a pipe that delivers is read, never
// more than a given number of bytes, and a pipe that stays silent is given up after a wait.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace termplace {

/// How long a pipe may stay silent before its reading is given up.
inline constexpr std::chrono::milliseconds kPipeWait{10000};

/// Longest text of a file shown in a message; longer texts are cut with "...".
inline constexpr std::size_t kQuotedTextLimit = 40;

/// `text` as a message shows it: in single quotes, bytes outside printable ASCII as \xNN, cut
/// after `limit` bytes with "..." so that a huge line is never echoed whole. O(min(size, limit)).
std::string QuoteForMessage(std::string_view text, std::size_t limit = kQuotedTextLimit);

/// The bounds of one read.
struct InputBounds {
  std::size_t byteLimit = 0;                       ///< most bytes read; more is refused
  std::chrono::milliseconds pipeWait = kPipeWait;  ///< longest silence of a pipe
};

/// An open input file read in blocks. Regular files and pipes (FIFOs, standard input through
/// /dev/stdin) are read; a directory, a terminal, a device such as /dev/zero or a socket is
/// refused when opened. A pipe without a writer does not block: it is given up after the wait.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  /// Opens `path`; `what` names it in messages ("the graph file"). False with the reason in
  /// *err, naming the file.
  [[nodiscard]] bool Open(const std::string& path, const std::string& what, InputBounds bounds,
                          std::string* err);

  /// Reads up to `size` bytes into `data`; *got is 0 at the end of the file. False with the
  /// reason in *err on a read error, a silent pipe or a file longer than the byte limit.
  [[nodiscard]] bool Read(char* data, std::size_t size, std::size_t* got, std::string* err);

 private:
  int fd_ = -1;
  bool pipe_ = false;
  std::size_t read_ = 0;
  InputBounds bounds_;
  std::string named_;  ///< `what` and the quoted path, for messages
};

/// Reads the whole of `path` (at most bounds.byteLimit bytes) into *bytes. False with the reason
/// in *err, naming the file as `what`. O(size of the file).
[[nodiscard]] bool ReadInputFile(const std::string& path, const std::string& what,
                                 InputBounds bounds, std::string* bytes, std::string* err);

}  // namespace termplace
