/*
 * Writes a finished string to a file in one go, and formats coordinates for the writers that build
 * such strings.
 */
#include "drawing/text_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace termplace {

bool WriteTextFile(const std::string& path, const std::string& text, std::string* err) {
  errno = 0;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    if (err) *err = path + ": cannot write: " + (errno != 0 ? std::strerror(errno) : "open failed");
    return false;
  }
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so an error such as a full disk may show only now; the stream must
  // be tested after it.
  file.close();
  if (!file) {
    if (err)
      *err = path + ": cannot write: " + (errno != 0 ? std::strerror(errno) : "write failed");
    return false;
  }
  return true;
}

std::string CoordinateText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

}  // namespace termplace
