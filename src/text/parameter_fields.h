// Committing a parameter field: convert its text, check the value, store it in the run state.
#pragma once

#include <optional>
#include <string>

#include "model/run_state.h"
#include "text/locale_format.h"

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

/// What a commit did, for the front end to show. A refused entry (text that does not convert,
/// an empty text, a value out of range) leaves the value in effect, which `fieldText` shows
/// again; `message` says why, except for the strict conversion errors, which the commit returns.
struct FieldCommit {
  bool ran = false;                       ///< false: nothing was converted (EStag while unticked)
  bool refused = false;                   ///< the entry was refused; the value in effect stays
  std::optional<std::string> message;     ///< input message for a message box, shown first
  std::optional<std::string> fieldText;   ///< new text of the field, when it is rewritten
  std::optional<std::string> statusText;  ///< new text of the status line
};

/// Commits one field's text into `state` the way leaving the field (or Enter) does, and says in
/// *commit what to show. Cost: O(length of the text). `stagnationTicked` is the state of the
/// stagnation check box (only EStag reads it). False with the strict conversion error in *err when
/// the stagnation or time field does not convert: then nothing is stored and *commit has only `ran`
/// set.
[[nodiscard]] bool CommitParameterField(RunState& state, ParameterField field,
                                        const std::string& text, const LocaleFormat& locale,
                                        bool stagnationTicked, FieldCommit* commit,
                                        std::string* err);

/// The field's name as the window labels it ("VertProb", "Numb", "Size of Pop", ...).
const char* ParameterFieldName(ParameterField field);

/// Commits one field as a run start does: every field, the stagnation limit whether or not its
/// rule is on. False when the entry is refused, with "<field name>: <reason>" in *err (the
/// reason is not repeated in commit->message); commit->fieldText then restores the field.
[[nodiscard]] bool CommitFieldForRun(RunState& state, ParameterField field, const std::string& text,
                                     const LocaleFormat& locale, FieldCommit* commit,
                                     std::string* err);

/// Start-up: reads the probability field's text into VertProb and sets Numb, TermCount and
/// GraphLoaded to their start values. Returns the message (if any) and the field's new text.
FieldCommit InitRunState(RunState& state, const std::string& edit1Text, const LocaleFormat& locale);

}  // namespace termplace
