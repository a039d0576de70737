#include "cli/cli_commands.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_app.h"
#include "cli/cli_display.h"
#include "cli/cli_output.h"
#include "cli/cli_parse.h"
#include "cli/process_team.h"
#include "cli/trace_file.h"
#include "model/layouts.h"
#include "reliability/engine.h"
#include "reliability/layout_evaluation.h"
#include "reliability/sampling/monte_carlo.h"
#include "search/clock.h"
#include "search/exhaustive.h"
#include "search/genetic_operators.h"
#include "search/random_source.h"
#include "search/session.h"

namespace termplace {
namespace {

using Json = nlohmann::ordered_json;  // fields stay in the order they are printed as text
using SteadyClock = std::chrono::steady_clock;

/// One result value: the line "name: text", or the member name: json of the JSON object.
struct Field {
  std::string name;
  std::string text;
  Json json;
};

void Emit(CommandIo& io, const std::vector<Field>& fields, bool json) {
  if (json) {
    Json object = Json::object();
    for (const Field& f : fields) object[f.name] = f.json;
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

/// A session whose evaluations first call evaluationHookForTesting, on the thread that
/// evaluates.
class HookedSession : public Session {
 public:
  using Session::Session;
  LayoutScore Score(const massiv& Mas, std::uint16_t Numb) override {
    if (evaluationHookForTesting) evaluationHookForTesting();
    return Session::Score(Mas, Numb);
  }
};

/// The core session as the command line runs it: messages are collected, progress goes to the
/// progress line, and with a seed the random source is a seeded one of its own.
class CliSession {
 public:
  CliSession(CommandIo& io, std::optional<std::uint64_t> seed)
      : progress_(io.err, io.progress),
        display_(progress_),
        seeded_(seed ? std::optional<RandomSource>(std::in_place, *seed) : std::nullopt),
        session_(display_, seeded_ ? *seeded_ : ProcessRandom(), clock_) {}

  /// Loads the graph file exactly as the window's Load does, every vertex at `prob`; false
  /// with the reason in *err.
  [[nodiscard]] bool Load(const std::string& file, double prob, std::string* err) {
    session_.state.VertProb = prob;
    return session_.LoadGraph(file, err);
  }

  std::size_t VertexCount() const { return VertexCountOf(session_.state.LoadedGraph.KAO); }

  /// A work graph built from the loaded graph, with an empty layout.
  kGraph WorkGraph() const {
    kGraph work;
    FillWorkGraph(session_.state.LoadedGraph, work);
    return work;
  }

  Session& session() { return session_; }
  ProgressLine& progress() { return progress_; }
  CliDisplay& display() { return display_; }

 private:
  ProgressLine progress_;
  CliDisplay display_;
  SystemClock clock_;
  std::optional<RandomSource> seeded_;
  HookedSession session_;
};

std::optional<std::uint64_t> NoSeed() { return std::nullopt; }

/// The options the layout commands (one, ga, exhaustive) share, read and checked.
struct LayoutOptions {
  double prob = 0;
  std::uint16_t terms = 0;
  std::uint16_t numb = 0;
  std::optional<std::uint64_t> seed;
  EngineKind engine = EngineKind::Auto;
  int threads = 0;  ///< 0: every core
};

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

/// Reads --prob, --terms, --numb, --engine, --threads and, when given, --seed; false with
/// what is wrong in *err.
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
  return ParseEngineOption(args, &options.engine, err) &&
         ParseThreads(args, &options.threads, err);
}

/// Under several processes a run without --seed still needs one seed for all: process 0's
/// clock chooses it. Alone, the session's own clock-seeded source is used as before.
void ShareSeed(CommandIo& io, std::optional<std::uint64_t>& seed) {
  if (seed || io.team.size() == 1) return;
  const auto now = static_cast<std::uint64_t>(
      std::chrono::system_clock::now().time_since_epoch().count());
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
                                                  kDefaultMaxSamples * 100, &engine->samples,
                                                  err)) {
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
          {"estimate", "", e.value},
          {"std-error", "", e.stdError},
          {"ci-low", "", e.low},
          {"ci-high", "", e.high},
          {"samples", "", e.samples},
          {"engine", "", EngineName(e.engine)}};
}

/// The status of a command that has printed its result: interrupted or not.
int ResultStatus(const CommandIo& io) {
  return io.Interrupted() ? kExitInterrupted : 0;
}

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

}  // namespace

std::function<void()> evaluationHookForTesting;

