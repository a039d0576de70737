// The window's core object: the run state, its parameter fields, the graph load and the two
// run commands.
#pragma once

#include <cstdint>
#include <string>

#include "input/network_file.h"
#include "model/layout_score.h"
#include "model/run_state.h"
#include "reliability/engine.h"
#include "search/clock.h"
#include "search/random_source.h"
#include "search/run_display.h"
#include "search/run_inputs.h"
#include "search/run_report.h"
#include "text/locale_format.h"
#include "text/parameter_fields.h"

namespace termplace {

/// Exchanges two values.
void Swap(std::uint16_t& a, std::uint16_t& b);

/// Refusal of "Start GA" when no graph is loaded ("One Layout" then does nothing).
inline constexpr const char* kNoGraphMessage = "Граф не загружен";
/// The warning, before a run, that no layout can reach `numb` working non-terminals: a layout of
/// `terms` terminals on `vertices` vertices leaves only vertices - terms of them, so every
/// reliability will be 0. Empty when `numb` can be reached. Cost: O(1).
std::string UnreachableNumbWarning(std::size_t vertices, std::uint16_t terms, std::uint16_t numb);

/// The core object the window owns: the run state and the operations that read and write it.
/// Every command reports what it shows through the RunDisplay and returns why it was refused,
/// for the front end to show; nothing here touches a widget. A search is a GeneticRun over the
/// run state and the inputs; the session only hands them over.
class Session {
 public:
  /// A session at the run state's start values that shows on `display`, draws from `random`
  /// and times with `clock`; all three must outlive it.
  Session(RunDisplay& display, RandomSource& random, Clock& clock, LocaleFormat locale = {});

  RunState state;       ///< the run state, read and written by name by every command
  LocaleFormat locale;  ///< number and time format of the user
  RunInputs inputs;     ///< how the commands evaluate, on how many threads, with which hooks
  /// The network last loaded as its file describes it: names, own probabilities, positions and
  /// the warnings of its reading (its graph is LoadedGraph as loaded).
  NetworkFile network;

  // Start-up and parameter fields.
  /// Start values of the run state; converts the probability field's text. The result holds
  /// the input message for an out-of-range value and the text to write back into that field.
  FieldCommit InitData(const std::string& edit1Text);
  /// Commits one parameter field as CommitParameterField does: what to show in *commit, false
  /// with the strict conversion error in *err. Committing the vertex probability gives every
  /// vertex of a loaded graph the new value.
  [[nodiscard]] bool CommitField(ParameterField field, const std::string& text,
                                 bool stagnationTicked, FieldCommit* commit, std::string* err);

  /// Commits one field as a run start does (CommitFieldForRun), with the vertex probability
  /// given to a loaded graph as CommitField does; false with the refusal, naming the field.
  [[nodiscard]] bool CommitFieldForRun(ParameterField field, const std::string& text,
                                       FieldCommit* commit, std::string* err);

  // Commands.
  /// Loads a network file of any format (LoadNetworkFile, the format guessed from its name)
  /// into LoadedGraph, every vertex without a probability of its own at VertProb. A file that
  /// cannot be read or breaks the graph rules changes nothing: false with the reason in *err.
  /// A load clears the candidate and fixed marks of inputs.rules.
  [[nodiscard]] bool LoadGraph(const std::string& path, std::string* err);
  /// LoadGraph with the format, probability and position files and the fallback of `options`
  /// (none: every vertex needs its own). The names, own probabilities and positions are kept in
  /// `network`.
  [[nodiscard]] bool LoadGraph(const std::string& path, const LoadOptions& options,
                               std::string* err);
  /// "One Layout": draws one random layout, shows it with its terminals, evaluates and times it
  /// into *report, following inputs.rules. Without a loaded graph it does nothing (report->ran
  /// stays false). False with the reason in *err when the terminal count or the rules do not fit
  /// the graph (nothing is drawn) or the
  /// engine refused the layout (it has been shown and timed). `stop`, raised by another
  /// thread, asks the evaluation to end early (report->stopped); the engines watch it.
  [[nodiscard]] bool OneLayout(OneLayoutReport* report, std::string* err, StopFlag stop = nullptr);
  /// UnreachableNumbWarning for the loaded graph and the current TermCount and Numb; empty
  /// without a graph or when the terminal count does not fit it (the run is refused anyway).
  std::string NumbWarning() const;
  /// "Start GA": the genetic search with the current parameters, reported in *report. False
  /// with the reason in *err when no graph is loaded, the terminal count, the rules or the
  /// population size does not fit (nothing is drawn), or the engine refused a layout; *report is
  /// then an empty report (StopReason::NotRun).
  [[nodiscard]] bool StartGA(StopRules rules, SearchReport* report, std::string* err);

  /// Shows the time from TimeStart to now on the elapsed-time label; returns it in days.
  double TimeStop(double TimeStart);

 private:
  /// Gives every vertex of LoadedGraph without a probability of its own the current VertProb.
  void GiveVertProb();
  /// CheckLayoutRules of inputs.rules for the loaded graph and TermCount.
  [[nodiscard]] bool RulesFit(std::string* err) const;
  /// Rebuilds WorkGraph from LoadedGraph; Targets keeps its entries and grows with zeros.
  void BuildWorkGraph();
  /// What a run of this session shows on and draws from.
  RunContext Context() { return RunContext{display_, random_, clock_, locale}; }

  RunDisplay& display_;
  RandomSource& random_;
  Clock& clock_;
};

}  // namespace termplace
