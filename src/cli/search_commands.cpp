// The commands that search for the best layout: ga and exhaustive.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "cli/cli_commands.h"
#include "cli/cli_output.h"
#include "cli/cli_parse.h"
#include "cli/command_kit.h"
#include "cli/process_team.h"
#include "cli/trace_file.h"
#include "reliability/layout_evaluation.h"
#include "search/exhaustive.h"
#include "search/session.h"

namespace termplace {

using namespace cli;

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
  const bool traceOk = args.trace.empty() || io.team.rank() != 0 || trace.Open(args.trace, &error);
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
    case StopReason::Iterations:
      stoppedBy = "iterations";
      break;
    case StopReason::Stagnation:
      stoppedBy = "stagnation";
      break;
    case StopReason::Time:
      stoppedBy = "time";
      break;
    case StopReason::Stopped:
      stoppedBy = io.Interrupted() ? "interrupt" : "stopped";
      break;
    case StopReason::NotRun:
      break;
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
    fields.push_back({"local-search-moves", std::to_string(report.localMoves), report.localMoves});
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
  const bool prune = !args.noPrune;
  auto start = SteadyClock::now();
  auto showProgress = [&progress, start, prune](std::uint64_t done, std::uint64_t all) {
    // Building the text can cost more than evaluating a small layout: build only when due.
    if (done != all && !progress.Due()) return;
    const double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
    progress.Update(std::string(prune ? "layouts settled " : "layouts evaluated ") +
                        std::to_string(done) + " of " + std::to_string(all) + ", " +
                        RateText(static_cast<double>(done), elapsed) + " layouts/s",
                    done == all);
  };
  // A team is ended by its launcher: only a process alone watches Ctrl-C.
  ExhaustiveSpread* spread = io.team.exhaustiveSpread();
  StopFlag cancel = spread == nullptr ? io.interrupt : nullptr;
  ExhaustiveResult result;
  const bool ok = prune ? PrunedExhaustiveSearch(evaluator, options.terms, total, options.threads,
                                                 {}, showProgress, &result, &error, cancel, spread)
                        : ExhaustiveSearch(evaluator, options.terms, total, options.threads,
                                           showProgress, &result, &error, cancel, spread);
  Field seconds = SecondsSince(start);
  progress.Finish();
  if (!ok) return ReportBadInput(io, "exhaustive: " + error);
  // What the bounds settled: evaluated exactly, ruled out, and whether that proves the best.
  auto addPruning = [&](std::vector<Field>& fields) {
    if (!prune) return;
    fields.push_back(CountField("exact-evaluations", result.layouts));
    fields.push_back(CountField("pruned", result.pruned));
    fields.push_back(
        {"certified", result.certified ? "true" : "false", FieldValue::Flag(result.certified)});
  };
  if (result.stopped) {
    // The best of the layouts evaluated before the interrupt: no certificate.
    std::vector<Field> fields;
    if (!result.bestLayout.empty()) {
      fields = {ReliabilityField("best", result.best), TerminalsField(result.bestLayout)};
    }
    fields.push_back({"layouts", std::to_string(total), total});
    fields.push_back(CountField("evaluations", result.layouts));
    addPruning(fields);
    fields.push_back({"stopped-by", "interrupt", "interrupt"});
    fields.push_back(seconds);
    Emit(io, fields, args.json);
    return kExitInterrupted;
  }

  // Every layout is met once: nothing to remember.
  std::vector<Field> fields = {ReliabilityField("best", result.best),
                               UnreliabilityField("unreliability", result.bestUnrel),
                               TerminalsField(result.bestLayout),
                               {"layouts", std::to_string(total), total},
                               CountField("evaluations", result.layouts)};
  addPruning(fields);
  fields.push_back(CountField("from-memory", 0));
  fields.push_back(seconds);
  Emit(io, fields, args.json);
  return 0;
}

}  // namespace termplace