int ReportBadInput(CommandIo& io, const std::string& message) {
  std::string line = message;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  io.err << "termplace-cli: " << line << '\n';
  io.err.flush();
  return 2;
}

int RunLoad(const CommandArgs& args, CommandIo& io) {
  CliSession cli(io, NoSeed());
  // The probability given to the vertices is not printed; any valid one serves the checks.
  std::string error;
  if (!cli.Load(args.file, 0.5, &error)) return ReportBadInput(io, error);
  const Graph& g = cli.session().state.LoadedGraph;
  Emit(io,
       {{"KAO", ArrayText(g.KAO), nullptr},
        {"FO", ArrayText(g.FO), nullptr},
        {"n", std::to_string(cli.VertexCount()), nullptr}},
       false);
  return 0;
}

int RunEval(const CommandArgs& args, CommandIo& io) {
  std::string error;
  double prob = 0;
  std::uint16_t numb = 0;
  if (!ParseProbability("--prob", args.prob, &prob, &error) ||
      !ParseCount("--numb", args.numb, &numb, &error)) {
    return ReportBadInput(io, error);
  }

  CliSession cli(io, NoSeed());
  massiv layout;
  EngineOptions engine;
  const bool ok =
      cli.Load(args.file, prob, &error) &&
      ParseTerminalList("--terminals", args.terminals, cli.VertexCount(), &layout, &error) &&
      ParseEngineOptions(args, &engine, &error);
  if (!io.team.Agree(ok, &error)) return ReportBadInput(io, error);
  WarnUnreachableNumb(io, cli.VertexCount(), CountNonZero(layout), numb);
  kGraph work = cli.WorkGraph();
  if (engine.kind == EngineKind::MonteCarlo) {
    // The sample blocks are spread over the processes; the others need not evaluate.
    engine.spread = io.team.sampleSpread();
    Evaluation e;
    if (!EstimateLayout(work, layout, numb, engine, &e, &error)) {
      return ReportBadInput(io, "eval: " + error);
    }
    EmitFields(io, EstimateFields(e), args.json);
    return 0;
  }
  // An exact value is computed by process 0 alone.
  if (io.team.rank() != 0) return 0;
  const LayoutEvaluator evaluator(work, numb, engine);
  Evaluation evaluation;
  if (!evaluator.Evaluate(layout, &evaluation, &error)) return ReportBadInput(io, error);
  if (evaluation.estimated) {  // auto where no exact engine is expected to finish
    EmitFields(io, EstimateFields(evaluation), args.json);
    return 0;
  }
  if (args.json) {
    std::vector<Field> fields = {ReliabilityField("reliability", evaluation.value),
                                 UnreliabilityField("unreliability", evaluation.unreliability),
                                 {"engine", EngineName(evaluation.engine), EngineName(evaluation.engine)}};
    if (evaluation.engine == EngineKind::Frontier) {
      fields.push_back({"frontier-width", std::to_string(evaluation.frontierWidth),
                        evaluation.frontierWidth});
    }
    Emit(io, fields, true);
  } else {
    io.out << FormatReliability(evaluation.value) << '\n'
           << "unreliability: " << FormatReliability(evaluation.unreliability) << '\n';
    io.out.flush();
  }
  return 0;
}

int RunOne(const CommandArgs& args, CommandIo& io) {
  LayoutOptions options;
  std::string error;
  if (!ParseLayoutOptions(args, options, &error)) return ReportBadInput(io, error);
  ShareSeed(io, options.seed);
  CliSession cli(io, options.seed);
  const bool estimate = args.engine == EngineName(EngineKind::MonteCarlo);
  const bool ok = LoadForLayouts(cli, args, options, &error) &&
                  (!estimate || ParseEngineOptions(args, &cli.session().engine, &error));
  if (!io.team.Agree(ok, &error)) return ReportBadInput(io, error);
  // An estimate's sample blocks are spread over the processes; an exact value is computed by
  // process 0 alone.
  if (estimate) cli.session().engine.spread = io.team.sampleSpread();
  if (!estimate && io.team.rank() != 0) return 0;
  RunState& state = cli.session().state;
  WarnUnreachableNumb(io, cli.VertexCount(), options.terms, options.numb);
  auto start = SteadyClock::now();
  OneLayoutReport report;
  const bool ran = cli.session().OneLayout(&report, &error, io.interrupt);
  Field seconds = SecondsSince(start);
  if (!ran) return ReportBadInput(io, error);
  if (!report.ran) return ReportBadInput(io, "one: the layout run was refused");
  if (report.stopped) {
    // The evaluation was cut short: the drawn layout, and no reliability.
    Emit(io,
         {TerminalsField(state.WorkGraph.Targets),
          {"stopped-by", "interrupt", "interrupt"},
          seconds},
         args.json);
    return kExitInterrupted;
  }
  if (estimate) {
    // The run's own seed and options: the same estimate the run's evaluation gives.
    Evaluation e;
    if (!EstimateLayout(state.WorkGraph, state.WorkGraph.Targets, state.Numb,
                        cli.session().engine, &e, &error)) {
      return ReportBadInput(io, "one: " + error);
    }
    std::vector<Field> fields = {TerminalsField(state.WorkGraph.Targets)};
    for (Field& f : EstimateFields(e)) fields.push_back(std::move(f));
    fields.push_back(seconds);
    EmitFields(io, fields, args.json);
    return 0;
  }

  Emit(io,
       {TerminalsField(state.WorkGraph.Targets), ReliabilityField("reliability", report.reliability),
        UnreliabilityField("unreliability", report.unreliability), seconds},
       args.json);
  return 0;
}

