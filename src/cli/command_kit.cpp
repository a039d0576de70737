#include "cli/command_kit.h"

#include <algorithm>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "cli/cli_app.h"
#include "cli/cli_output.h"
#include "cli/cli_parse.h"
#include "cli/process_team.h"
#include "model/layouts.h"
#include "reliability/sampling/monte_carlo.h"
#include "search/genetic_operators.h"

namespace termplace::cli {
namespace {

using Json = nlohmann::ordered_json;  // fields stay in the order they are printed as text

Json ToJson(const FieldValue& value) {
  return std::visit([](const auto& v) { return Json(v); }, value.value());
}

/// Worker threads one may ask for; far more than any machine this runs on has cores.
constexpr std::uint64_t kMaxThreads = 1024;

/// Reads --threads into *threads when it is given (1 to kMaxThreads); false with what is
/// wrong in *err.
bool ParseThreads(const CommandArgs& args, int* threads, std::string* err) {
  if (args.threads.empty()) return true;
  std::uint64_t value = 0;
  if (!ParseWholeNumber("--threads", args.threads, 1, kMaxThreads, &value, err)) return false;
  *threads = static_cast<int>(value);
  return true;
}

/// Reads --engine into *kind; false with what is wrong in *err.
bool ParseEngineOption(const CommandArgs& args, EngineKind* kind, std::string* err) {
  if (ParseEngineName(args.engine, kind, err)) return true;
  *err = "--engine: " + *err;
  return false;
}

}  // namespace

void Emit(CommandIo& io, const std::vector<Field>& fields, bool json) {
  if (json) {
    Json object = Json::object();
    for (const Field& f : fields) object[f.name] = ToJson(f.json);
    io.out << object.dump() << '\n';
  } else {
    for (const Field& f : fields) io.out << f.name << ": " << f.text << '\n';
  }
  io.out.flush();
}

Field ReliabilityField(const std::string& name, double value) {
  return {name, FormatReliability(value), value};
}

/// 1 - R as the engines computed it, with 17 significant digits like the reliability.
Field UnreliabilityField(const std::string& name, double q) {
  return {name, FormatReliability(q), q};
}

Field TerminalsField(const massiv& layout) {
  return {"terminals", TerminalListText(layout, ","), TerminalList(layout)};
}

Field CountField(const std::string& name, std::uint64_t count) {
  return {name, std::to_string(count), count};
}

Field SecondsSince(SteadyClock::time_point start) {
  double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
  return {"seconds", FormatSeconds(seconds), seconds};
}

ScoreResult HookedSession::Score(const massiv& Mas, std::uint16_t Numb) {
  if (evaluationHookForTesting) evaluationHookForTesting();
  return Session::Score(Mas, Numb);
}

CliSession::CliSession(CommandIo& io, std::optional<std::uint64_t> seed)
    : progress_(io.err, io.progress),
      display_(progress_),
      seeded_(seed ? std::optional<RandomSource>(std::in_place, *seed) : std::nullopt),
      session_(display_, seeded_ ? *seeded_ : ProcessRandom(), clock_) {}

bool CliSession::Load(const std::string& file, double prob, std::string* err) {
  session_.state.VertProb = prob;
  return session_.LoadGraph(file, err);
}

std::size_t CliSession::VertexCount() const {
  return VertexCountOf(session_.state.LoadedGraph.KAO);
}

kGraph CliSession::WorkGraph() const {
  kGraph work;
  FillWorkGraph(session_.state.LoadedGraph, work);
  return work;
}

bool ParseLayoutOptions(const CommandArgs& args, LayoutOptions& options, std::string* err) {
  if (!ParseProbability("--prob", args.prob, &options.prob, err) ||
      !ParseCount("--terms", args.terms, &options.terms, err) ||
      !ParseCount("--numb", args.numb, &options.numb, err)) {
    return false;
  }
  if (args.hasSeed) {
    std::uint64_t seed = 0;
    if (!ParseSeed("--seed", args.seed, &seed, err)) return false;
    options.seed = seed;
  }
  return ParseEngineOption(args, &options.engine, err) && ParseThreads(args, &options.threads, err);
}

/// Under several processes a run without --seed still needs one seed for all: process 0's
/// clock chooses it. Alone, the session's own clock-seeded source is used as before.
void ShareSeed(CommandIo& io, std::optional<std::uint64_t>& seed) {
  if (seed || io.team.size() == 1) return;
  const auto now =
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  seed = io.team.ShareSeed(now ^ (static_cast<std::uint64_t>(std::random_device{}()) << 32));
}

/// Loads the graph file and checks the terminal count against it; on success the session holds
/// the graph with TermCount and Numb set. False with what is wrong in *err.
bool LoadForLayouts(CliSession& cli, const CommandArgs& args, const LayoutOptions& options,
                    std::string* err) {
  if (!cli.Load(args.file, options.prob, err) ||
      !CheckTerminalCount("--terms", options.terms, cli.VertexCount(), err)) {
    return false;
  }
  cli.session().state.TermCount = options.terms;
  cli.session().state.Numb = options.numb;
  cli.session().engine.kind = options.engine;
  cli.session().threads = options.threads;
  return true;
}

/// Reads --engine and, for mc, --samples, --rel-error, --threads and --seed (eval) into
/// *engine; false with what is wrong in *err.
bool ParseEngineOptions(const CommandArgs& args, EngineOptions* engine, std::string* err) {
  if (!ParseEngineOption(args, &engine->kind, err)) return false;
  if (!args.samples.empty() && !ParseWholeNumber("--samples", args.samples, 1,
                                                 kDefaultMaxSamples * 100, &engine->samples, err)) {
    return false;
  }
  if (!args.relError.empty() &&
      !ParseProbability("--rel-error", args.relError, &engine->relError, err)) {
    return false;
  }
  engine->threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (!ParseThreads(args, &engine->threads, err)) return false;
  return !args.hasSeed || ParseSeed("--seed", args.seed, &engine->seed, err);
}

/// The fields of a sampled estimate: the reliability line with its interval, and in JSON the
/// value with its standard error, interval, sample count and engine.
std::vector<Field> EstimateFields(const Evaluation& e) {
  return {{"reliability", FormatEstimate(e), e.value},
          {"unreliability", FormatUnreliabilityEstimate(e), e.unreliability},
          {"unreliability-low", "", e.unreliabilityLow},
          {"unreliability-high", "", e.unreliabilityHigh},
          {"unreliability-bound", "", e.unreliabilityBound},
          {"estimate", "", e.value},
          {"std-error", "", e.stdError},
          {"ci-low", "", e.low},
          {"ci-high", "", e.high},
          {"samples", "", e.samples},
          {"engine", "", EngineName(e.engine)}};
}

/// The status of a command that has printed its result: interrupted or not.
int ResultStatus(const CommandIo& io) { return io.Interrupted() ? kExitInterrupted : 0; }

/// Writes the warning, when there is one, that `numb` cannot be reached by any layout.
void WarnUnreachableNumb(CommandIo& io, std::size_t vertices, std::uint16_t terms,
                         std::uint16_t numb) {
  const std::string warning = UnreachableNumbWarning(vertices, terms, numb);
  if (warning.empty()) return;
  io.err << "termplace-cli: warning: " << warning << '\n';
  io.err.flush();
}

/// Like Emit, but text lines only for fields with a text.
void EmitFields(CommandIo& io, const std::vector<Field>& fields, bool json) {
  if (json) return Emit(io, fields, true);
  std::vector<Field> shown;
  for (const Field& f : fields) {
    if (!f.text.empty()) shown.push_back(f);
  }
  Emit(io, shown, false);
}

}  // namespace termplace::cli
