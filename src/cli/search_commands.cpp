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
#include "model/layouts.h"
#include "reliability/layout_evaluation.h"
#include "search/exhaustive.h"
#include "search/session.h"

namespace termplace {

using namespace cli;

int RunGa(const RunOptions& args, CommandIo& io) {
  RunOptions options = args;
  std::string error;
  StopRules rules;
  rules.stop = io.stop;
  rules.stagnation = options.stag.has_value();
  rules.timeLimit = options.timeLimitDays.has_value();
  ShareSeed(io, options.seed);
  CliSession cli(io, options.seed);
  if (!io.team.Agree(LoadForLayouts(cli, options, &error), &error)) {
    return ReportBadInput(io, error);
  }
  // Whole members are dealt out to the processes; the others follow the same run.
  cli.session().inputs.memberTasks = io.team.memberTasks();

  RunState& state = cli.session().state;
  state.PopSize = options.pop;
  state.IterSz = options.iter;
  state.MutProb = options.mut;
  state.StagQt = options.stag.value_or(0);
  state.TimeLim = options.timeLimitDays.value_or(0);
  cli.session().inputs.localSearch = options.localSearch;
  TraceFile trace;
  // The trace is written by process 0 alone.
  const bool traceOk = args.trace.empty() || io.team.rank() != 0 || trace.Open(args.trace, &error);
  if (!io.team.Agree(traceOk, &error)) return ReportBadInput(io, error);
  cli.display().SetTrace(&trace);
  WarnUnreachableNumb(io, cli.VertexCount(), options.terms, options.numb);
  // From here a stop signal ends the search with its best so far.
  const StopWatch watch(io.stopRequest);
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
      stoppedBy = io.Interrupted() ? io.StopName() : "stopped";
      break;
    case StopReason::NotRun:
      break;
  }
  if (report.stoppedBy == StopReason::Stopped && !report.hasPopulation) {
    io.err << "termplace-cli: ga: " << io.StopWord()
           << " before the first population was evaluated\n";
    io.err.flush();
    return io.StopStatus();
  }
  if (stoppedBy == nullptr || !report.hasPopulation || report.bestLayout.empty()) {
    return ReportBadInput(io, "ga: the search was refused");
  }

  // Every value is shown as what it is: an estimate with its interval, an exact value whole.
  std::vector<Field> fields = EvaluationFields("best", "unreliability", report.bestEvaluation);
  fields.push_back(TerminalsField(report.bestLayout));
  std::vector<Field> initial =
      EvaluationFields("initial-best", "initial-best-unreliability", report.initialBestEvaluation);
  if (!report.initialBestEvaluation.estimated) initial.pop_back();  // as it was: R alone
  fields.insert(fields.end(), initial.begin(), initial.end());
  if (report.estimated) fields.push_back({"estimated", "", true});
  fields.push_back({"generations", std::to_string(report.generations), report.generations});
  fields.push_back({"stopped-by", stoppedBy, stoppedBy});
  fields.push_back(CountField("evaluations", report.evaluations));
  fields.push_back(CountField("from-memory", report.fromMemory));
  // What the local improvement added: the generations' best and the evaluations each spent.
  if (report.localSearchRan) {
    for (Field& f : EvaluationFields("ga-best", "ga-best-unreliability", report.gaBestEvaluation)) {
      fields.push_back(std::move(f));
    }
    fields.push_back(CountField("ga-evaluations", report.gaEvaluations));
    fields.push_back(CountField("local-search-evaluations", report.localEvaluations));
    fields.push_back({"local-search-moves", std::to_string(report.localMoves), report.localMoves});
    if (report.localScreened) {
      fields.push_back(CountField("local-search-screened", report.screenEstimates));
    }
  }
  // How sure the best is, where the values were estimates: the finalists it was ranked among,
  // the tighter estimates made, and those it cannot be told from.
  if (report.ranked) {
    fields.push_back({"finalists", std::to_string(report.finalists), report.finalists});
    fields.push_back({"race-rounds", std::to_string(report.raceRounds), report.raceRounds});
    fields.push_back(CountField("race-estimates", report.raceEstimates));
    // What each phase cost, in wall seconds (JSON only).
    fields.push_back({"ga-seconds", "", report.gaSeconds});
    fields.push_back({"local-search-seconds", "", report.localSeconds});
    fields.push_back({"race-seconds", "", report.raceSeconds});
    const bool clear = report.tiedWith.empty();
    fields.push_back({"best-is-clear", clear ? "true" : "false", clear});
    if (!clear) {
      std::vector<massiv> tied;
      std::string text;
      for (const massiv& layout : report.tiedWith) {
        tied.push_back(TerminalList(layout));
        text += (text.empty() ? "" : "; ") + TerminalListText(layout, ",");
      }
      fields.push_back({"tied-with", text, tied});
    }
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
  EmitFields(io, fields, args.json);
  return ResultStatus(io);
}

int RunExhaustive(const RunOptions& args, CommandIo& io) {
  const RunOptions& options = args;
  std::string error;
  CliSession cli(io, NoSeed());
  if (!io.team.Agree(LoadForLayouts(cli, options, &error), &error)) {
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
  // From here a stop signal ends the run with the best of the layouts evaluated.
  const StopWatch watch(io.stopRequest);
  const LayoutEvaluator evaluator(cli.WorkGraph(), options.numb, cli.session().inputs.engine);
  ProgressLine& progress = cli.progress();
  const bool prune = args.prune;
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
  StopFlag cancel = spread == nullptr ? io.stop : nullptr;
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
    fields.push_back({"stopped-by", io.StopName(), io.StopName()});
    fields.push_back(seconds);
    Emit(io, fields, args.json);
    return io.StopStatus();
  }

  // Where an engine may estimate, the best layout's interval is asked of the evaluator again
  // (the same bits: an evaluation depends only on its layout), so that an estimate is shown as
  // one; that is one evaluation beside the run's C(n, T).
  Evaluation best;
  best.value = result.best;
  best.unreliability = result.bestUnrel;
  if (options.engine.kind == EngineKind::Auto || options.engine.kind == EngineKind::MonteCarlo) {
    Evaluation again;
    if (evaluator.Evaluate(result.bestLayout, &again, &error) && again.estimated &&
        again.value == result.best && again.unreliability == result.bestUnrel) {
      best = again;
    }
  }
  // Every layout is met once: nothing to remember.
  std::vector<Field> fields = EvaluationFields("best", "unreliability", best);
  if (best.estimated) fields.push_back({"estimated", "", true});
  fields.push_back(TerminalsField(result.bestLayout));
  fields.push_back({"layouts", std::to_string(total), total});
  fields.push_back(CountField("evaluations", result.layouts));
  addPruning(fields);
  fields.push_back(CountField("from-memory", 0));
  fields.push_back(seconds);
  EmitFields(io, fields, args.json);
  return 0;
}

}  // namespace termplace
