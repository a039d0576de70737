// The commands that search for the best layout: ga and exhaustive.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_app.h"
#include "cli/cli_commands.h"
#include "cli/cli_output.h"
#include "cli/cli_parse.h"
#include "cli/command_kit.h"
#include "cli/process_team.h"
#include "cli/trace_file.h"
#include "model/layout_rules.h"
#include "model/layouts.h"
#include "reliability/layout_evaluation.h"
#include "search/exhaustive.h"
#include "search/session.h"

namespace termplace {

using namespace cli;

namespace {

/// The exhaustive phase's progress on `display`, timed from `start`: every layout settled, shown
/// when the display is due and at the end.
ExhaustiveProgress ExhaustiveProgressOn(CliDisplay& display, SteadyClock::time_point start) {
  return [&display, start](std::uint64_t done, std::uint64_t all) {
    // Building the text can cost more than evaluating a small layout: build only when due.
    if (done != all && !display.Due()) return;
    PhaseProgress progress;
    progress.phase = RunPhase::Exhaustive;
    progress.done = done;
    progress.total = all;
    progress.layouts = done;
    progress.seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    progress.etaSeconds = TimeLeft(done, all, progress.seconds);
    progress.last = done == all;
    display.PhaseProgressed(progress);
  };
}

/// Raises its flag when the run's stop flag goes up or, with a deadline, when that has passed:
/// the stop of a certificate that follows a search under a time limit. Looks every 20 ms.
class DeadlineStop {
 public:
  DeadlineStop(StopFlag stop, std::optional<SteadyClock::time_point> deadline)
      : watcher_([this, stop, deadline](std::stop_token token) {
          while (!token.stop_requested()) {
            if (StopRaised(stop) || (deadline && SteadyClock::now() >= *deadline)) {
              raised_ = true;
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  /// The flag to hand to the run.
  StopFlag flag() const { return &raised_; }

 private:
  std::atomic<bool> raised_{false};
  std::jthread watcher_;  // last: it reads raised_, and is joined first
};

/// ga --certify: the pruned exhaustive run from the search's answer, and what it says of that
/// answer, as fields after the search's. `start` is when the search began; its time limit, when
/// set, bounds the two together.
std::vector<Field> CertifyFields(const RunOptions& options, CommandIo& io, CliSession& cli,
                                 const SearchReport& report, SteadyClock::time_point start) {
  std::vector<Field> fields;
  auto notCertified = [&](const char* why) {
    fields.push_back({"certified", "false", FieldValue::Flag(false)});
    fields.push_back({"certify-stopped-by", why, why});
  };
  if (report.stoppedBy == StopReason::Stopped) {
    notCertified(io.StopName());
    return fields;
  }
  if (report.bestEvaluation.estimated) {
    // Bounds rule layouts out against an exact value only: with an estimate nothing would be.
    io.err << "termplace-cli: ga: --certify: the best layout's value is an estimate; only "
              "exact values are certified\n";
    io.err.flush();
    notCertified("estimate");
    return fields;
  }
  std::optional<SteadyClock::time_point> deadline;
  if (options.timeLimitDays) {
    deadline = start + std::chrono::duration_cast<SteadyClock::duration>(
                           std::chrono::duration<double>(*options.timeLimitDays * 86400.0));
  }
  // The search used up the time. Every process of a team must take the same way (the
  // certificate is collective): one that sees the time up holds them all back.
  std::string late;
  if (!io.team.Agree(!deadline || SteadyClock::now() < *deadline, &late)) {
    notCertified("time");
    return fields;
  }
  const DeadlineStop stop(io.stop, deadline);
  const LayoutEvaluator evaluator(cli.WorkGraph(), options.numb, cli.session().inputs.engine);
  const auto began = SteadyClock::now();
  const ExhaustiveProgress showProgress = ExhaustiveProgressOn(cli.display(), began);
  LayoutCertificate certificate;
  std::string error;
  const bool ok =
      CertifyLayout(evaluator, report.bestLayout, &report.bestEvaluation, options.terms,
                    options.threads, &certificate, &error, stop.flag(), io.team.exhaustiveSpread(),
                    showProgress, cli.session().inputs.rules);
  Field seconds = SecondsSince(began);
  seconds.name = "certify-seconds";
  cli.progress().Finish();
  if (!ok) {
    io.err << "termplace-cli: ga: --certify: " << error << "\n";
    io.err.flush();
    notCertified("refused");
    return fields;
  }
  const ExhaustiveResult& optimum = certificate.optimum;
  fields.push_back(
      {"certified", optimum.certified ? "true" : "false", FieldValue::Flag(optimum.certified)});
  if (optimum.certified || certificate.beaten) {
    const bool optimal = certificate.optimal;
    fields.push_back({"ga-was-optimal", optimal ? "true" : "false", FieldValue::Flag(optimal)});
  }
  if (certificate.beaten) {
    // Proven the best, or (a stopped run) only better than the search's answer.
    const std::string name = optimum.certified ? "optimum" : "better";
    for (Field& f : EvaluationFields(name, name + "-unreliability", optimum.bestEvaluation)) {
      fields.push_back(std::move(f));
    }
    Field terminals = TerminalsField(optimum.bestLayout);
    terminals.name = name + "-terminals";
    fields.push_back(std::move(terminals));
  }
  const std::uint64_t total = AllowedLayoutCount(cli.session().inputs.rules, cli.VertexCount(),
                                                 options.terms, kMaxExhaustiveLayouts);
  fields.push_back({"layouts", std::to_string(total), total});
  fields.push_back(CountField("exact-evaluations", optimum.layouts));
  fields.push_back(CountField("pruned", optimum.pruned));
  if (optimum.stopped) {
    const char* by = io.Interrupted() ? io.StopName() : "time";
    fields.push_back({"certify-stopped-by", by, by});
  } else if (!optimum.certified) {
    // Every layout was settled, but some value the ruling out was measured against was not
    // exact (an engine estimated).
    fields.push_back({"certify-stopped-by", "estimate", "estimate"});
  }
  fields.push_back(seconds);
  return fields;
}

}  // namespace

int RunGa(const RunOptions& args, CommandIo& io) {
  RunOptions options = args;
  std::string error;
  StopRules rules;
  rules.stop = io.stop;
  rules.stagnation = options.stag.has_value();
  rules.timeLimit = options.timeLimitDays.has_value();
  const bool clockSeed = ChooseSeed(io, options.seed);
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
  if (options.certify &&
      AllowedLayoutCount(cli.session().inputs.rules, cli.VertexCount(), options.terms,
                         kMaxExhaustiveLayouts) > kMaxExhaustiveLayouts) {
    return ReportBadInput(io, "ga: --certify: C(" + std::to_string(cli.VertexCount()) + ", " +
                                  std::to_string(options.terms) + ") layouts is more than " +
                                  std::to_string(kMaxExhaustiveLayouts) + ", too many to certify");
  }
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
  if (clockSeed) fields.push_back(SeedField(*options.seed));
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
  if (options.certify) {
    for (Field& f : CertifyFields(options, io, cli, report, start)) fields.push_back(std::move(f));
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
  // Only the layouts that follow the candidate and fixed lists are counted and evaluated.
  const LayoutRules& rules = cli.session().inputs.rules;
  std::uint64_t total = AllowedLayoutCount(rules, n, options.terms, kMaxExhaustiveLayouts);
  if (total > kMaxExhaustiveLayouts) {
    const std::size_t fixed = FixedSites(rules).size();
    const std::string count =
        RulesRestrict(rules)
            ? "C(" + std::to_string(FreeSites(rules, n).size()) + ", " +
                  std::to_string(options.terms - fixed) + ") allowed layouts"
            : "C(" + std::to_string(n) + ", " + std::to_string(options.terms) + ") layouts";
    return ReportBadInput(io, "exhaustive: " + count + " is more than " +
                                  std::to_string(kMaxExhaustiveLayouts) +
                                  "; use ga for a graph this size");
  }

  WarnUnreachableNumb(io, n, options.terms, options.numb);
  // From here a stop signal ends the run with the best of the layouts evaluated.
  const StopWatch watch(io.stopRequest);
  const LayoutEvaluator evaluator(cli.WorkGraph(), options.numb, cli.session().inputs.engine);
  const bool prune = args.prune;
  auto start = SteadyClock::now();
  const ExhaustiveProgress showProgress = ExhaustiveProgressOn(cli.display(), start);
  // A team is ended by its launcher: only a process alone watches Ctrl-C.
  ExhaustiveSpread* spread = io.team.exhaustiveSpread();
  StopFlag cancel = spread == nullptr ? io.stop : nullptr;
  ExhaustiveResult result;
  const bool ok = prune
                      ? PrunedExhaustiveSearch(evaluator, options.terms, total, options.threads, {},
                                               showProgress, &result, &error, cancel, spread, rules)
                      : ExhaustiveSearch(evaluator, options.terms, total, options.threads,
                                         showProgress, &result, &error, cancel, spread, rules);
  Field seconds = SecondsSince(start);
  cli.progress().Finish();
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
      fields = {ReliabilityField("best", result.best),
                UnreliabilityField("unreliability", result.bestUnrel),
                TerminalsField(result.bestLayout)};
    }
    fields.push_back({"layouts", std::to_string(total), total});
    fields.push_back(CountField("evaluations", result.layouts));
    addPruning(fields);
    fields.push_back(CountField("from-memory", 0));
    fields.push_back({"stopped-by", io.StopName(), io.StopName()});
    fields.push_back(seconds);
    Emit(io, fields, args.json);
    return io.StopStatus();
  }

  // The run keeps the best layout's whole evaluation: an estimate is shown as one.
  const Evaluation& best = result.bestEvaluation;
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
