#include "cli/cli_batch.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "cli/cli_app.h"
#include "cli/cli_commands.h"
#include "cli/process_team.h"
#include "input/graph_file.h"
#include "search/exhaustive.h"

namespace termplace {
namespace {

using Json = nlohmann::ordered_json;

/// The subcommands a jobs file may hold.
bool IsBatchCommand(const std::string& name) {
  return name == "eval" || name == "one" || name == "ga" || name == "exhaustive";
}

/// The value of option `name` among `words` ("--name VALUE" or "--name=VALUE"), or "".
std::string OptionValue(const std::vector<std::string>& words, const std::string& name) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == name && i + 1 < words.size()) return words[i + 1];
    if (words[i].rfind(name + "=", 0) == 0) return words[i].substr(name.size() + 1);
  }
  return {};
}

bool HasOption(const std::vector<std::string>& words, const std::string& name) {
  return std::any_of(words.begin(), words.end(), [&](const std::string& w) {
    return w == name || w.rfind(name + "=", 0) == 0;
  });
}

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
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

/// Cores this process may run on (an MPI launcher may have bound it to fewer than the machine's).
int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

bool SplitCommandLine(const std::string& line, std::vector<std::string>* words, std::string* err) {
  words->clear();
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      if (c == quote) {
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
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *err = "cannot read the jobs file '" + path + "': " + std::strerror(errno);
    return false;
  }
  std::string text;
  std::size_t lineNumber = 0;
  while (std::getline(in, text)) {
    ++lineNumber;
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
      return refuse("'" + job.words[0] +
                    "' is not a batch command; a line starts with eval, "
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
    Graph graph;
    if (!LoadGraphFile(parsed.options.file, 0.5, &graph, &why)) return refuse(why);
    job.vertices = VertexCountOf(graph.KAO);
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
  std::error_code exists;
  if (!std::filesystem::exists(path, exists)) return true;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *err = "cannot read the output file '" + path + "': " + std::strerror(errno);
    return false;
  }
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // A line without its end was being written when the batch was stopped: drop it.
  const std::size_t whole = all.rfind('\n') == std::string::npos ? 0 : all.rfind('\n') + 1;
  if (whole < all.size()) {
    std::error_code cut;
    std::filesystem::resize_file(path, whole, cut);
    if (cut) {
      *err = "cannot repair the output file '" + path + "': " + cut.message();
      return false;
    }
    all.resize(whole);
  }
  std::istringstream lines(all);
  std::string line;
  while (std::getline(lines, line)) {
    const Json entry = Json::parse(line, nullptr, false);
    if (!entry.is_object() || !entry.contains("job") || !entry["job"].is_number_unsigned() ||
        !entry.contains("command") || !entry["command"].is_string()) {
      continue;
    }
    const auto number = entry["job"].get<std::size_t>();
    if (number >= 1 && number <= jobs.size() &&
        entry["command"].get<std::string>() == jobs[number - 1].command) {
      (*finished)[number] = true;
    }
  }
  return true;
}

std::string RunBatchJob(const BatchJob& job, int threads) {
  std::vector<std::string> words = job.words;
  if (!HasOption(words, "--json")) words.emplace_back("--json");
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
    status = RunCli(static_cast<int>(argv.size()), argv.data(), out, err, false, nullptr);
  } catch (const std::exception& e) {
    err << "termplace-cli: failed: " << e.what() << '\n';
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
  bool writeFailed = false;
  io.team.RunTasks(
      order, slots, [&](std::size_t i) { return RunBatchJob(jobs[i], jobThreads); },
      [&](std::size_t, const std::string& line) {
        if (Json::parse(line, nullptr, false).contains("error")) ++failed;
        if (!writeFailed && !WriteWhole(fd, line + "\n")) {
          writeFailed = true;
          error = "cannot write the output file '" + args.output + "': " + std::strerror(errno);
        }
      });
  if (io.team.rank() != 0) return kExitOk;
  ::close(fd);
  if (writeFailed) return ReportBadInput(io, error);
  io.out << "jobs: " << jobs.size() << "\nrun: " << order.size() << "\nskipped: " << skipped
         << "\nfailed: " << failed << '\n';
  io.out.flush();
  return kExitOk;
}

}  // namespace termplace