int RunGa(const CommandArgs& args, CommandIo& io) {
  LayoutOptions options;
  std::string error;
  std::uint16_t pop = 0;
  std::uint16_t iter = 0;
  double mut = 0;
  if (!ParseLayoutOptions(args, options, &error) || !ParseCount("--pop", args.pop, &pop, &error) ||
      !ParseCount("--iter", args.iter, &iter, &error) ||
      !ParseProbability("--mut", args.mut, &mut, &error)) {
    return ReportBadInput(io, error);
  }
  StopRules rules;
  rules.cancel = io.interrupt;
  std::uint16_t stagLimit = 0;
  if (args.hasStag) {
    if (!ParseCount("--stag", args.stag, &stagLimit, &error)) return ReportBadInput(io, error);
    rules.stagnation = true;
  }
  double timeLimitDays = 0;
  if (args.hasTimeLimit) {
    double seconds = 0;
    if (!ParsePositiveSeconds("--time-limit", args.timeLimit, &seconds, &error)) {
      return ReportBadInput(io, error);
    }
    timeLimitDays = seconds / 86400.0;
    rules.timeLimit = true;
  }
  ShareSeed(io, options.seed);
  CliSession cli(io, options.seed);
  if (!io.team.Agree(LoadForLayouts(cli, args, options, &error), &error)) {
    return ReportBadInput(io, error);
  }
  // Whole members are dealt out to the processes; the others follow the same run.
  cli.session().memberTasks = io.team.memberTasks();

  RunState& state = cli.session().state;
  state.PopSize = pop;
  state.IterSz = iter;
  state.MutProb = mut;
  state.StagQt = stagLimit;
  state.TimeLim = timeLimitDays;
  cli.session().localSearch = !args.noLocalSearch;
  TraceFile trace;
  // The trace is written by process 0 alone.
  const bool traceOk =
      args.trace.empty() || io.team.rank() != 0 || trace.Open(args.trace, &error);
  if (!io.team.Agree(traceOk, &error)) return ReportBadInput(io, error);
  cli.display().SetTrace(&trace);
  WarnUnreachableNumb(io, cli.VertexCount(), options.terms, options.numb);
  auto start = SteadyClock::now();
  SearchReport report;
  std::string refusal;
  const bool ran = cli.session().StartGA(rules, &report, &refusal);
  Field seconds = SecondsSince(start);
  cli.progress().Finish();
  if (!trace.Close(&error)) return ReportBadInput(io, error);
  if (!ran) return ReportBadInput(io, refusal);
  const char* stoppedBy = nullptr;
  switch (report.stoppedBy) {
    case StopReason::Iterations: stoppedBy = "iterations"; break;
    case StopReason::Stagnation: stoppedBy = "stagnation"; break;
    case StopReason::Time: stoppedBy = "time"; break;
    case StopReason::Stopped:
      stoppedBy = io.Interrupted() ? "interrupt" : "stopped";
      break;
    case StopReason::NotRun: break;
  }
  if (report.stoppedBy == StopReason::Stopped && !report.hasPopulation) {
    io.err << "termplace-cli: ga: interrupted before the first population was evaluated\n";
    io.err.flush();
    return kExitInterrupted;
  }
  if (stoppedBy == nullptr || !report.hasPopulation ||
      report.bestIndex >= state.Pop.Layouts.size()) {
    return ReportBadInput(io, "ga: the search was refused");
  }

  std::vector<Field> fields = {
      ReliabilityField("best", report.best),
      UnreliabilityField("unreliability", report.bestUnrel),
      TerminalsField(state.Pop.Layouts[report.bestIndex]),
      ReliabilityField("initial-best", report.initialBest),
      {"generations", std::to_string(report.generations), report.generations},
      {"stopped-by", stoppedBy, stoppedBy},
      CountField("evaluations", report.evaluations),
      CountField("from-memory", report.fromMemory)};
  // What the local improvement added: the generations' best and the evaluations each spent.
  if (report.localSearchRan) {
    fields.push_back(ReliabilityField("ga-best", report.gaBest.r));
    fields.push_back(UnreliabilityField("ga-best-unreliability", report.gaBest.q));
    fields.push_back(CountField("ga-evaluations", report.gaEvaluations));
    fields.push_back(CountField("local-search-evaluations", report.localEvaluations));
    fields.push_back({"local-search-moves", std::to_string(report.localMoves),
                      report.localMoves});
  }
  fields.push_back(seconds);
  if (args.json) {
    // Per-generation figures for plots; too long for the text lines.
    fields.insert(fields.end() - 1, {"generation-best", "", report.generationBest});
    fields.insert(fields.end() - 1, {"generation-mean", "", report.generationMean});
    fields.insert(fields.end() - 1,
                  {"generation-best-unreliability", "", report.generationBestUnrel});
    fields.insert(fields.end() - 1,
                  {"generation-mean-unreliability", "", report.generationMeanUnrel});
  }
  Emit(io, fields, args.json);
  return ResultStatus(io);
}

