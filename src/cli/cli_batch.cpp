#include "cli/cli_batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/cli_app.h"
#include "cli/cli_commands.h"
#include "cli/command_kit.h"
#include "cli/process_team.h"
#include "input/input_file.h"
#include "input/network_file.h"
#include "search/exhaustive.h"
#include "search/usable_cores.h"

namespace termplace {
namespace {

using Json = nlohmann::ordered_json;

/// The subcommands a jobs file may hold.
bool IsBatchCommand(const std::string& name) {
  // RunBatchJob may append --json and --threads to a job, and these four subcommands declare both
  // options. A name added here needs them too.
  return name == "eval" || name == "one" || name == "ga" || name == "exhaustive";
}

/// The value of option `name` among `words` ("--name VALUE" or "--name=VALUE"), or "".
std::string OptionValue(const std::vector<std::string>& words, const std::string& name) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The first match wins. A name standing last has no value after it and is passed over, which
    // the bound on i + 1 ensures.
    if (words[i] == name && i + 1 < words.size()) return words[i + 1];
    // The "=" belongs to the compared prefix, so "--pop=50" gives "50" while a longer option that
    // merely starts with "--pop" does not match.
    if (words[i].rfind(name + "=", 0) == 0) return words[i].substr(name.size() + 1);
  }
  return {};
}

bool HasOption(const std::vector<std::string>& words, const std::string& name) {
  return std::any_of(words.begin(), words.end(), [&](const std::string& w) {
    return w == name || w.rfind(name + "=", 0) == 0;
  });
}

// The whole text must be one finite number. "12x" stops after two of three characters and gives
// the fallback, as does "inf"; an empty or overflowing text makes stod throw and ends the same
// way.
double NumberOr(const std::string& text, double fallback) {
  try {
    std::size_t used = 0;
    const double value = std::stod(text, &used);
    return used == text.size() && std::isfinite(value) ? value : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}

/// Writes `text` whole with one write call, so that an interruption never leaves half a line
/// behind another; false with errno set when it could not.
bool WriteWhole(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0) {
      // A signal came before any byte was written, so the same remainder is offered again.
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

/// Longest line a batch output holds: a ga result with the figures of 65535 generations is a
/// few megabytes.
constexpr std::size_t kMostResultLine = std::size_t{16} << 20;

/// Reads the rest of a line into *line and takes its end; false, with the reading stopped,
/// when it holds more than `most` characters. At the end of the input without an end of line
/// in.eof() is set, as by std::getline. Cost O(line).
bool ReadLineUpTo(std::istream& in, std::size_t most, std::string* line) {
  line->clear();
  std::streambuf* buffer = in.rdbuf();
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      return true;
    }
    if (c == '\n') return true;
    if (line->size() == most) return false;
    line->push_back(static_cast<char>(c));
  }
}

}  // namespace

// Splits one line into words much as a shell does, without expanding anything. Quotes join with
// the text next to them: eval "a b".txt gives the words eval and a b.txt. On an unclosed quote it
// returns false, and words then holds only those completed before it.
bool SplitCommandLine(const std::string& line, std::vector<std::string>* words, std::string* err) {
  words->clear();
  std::string word;
  // Kept apart from word being empty, so that '' yields an empty word while a run of blanks yields
  // none.
  bool inWord = false;
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      if (c == quote) {
        // Inside double quotes a backslash escapes only a double quote or another backslash;
        // before other characters it stays as text. Inside single quotes it is always plain text.
        quote = 0;
      } else if (c == '\\' && quote == '"' && i + 1 < line.size() &&
                 (line[i + 1] == '"' || line[i + 1] == '\\')) {
        word += line[++i];
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      inWord = true;
    } else if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
      inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      if (inWord) words->push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quote != 0) {
    *err = std::string("unclosed ") + quote + " quote";
    return false;
  }
  if (inWord) words->push_back(word);
  return true;
}

