// termplace-cli run as a child process, for what only a real process shows: signals, and the
// descriptors its results are written to.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixtures.h"

extern char** environ;

namespace termplace::test {

/// The program running with `args`, its standard error going to a file of `dir`, its standard
/// output to another (or, with `stdoutTo`, to that path opened for writing; "" closes it).
class Child {
 public:
  using Clock = std::chrono::steady_clock;

  Child(const TempDir& dir, const std::vector<std::string>& args, const char* stdoutTo = nullptr)
      : out_(dir.Write("out.txt", "")), err_(dir.Write("err.txt", "")) {
    std::vector<std::string> all{TERMPLACE_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (stdoutTo == nullptr) {
      posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_TRUNC, 0);
    } else if (*stdoutTo == '\0') {
      posix_spawn_file_actions_addclose(&files, STDOUT_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, stdoutTo, O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err_.c_str(), O_WRONLY | O_TRUNC, 0);
    spawned_ = posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&files);
  }
  ~Child() {
    if (spawned_ && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool spawned() const { return spawned_; }
  void Interrupt() const { Send(SIGINT); }
  void Send(int signal) const { kill(pid_, signal); }

  /// Waits up to `limit` for the program to end; its exit status, or -1 when it did not end
  /// by exiting within the limit.
  int Wait(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < end) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  std::string Out() const { return Read(out_); }
  std::string Err() const { return Read(err_); }

 private:
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string out_;
  std::string err_;
  pid_t pid_ = 0;
  bool spawned_ = false;
  bool ended_ = false;
};

}  // namespace termplace::test
