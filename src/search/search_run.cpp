// The two run commands: "One Layout" and "Start GA".
#include <string>

#include "model/float_text.h"
#include "search/session.h"

namespace termplace {
namespace {

/// "Terms: 2, 5, 7": the vertices whose entry in the layout is 1, in increasing order.
std::string TermsText(const massiv& layout) {
  // Entry 0 belongs to no vertex, so the scan starts at 1. A layout with 1 in entries 2, 5 and 7
  // first builds "Terms: 2, 5, 7, ".
  std::string text = "Terms: ";
  bool any = false;
  for (std::size_t v = 1; v < layout.size(); ++v) {
    if (layout[v] == 1) {
      text += std::to_string(v) + ", ";
      any = true;
    }
  }
  // Without a terminal the last two characters are the label's own ": ", so the cut is made only
  // after at least one number.
  if (any) {
    text.resize(text.size() - 2);  // no separator after the last number
  }
  return text;
}

}  // namespace

// Draws one random layout and scores it. The early returns hand back an untouched report; `ran` is
// set only once a score exists.
OneLayoutReport Session::OneLayout() {
  OneLayoutReport report;
  if (!state.GraphLoaded) {
    return report;  // silent: nothing is shown and nothing changes
  }
  if (const std::string refusal = RefusalMessage(false); !refusal.empty()) {
    display_.ShowMessage(refusal);
    return report;
  }
  BuildWorkGraph();
  // A reference, not a copy: the draw fills the work graph's own layout, so BuildWorkGraph has to
  // come first.
  massiv& layout = state.WorkGraph.Targets;
  TerminalLayout(layout, state.TermCount);
  display_.ShowLayout(layout, 0);

  // Timing starts after the draw and its display, so the elapsed time covers the evaluation.
  const double timeStart = clock_.TimeOfDay();
  const double p = WSN(layout, state.Numb);
  report.elapsedDays = TimeStop(timeStart);
  display_.SetLabel(ResultLabel::Status, "Res: " + FloatText(p, locale));

  report.ran = true;
  report.reliability = p;
  return report;
}

// Breeds each generation from `pop` into `offspring`, copies it back and scores it again. The stop
// rules are looked at between generations, so a generation once begun is completed.
SearchReport Session::StartGA(StopRules rules) {
  SearchReport report;
  if (!state.GraphLoaded) {
    display_.ShowMessage(kNoGraphMessage);
    return report;
  }
  if (const std::string refusal = RefusalMessage(true); !refusal.empty()) {
    display_.ShowMessage(refusal);
    return report;
  }

  // Start.
  BuildWorkGraph();
  const std::size_t layoutLength = state.WorkGraph.Targets.size();
  const std::uint16_t popSize = state.PopSize;
  // Both populations get the same shape up front, because the loops below index them by member
  // without further checks.
  for (PopLayProb* population : {&state.Pop, &state.NewPop}) {
    population->Layouts.resize(popSize);
    for (massiv& layout : population->Layouts) {
      layout.resize(layoutLength, 0);
    }
    population->Probs.resize(popSize, 0.0);
  }
  display_.SetPopulationRows(popSize);
  const double timeStart = clock_.TimeOfDay();
  std::uint16_t stagnation = 0;
  state.StagReached = false;
  state.TimeOver = false;

  // Initial population: each member is drawn into WorkGraph.Targets and copied from there.
  PopLayProb& pop = state.Pop;
  for (std::size_t k = 0; k < popSize; ++k) {
    TerminalLayout(state.WorkGraph.Targets, state.TermCount);
    pop.Layouts[k] = state.WorkGraph.Targets;
    display_.ShowLayout(pop.Layouts[k], static_cast<int>(k + 1));
  }
  for (std::size_t k = 0; k < popSize; ++k) {
    state.WorkGraph.Targets = pop.Layouts[k];
    const double p = WSN(state.WorkGraph.Targets, state.Numb);
    pop.Probs[k] = p;
    display_.ShowReliability(static_cast<int>(k), FloatText(p, locale));
  }
  // BestIndex gives 0 for an empty list, so this read needs at least one member.
  double best = pop.Probs[BestIndex(pop.Probs)];
  state.ResOld = best;
  display_.SetLabel(ResultLabel::InitialBest, "ResOld: " + FloatText(state.ResOld, locale));

  // Generations.
  report.stoppedBy = StopReason::Iterations;
  PopLayProb& offspring = state.NewPop;
  for (int g = 1; g <= state.IterSz; ++g) {
    if (rules.cancel != nullptr && rules.cancel->load()) {
      report.stoppedBy = StopReason::Stopped;
      break;
    }
    // Fills ParentA and ParentB with the member indexes that the crossover loop reads, so it must
    // run first.
    Selection(pop.Probs);
    for (std::size_t m = 0; m < popSize; ++m) {
      const std::uint16_t a = state.ParentA[m];
      const std::uint16_t b = state.ParentB[m];
      Crossover(pop.Layouts[a], pop.Layouts[b], offspring.Layouts[m], pop.Probs[a], pop.Probs[b],
                offspring.Probs[m]);
    }
    for (std::size_t m = 0; m < popSize; ++m) {
      Mutation(offspring.Layouts[m], state.MutProb, offspring.Probs[m]);
    }
    // Copied back only after all the breeding, since one member may be parent to several offspring
    // and must stay unchanged until the last is made.
    for (std::size_t m = 0; m < popSize; ++m) {
      pop.Probs[m] = offspring.Probs[m];
      pop.Layouts[m] = offspring.Layouts[m];
    }
    for (std::size_t m = 0; m < popSize; ++m) {
      // The next Selection draws on these values, taken from the finished layouts rather than
      // carried over from the operators.
      pop.Probs[m] = WSN(pop.Layouts[m], state.Numb);
    }
    for (std::size_t m = 0; m < popSize; ++m) {
      display_.ShowLayout(pop.Layouts[m], static_cast<int>(m + 1));
      display_.ShowReliability(static_cast<int>(m), FloatText(pop.Probs[m], locale));
    }
    best = pop.Probs[BestIndex(pop.Probs)];
    report.generations = g;
    {
      GenerationStats stats;
      stats.generation = g;
      stats.total = state.IterSz;
      stats.best = best;
      double sum = 0;
      for (std::size_t m = 0; m < popSize; ++m) sum += pop.Probs[m];
      stats.mean = sum / static_cast<double>(popSize);
      display_.GenerationDone(stats);
    }

    // Stagnation counts generations whose best equals the first population's best; it
    // never resets, so the generations need not follow one another.
    if (best == state.ResOld) {
      ++stagnation;
    }
    // With StagQt 3 and matches in generations 2, 5 and 9, the flag is set in generation 9. It
    // then stays set for the run, even when the stagnation rule is off.
    if (stagnation == state.StagQt) {
      state.StagReached = true;
    }
    if (rules.stagnation && state.StagReached) {
      report.stoppedBy = StopReason::Stagnation;
      break;
    }
    // Reached only if stagnation did not end the run, so stagnation wins when both apply in one
    // generation.
    if (ElapsedDays(timeStart, clock_.TimeOfDay()) > state.TimeLim) {
      state.TimeOver = true;
    }
    if (rules.timeLimit && state.TimeOver) {
      report.stoppedBy = StopReason::Time;
      break;
    }
  }

  // End.
  report.elapsedDays = TimeStop(timeStart);
  // The index refers to the final population, whose Probs have not changed since `best` was taken;
  // among equals the lowest index wins.
  const std::uint16_t bestIndex = BestIndex(pop.Probs);
  display_.SetLabel(ResultLabel::BestTerminals, TermsText(pop.Layouts[bestIndex]));
  std::string result = "Res: " + FloatText(best, locale);
  // TimeOver is recorded even with the time rule off, so the rule is tested too before the text
  // says so.
  if (rules.timeLimit && state.TimeOver) {
    result += " overtime";
  }
  display_.SetLabel(ResultLabel::Status, result);

  report.best = best;
  report.initialBest = state.ResOld;
  report.bestIndex = bestIndex;
  return report;
}

}  // namespace termplace
