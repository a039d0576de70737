// The run state: the one set of variables that every command of the program shares.
#pragma once

#include <cstdint>

#include "model/graph_types.h"
#include "model/population_types.h"

namespace termplace {

/// Every variable starts as 0, false or empty; start-up (InitData) then sets
/// VertProb, Numb, TermCount and GraphLoaded. Parameters change only through their fields.
struct RunState {
  double VertProb = 0;          ///< presence probability given to every vertex at load
  double MutProb = 0;           ///< mutation probability
  std::uint16_t TermCount = 0;  ///< terminals per layout (T)
  std::uint16_t PopSize = 0;    ///< layouts per population
  std::uint16_t Numb = 0;       ///< working non-terminals required with the terminals
  std::uint16_t IterSz = 0;     ///< largest number of generations
  Graph LoadedGraph;            ///< the graph as the last successful load left it
  kGraph WorkGraph;             ///< the graph under evaluation, rebuilt by every run
  PopLayProb Pop;               ///< current population
  PopLayProb NewPop;            ///< offspring population
  massiv ParentA;               ///< first parent index of each offspring
  massiv ParentB;               ///< second parent index of each offspring
  bool GraphLoaded = false;     ///< a graph file has been read
  std::uint16_t StagQt = 0;     ///< stagnation limit
  double ResOld = 0;            ///< best reliability of the current run's first population
  double ResOldUnrel = 1;       ///< its unreliability (1 - ResOld, computed apart)
  bool StagReached = false;     ///< the stagnation limit was reached in the current run
  double TimeLim = 0;           ///< time limit, in days
  bool TimeOver = false;        ///< the time limit was passed in the current run
};

}  // namespace termplace
