/*
 * Turns results into lists of fields that each carry a text form and a JSON form, and prints one
 * form or the other. It also ties a search session to the streams, progress display and random
 * source of one command. A run loads its graph first, because vertex counts, name lookups and
 * layout rules depend on it, and then stores the checked options in the session. Loading lends the
 * session's vertex names to the command's io, where the JSON output picks them up, so names appear
 * only while that session lives.
 */
#include "cli/command_kit.h"

#include <algorithm>
#include <random>

#include <nlohmann/json.hpp>

#include "cli/cli_app.h"
#include "cli/cli_output.h"
#include "cli/cli_parse.h"
#include "cli/process_team.h"
#include "model/layout_rules.h"
#include "model/layouts.h"
#include "reliability/sampling/monte_carlo.h"
#include "search/genetic_operators.h"
#include "search/usable_cores.h"

namespace termplace::cli {
namespace {

using Json = nlohmann::ordered_json;  // fields stay in the order they are printed as text

Json ToJson(const FieldValue& value) {
  // One generic lambda serves every form of the variant: nullptr becomes null, and the vector
  // forms become arrays.
  return std::visit([](const auto& v) { return Json(v); }, value.value());
}

}  // namespace

void Emit(CommandIo& io, const std::vector<Field>& fields, bool json) {
  if (json) {
    Json object = Json::object();
    for (const Field& f : fields) {
      // Assigning by name means a repeated field name keeps its last value in JSON, whereas the
      // text form prints a line for each.
      object[f.name] = ToJson(f.json);
      // Where the file names its vertices, the terminals by name follow their numbers.
      const auto* terminals = std::get_if<massiv>(&f.json.value());
      if (f.name == "terminals" && terminals != nullptr && io.vertexNames != nullptr &&
          !io.vertexNames->empty()) {
        Json names = Json::array();
        for (const std::uint16_t v : *terminals) {
          // Vertices count from 1 and names from 0. A vertex without a name is written as its
          // number, so this array stays as long as "terminals": with names A, B, C, the terminals
          // 1, 3, 4 give "A", "C", "4".
          names.push_back(v >= 1 && v <= io.vertexNames->size() ? (*io.vertexNames)[v - 1]
                                                                : std::to_string(v));
        }
        object["terminal-names"] = std::move(names);
      }
    }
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
  // Taking q directly keeps small values: for q = 1e-20, R rounds to 1 as a double, and
  // subtracting it from 1 would give 0.
  return {name, FormatReliability(q), q};
}

Field TerminalsField(const massiv& layout) {
  return {"terminals", TerminalListText(layout, ","), TerminalList(layout)};
}

Field CountField(const std::string& name, std::uint64_t count) {
  return {name, std::to_string(count), count};
}

Field SecondsSince(SteadyClock::time_point start) {
  // The clock is read once, so the text and JSON forms describe the same duration.
  double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
  return {"seconds", FormatSeconds(seconds), seconds};
}

// Members are built in the order the class declares them, so progress_ exists before display_, and
// display_, clock_ and random_ before session_, which receives all three. JSONL progress takes
// precedence over the progress line.
CliSession::CliSession(CommandIo& io, std::optional<std::uint64_t> seed)
    : io_(io),
      progress_(io.err, io.progress && !io.progressJsonl),
      display_(progress_,
               io.progressJsonl ? ProgressMode::Jsonl
                                : (io.progress ? ProgressMode::Line : ProgressMode::None),
               io.err),
      random_(seed ? RandomSource(*seed) : RandomSource()),
      session_(display_, random_, clock_) {
  // The hook is looked up at each evaluation, so one installed after the session was built still
  // runs.
  session_.inputs.wrapScorer = [](const LayoutScorer& inner) -> std::unique_ptr<LayoutScorer> {
    return std::make_unique<HookedScorer>(inner, [] {
      if (evaluationHookForTesting) evaluationHookForTesting();
    });
  };
}

CliSession::~CliSession() {
  // Clears the pointer only if it still refers to this session's names; names lent by another
  // session since then stay in place. Without this, a later Emit could read destroyed names.
  if (io_.vertexNames == &session_.network.names) io_.vertexNames = nullptr;
}

bool CliSession::Load(const std::string& file, double prob, std::string* err) {
  LoadOptions options;
  options.fallback = prob;
  return Load(file, options, err);
}

bool CliSession::Load(const std::string& file, const LoadOptions& options, std::string* err) {
  // This takes effect even if the load then fails; without a fallback, VertProb keeps its earlier
  // value.
  if (options.fallback) session_.state.VertProb = *options.fallback;
  if (!session_.LoadGraph(file, options, err)) return false;
  // Only process 0 speaks: the others would repeat the same warnings.
  if (io_.team.rank() == 0) {
    for (const std::string& warning : session_.network.warnings) {
      io_.err << "termplace-cli: warning: " << warning << '\n';
    }
    io_.err.flush();
  }
  // A pointer is lent, not a copy, so the destructor has to withdraw it. A failed load returns
  // before this point.
  io_.vertexNames = &session_.network.names;
  return true;
}

void CliSession::Warn(const std::string& warning) {
  if (io_.team.rank() != 0) return;
  io_.err << "termplace-cli: warning: " << warning << '\n';
  io_.err.flush();
}

std::size_t CliSession::VertexCount() const {
  return VertexCountOf(session_.state.LoadedGraph.KAO);
}

// Returns a new graph on each call, so code that writes into it, as ExhaustiveSearch does to
// Targets, does not write into LoadedGraph.
kGraph CliSession::WorkGraph() const {
  kGraph work;
  FillWorkGraph(session_.state.LoadedGraph, work);
  return work;
}

bool ChooseSeed(CommandIo& io, std::optional<std::uint64_t>& seed) {
  // Tests whether a seed is present, not its value, so a given seed of 0 is kept.
  if (seed) return false;
  const auto now =
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  // The random 32 bits are shifted to bits 21 to 52, just filling the 53 bits the mask keeps. Runs
  // starting at the same clock tick therefore still differ, while the low 21 bits come from the
  // clock alone.
  std::uint64_t chosen = (now ^ (static_cast<std::uint64_t>(std::random_device{}()) << 21)) &
                         ((std::uint64_t{1} << 53) - 1);
  // Each process has drawn its own value by now; sharing one makes the reported seed hold for the
  // whole team.
  if (io.team.size() > 1) chosen = io.team.ShareSeed(chosen);
  seed = chosen;
  return true;
}

Field SeedField(std::uint64_t seed) { return CountField("seed", seed); }

/// Loads the graph file and checks the terminal count against it; on success the session holds
/// the graph with TermCount and Numb set. False with what is wrong in *err.
bool LoadForLayouts(CliSession& cli, const RunOptions& options, std::string* err) {
  // The short circuit matters: the vertex count is read only once the load has succeeded.
  if (!cli.Load(options.file, options.load, err) ||
      !CheckTerminalCount("--terms", options.terms, cli.VertexCount(), err)) {
    return false;
  }
  // Where the terminals may stand: the lists name vertices by number or by the file's names.
  LayoutRules rules;
  const std::size_t n = cli.VertexCount();
  const std::vector<std::string>& names = cli.session().network.names;
  // Notes wait here until both lists have parsed, so a parse error is not preceded by warnings.
  std::string notes[2];
  if ((!options.candidates.empty() && !ParseVertexList("--candidates", options.candidates, n, names,
                                                       &rules.candidates, err, &notes[0])) ||
      (!options.fixed.empty() &&
       !ParseVertexList("--fixed", options.fixed, n, names, &rules.fixed, err, &notes[1]))) {
    return false;
  }
  for (const std::string& note : notes) {
    if (!note.empty()) cli.Warn(note);
  }
  if (!CheckLayoutRules(rules, options.terms, n, err)) {
    // Picks the option to blame. Three fixed sites with two terminals name --fixed, as does any
    // failure without --candidates; otherwise --candidates is named.
    const bool fixedTooMany = FixedSites(rules).size() > options.terms;
    *err = (fixedTooMany || options.candidates.empty() ? "--fixed: " : "--candidates: ") + *err;
    return false;
  }
  // Reached only after every check has passed, so a rejected option leaves the rules and run
  // settings unchanged, though the graph stays loaded.
  cli.session().inputs.rules = std::move(rules);
  cli.session().state.TermCount = options.terms;
  cli.session().state.Numb = options.numb;
  cli.session().inputs.engine = options.engine;
  cli.session().inputs.threads = options.threads;
  return true;
}

std::vector<Field> EstimateFields(const Evaluation& e) {
  // Only the first two entries have text. EmitFields thus prints two lines, while JSON gets all
  // twelve members; plain Emit would print the rest as labels with nothing after them.
  std::vector<Field> fields = {{"reliability", FormatEstimate(e), e.value},
                               {"unreliability", FormatUnreliabilityEstimate(e), e.unreliability},
                               {"unreliability-low", "", e.unreliabilityLow},
                               {"unreliability-high", "", e.unreliabilityHigh},
                               {"unreliability-bound", "", e.unreliabilityBound},
                               {"estimate", "", e.value},
                               {"std-error", "", e.stdError},
                               {"ci-low", "", e.low},
                               {"ci-high", "", e.high},
                               {"samples", "", e.samples},
                               {"engine", "", EngineName(e.engine)},
                               {"estimated", "", true}};
  // Only where it happened: the samples' interval lay below the bound and was moved up to it.
  if (e.belowBound) fields.push_back({"below-bound", "", true});
  return fields;
}

std::vector<Field> EvaluationFields(const std::string& name, const std::string& unrelName,
                                    const Evaluation& e) {
  if (!e.estimated)
    return {ReliabilityField(name, e.value), UnreliabilityField(unrelName, e.unreliability)};
  // Both names must match for the long form.
  if (name == "reliability" && unrelName == "unreliability") return EstimateFields(e);
  // Prefixed members let several evaluations share one JSON object without overwriting each other:
  // the name "best" gives "best-low", "best-high" and "best-samples".
  return {{name, FormatEstimate(e), e.value},
          {unrelName, FormatUnreliabilityEstimate(e), e.unreliability},
          {name + "-low", "", e.low},
          {name + "-high", "", e.high},
          {unrelName + "-low", "", e.unreliabilityLow},
          {unrelName + "-high", "", e.unreliabilityHigh},
          {name + "-samples", "", e.samples}};
}

/// The status of a command that has printed its result: interrupted or not.
int ResultStatus(const CommandIo& io) { return io.Interrupted() ? io.StopStatus() : 0; }

/// Writes the warning, when there is one, that `numb` cannot be reached by any layout.
void WarnUnreachableNumb(CommandIo& io, std::size_t vertices, std::uint16_t terms,
                         std::uint16_t numb) {
  // An empty string means there is nothing to warn about. Unlike CliSession::Warn, this does not
  // check the process rank.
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
