// The commands that read or evaluate a single layout: load, eval and one. ga and exhaustive
// are in search_commands.cpp, the parts they share in command_kit.h.
#include "cli/cli_commands.h"

#include <cstdint>
#include <vector>

#include "cli/cli_app.h"
#include "cli/cli_output.h"
#include "cli/cli_parse.h"
#include "cli/command_kit.h"
#include "cli/process_team.h"
#include "model/layouts.h"
#include "reliability/engine.h"
#include "reliability/layout_evaluation.h"
#include "reliability/sampling/monte_carlo.h"
#include "search/genetic_operators.h"
#include "search/session.h"

namespace termplace {

using namespace cli;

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
    // With the cut search's shared part, as the auto engine has it: the same layout and seed
    // give the same estimate, interval and bound under either name.
    const auto cache = MakeCutSearchCache(work);
    if (!EstimateLayout(work, layout, numb, engine, &e, &error, cache.get())) {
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
    std::vector<Field> fields = {
        ReliabilityField("reliability", evaluation.value),
        UnreliabilityField("unreliability", evaluation.unreliability),
        {"engine", EngineName(evaluation.engine), EngineName(evaluation.engine)}};
    if (evaluation.engine == EngineKind::Frontier) {
      fields.push_back(
          {"frontier-width", std::to_string(evaluation.frontierWidth), evaluation.frontierWidth});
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
    if (!EstimateLayout(state.WorkGraph, state.WorkGraph.Targets, state.Numb, cli.session().engine,
                        &e, &error)) {
      return ReportBadInput(io, "one: " + error);
    }
    std::vector<Field> fields = {TerminalsField(state.WorkGraph.Targets)};
    for (Field& f : EstimateFields(e)) fields.push_back(std::move(f));
    fields.push_back(seconds);
    EmitFields(io, fields, args.json);
    return 0;
  }

  Emit(
      io,
      {TerminalsField(state.WorkGraph.Targets), ReliabilityField("reliability", report.reliability),
       UnreliabilityField("unreliability", report.unreliability), seconds},
      args.json);
  return 0;
}

}  // namespace termplace