int RunExhaustive(const CommandArgs& args, CommandIo& io) {
  LayoutOptions options;
  std::string error;
  if (!ParseLayoutOptions(args, options, &error)) return ReportBadInput(io, error);
  CliSession cli(io, NoSeed());
  if (!io.team.Agree(LoadForLayouts(cli, args, options, &error), &error)) {
    return ReportBadInput(io, error);
  }
  const std::size_t n = cli.VertexCount();
  std::uint64_t total = LayoutCountCapped(n, options.terms, kMaxExhaustiveLayouts);
  if (total > kMaxExhaustiveLayouts) {
    return ReportBadInput(io, "exhaustive: C(" + std::to_string(n) + ", " +
                                  std::to_string(options.terms) + ") layouts is more than " +
                                  std::to_string(kMaxExhaustiveLayouts) +
                                  "; use ga for a graph this size");
  }

  WarnUnreachableNumb(io, n, options.terms, options.numb);
  const LayoutEvaluator evaluator(cli.WorkGraph(), options.numb, cli.session().engine);
  ProgressLine& progress = cli.progress();
  auto start = SteadyClock::now();
  ExhaustiveResult result;
  const bool ok = io.team.Exhaustive(
      evaluator, options.terms, total, options.threads,
      [&progress, start](std::uint64_t done, std::uint64_t all) {
        // Building the text can cost more than evaluating a small layout: build only when due.
        if (done != all && !progress.Due()) return;
        const double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
        progress.Update("layouts evaluated " + std::to_string(done) + " of " +
                            std::to_string(all) + ", " +
                            RateText(static_cast<double>(done), elapsed) + " layouts/s",
                        done == all);
      },
      &result, &error, io.interrupt);
  Field seconds = SecondsSince(start);
  progress.Finish();
  if (!ok) return ReportBadInput(io, "exhaustive: " + error);
  if (result.stopped) {
    // The best of the layouts evaluated before the interrupt: no certificate.
    std::vector<Field> fields;
    if (!result.bestLayout.empty()) {
      fields = {ReliabilityField("best", result.best), TerminalsField(result.bestLayout)};
    }
    fields.push_back({"layouts", std::to_string(total), total});
    fields.push_back(CountField("evaluations", result.layouts));
    fields.push_back({"stopped-by", "interrupt", "interrupt"});
    fields.push_back(seconds);
    Emit(io, fields, args.json);
    return kExitInterrupted;
  }

  // Every layout is met once: nothing to remember.
  Emit(io,
       {ReliabilityField("best", result.best), UnreliabilityField("unreliability", result.bestUnrel),
        TerminalsField(result.bestLayout),
        {"layouts", std::to_string(result.layouts), result.layouts},
        CountField("evaluations", result.layouts), CountField("from-memory", 0),
        seconds},
       args.json);
  return 0;
}

}  // namespace termplace
