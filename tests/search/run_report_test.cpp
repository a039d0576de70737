// The texts a run's report is shown with: an estimate's interval and bound, the race's verdict.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/layouts.h"
#include "search/run_report.h"

namespace termplace {
namespace {

// The ends and the bound are absolute values of 1 - R, not widths relative to q. The value field
// keeps its default, so the expected texts below rest on the unreliability fields alone.
Evaluation Estimate(double q, double low, double high, double bound, bool belowBound = false) {
  Evaluation e;
  e.estimated = true;
  e.unreliability = q;
  e.unreliabilityLow = low;
  e.unreliabilityHigh = high;
  e.unreliabilityBound = bound;
  e.belowBound = belowBound;
  return e;
}

// The point gets fewer digits the wider its interval: 1.2345E-7 within about 0.1% shows four
// (1.235), 1.83E-15 within about 8% two (1.8), and 5.2E-26, whose interval reaches to three times
// the point, one (5). A bound of 0 drops the "at least" part.
TEST(EvaluationUnreliabilityText, AnEstimateCarriesItsIntervalAndBound) {
  Evaluation exact;
  exact.unreliability = 0.1234567890123456;
  const LocaleFormat comma{","};
  const struct {
    const char* name;
    Evaluation e;
    LocaleFormat locale;
    std::string text;
  } cases[] = {
      {"exact: every digit, no interval", exact, {}, "0.1234567890123456"},
      {"interval of 8%: the estimate's digits, the ends and bound to three",
       Estimate(1.83e-15, 1.71e-15, 1.99e-15, 1e-16),
       {},
       "\u22481.8E-15 (95%: 1.71E-15 to 1.99E-15; at least 1E-16)"},
      // A coarse estimate whose lower end was cut at the bound: rounded alike, the end reads as
      // the bound and never below it (2E-29 beside "at least 2.38E-29" would).
      {"lower end at the bound",
       Estimate(5.2e-26, 2.3815e-29, 1.55e-25, 2.3815e-29),
       {},
       "\u22485E-26 (95%: 2.38E-29 to 1.55E-25; at least 2.38E-29)"},
      {"tight interval: more digits for the ends",
       Estimate(1.2345e-7, 1.2333e-7, 1.2357e-7, 1e-9),
       {},
       "\u22481.235E-7 (95%: 1.2333E-7 to 1.2357E-7; at least 1E-9)"},
      {"no way of failing found: no bound",
       Estimate(0.25, 0.2, 0.3, 0),
       {},
       "\u22480.25 (95%: 0.2 to 0.3)"},
      {"samples below the bound",
       Estimate(4e-10, 4e-10, 6e-10, 4e-10, true),
       {},
       "\u22484E-10 (95%: 4E-10 to 6E-10; at least 4E-10; the samples fell below it)"},
      {"the locale's separator", Estimate(1.83e-15, 1.71e-15, 1.99e-15, 1.5e-16), comma,
       "\u22481,8E-15 (95%: 1,71E-15 to 1,99E-15; at least 1,5E-16)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EvaluationUnreliabilityText(c.e, c.locale), c.text) << c.name;
  }
}

TEST(RaceVerdictText, SaysHowSureTheBestIs) {
  // Builds a layout of vertices 1 to 7 with slot 0 left 0: {1, 4, 6} becomes 0 1 0 0 1 0 1 0. The
  // write is unchecked, so each terminal must be below 8.
  auto layout = [](std::vector<std::uint16_t> terms) {
    massiv l(8, 0);
    for (const std::uint16_t t : terms) l[t] = 1;
    return l;
  };
  // Its tiedWith is empty too, as in the clear report; only the ranked flag keeps a run without a
  // race from reading "best is clear".
  SearchReport unranked;
  SearchReport clear;
  clear.ranked = true;
  SearchReport one = clear;
  one.tiedWith = {layout({1, 4, 6})};
  // Two ties check the plural and the semicolon that parts layouts, since commas already part the
  // terminals within one.
  SearchReport two = clear;
  two.tiedWith = {layout({1, 4, 6}), layout({2, 3, 7})};
  EXPECT_EQ(RaceVerdictText(unranked), "");
  EXPECT_EQ(RaceVerdictText(clear), "best is clear");
  EXPECT_EQ(RaceVerdictText(one), "tied with 1 other finalist: 1, 4, 6");
  EXPECT_EQ(RaceVerdictText(two), "tied with 2 other finalists: 1, 4, 6; 2, 3, 7");
}

}  // namespace
}  // namespace termplace
