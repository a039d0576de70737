/*
 * Checks how a text typed into a parameter field reaches RunState and what the user is shown
 * afterwards. Each case starts from Preset, whose values differ from those the commits store,
 * passes one text through a commit and compares the stored value, message, error, field text and
 * status text. Single-field commits, the stricter commit before a run and the start-up
 * initialisation are covered in turn. A refused commit leaves the value in effect unchanged,
 * whereas initialisation replaces an unusable probability with 0.5.
 */
#include "text/parameter_fields.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_locales.h"

namespace termplace {
namespace {

using testing::CommaLocale;
using testing::PointLocale;

// Messages for a value outside its range: the first for probabilities, which must lie in (0, 1],
// the second for integers, which must be above 0.
const char* const kProb = "Вводимое число должно быть больше 0 и не превышать 1";
const char* const kPos = "Вводимое число должно быть больше 0";

// Values no commit produces, so a test sees whether a commit stored anything.
RunState Preset() {
  RunState state;
  state.VertProb = 0.77;
  state.MutProb = 0.66;
  state.TermCount = 55;
  state.Numb = 44;
  state.IterSz = 33;
  state.PopSize = 22;
  state.StagQt = 11;
  state.TimeLim = 0.25;
  return state;
}

// Reads the variable behind a field as a double, so that one table column serves probabilities,
// integers and times. The 16-bit values convert exactly, so comparing with == is sound.
double Stored(const RunState& s, ParameterField field) {
  switch (field) {
    case ParameterField::Probability:
      return s.VertProb;
    case ParameterField::MutationProb:
      return s.MutProb;
    case ParameterField::TerminalCount:
      return s.TermCount;
    case ParameterField::Numb:
      return s.Numb;
    case ParameterField::Iterations:
      return s.IterSz;
    case ParameterField::PopSize:
      return s.PopSize;
    case ParameterField::Stagnation:
      return s.StagQt;
    case ParameterField::TimeLimit:
      return s.TimeLim;
  }
  // Reached only for a value outside the enumeration; no expected value in the tables is -1.
  return -1;
}

// One commit from Preset and everything it must leave behind. A null message, error, fieldText or
// statusText means that the commit must not set that output, which is different from setting it to
// an empty text.
struct CommitCase {
  ParameterField field;
  const char* text;
  bool point;   // point locale instead of comma locale
  bool ticked;  // stagnation check box
  double stored;
  const char* message;  // nullptr: none
  const char* error;    // nullptr: none
  const char* fieldText;
  const char* statusText;
};

using F = ParameterField;

/// One commit: whether it succeeded, what it says to show, and its error when it failed.
struct Committed {
  bool ok;
  FieldCommit commit;
  std::string err;
};

// Bundles the return value and both outputs. The caller's state is changed in place, so a test can
// commit twice to the same state.
Committed Commit(RunState& state, F field, const std::string& text, const LocaleFormat& locale,
                 bool ticked) {
  Committed result{};
  result.ok = CommitParameterField(state, field, text, locale, ticked, &result.commit, &result.err);
  return result;
}

// Refusals come in two kinds. A range refusal returns true with a message and the status text of
// the kept value. A strict parse failure, possible for stagnation and time, returns false with an
// error and no status text. Integers are cut to 16 bits before the range check: 70000 is stored as
// 4464, but 65536 becomes 0 and is refused. For probabilities and the other integers, text that
// does not convert counts as a range refusal.
TEST(CommitParameterField, EveryKindOfField) {
  const CommitCase cases[] = {
      // probabilities: (0, 1] accepted; anything else refused, the value in effect (0.77 and
      // 0.66 here) kept and shown again
      {F::Probability, "1", false, false, 1.0, nullptr, nullptr, "1", "VP: 1"},
      {F::Probability, "0,3", false, false, 0.3, nullptr, nullptr, "0,3", "VP: 0,3"},
      {F::Probability, "0.3", true, false, 0.3, nullptr, nullptr, "0.3", "VP: 0.3"},
      {F::Probability, "0", false, false, 0.77, kProb, nullptr, "0,77", "VP: 0,77"},
      {F::Probability, "2", false, false, 0.77, kProb, nullptr, "0,77", "VP: 0,77"},
      {F::Probability, "1,5", true, false, 0.77, kProb, nullptr, "0.77", "VP: 0.77"},
      {F::Probability, "-0,5", false, false, 0.77, kProb, nullptr, "0,77", "VP: 0,77"},
      {F::Probability, "1,0000000000000002", false, false, 0.77, kProb, nullptr, "0,77",
       "VP: 0,77"},
      {F::Probability, "abc", false, false, 0.77, kProb, nullptr, "0,77", "VP: 0,77"},
      {F::Probability, "", false, false, 0.77, kProb, nullptr, "0,77", "VP: 0,77"},
      {F::Probability, "0,1", true, false, 0.77, kProb, nullptr, "0.77", "VP: 0.77"},
      {F::Probability, "5E-5", false, false, 5e-5, nullptr, nullptr, "5E-5", "VP: 5E-5"},
      {F::MutationProb, "0,1", false, false, 0.1, nullptr, nullptr, "0,1", "VP: 0,1"},
      {F::MutationProb, "0,1", true, false, 0.66, kProb, nullptr, "0.66", "VP: 0.66"},
      {F::MutationProb, "", false, false, 0.66, kProb, nullptr, "0,66", "VP: 0,66"},
      {F::MutationProb, "0", false, false, 0.66, kProb, nullptr, "0,66", "VP: 0,66"},
      {F::MutationProb, "1,5", false, false, 0.66, kProb, nullptr, "0,66", "VP: 0,66"},
      // 16-bit integers: 0 after the cut, text that does not convert and an empty field refused
      {F::TerminalCount, "5", false, false, 5, nullptr, nullptr, "5", "T: 5"},
      {F::TerminalCount, "0", false, false, 55, kPos, nullptr, "55", "T: 55"},
      {F::TerminalCount, "", false, false, 55, kPos, nullptr, "55", "T: 55"},
      {F::Numb, "18", false, false, 18, nullptr, nullptr, "18", "Numb: 18"},
      {F::Numb, "70000", false, false, 4464, nullptr, nullptr, "4464", "Numb: 4464"},
      {F::Numb, "abc", false, false, 44, kPos, nullptr, "44", "Numb: 44"},
      {F::Numb, "", false, false, 44, kPos, nullptr, "44", "Numb: 44"},
      {F::Iterations, "65536", false, false, 33, kPos, nullptr, "33", "IterSz: 33"},
      {F::Iterations, "x", false, false, 33, kPos, nullptr, "33", "IterSz: 33"},
      {F::Iterations, "$10", false, false, 16, nullptr, nullptr, "16", "IterSz: 16"},
      {F::PopSize, "", false, false, 22, kPos, nullptr, "22", "PopSize: 22"},
      {F::PopSize, "-1", false, false, 65535, nullptr, nullptr, "65535", "PopSize: 65535"},
      {F::PopSize, "0", false, false, 22, kPos, nullptr, "22", "PopSize: 22"},
      // stagnation: strict, and only while the check box is ticked; a refusal shows the value
      // in effect again
      {F::Stagnation, "5", false, true, 5, nullptr, nullptr, "5", "StagQt: 5"},
      {F::Stagnation, "0", false, true, 11, kPos, nullptr, "11", "StagQt: 11"},
      {F::Stagnation, "65536", false, true, 11, kPos, nullptr, "11", "StagQt: 11"},
      {F::Stagnation, "abc", false, true, 11, nullptr, "'abc' is not a valid integer value", "11",
       nullptr},
      {F::Stagnation, "", false, true, 11, nullptr, "'' is not a valid integer value", "11",
       nullptr},
      // time: strict, no range check, field text rewritten only on a refusal
      {F::TimeLimit, "00:05:00", false, false, 5.0 / 1440.0, nullptr, nullptr, nullptr,
       "TimeLim: 00:05:00"},
      {F::TimeLimit, " 1:30:00", true, false, 1.5 / 24.0, nullptr, nullptr, nullptr,
       "TimeLim: 01:30:00"},
      {F::TimeLimit, "00:00:00", false, false, 0.0, nullptr, nullptr, nullptr, "TimeLim: 00:00:00"},
      {F::TimeLimit, "25:00:00", false, false, 0.25, nullptr, "'25:00:00' is not a valid time",
       "06:00:00", nullptr},
  };
  // Maps the table's null pointers to empty optionals, since building a std::string from a null
  // pointer is not allowed.
  auto optional = [](const char* text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
  };
  for (const CommitCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in field " + std::to_string(static_cast<int>(c.field)));
    // A fresh state for each row keeps the expected fallback values, such as 0.77, independent of
    // earlier rows.
    RunState state = Preset();
    const Committed result =
        Commit(state, c.field, c.text, c.point ? PointLocale() : CommaLocale(), c.ticked);
    const FieldCommit& commit = result.commit;
    EXPECT_TRUE(commit.ran);
    // Either kind of refusal must set the flag, including the range refusals for which the call
    // itself returns true.
    EXPECT_EQ(commit.refused, c.message != nullptr || c.error != nullptr);
    EXPECT_EQ(Stored(state, c.field), c.stored);
    EXPECT_EQ(commit.message, optional(c.message));
    // err is compared only when the call failed; after a success it counts as no error, whatever
    // it holds.
    EXPECT_EQ(result.ok ? std::nullopt : std::optional(result.err), optional(c.error));
    EXPECT_EQ(commit.fieldText, optional(c.fieldText));
    EXPECT_EQ(commit.statusText, optional(c.statusText));
    // Only the committed field's variable may change.
    for (const F other : {F::Probability, F::MutationProb, F::TerminalCount, F::Numb, F::Iterations,
                          F::PopSize, F::Stagnation, F::TimeLimit}) {
      // The committed field was checked above; the others must still equal a new Preset, which
      // catches a value stored in the wrong variable.
      if (other != c.field) {
        EXPECT_EQ(Stored(state, other), Stored(Preset(), other));
      }
    }
  }
}

// With the box unticked the text is not even judged: "abc" gives no error and "0" no message. The
// call succeeds, and ran = false is what tells this from a commit that stored a value.
TEST(CommitParameterField, StagnationUntickedDoesNothing) {
  for (const char* text : {"abc", "5", "0"}) {
    RunState state = Preset();
    const Committed result = Commit(state, F::Stagnation, text, CommaLocale(), false);
    const FieldCommit& commit = result.commit;
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(commit.ran);
    EXPECT_EQ(state.StagQt, 11);
    EXPECT_FALSE(commit.message || commit.fieldText || commit.statusText);
  }
}

// The text a commit writes back must be a fixed point. "70000" is rewritten as "4464", which
// commits to 4464 again; a refused "0" is rewritten as "55", which is then accepted without a
// message.
TEST(CommitParameterField, RecommittingTheWrittenTextKeepsValueAndTexts) {
  const struct {
    F field;
    const char* text;
  } cases[] = {{F::Probability, "0,25"}, {F::MutationProb, "7e-5"}, {F::TerminalCount, "0"},
               {F::Numb, "70000"},       {F::PopSize, ""},          {F::Iterations, "abc"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RunState state = Preset();
    const FieldCommit first = Commit(state, c.field, c.text, CommaLocale(), true).commit;
    const double value = Stored(state, c.field);
    // Dereferencing fieldText relies on the first commit having set it, which holds for these
    // rows. An accepted time limit leaves it empty, so such a row would need a check first.
    const FieldCommit second = Commit(state, c.field, *first.fieldText, CommaLocale(), true).commit;
    EXPECT_EQ(Stored(state, c.field), value);
    EXPECT_EQ(second.fieldText, first.fieldText);
    EXPECT_EQ(second.statusText, first.statusText);
    EXPECT_FALSE(second.message);
  }
}

// Before a run both kinds of refusal are reported the same way: the call returns false and err
// carries the field's label in front of the reason. There is no ticked argument, so an invalid
// stagnation text is refused here where CommitParameterField would ignore it.
TEST(CommitFieldForRun, RefusalNamesTheFieldAndKeepsTheValueInEffect) {
  const struct {
    F field;
    const char* text;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {F::Probability, "1,5", "VertProb: Вводимое число должно быть больше 0 и не превышать 1"},
      {F::MutationProb, "", "Mut Prob: Вводимое число должно быть больше 0 и не превышать 1"},
      {F::TerminalCount, "0", "T: Вводимое число должно быть больше 0"},
      {F::Numb, "", "Numb: Вводимое число должно быть больше 0"},
      {F::Iterations, "x", "Iter: Вводимое число должно быть больше 0"},
      {F::PopSize, "0", "Size of Pop: Вводимое число должно быть больше 0"},
      // the stagnation limit is checked whether or not its rule is on
      {F::Stagnation, "abc", "Stagnation: 'abc' is not a valid integer value"},
      {F::TimeLimit, "25:00:00", "Time Limit: '25:00:00' is not a valid time"},
      {F::Stagnation, "4", nullptr},
      {F::PopSize, "12", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RunState state = Preset();
    FieldCommit commit;
    std::string err;
    const bool ok = CommitFieldForRun(state, c.field, c.text, CommaLocale(), &commit, &err);
    EXPECT_EQ(ok, c.error == nullptr);
    if (c.error == nullptr) {
      // Accepted rows only show that something was stored, so their numbers must differ from
      // Preset: 4 against 11 and 12 against 22.
      EXPECT_NE(Stored(state, c.field), Stored(Preset(), c.field));
      continue;
    }
    EXPECT_EQ(err, c.error);
    EXPECT_FALSE(commit.message);  // the refusal says it once
    EXPECT_EQ(Stored(state, c.field), Stored(Preset(), c.field));
    // The field still gets the value in effect to show in place of the refused text.
    EXPECT_TRUE(commit.fieldText);
  }
}

// The probability comes from the given text, with 0.5 for anything unusable. Text that does not
// convert falls back silently, while a number outside (0, 1], such as "2", falls back with the
// range message. The Preset value 0.77 is not kept in either case.
TEST(InitRunState, StartValues) {
  const struct {
    const char* text;
    bool point;
    double vertProb;
    const char* message;
    const char* fieldText;
  } cases[] = {
      {"0,5", false, 0.5, nullptr, "0,5"},
      {"0,5", true, 0.5, nullptr, "0.5"},  // the design text does not convert: fallback
      {"0,25", false, 0.25, nullptr, "0,25"},
      {"abc", false, 0.5, nullptr, "0,5"},
      {"2", false, 0.5, kProb, "0,5"},
      {"0", true, 0.5, kProb, "0.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RunState state = Preset();
    // Set to true first, so that the check below can only pass if InitRunState clears it.
    state.GraphLoaded = true;
    const FieldCommit commit = InitRunState(state, c.text, c.point ? PointLocale() : CommaLocale());
    EXPECT_EQ(state.VertProb, c.vertProb);
    // These start values differ from the 44 and 55 of Preset, so they must have been written by
    // the call.
    EXPECT_EQ(state.Numb, 10);
    EXPECT_EQ(state.TermCount, 3);
    EXPECT_FALSE(state.GraphLoaded);
    EXPECT_EQ(state.PopSize, 22);  // other parameters keep what they held
    EXPECT_EQ(commit.message, c.message ? std::optional<std::string>(c.message) : std::nullopt);
    // The field text is written in the current locale even when the given text used the other
    // separator: "0,5" under the point locale shows as "0.5".
    EXPECT_EQ(commit.fieldText, std::optional<std::string>(c.fieldText));
    EXPECT_FALSE(commit.statusText);
  }
}

}  // namespace
}  // namespace termplace
