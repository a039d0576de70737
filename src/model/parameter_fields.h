// Committing a parameter field: convert its text, check the value, store it in the run state.
#pragma once

#include <optional>
#include <string>

#include "model/locale_format.h"
#include "model/run_state.h"

namespace termplace {

/// The eight parameter fields, named by what they hold (the window maps them to its controls).
enum class ParameterField {
  Probability,    ///< vertex presence probability (VertProb)
  MutationProb,   ///< mutation probability
  TerminalCount,  ///< terminals per layout (T)
  Numb,           ///< working non-terminals required
  Iterations,     ///< generations of a search
  PopSize,        ///< population size
  Stagnation,     ///< stagnation limit
  TimeLimit,      ///< time limit
};

/// What a commit did, for the front end to show. A value out of range is not a failure: it is
/// replaced by the field's default and reported by `message`, and the commit goes on.
struct FieldCommit {
  bool ran = false;                       ///< false: nothing was converted (EStag while unticked)
  std::optional<std::string> message;     ///< input message for a message box, shown first
  std::optional<std::string> fieldText;   ///< new text of the field, when it is rewritten
  std::optional<std::string> statusText;  ///< new text of the status line
};

/// Commits one field's text into `state` the way leaving the field (or Enter) does, and says in
/// *commit what to show. `stagnationTicked` is the state of the stagnation check box (only EStag
/// reads it). False with the strict conversion error in *err when the stagnation or time field
/// does not convert: then nothing is stored and *commit has only `ran` set.
[[nodiscard]] bool CommitParameterField(RunState& state, ParameterField field,
                                        const std::string& text, const LocaleFormat& locale,
                                        bool stagnationTicked, FieldCommit* commit,
                                        std::string* err);

/// Start-up: reads the probability field's text into VertProb and sets Numb, TermCount and
/// GraphLoaded to their start values. Returns the message (if any) and the field's new text.
FieldCommit InitRunState(RunState& state, const std::string& edit1Text, const LocaleFormat& locale);

}  // namespace termplace