bool ReadBatchJobs(const std::string& path, std::vector<BatchJob>* jobs, std::string* err) {
  jobs->clear();
  std::string bytes;
  if (!ReadInputFile(path, "the jobs file", InputBounds{kJobsFileByteLimit}, &bytes, err)) {
    return false;
  }
  std::istringstream in(bytes);
  std::string text;
  std::size_t lineNumber = 0;
  while (std::getline(in, text)) {
    ++lineNumber;
    if (text.size() > kJobLineLimit) {
      *err = "JOBS line " + std::to_string(lineNumber) + ": " + std::to_string(text.size()) +
             " bytes, more than the " + std::to_string(kJobLineLimit) + " a command may hold (" +
             QuoteForMessage(text) + ")";
      return false;
    }
    const std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos || text[begin] == '#') continue;
    const std::size_t end = text.find_last_not_of(" \t\r");
    BatchJob job;
    job.job = jobs->size() + 1;
    job.line = lineNumber;
    job.command = text.substr(begin, end - begin + 1);
    auto refuse = [&](const std::string& why) {
      *err = "JOBS line " + std::to_string(lineNumber) + ": " + why;
      return false;
    };
    std::string why;
    if (!SplitCommandLine(job.command, &job.words, &why)) return refuse(why);
    if (!IsBatchCommand(job.words[0])) {
      return refuse(QuoteForMessage(job.words[0]) +
                    " is not a batch command; a line starts with eval, "
                    "one, ga or exhaustive");
    }
    std::vector<const char*> argv = {"termplace-cli"};
    for (const std::string& w : job.words) argv.push_back(w.c_str());
    std::ostringstream sink;
    const ParsedCommand parsed =
        ParseCommandLine(static_cast<int>(argv.size()), argv.data(), sink, sink);
    // A value the command refuses is that job's result, not the batch's refusal.
    if (parsed.status >= 0 && !parsed.valueRefused) {
      return refuse(parsed.error.empty() ? "--help is not a job" : parsed.error);
    }
    LoadOptions load = parsed.options.load;
    load.requireProbabilities = false;
    NetworkFile network;
    if (!LoadNetworkFile(parsed.options.file, load, &network, &why)) return refuse(why);
    job.file = parsed.options.file;
    job.vertices = VertexCountOf(network.graph.KAO);
    jobs->push_back(std::move(job));
  }
  return true;
}

double ExpectedJobCost(const BatchJob& job) {
  const double n = static_cast<double>(std::max<std::size_t>(job.vertices, 1));
  const std::string& command = job.words[0];
  double evaluations = 1;
  if (command == "exhaustive") {
    std::string termsText = OptionValue(job.words, "--terms");
    if (termsText.empty()) termsText = OptionValue(job.words, "--terminals");
    const double terms = NumberOr(termsText, 1);
    evaluations = static_cast<double>(
        LayoutCountCapped(job.vertices, static_cast<std::uint64_t>(std::clamp(terms, 0.0, n)),
                          kMaxExhaustiveLayouts));
  } else if (command == "ga") {
    // A child and a few mutation steps per member and generation.
    evaluations = NumberOr(OptionValue(job.words, "--pop"), 1) *
                  (NumberOr(OptionValue(job.words, "--iter"), 1) + 1) * 4;
  }
  if (OptionValue(job.words, "--engine") == "mc") evaluations *= 10;
  return evaluations * n;
}

