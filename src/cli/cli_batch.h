// The batch command: the eval, one, ga and exhaustive commands of a jobs file, each one JSON
// line in an output file that a rerun completes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace termplace {

/// One command of a jobs file.
struct BatchJob {
  std::size_t job = 0;             ///< its number among the jobs, from 1
  std::size_t line = 0;            ///< its line in the file, from 1
  std::string command;             ///< the line as written, blanks at both ends removed
  std::vector<std::string> words;  ///< its arguments, quotes removed
  std::size_t vertices = 0;        ///< vertices of its graph
};

/// Splits a command line into words as a shell would for plain arguments: blanks separate,
/// '...' and "..." quote, a backslash outside single quotes takes the next character as it is.
/// False with the reason in *err for an unclosed quote. Cost O(length).
[[nodiscard]] bool SplitCommandLine(const std::string& line, std::vector<std::string>* words,
                                    std::string* err);

/// Reads the jobs of a jobs file: one command per line, the arguments of eval, one, ga or
/// exhaustive as typed after the program's name; blank lines and lines starting with '#' are
/// skipped. Every command is parsed and its graph file loaded; the first bad line refuses the
/// file with "JOBS line N: reason" in *err. Cost: one parse and one graph load per job.
[[nodiscard]] bool ReadBatchJobs(const std::string& path, std::vector<BatchJob>* jobs,
                                 std::string* err);

/// The expected cost of a job, in evaluations of one layout times the vertex count, for running
/// the longest first. Cost O(arguments) plus one graph load.
double ExpectedJobCost(const BatchJob& job);

/// The job numbers an output file already holds whole, each under the same command as in
/// `jobs`. A last line cut short by an interruption is removed from the file. False with the
/// reason in *err when the file exists but cannot be read or repaired. Cost O(file size).
[[nodiscard]] bool ReadFinishedJobs(const std::string& path, const std::vector<BatchJob>& jobs,
                                    std::vector<bool>* finished, std::string* err);

/// Runs one job in this process and returns its JSON line (without its end of line):
/// {"job", "command", "result"} with the object the command prints with --json, or
/// {"job", "command", "error": {"message", "status"}}. `threads`, when above 0, is given to a
/// job whose line does not choose its own. Cost: the job's.
std::string RunBatchJob(const BatchJob& job, int threads);

}  // namespace termplace
