// Test doubles for the search: a recording display, a clock that moves only when told, a
// session whose reliabilities a test can script, and small hand-made graphs.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fake_clock.h"
#include "model/graph_types.h"
#include "search/clock.h"
#include "search/random_source.h"
#include "search/run_display.h"
#include "search/session.h"
#include "test_graphs.h"

namespace termplace::testing {

/// Records everything a command shows.
class RecordingDisplay : public RunDisplay {
 public:
  struct Shown {
    int k;
    massiv layout;
  };
  std::vector<Shown> layouts;
  std::vector<int> rowCounts;
  std::map<int, std::string> reliabilities;   ///< last text per row
  std::map<ResultLabel, std::string> labels;  ///< last text per label
  std::vector<double> generationBests;

  void ShowLayout(const massiv& MasD, int k) override { layouts.push_back({k, MasD}); }
  void SetPopulationRows(int rows) override { rowCounts.push_back(rows); }
  void ShowReliability(int row, const std::string& text) override { reliabilities[row] = text; }
  void SetLabel(ResultLabel label, const std::string& text) override { labels[label] = text; }
  void GenerationDone(const GenerationStats& stats) override {
    generationBests.push_back(stats.best);
  }

  bool ShowedNothing() const {
    return layouts.empty() && rowCounts.empty() && reliabilities.empty() && labels.empty() &&
           generationBests.empty();
  }
};

/// Runs "Start GA", which a test expects not to be refused.
inline SearchReport RunSearch(Session& session, StopRules rules) {
  SearchReport report;
  std::string err;
  EXPECT_TRUE(session.StartGA(rules, &report, &err)) << err;
  return report;
}

/// Runs "One Layout", which a test expects not to be refused.
inline OneLayoutReport RunOneLayout(Session& session) {
  OneLayoutReport report;
  std::string err;
  EXPECT_TRUE(session.OneLayout(&report, &err)) << err;
  return report;
}

/// Seconds and milliseconds as a span in days.
inline double Seconds(double s) { return s / 86'400.0; }

/// A session whose reliabilities come from `script` when one is set (called with the layout
/// and the 0-based number of the evaluation); otherwise the real evaluation is used. The script
/// is a decorator around the run's scorer (inputs.wrapScorer), called from the search's worker
/// threads: scripted calls take turns, and a script that depends on the call number needs the
/// calls in one order (one member, or one thread).
class ScriptedSession : public Session {
 public:
  template <class... Args>
  explicit ScriptedSession(Args&&... args) : Session(std::forward<Args>(args)...) {
    inputs.wrapScorer = [this](const LayoutScorer& inner) -> std::unique_ptr<LayoutScorer> {
      return std::make_unique<Scripted>(*this, inner);
    };
  }
  std::function<double(const massiv&, int)> script;
  /// Like script, with 1 - R given apart or a refusal (takes the place of script when set).
  std::function<ScoreResult(const massiv&, int)> scoreScript;
  /// Without a script: called with the layout and the call's number before the real
  /// evaluation, which it leaves as it is.
  std::function<void(const massiv&, int)> observe;
  /// What an estimate asked at a precision of its own gives (LayoutScorer::Rescore); unset:
  /// the run's scorer answers. Not counted in `evaluations`.
  std::function<ScoreResult(const massiv&, const ScorePrecision&)> rescoreScript;
  int evaluations = 0;

 private:
  class Scripted final : public LayoutScorer {
   public:
    Scripted(ScriptedSession& session, const LayoutScorer& inner)
        : session_(session), inner_(inner) {}
    ScoreResult Score(const massiv& layout) const override {
      std::unique_lock<std::mutex> lock(session_.mutex_);
      const int call = session_.evaluations++;
      if (session_.scoreScript) return session_.scoreScript(layout, call);
      if (session_.script) return ScoreOfReliability(session_.script(layout, call));
      if (session_.observe) session_.observe(layout, call);
      lock.unlock();
      return inner_.Score(layout);
    }
    ScoreResult Rescore(const massiv& layout, const ScorePrecision& precision) const override {
      if (session_.rescoreScript) return session_.rescoreScript(layout, precision);
      return inner_.Rescore(layout, precision);
    }

   private:
    ScriptedSession& session_;
    const LayoutScorer& inner_;
  };
  std::mutex mutex_;
};

/// An undirected graph on vertices 1..n from its edge list, every vertex with probability p.
inline Graph GraphFromEdges(std::uint16_t n, const std::vector<std::pair<int, int>>& edges,
                            double p) {
  std::vector<Edge> list;
  for (const auto& [u, v] : edges) {
    list.emplace_back(static_cast<std::uint16_t>(u), static_cast<std::uint16_t>(v));
  }
  const kGraph g = MakeGraphT(n, list, {}, p);
  return Graph{g.KAO, g.FO, g.PArray};
}

/// A path 1 - 2 - ... - n.
inline Graph PathGraph(std::uint16_t n, double p) {
  std::vector<std::pair<int, int>> edges;
  for (int v = 1; v < n; ++v) {
    edges.emplace_back(v, v + 1);
  }
  return GraphFromEdges(n, edges, p);
}

/// Puts `graph` into the session's run state as if it had been loaded.
inline void Load(Session& session, const Graph& graph) {
  session.state.LoadedGraph = graph;
  session.state.GraphLoaded = true;
}

/// A layout of n + 1 entries with the given vertices as terminals.
inline massiv LayoutOf(std::size_t n, const std::vector<int>& terminals) {
  massiv layout(n + 1, 0);
  for (int v : terminals) {
    layout[static_cast<std::size_t>(v)] = 1;
  }
  return layout;
}

/// Number of entries 1..n that are 1.
inline int TerminalsIn(const massiv& layout) {
  int count = 0;
  for (std::size_t v = 1; v < layout.size(); ++v) {
    count += layout[v] == 1 ? 1 : 0;
  }
  return count;
}

/// Whether the next draws of two sources agree (neither is left where it was).
inline bool SameNextDraws(RandomSource& a, RandomSource& b) {
  for (int i = 0; i < 4; ++i) {
    if (a.Integer(1'000'000'007u) != b.Integer(1'000'000'007u)) {
      return false;
    }
  }
  return true;
}

}  // namespace termplace::testing
