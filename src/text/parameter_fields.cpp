#include "text/parameter_fields.h"

#include <cstdint>
#include <optional>

#include "text/float_text.h"
#include "text/number_text.h"
#include "text/time_text.h"

namespace termplace {

namespace {

const char* const kProbabilityMessage = "Вводимое число должно быть больше 0 и не превышать 1";
const char* const kPositiveMessage = "Вводимое число должно быть больше 0";

// A probability field: text that does not convert, an empty text and values outside (0, 1]
// are refused with the field's message, and the value in effect stays and is shown again.
// `fallback` stands for text that does not convert only where no value is in effect yet
// (start-up, see InitRunState).
FieldCommit CommitProbability(double& variable, const std::string& text,
                              std::optional<double> fallback, const char* prefix,
                              const LocaleFormat& locale) {
  FieldCommit commit;
  commit.ran = true;
  const std::optional<double> read = TextToFloat(text, locale);
  const bool converted = read.has_value();
  double value = read ? *read : fallback.value_or(0);
  if ((!converted && !fallback) || !(value > 0) || value > 1) {
    commit.message = kProbabilityMessage;
    commit.refused = true;
    if (fallback) variable = *fallback;
  } else {
    variable = value;
  }
  commit.fieldText = FloatText(variable, locale);
  commit.statusText = prefix + *commit.fieldText;
  return commit;
}

// Stores a converted 16-bit value; 0 is refused with the message and the value in effect stays.
FieldCommit StorePositive(std::uint16_t& variable, std::uint16_t value, const char* prefix) {
  FieldCommit commit;
  commit.ran = true;
  if (value == 0) {
    commit.message = kPositiveMessage;
    commit.refused = true;
  } else {
    variable = value;
  }
  commit.fieldText = IntegerText(variable);
  commit.statusText = prefix + *commit.fieldText;
  return commit;
}

// An integer field: text that does not convert (an empty one too) is refused like 0.
FieldCommit CommitInteger(std::uint16_t& variable, const std::string& text, const char* prefix) {
  const std::optional<std::int32_t> read = TextToInt32(text);
  // The value is cut to its low 16 bits, as the field stores it.
  const auto value = read ? static_cast<std::uint16_t>(*read & 0xFFFF) : std::uint16_t{0};
  return StorePositive(variable, value, prefix);
}

bool CommitStagnation(RunState& state, const std::string& text, bool stagnationTicked,
                      FieldCommit* commit, std::string* err) {
  if (!stagnationTicked) return true;
  std::uint16_t value = 0;
  if (!StrictTextToInt(text, &value, err)) {
    // The value in effect stays, and the field shows it again.
    commit->ran = true;
    commit->refused = true;
    commit->fieldText = IntegerText(state.StagQt);
    return false;
  }
  *commit = StorePositive(state.StagQt, value, "StagQt: ");
  return true;
}

bool CommitTime(RunState& state, const std::string& text, const LocaleFormat& locale,
                FieldCommit* commit, std::string* err) {
  commit->ran = true;
  double days = 0;
  if (!StrictTextToTime(text, locale, &days, err)) {
    commit->refused = true;
    commit->fieldText = TimeText(state.TimeLim, locale);
    return false;
  }
  state.TimeLim = days;
  commit->statusText = "TimeLim: " + TimeText(state.TimeLim, locale);
  return true;
}

}  // namespace

const char* ParameterFieldName(ParameterField field) {
  switch (field) {
    case ParameterField::Probability:
      return "VertProb";
    case ParameterField::MutationProb:
      return "Mut Prob";
    case ParameterField::TerminalCount:
      return "T";
    case ParameterField::Numb:
      return "Numb";
    case ParameterField::Iterations:
      return "Iter";
    case ParameterField::PopSize:
      return "Size of Pop";
    case ParameterField::Stagnation:
      return "Stagnation";
    case ParameterField::TimeLimit:
      return "Time Limit";
  }
  return "";
}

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
      *commit = CommitProbability(state.VertProb, text, std::nullopt, "VP: ", locale);
      return true;
    case ParameterField::MutationProb:
      // The mutation probability is reported behind the same prefix as the vertex probability.
      *commit = CommitProbability(state.MutProb, text, std::nullopt, "VP: ", locale);
      return true;
    default:
      break;
  }
  // The 16-bit fields, each with its status prefix.
  const struct {
    ParameterField field;
    std::uint16_t RunState::*variable;
    const char* prefix;
  } integers[] = {
      {ParameterField::TerminalCount, &RunState::TermCount, "T: "},
      {ParameterField::Numb, &RunState::Numb, "Numb: "},
      {ParameterField::Iterations, &RunState::IterSz, "IterSz: "},
      {ParameterField::PopSize, &RunState::PopSize, "PopSize: "},
  };
  for (const auto& f : integers) {
    if (f.field == field) *commit = CommitInteger(state.*f.variable, text, f.prefix);
  }
  return true;
}

bool CommitFieldForRun(RunState& state, ParameterField field, const std::string& text,
                       const LocaleFormat& locale, FieldCommit* commit, std::string* err) {
  std::string reason;
  const bool converted = CommitParameterField(state, field, text, locale, true, commit, &reason);
  if (converted && !commit->refused) return true;
  if (converted) reason = commit->message.value_or("");
  // The message goes into the refusal; the front end shows it once.
  commit->message.reset();
  if (err) *err = std::string(ParameterFieldName(field)) + ": " + reason;
  return false;
}

FieldCommit InitRunState(RunState& state, const std::string& edit1Text,
                         const LocaleFormat& locale) {
  // The same reading as committing Edit1, but start-up leaves the status line alone, and text
  // that does not convert gives 0.5, as no value is in effect yet.
  FieldCommit commit = CommitProbability(state.VertProb, edit1Text, 0.5, "VP: ", locale);
  commit.statusText.reset();
  commit.refused = false;
  state.Numb = 10;
  state.TermCount = 3;
  state.GraphLoaded = false;
  return commit;
}

}  // namespace termplace
