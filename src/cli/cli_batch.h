// The batch command: the eval, one, ga and exhaustive commands of a jobs file, each one JSON
// line in an output file that a rerun completes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/stop_signals.h"

namespace termplace {

/// One command of a jobs file.
struct BatchJob {
  std::size_t job = 0;             ///< its number among the jobs, from 1
  std::size_t line = 0;            ///< its line in the file, from 1
  std::string command;             ///< the line as written, blanks at both ends removed
  std::vector<std::string> words;  ///< its arguments, quotes removed
  std::string file;                ///< its graph file
  std::size_t vertices = 0;        ///< vertices of its graph
};

/// Splits a command line into words as a shell would for plain arguments: blanks separate,
/// '...' and "..." quote, a backslash outside single quotes takes the next character as it is.
/// False with the reason in *err for an unclosed quote. Cost O(length).
[[nodiscard]] bool SplitCommandLine(const std::string& line, std::vector<std::string>* words,
                                    std::string* err);

/// Most bytes a jobs file may hold.
inline constexpr std::size_t kJobsFileByteLimit = std::size_t{16} << 20;
/// Most bytes one line of a jobs file may hold.
inline constexpr std::size_t kJobLineLimit = 4096;

/// Reads the jobs of a jobs file (a regular file or a pipe, at most kJobsFileByteLimit bytes,
/// lines of at most kJobLineLimit bytes): one command per line, the arguments of eval, one, ga or
/// exhaustive as typed after the program's name; blank lines and lines starting with '#' are
/// skipped. Every command is parsed and its graph file loaded; the first bad line refuses the
/// file with "JOBS line N: reason" in *err. Cost: one parse and one graph load per job.
[[nodiscard]] bool ReadBatchJobs(const std::string& path, std::vector<BatchJob>* jobs,
                                 std::string* err);

/// The expected cost of a job, in evaluations of one layout times the vertex count, for running
/// the longest first. Cost O(arguments) plus one graph load.
double ExpectedJobCost(const BatchJob& job);

/// The job numbers an output file already holds whole, each under the same command as in
/// `jobs`. A last line cut short by an interruption (the start of a result line without its
/// end) is removed from the file. A file that is not such an output is refused, never cut: one
/// that is not a regular file, or holds a line that is not a result line (its number is
/// given), or ends in anything but a whole or cut result line. False with the reason in *err
/// then, and when the file exists but cannot be read or repaired. Cost O(file size).
[[nodiscard]] bool ReadFinishedJobs(const std::string& path, const std::vector<BatchJob>& jobs,
                                    std::vector<bool>* finished, std::string* err);

/// Runs one job in this process and returns its JSON line (without its end of line):
/// {"job", "command", "result"} with the object the command prints with --json, or
/// {"job", "command", "error": {"message", "status"}}. `threads`, when above 0, is given to a
/// job whose line does not choose its own. A job ended early by `stop` (may be null) returns
/// "": it has no line, and a rerun runs it again. A job refused because its graph file could
/// not be read (removed since the jobs were checked, or not there on this process) is marked
/// with "retry": true in its error, which RunBatch does not write: a rerun runs it again too.
/// Cost: the job's.
std::string RunBatchJob(const BatchJob& job, int threads, StopRequest* stop = nullptr);

}  // namespace termplace
