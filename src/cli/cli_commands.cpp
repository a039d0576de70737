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

int RunLoad(const RunOptions& args, CommandIo& io) {
  CliSession cli(io, NoSeed());
  // Probabilities are not printed, so none is required; those given are checked.
  std::string error;
  LoadOptions load = args.load;
  load.requireProbabilities = false;
  if (!cli.Load(args.file, load, &error)) return ReportBadInput(io, error);
  const Graph& g = cli.session().state.LoadedGraph;
  Emit(io,
       {{"KAO", ArrayText(g.KAO), nullptr},
        {"FO", ArrayText(g.FO), nullptr},
        {"n", std::to_string(cli.VertexCount()), nullptr}},
       false);
  return 0;
}

int RunEval(const RunOptions& args, CommandIo& io) {
  std::string error;
  const std::uint16_t numb = args.numb;
  CliSession cli(io, NoSeed());
  massiv layout;
  EngineOptions engine = args.engine;
  const bool ok =
      cli.Load(args.file, args.load, &error) &&
      ParseTerminalList("--terminals", args.terminals, cli.VertexCount(), &layout, &error);
  if (!io.team.Agree(ok, &error)) return ReportBadInput(io, error);
  WarnUnreachableNumb(io, cli.VertexCount(), CountNonZero(layout), numb);
  // An estimate's sample blocks are spread over the processes, which all take part; an exact
  // value is computed by process 0 alone. Either way through the one evaluator.
  const bool estimate = engine.kind == EngineKind::MonteCarlo;
  if (estimate) engine.spread = io.team.sampleSpread();
  if (!estimate && io.team.rank() != 0) return 0;
  EstimateProgress sampling(cli.display());
  engine.progress = &sampling;
  const LayoutEvaluator evaluator(cli.WorkGraph(), numb, engine);
  // From here a stop signal ends the evaluation; there is no value to print then.
  const StopWatch watch(io.stopRequest);
  const auto start = SteadyClock::now();
  Evaluation evaluation;
  if (!evaluator.Evaluate(layout, &evaluation, &error, io.stop)) {
    if (evaluation.stopped) {
      io.err << "termplace-cli: eval: " << io.StopWord() << " before the evaluation ended\n";
      io.err.flush();
      return io.StopStatus();
    }
    return ReportBadInput(io, estimate ? "eval: " + error : error);
  }
  const Field seconds = SecondsSince(start);
  if (evaluation.estimated) sampling.Finish(evaluation.samples);
  cli.progress().Finish();
  // The first line reads "reliability: ..." as in every other command's result.
  std::vector<Field> fields;
  if (evaluation.estimated) {  // mc, or auto where no exact engine is expected to finish
    fields = EstimateFields(evaluation);
  } else {
    fields = {ReliabilityField("reliability", evaluation.value),
              UnreliabilityField("unreliability", evaluation.unreliability),
              {"engine", "", EngineName(evaluation.engine)}};
    if (evaluation.engine == EngineKind::Frontier) {
      fields.push_back({"frontier-width", "", evaluation.frontierWidth});
    }
  }
  fields.push_back(seconds);
  EmitFields(io, fields, args.json);
  return ResultStatus(io);
}

int RunOne(const RunOptions& args, CommandIo& io) {
  RunOptions options = args;
  std::string error;
  const bool clockSeed = ChooseSeed(io, options.seed);
  CliSession cli(io, options.seed);
  const bool estimate = options.engine.kind == EngineKind::MonteCarlo;
  const bool ok = LoadForLayouts(cli, options, &error);
  if (!io.team.Agree(ok, &error)) return ReportBadInput(io, error);
  // An estimate's sample blocks are spread over the processes; an exact value is computed by
  // process 0 alone.
  if (estimate) cli.session().inputs.engine.spread = io.team.sampleSpread();
  if (!estimate && io.team.rank() != 0) return 0;
  WarnUnreachableNumb(io, cli.VertexCount(), options.terms, options.numb);
  // From here a stop signal ends the evaluation: the drawn layout is printed without its value.
  const StopWatch watch(io.stopRequest);
  EstimateProgress sampling(cli.display());
  cli.session().inputs.engine.progress = &sampling;
  auto start = SteadyClock::now();
  OneLayoutReport report;
  const bool ran = cli.session().OneLayout(&report, &error, io.stop);
  Field seconds = SecondsSince(start);
  cli.session().inputs.engine.progress = nullptr;
  if (ran && report.ran && !report.stopped && report.evaluation.estimated) {
    sampling.Finish(report.evaluation.samples);
  }
  cli.progress().Finish();
  if (!ran) return ReportBadInput(io, error);
  if (!report.ran) return ReportBadInput(io, "one: the layout run was refused");
  if (report.stopped) {
    // The evaluation was cut short: the drawn layout, and no reliability.
    std::vector<Field> fields = {TerminalsField(report.layout),
                                 {"stopped-by", io.StopName(), io.StopName()}};
    if (clockSeed) fields.push_back(SeedField(*options.seed));
    fields.push_back(seconds);
    Emit(io, fields, args.json);
    return io.StopStatus();
  }
  std::vector<Field> fields = {TerminalsField(report.layout)};
  for (Field& f : EvaluationFields("reliability", "unreliability", report.evaluation)) {
    fields.push_back(std::move(f));
  }
  if (clockSeed) fields.push_back(SeedField(*options.seed));
  fields.push_back(seconds);
  EmitFields(io, fields, args.json);
  return ResultStatus(io);
}

}  // namespace termplace
