/*
 * Records a search's progress as CSV rows and reports stream failures as messages. Add has no
 * effect until Open has succeeded, and it reports nothing itself. A failed row leaves the stream's
 * error state set, so Close is where the caller learns of it.
 */
#include "cli/trace_file.h"

#include <cerrno>
#include <cstring>

#include "cli/cli_output.h"

namespace termplace {

bool TraceFile::Open(const std::string& path, std::string* err) {
  path_ = path;
  // Cleared so that an older error is not blamed on this file; if it stays 0, the message falls
  // back to "open failed".
  errno = 0;
  file_.open(path, std::ios::binary | std::ios::trunc);
  if (!file_) {
    if (err)
      *err = "--trace " + path +
             ": cannot write: " + (errno != 0 ? std::strerror(errno) : "open failed");
    return false;
  }
  file_ << "generation,best,mean,evaluations,seconds,best-unreliability,mean-unreliability,phase\n";
  file_.flush();
  return true;
}

void TraceFile::Add(const GenerationStats& stats, RunPhase phase) {
  if (!file_.is_open()) return;
  file_ << stats.generation << ',' << FormatReliability(stats.best) << ','
        << FormatReliability(stats.mean) << ',' << stats.evaluations << ','
        << FormatReliability(stats.seconds) << ',' << FormatReliability(stats.bestUnrel) << ','
        << FormatReliability(stats.meanUnrel) << ',' << PhaseName(phase) << '\n';
  // Written as the search goes, for whoever follows the file.
  file_.flush();
}

bool TraceFile::Close(std::string* err) {
  if (!file_.is_open()) return true;
  errno = 0;
  file_.close();
  // Also true when an earlier row failed, since closing does not clear the stream's error state.
  if (!file_) {
    if (err)
      *err = "--trace " + path_ +
             ": cannot write: " + (errno != 0 ? std::strerror(errno) : "write failed");
    return false;
  }
  return true;
}

}  // namespace termplace
