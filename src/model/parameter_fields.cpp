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

FieldCommit CommitStagnation(RunState& state, const std::string& text, bool stagnationTicked) {
  if (!stagnationTicked) return {};
  std::uint16_t value = 0;
  std::string err;
  if (!StrictTextToInt(text, &value, &err)) {
    FieldCommit commit;
    commit.ran = true;
    commit.error = err;
    return commit;
  }
  return StorePositive(state.StagQt, value, 3, "StagQt: ");
}

FieldCommit CommitTime(RunState& state, const std::string& text, const LocaleFormat& locale) {
  FieldCommit commit;
  commit.ran = true;
  double days = 0;
  std::string err;
  if (!StrictTextToTime(text, locale, &days, &err)) {
    commit.error = err;
    return commit;
  }
  state.TimeLim = days;
  commit.statusText = "TimeLim: " + TimeText(state.TimeLim, locale);
  return commit;
}

}  // namespace

FieldCommit CommitParameterField(RunState& state, ParameterField field, const std::string& text,
                                 const LocaleFormat& locale, bool stagnationTicked) {
  switch (field) {
    case ParameterField::Probability:
      return CommitProbability(state.VertProb, text, 0.5, "VP: ", locale);
    case ParameterField::MutationProb:
      // The mutation probability is reported behind the same prefix as the vertex probability.
      return CommitProbability(state.MutProb, text, 0.01, "VP: ", locale);
    case ParameterField::TerminalCount:
      return CommitInteger(state.TermCount, text, 3, "T: ");
    case ParameterField::Numb:
      return CommitInteger(state.Numb, text, 10, "Numb: ");
    case ParameterField::Iterations:
      return CommitInteger(state.IterSz, text, 10, "IterSz: ");
    case ParameterField::PopSize:
      return CommitInteger(state.PopSize, text, 100, "PopSize: ");
    case ParameterField::Stagnation:
      return CommitStagnation(state, text, stagnationTicked);
    case ParameterField::TimeLimit:
      return CommitTime(state, text, locale);
  }
  return {};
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