bool ReadFinishedJobs(const std::string& path, const std::vector<BatchJob>& jobs,
                      std::vector<bool>* finished, std::string* err) {
  finished->assign(jobs.size() + 1, false);
  std::error_code failure;
  const std::filesystem::file_status status = std::filesystem::status(path, failure);
  if (status.type() == std::filesystem::file_type::not_found) return true;
  const std::string named = "the output file '" + path + "'";
  if (failure) {
    *err = "cannot read " + named + ": " + failure.message();
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    *err = named + " is not a regular file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *err = "cannot read " + named + ": " + std::strerror(errno);
    return false;
  }
  const auto notOurs = [&](std::uint64_t lineNumber) {
    *err = named + " is not a batch output: its line " + std::to_string(lineNumber) +
           " is not a result line (a JSON object with \"job\" and \"command\"); nothing was "
           "run or changed";
    return false;
  };
  // Every line starts as the batch writes it; a line that does not is refused before it is
  // read whole, so that a large file of another kind is not read into memory.
  static constexpr std::string_view kStart = "{\"job\":";
  std::uint64_t lineNumber = 0;
  std::streamoff whole = 0;  // where the last whole line ends
  std::string line;
  while (in.peek() != std::ifstream::traits_type::eof()) {
    ++lineNumber;
    char start[kStart.size()] = {};
    in.read(start, static_cast<std::streamsize>(kStart.size()));
    const std::string_view begun(start, static_cast<std::size_t>(in.gcount()));
    if (begun != kStart.substr(0, begun.size())) return notOurs(lineNumber);
    if (begun.size() == kStart.size() && !ReadLineUpTo(in, kMostResultLine, &line)) {
      return notOurs(lineNumber);
    }
    if (in.eof()) {
      // A last line without its end, begun as a result line: cut short by an interruption.
      std::error_code cut;
      in.close();
      std::filesystem::resize_file(path, static_cast<std::uintmax_t>(whole), cut);
      if (cut) {
        *err = "cannot repair " + named + ": " + cut.message();
        return false;
      }
      return true;
    }
    const Json entry = Json::parse(std::string(begun) + line, nullptr, false);
    if (!entry.is_object() || !entry.contains("job") || !entry.at("job").is_number_unsigned() ||
        !entry.contains("command") || !entry.at("command").is_string() ||
        (!entry.contains("result") && !entry.contains("error"))) {
      return notOurs(lineNumber);
    }
    whole = in.tellg();
    const auto number = entry.at("job").get<std::size_t>();
    if (number >= 1 && number <= jobs.size() &&
        entry.at("command").get<std::string>() == jobs[number - 1].command) {
      (*finished)[number] = true;
    }
  }
  if (in.bad()) {
    *err = "cannot read " + named + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string RunBatchJob(const BatchJob& job, int threads, StopRequest* stop) {
  std::vector<std::string> words = job.words;
  if (!HasOption(words, "--json")) words.emplace_back("--json");
  // A job's standard error is its refusal's message: no progress goes there (a mode that is
  // none is left to be refused).
  auto mode = [](const std::string& m) {
    return m == "auto" || m == "line" || m == "jsonl" || m == "none";
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i].rfind("--progress=", 0) == 0 && mode(words[i].substr(11))) {
      words[i] = "--progress=none";
    }
    if (words[i] == "--progress" && i + 1 < words.size() && mode(words[i + 1])) {
      words[i + 1] = "none";
    }
  }
  if (!HasOption(words, "--progress")) {
    words.emplace_back("--progress");
    words.emplace_back("none");
  }
  if (threads > 0 && !HasOption(words, "--threads")) {
    words.emplace_back("--threads");
    words.push_back(std::to_string(threads));
  }
  std::vector<const char*> argv = {"termplace-cli"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  std::ostringstream out;
  std::ostringstream err;
  int status = kExitBadInput;
  try {
    status = RunCli(static_cast<int>(argv.size()), argv.data(), out, err, false, nullptr, stop);
  } catch (const std::exception& e) {
    err << "termplace-cli: failed: " << e.what() << '\n';
  }
  // What a stopped job printed is not its result.
  if (stop != nullptr && stop->raised.load() && status != kExitOk && status != kExitBadInput) {
    return {};
  }
  Json line = Json::object();
  line["job"] = job.job;
  line["command"] = job.command;
  Json result = status == kExitOk ? Json::parse(out.str(), nullptr, false) : Json();
  if (status == kExitOk && result.is_object()) {
    line["result"] = std::move(result);
  } else {
    std::string message = err.str();
    const std::string prefix = "termplace-cli: ";
    if (message.rfind(prefix, 0) == 0) message.erase(0, prefix.size());
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
      message.pop_back();
    }
    if (status == kExitOk) message = "the command printed no JSON object";
    line["error"] = {{"message", message}, {"status", status}};
    // The graph file was there when the jobs were checked: its loss is not the job's fault.
    if (status == kExitBadInput && !std::ifstream(job.file, std::ios::binary)) {
      line["error"]["retry"] = true;
    }
  }
  return line.dump();
}

