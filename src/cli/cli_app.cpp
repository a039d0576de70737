/*
 * Turns an argument vector into one run of a subcommand. ParseCommandLine declares every
 * subcommand with CLI11, lets the parser fill one CommandArgs, and hands that to ReadRunOptions,
 * which produces the checked RunOptions. RunCli calls it, reports a refusal or passes the options
 * to the matching Run function, and turns exceptions into an error report with an exit status. The
 * small Add helpers keep an option's name, help text and target field the same in each subcommand
 * that uses it.
 */
#include "cli/cli_app.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/cli_batch.h"
#include "cli/cli_commands.h"
#include "cli/cli_draw.h"
#include "cli/run_options.h"
#include "input/input_file.h"

namespace termplace {
namespace {

/// Declares FILE and the options shared by every subcommand that evaluates.
void AddFileOption(CLI::App& sub, CommandArgs& args) {
  // A name without dashes makes this a positional argument in CLI11. Each subcommand except batch
  // calls this helper; batch binds its own positional JOBS to the same args.file.
  sub.add_option("FILE", args.file,
                 "network file: KAO/FO (two lines; the default), GraphML (.graphml), DOT (.dot, "
                 ".gv) or an edge list (.edges, .edgelist, or a .txt that is not KAO/FO)")
      ->required();
  sub.add_option("--format", args.format,
                 "read FILE as kao, graphml, dot or edges whatever its extension")
      ->type_name("NAME");
  sub.add_option("--probs", args.probs,
                 "file of lines 'vertex p': the vertices' own presence probabilities (over "
                 "those of FILE)")
      ->type_name("FILE");
  sub.add_option("--positions", args.positions,
                 "file of lines 'vertex x y': where the vertices stand (over those of FILE)")
      ->type_name("FILE");
}

// Not marked required, because whether a value is needed depends on the vertices' own
// probabilities, which the parser cannot know: they come from FILE or from --probs.
void AddProbOption(CLI::App& sub, CommandArgs& args) {
  sub.add_option("--prob", args.prob,
                 "presence probability, in (0, 1], of every vertex without its own (GraphML or "
                 "DOT attribute p, --probs); required when some vertex has none")
      ->type_name("P");
}

void AddNumbOption(CLI::App& sub, CommandArgs& args) {
  sub.add_option("--numb", args.numb,
                 "working non-terminals required in the terminals' piece, at least 1")
      ->type_name("K")
      ->required();
}

// Here the field holds a count, while eval, draw and convert bind the same two option names and
// the same args.terms to a list of vertices. The text is therefore only meaningful together with
// the subcommand name, which ReadRunOptions receives beside the args.
void AddTermsOption(CLI::App& sub, CommandArgs& args) {
  sub.add_option("--terms,--terminals", args.terms, "terminals per layout, from 1 to n-1")
      ->type_name("T")
      ->required();
}

void AddJsonFlag(CLI::App& sub, CommandArgs& args) {
  sub.add_flag("--json", args.json, "print one JSON object with the same fields");
}

/// Engine choice and tuning, shared by every subcommand that evaluates layouts.
void AddEngineOptions(CLI::App& sub, CommandArgs& args) {
  sub.add_option("--engine", args.engine,
                 "how reliability is computed: auto (default: exact when an exact engine is "
                 "expected to finish within about 5 s, else a marked estimate), exact (refused "
                 "when none is), factoring, frontier or mc (Monte Carlo estimate)")
      ->type_name("NAME");
  sub.add_option("--threads", args.threads,
                 "worker threads, at least 1 (default: the cores the process may run on)")
      ->type_name("N");
  sub.add_option("--samples", args.samples, "mc: number of samples")->type_name("N");
  sub.add_option("--rel-error", args.relError,
                 "mc: stop when the 95% interval's half-width is at most E times 1 - R, "
                 "in (0, 1] (default 0.1 when --samples is not given)")
      ->type_name("E");
  sub.add_option("--memory", args.memory,
                 "memory the frontier engine's sweeps may hold at once, e.g. 512M or 2G "
                 "(default 1G); a layout that needs more is refused")
      ->type_name("SIZE");
}

// Returns the option, unlike the other helpers, so that the caller can ask after parsing whether
// it was given. The pointer belongs to the CLI::App and must not outlive it.
CLI::Option* AddSeedOption(CLI::App& sub, CommandArgs& args) {
  return sub
      .add_option("--seed", args.seed,
                  "seed of the random source, 0 to 2^64-1 (same seed, same run); "
                  "without it the clock seeds it")
      ->type_name("S");
}

/// "; did you mean --NAME?" for the first word of the line that looks like an option of the
/// chosen subcommand but is none, when one of its options is near; empty otherwise.
std::string NearMiss(CLI::App& app, int argc, const char* const* argv) {
  // Holds the subcommands the parser recognised, not all declared ones. Without one there is no
  // option list to compare with, so no hint is made.
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  if (chosen.empty()) return {};
  std::vector<std::string> known;
  for (const CLI::Option* option : chosen.front()->get_options()) {
    // CLI11 stores long names without their dashes; they are put back so that the names compare
    // directly with the words of the line.
    for (const std::string& name : option->get_lnames()) known.push_back("--" + name);
  }
  // Starts at 2 because argv[0] is the program and argv[1] is expected to be the subcommand. A
  // word with no near option does not end the search; later words are still tried.
  for (int i = 2; i < argc; ++i) {
    std::string word = argv[i];
    if (word.rfind("--", 0) != 0 || word.size() < 3) continue;
    // Drops an attached value, so "--thread=4" is looked up as "--thread". When there is no '=',
    // find gives npos and substr keeps the whole word. If NearestOption then answers "--threads",
    // the hint reads "; did you mean --threads?".
    word = word.substr(0, word.find('='));
    if (std::find(known.begin(), known.end(), word) != known.end()) continue;
    const std::string near = NearestOption(word, known);
    if (!near.empty()) return "; did you mean " + near + "?";
  }
  return {};
}

}  // namespace

ParsedCommand ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                               std::ostream& err) {
  ParsedCommand parsed;
  // One object is bound to the options of all subcommands. They do not overwrite each other
  // because exactly one subcommand is accepted per line. It has to live as long as parsing does,
  // since the options write through references to its fields.
  CommandArgs args;
  CLI::App app{"Terminal placement in networks with unreliable vertices: evaluate layouts "
               "and search for the most reliable one.",
               "termplace-cli"};
  // At least one and at most one subcommand. A line with none becomes a ParseError, handled below,
  // and the later code relies on a successful parse having chosen exactly one.
  app.require_subcommand(1, 1);

  CLI::App* load = app.add_subcommand("load", "read and check a graph file, print its arrays");
  AddFileOption(*load, args);

  CLI::App* eval = app.add_subcommand("eval", "reliability of one given terminal layout");
  AddFileOption(*eval, args);
  AddProbOption(*eval, args);
  AddNumbOption(*eval, args);
  eval->add_option("--terminals,--terms", args.terms,
                   "terminal vertices, comma-separated, e.g. 1,4 (1 to n-1 of them)")
      ->type_name("LIST")
      ->required();
  CLI::Option* evalSeed = AddSeedOption(*eval, args);
  AddEngineOptions(*eval, args);
  AddJsonFlag(*eval, args);

  CLI::App* one = app.add_subcommand("one", "draw one random layout and evaluate it");
  AddFileOption(*one, args);
  AddProbOption(*one, args);
  AddTermsOption(*one, args);
  AddNumbOption(*one, args);
  CLI::Option* oneSeed = AddSeedOption(*one, args);
  AddEngineOptions(*one, args);
  AddJsonFlag(*one, args);

  CLI::App* ga = app.add_subcommand("ga", "genetic search for the most reliable layout");
  AddFileOption(*ga, args);
  AddProbOption(*ga, args);
  AddTermsOption(*ga, args);
  AddNumbOption(*ga, args);
  ga->add_option("--pop", args.pop, "population size, at least 1")->type_name("N")->required();
  ga->add_option("--iter", args.iter, "largest number of generations, at least 1")
      ->type_name("G")
      ->required();
  ga->add_option("--mut", args.mut, "mutation probability, in (0, 1]")->type_name("M")->required();
  // The option is kept because the field alone does not tell an omitted --stag from a given one;
  // its count is read after the parse. The same holds for --time-limit and the seeds.
  CLI::Option* stag =
      ga->add_option("--stag", args.stag,
                     "stop when the best of a generation has equalled the initial best S "
                     "times (S >= 1)")
          ->type_name("S");
  CLI::Option* timeLimit =
      ga->add_option("--time-limit", args.timeLimit,
                     "stop after the first generation that ends past this many seconds")
          ->type_name("SECONDS");
  ga->add_flag("--no-local-search", args.noLocalSearch,
               "skip the local improvement of the best layout by interchange moves: the "
               "plain genetic run");
  CLI::Option* gaSeed = AddSeedOption(*ga, args);
  ga->add_option("--trace", args.trace,
                 "write one CSV row per generation (generation, best, mean, evaluations, "
                 "seconds) to this file")
      ->type_name("FILE");
  AddEngineOptions(*ga, args);
  AddJsonFlag(*ga, args);

  CLI::App* exhaustive = app.add_subcommand(
      "exhaustive",
      "find the best layout and prove it: every layout is evaluated or ruled out by a bound");
  AddFileOption(*exhaustive, args);
  AddProbOption(*exhaustive, args);
  AddTermsOption(*exhaustive, args);
  AddNumbOption(*exhaustive, args);
  AddEngineOptions(*exhaustive, args);
  exhaustive->add_flag("--no-prune", args.noPrune,
                       "evaluate every layout instead of ruling out by certified bounds those "
                       "that cannot be the best");
  AddJsonFlag(*exhaustive, args);

  CLI::App* draw = app.add_subcommand(
      "draw", "draw the network with its terminals as an SVG, PNG or DOT picture");
  AddFileOption(*draw, args);
  draw->add_option("--terminals,--terms", args.terms,
                   "terminal vertices to highlight, comma-separated, e.g. 1,5,9")
      ->type_name("LIST");
  draw->add_option("-o,--output", args.output,
                   "picture file; its extension chooses the format: .svg, .png or .dot "
                   "(with node attribute terminal), or .graphml (the network and its terminals)")
      ->type_name("OUT")
      ->required();

  CLI::App* convert = app.add_subcommand(
      "convert", "write the network of one file in another format (KAO/FO, GraphML, DOT, edges)");
  AddFileOption(*convert, args);
  // Must be declared after FILE: positionals are filled in order of declaration, so in "convert
  // a.dot b.graphml" the first name is read and the second written.
  convert
      ->add_option("OUT", args.output,
                   "file written; its extension chooses the format: .graphml, .dot or .gv, "
                   ".edges or .edgelist, anything else KAO/FO")
      ->required();
  convert->add_option("--to", args.outputFormat, "write OUT as kao, graphml, dot or edges")
      ->type_name("NAME");
  AddProbOption(*convert, args);
  convert
      ->add_option("--terminals,--terms", args.terms,
                   "a layout written into GraphML or DOT as node attribute terminal, e.g. 1,5,9")
      ->type_name("LIST");

  CLI::App* batch = app.add_subcommand(
      "batch", "run the eval, one, ga and exhaustive commands of a file, one JSON line each");
  batch->add_option("JOBS", args.file, "file of commands, one per line ('#' starts a comment)")
      ->required();
  batch
      ->add_option("-o,--output", args.output,
                   "JSON lines file; jobs already in it are not run again")
      ->type_name("OUT")
      ->required();
  // Shares args.threads with the engine options of the other subcommands, but here it counts jobs
  // run side by side. Batch does not call AddEngineOptions, so the name is declared only once for
  // it.
  batch
      ->add_option(
          "--threads", args.threads,
          "jobs run at once by each process, at least 1 (default: the cores it may run on)")
      ->type_name("N");

  // CLI::Success derives from CLI::ParseError, so its handler has to come first; otherwise --help
  // would be reported as a refused line. That path leaves parsed.error empty, which is how RunCli
  // tells help from a refusal.
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    parsed.status = app.exit(e, out, err) == 0 ? kExitOk : kExitBadInput;  // --help
    return parsed;
  } catch (const CLI::ParseError& e) {
    parsed.status = kExitBadInput;
    // No subcommand was recognised, so the first argument is taken as the culprit: "evl net.dot"
    // gives "unknown subcommand", "--jsn" gives "is not an option". An empty argument counts as a
    // subcommand name. A line with no arguments falls to the other branch and gets the parser's
    // own message.
    if (app.get_subcommands().empty() && argc > 1) {
      const std::string first = argv[1];
      parsed.error = (first.empty() || first[0] != '-'
                          ? "unknown subcommand " + QuoteForMessage(first)
                          : QuoteForMessage(first) + " is not an option of termplace-cli") +
                     "; the first argument is a subcommand: load, eval, one, ga, exhaustive, "
                     "draw, convert or batch (see --help)";
    } else {
      parsed.error = std::string(e.what()) + NearMiss(app, argc, argv) + " (see --help)";
    }
    return parsed;
  }
  args.hasStag = stag->count() > 0;
  args.hasTimeLimit = timeLimit->count() > 0;
  // The three seed options write one field, and at most one of them can have a count, that of the
  // chosen subcommand. For subcommands that declare no --seed this stays false.
  args.hasSeed = oneSeed->count() > 0 || gaSeed->count() > 0 || evalSeed->count() > 0;
  // Runs exactly once after a successful parse, because of require_subcommand(1, 1).
  for (CLI::App* sub : app.get_subcommands()) parsed.subcommand = sub->get_name();
  // The line's syntax is accepted by now, so a failure here concerns a value. Only this path sets
  // valueRefused; the syntax errors above return with it false. On success the status stays -1,
  // which tells RunCli to go on.
  if (!ReadRunOptions(parsed.subcommand, args, &parsed.options, &parsed.error)) {
    parsed.status = kExitBadInput;
    parsed.valueRefused = true;
  }
  return parsed;
}

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           bool showProgress, ProcessTeam* team, StopRequest* stop) {
  std::unique_ptr<ProcessTeam> lone;
  if (team == nullptr) {
    lone = MakeLoneTeam();
    team = lone.get();
  }
  CommandIo io{out, err, showProgress, *team, stop};
  try {
    ParsedCommand parsed = ParseCommandLine(argc, argv, out, err);
    // Covers help and both kinds of refusal. Help has no error text and returns its status
    // directly; a refusal is reported through ReportBadInput.
    if (parsed.status >= 0) {
      return parsed.error.empty() ? parsed.status : ReportBadInput(io, parsed.error);
    }
    const RunOptions& args = parsed.options;
    const std::string& sub = parsed.subcommand;
    if (sub == "load") return RunLoad(args, io);
    if (sub == "eval") return RunEval(args, io);
    if (sub == "one") return RunOne(args, io);
    if (sub == "ga") return RunGa(args, io);
    if (sub == "exhaustive") return RunExhaustive(args, io);
    if (sub == "batch") return RunBatch(args, io);
    // The other members of the team return kExitOk at once, so OUT is written by one process only.
    if (sub == "convert") return team->rank() == 0 ? RunConvert(args, io) : kExitOk;
    // Pictures are written by process 0 alone.
    if (sub == "draw") return team->rank() == 0 ? RunDraw(args, io) : kExitOk;
    // Every subcommand declared in ParseCommandLine has a branch above, so this is a fallback: one
    // added there without a branch here would end in this message.
    return ReportBadInput(io, "a subcommand is required (see --help)");
  } catch (const std::exception& e) {
    // Nothing has reached `out` yet: results are written only at the end of a command.
    return ReportBadInput(io, std::string("failed: ") + e.what());
  } catch (...) {
    // Catches whatever does not derive from std::exception and so has no message to pass on.
    return ReportBadInput(io, "failed: an unknown error");
  }
}

}  // namespace termplace
