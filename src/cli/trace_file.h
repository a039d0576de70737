// The per-generation record of a search, as a CSV file.
#pragma once

#include <fstream>
#include <string>

#include "search/run_display.h"

namespace termplace {

/// A CSV file with the header
/// "generation,best,mean,evaluations,seconds,best-unreliability,mean-unreliability,phase" (the
/// first five columns as they always were) and one row per finished generation (phase
/// "generations") and per step of the local search that follows (phase "local-search": the
/// last generation's number, the best so far, the mean of the step's layouts). Every row is
/// flushed as it is written, so the file can be followed while the search runs; numbers with
/// 17 significant digits, so that they read back exactly as the search reported them.
class TraceFile {
 public:
  /// Creates (or empties) the file and writes the header. Returns false with the reason in `err`.
  [[nodiscard]] bool Open(const std::string& path, std::string* err);
  /// Appends one row of `phase` and flushes it (ignored when the file is not open).
  void Add(const GenerationStats& stats, RunPhase phase);
  /// Flushes and closes the file. Returns false with the reason in `err` when a write failed.
  [[nodiscard]] bool Close(std::string* err);

 private:
  std::string path_;
  std::ofstream file_;
};

}  // namespace termplace
