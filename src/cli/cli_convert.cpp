// convert: a network file written in another format.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/cli_commands.h"
#include "cli/cli_convert.h"
#include "cli/cli_parse.h"
#include "cli/command_kit.h"
#include "input/network_file.h"

namespace termplace {

using namespace cli;

namespace {

// std::unique_ptr calls its deleter only for a non-null pointer, so fclose is not given null here.
// The close result is dropped, which suits only the early returns that already report a failure.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool WriteOutputFile(const std::string& path, const std::string& bytes, std::string* err) {
  const auto fail = [&](int error) {
    if (err) *err = "cannot write \"" + path + "\": " + std::strerror(error);
    return false;
  };
  // A failed fopen need not set errno on each C library, so a value left by an earlier call is
  // cleared first; if errno is still 0 afterwards, EIO stands in.
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return fail(errno != 0 ? errno : EIO);
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return fail(errno != 0 ? errno : EIO);
  }
  // Buffered bytes may reach the disk only at the close, so a full disk can show up here first.
  // Ownership is released before the close so that the deleter does not close the same file again.
  std::FILE* open = file.release();
  if (std::fclose(open) != 0) return fail(errno != 0 ? errno : EIO);
  return true;
}

bool WriteNetworkFile(CommandIo& io, const std::string& path, NetworkFormat format,
                      const NetworkFile& network, const massiv& layout, std::string* err) {
  std::string bytes;
  std::vector<std::string> warnings;
  // The whole output is built in memory before the file is opened: opening with "wb" truncates, so
  // a network that cannot be converted leaves an existing file at `path` as it was.
  if (!WriteNetwork(format, network, layout, &bytes, &warnings, err)) return false;
  for (const std::string& warning : warnings) {
    io.err << "termplace-cli: warning: " << warning << '\n';
  }
  io.err.flush();
  return WriteOutputFile(path, bytes, err);
}

int RunConvert(const RunOptions& args, CommandIo& io) {
  LoadOptions load = args.load;
  std::string error;
  // The guess from the output name is the starting value; a non-empty --to then replaces it or
  // ends the run.
  NetworkFormat to = GuessNetworkFormat(args.output);
  if (!args.outputFormat.empty() && !ParseFormatName(args.outputFormat, &to, &error)) {
    return ReportBadInput(io, "--to: " + error);
  }
  // Probabilities are written where the file or --prob gives them; none is required.
  load.requireProbabilities = false;
  NetworkFile network;
  if (!LoadNetworkFile(args.file, load, &network, &error)) return ReportBadInput(io, error);
  for (const std::string& warning : network.warnings) {
    io.err << "termplace-cli: warning: " << warning << '\n';
  }
  const std::size_t n = VertexCountOf(network.graph.KAO);
  massiv layout;
  if (!args.terminals.empty() &&
      !ParseTerminalList("--terminals", args.terminals, n, &layout, &error)) {
    return ReportBadInput(io, error);
  }
  if (!WriteNetworkFile(io, args.output, to, network, layout, &error)) {
    return ReportBadInput(io, "convert: " + error);
  }
  // FO holds an entry for each end of an edge, so its size is halved: 10 entries are reported as 5
  // edges.
  Emit(io,
       {{"written", args.output, args.output},
        {"format", FormatName(to), FormatName(to)},
        {"n", std::to_string(n), n},
        {"edges", std::to_string(network.graph.FO.size() / 2), network.graph.FO.size() / 2}},
       args.json);
  return 0;
}

}  // namespace termplace
