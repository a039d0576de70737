#include "model/parameter_fields.h"

#include <cstdint>

#include "model/float_text.h"
#include "model/number_text.h"
#include "model/time_text.h"

namespace termplace {

namespace {

const char* const kProbabilityMessage = "Вводимое число должно быть больше 0 и не превышать 1";
const char* const kPositiveMessage = "Вводимое число должно быть больше 0";

// A probability field: unconvertible text gives `fallback`; values outside (0, 1] are
// reported and replaced by `fallback` as well (both fields reset to their fallback).
FieldCommit CommitProbability(double& variable, const std::string& text, double fallback,
                              const char* prefix, const LocaleFormat& locale) {
  FieldCommit commit;
  commit.ran = true;
  variable = TextToFloatDef(text, fallback, locale);
  if (!(variable > 0) || variable > 1) {
    commit.message = kProbabilityMessage;
    variable = fallback;
  }
  commit.fieldText = FloatText(variable, locale);
  commit.statusText = prefix + *commit.fieldText;
  return commit;
}

// Stores a converted 16-bit value, replacing 0 by `reset` with the message, and reports it.
FieldCommit StorePositive(std::uint16_t& variable, std::uint16_t value, std::uint16_t reset,
                          const char* prefix) {
  FieldCommit commit;
  commit.ran = true;
  variable = value;
  if (variable == 0) {
    commit.message = kPositiveMessage;
    variable = reset;
  }
  commit.fieldText = IntegerText(variable);
  commit.statusText = prefix + *commit.fieldText;
  return commit;
}

FieldCommit CommitInteger(std::uint16_t& variable, const std::string& text, std::uint16_t fallback,
                          const char* prefix) {
  return StorePositive(variable, TextToIntDef(text, fallback), fallback, prefix);
}

bool CommitStagnation(RunState& state, const std::string& text, bool stagnationTicked,
                      FieldCommit* commit, std::string* err) {
  if (!stagnationTicked) return true;
  std::uint16_t value = 0;
  if (!StrictTextToInt(text, &value, err)) {
    commit->ran = true;
    return false;
  }
  *commit = StorePositive(state.StagQt, value, 3, "StagQt: ");
  return true;
}

bool CommitTime(RunState& state, const std::string& text, const LocaleFormat& locale,
                FieldCommit* commit, std::string* err) {
  commit->ran = true;
  double days = 0;
  if (!StrictTextToTime(text, locale, &days, err)) return false;
  state.TimeLim = days;
  commit->statusText = "TimeLim: " + TimeText(state.TimeLim, locale);
  return true;
}

}  // namespace

bool CommitParameterField(RunState& state, ParameterField field, const std::string& text,
                          const LocaleFormat& locale, bool stagnationTicked, FieldCommit* commit,
                          std::string* err) {
  *commit = FieldCommit{};
  switch (field) {
    // Only the stagnation and time fields convert strictly, and so only they can fail.
    case ParameterField::Stagnation:
      return CommitStagnation(state, text, stagnationTicked, commit, err);
    case ParameterField::TimeLimit:
      return CommitTime(state, text, locale, commit, err);
    case ParameterField::Probability:
      *commit = CommitProbability(state.VertProb, text, 0.5, "VP: ", locale);
      return true;
    case ParameterField::MutationProb:
      // The mutation probability is reported behind the same prefix as the vertex probability.
      *commit = CommitProbability(state.MutProb, text, 0.01, "VP: ", locale);
      return true;
    default:
      break;
  }
  // The 16-bit fields, each with its fallback and its status prefix.
  const struct {
    ParameterField field;
    std::uint16_t RunState::*variable;
    std::uint16_t fallback;
    const char* prefix;
  } integers[] = {
      {ParameterField::TerminalCount, &RunState::TermCount, 3, "T: "},
      {ParameterField::Numb, &RunState::Numb, 10, "Numb: "},
      {ParameterField::Iterations, &RunState::IterSz, 10, "IterSz: "},
      {ParameterField::PopSize, &RunState::PopSize, 100, "PopSize: "},
  };
  for (const auto& f : integers) {
    if (f.field == field) *commit = CommitInteger(state.*f.variable, text, f.fallback, f.prefix);
  }
  return true;
}

FieldCommit InitRunState(RunState& state, const std::string& edit1Text, const LocaleFormat& locale) {
  // The same reading as committing Edit1, but start-up leaves the status line alone.
  FieldCommit commit = CommitProbability(state.VertProb, edit1Text, 0.5, "VP: ", locale);
  commit.statusText.reset();
  state.Numb = 10;
  state.TermCount = 3;
  state.GraphLoaded = false;
  return commit;
}

}  // namespace termplace
