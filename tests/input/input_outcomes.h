// The reader's, the rule checks' and the loader's outcome as one value, so that tables of cases
// can state what each should give in one line.
#pragma once

#include <string>
#include <string_view>

#include "input/graph_file.h"
#include "input/graph_rules.h"

namespace termplace::testing_input {

/// What ReadGraphBytes gave: the lists, or the reason in `error`.
struct ReadOutcome {
  massiv KAO;
  massiv FO;
  std::string error;
  bool ok() const { return error.empty(); }
};

inline ReadOutcome Read(std::string_view bytes) {
  GraphFileContents contents;
  ReadOutcome outcome;
  if (!ReadGraphBytes(bytes, &contents, &outcome.error) && outcome.error.empty()) {
    outcome.error = "(refused without a reason)";
  }
  outcome.KAO = contents.KAO;
  outcome.FO = contents.FO;
  return outcome;
}

/// CheckGraphRules' message, "" when every rule holds.
inline std::string RulesMessage(const massiv& KAO, const massiv& FO) {
  std::string err;
  if (CheckGraphRules(KAO, FO, &err)) return "";
  return err.empty() ? "(refused without a reason)" : err;
}

/// What LoadGraphFile gave: the graph, or the reason in `error`.
struct LoadOutcome {
  Graph graph;
  std::string error;
  bool ok() const { return error.empty(); }
};

inline LoadOutcome Load(const std::string& path, double VertProb) {
  LoadOutcome outcome;
  if (!LoadGraphFile(path, VertProb, &outcome.graph, &outcome.error) && outcome.error.empty()) {
    outcome.error = "(refused without a reason)";
  }
  return outcome;
}

}  // namespace termplace::testing_input