int RunBatch(const RunOptions& args, CommandIo& io) {
  std::string error;
  std::vector<BatchJob> jobs;
  int slots = UsableCores();
  bool ok = ReadBatchJobs(args.file, &jobs, &error);
  if (args.threads > 0) slots = args.threads;
  // Process 0 alone reads and writes the output file.
  std::vector<bool> finished;
  int fd = -1;
  if (ok && io.team.rank() == 0) {
    std::error_code same;
    if (std::filesystem::equivalent(args.file, args.output, same)) {
      error = "-o '" + args.output + "' is the jobs file; the results need a file of their own";
      ok = false;
    }
  }
  if (ok && io.team.rank() == 0) {
    ok = ReadFinishedJobs(args.output, jobs, &finished, &error);
    if (ok) {
      fd = ::open(args.output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (fd < 0) {
        error = "cannot write the output file '" + args.output + "': " + std::strerror(errno);
        ok = false;
      }
    }
  }
  if (!io.team.Agree(ok, &error)) {
    if (fd >= 0) ::close(fd);
    return ReportBadInput(io, error);
  }

  // The longest expected first, so that no long job starts last; ties in file order.
  std::vector<std::size_t> order;
  std::vector<double> cost(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    cost[i] = ExpectedJobCost(jobs[i]);
    if (io.team.rank() != 0 || !finished[jobs[i].job]) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return cost[a] > cost[b]; });
  const std::size_t skipped = jobs.size() - order.size();
  // With several slots, a job line that names no thread count runs on one thread: the slots
  // share the cores. With one, it has them all, as when run alone.
  const int jobThreads = slots > 1 ? 1 : 0;
  std::size_t failed = 0;
  std::size_t written = 0;
  std::size_t unread = 0;  // jobs whose graph file could not be read: not written, run again
  std::string firstUnread;
  bool writeFailed = false;
  // A stop signal ends the jobs in flight, whose lines are not written, and starts no more.
  const StopWatch watch(io.stopRequest);
  io.team.RunTasks(
      order, slots,
      [&](std::size_t i) {
        return io.Interrupted() ? std::string() : RunBatchJob(jobs[i], jobThreads, io.stopRequest);
      },
      [&](std::size_t, const std::string& line) {
        if (line.empty()) return;
        const Json entry = Json::parse(line, nullptr, false);
        if (entry.contains("error") && entry.at("error").contains("retry")) {
          if (unread++ == 0) {
            firstUnread = "job " + std::to_string(entry.value("job", std::size_t{0})) + ": " +
                          entry.at("error").value("message", std::string());
          }
          return;
        }
        ++written;
        if (entry.contains("error")) ++failed;
        if (!writeFailed && !WriteWhole(fd, line + "\n")) {
          writeFailed = true;
          error = "cannot write the output file '" + args.output + "': " + std::strerror(errno);
        }
      });
  if (io.team.rank() != 0) return kExitOk;
  if (::close(fd) != 0 && !writeFailed) {
    writeFailed = true;
    error = "cannot write the output file '" + args.output + "': " + std::strerror(errno);
  }
  if (writeFailed) return ReportBadInput(io, error);
  io.out << "jobs: " << jobs.size() << "\nrun: " << written << "\nskipped: " << skipped
         << "\nfailed: " << failed << '\n';
  if (io.Interrupted() || unread > 0) io.out << "not-run: " << order.size() - written << '\n';
  if (io.Interrupted()) io.out << "stopped-by: " << io.StopName() << '\n';
  io.out.flush();
  if (io.Interrupted()) return io.StopStatus();
  if (unread > 0) {
    const std::string what =
        unread == 1 ? "1 job could not read its graph file; the next run runs it"
                    : std::to_string(unread) + " jobs could not read their graph files; the next "
                                               "run runs them";
    return ReportBadInput(io, what + " again (" + firstUnread + ")");
  }
  return kExitOk;
}

}  // namespace termplace
