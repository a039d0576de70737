// The rules a graph must obey before it is accepted, and the hints given when one breaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/graph_file.h"
#include "input_outcomes.h"

namespace termplace {
namespace {

// Judges pairs of lists by searching the rule checker's message for fragments, so the wording
// around them is free to change. A well-formed graph must give an empty message, a broken one must
// name the rule and the place. The last test starts from file bytes and runs the reader first,
// because its slips read without error and fail only as graphs.
bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct Accepted {
  const char* what;
  massiv KAO;
  massiv FO;
};

TEST(GraphRules, AcceptsWellFormedGraphs) {
  // Equal neighbouring offsets mean a vertex without neighbours: KAO 0, 1, 1, 2 gives vertex 2 the
  // empty range from 1 to 1.
  const Accepted graphs[] = {
      {"path 1-2-3", {0, 1, 3, 4}, {2, 1, 3, 2}},
      {"one vertex", {0, 0}, {}},
      {"isolated vertices", {0, 0, 0, 0}, {}},
      {"isolated vertex between two", {0, 1, 1, 2}, {3, 1}},
      // A self-loop and an edge listed twice from both ends do not change connectivity.
      {"self-loop", {0, 1}, {1}},
      {"edge listed twice from both ends", {0, 2, 4}, {2, 2, 1, 1}},
  };
  for (const Accepted& g : graphs) {
    EXPECT_EQ(testing_input::RulesMessage(g.KAO, g.FO), "") << g.what;
  }
}

struct Broken {
  const char* rule;
  massiv KAO;
  massiv FO;
  std::vector<std::string> says;
};

// KAO 1, 1 with an empty FO breaks the length rule too, as its last offset is 1, yet the message
// must name KAO[0]. The 65536 zeros obey the other rules, so only their number is at fault.
TEST(GraphRules, NamesTheBrokenRuleAndWhere) {
  //   1 --- 2        vertex 1 lists 2, vertex 2 lists 3, vertex 3 lists 1:
  //    \   /         every edge is listed from one end only.
  //      3
  const Broken cases[] = {
      {"no number", {}, {}, {"at least one vertex", "KAO is empty"}},
      {"no vertex", {0}, {}, {"at least one vertex", "n = 0"}},
      {"KAO[0]", {1, 1}, {}, {"KAO[0] must be 0", "it is 1"}},
      {"decrease", {0, 2, 1, 2}, {2, 3}, {"never decrease", "KAO[2] = 1", "KAO[1] = 2"}},
      {"last KAO", {0, 1, 3, 4}, {2, 1, 3}, {"length of FO", "KAO[3] = 4", "FO has 3"}},
      {"vertex above n", {0, 1, 3, 4}, {2, 1, 4, 2}, {"from 1 to n = 3", "FO[2] = 4", "vertex 2"}},
      {"vertex 0", {0, 1, 3, 4}, {2, 0, 3, 2}, {"from 1 to n = 3", "FO[1] = 0"}},
      {"one end",
       {0, 1, 2, 3},
       {2, 3, 1},
       {"both ends", "vertex 1 lists vertex 2 once", "FO[0]", "vertex 2 lists vertex 1 never"}},
      {"uneven duplicate",
       {0, 2, 3},
       {2, 2, 1},
       {"both ends", "vertex 1 lists vertex 2 2 times", "vertex 2 lists vertex 1 once"}},
      {"reverse only", {0, 0, 1}, {1}, {"vertex 2 lists vertex 1 once", "FO[0]"}},
      {"too long", massiv(65536, 0), {}, {"at most 65535", "KAO has 65536"}},
  };
  for (const Broken& c : cases) {
    const std::string message = testing_input::RulesMessage(c.KAO, c.FO);
    for (const std::string& part : c.says) {
      EXPECT_TRUE(Holds(message, part)) << c.rule << ": '" << part << "' missing from: " << message;
    }
  }
}

struct Slip {
  const char* what;
  std::string bytes;
  std::string hint;
};

// Files with the usual slips are refused with a hint at the cause, not just the rule.
TEST(GraphRules, HintsAtStrayBlanksAndWrongLineBreaks) {
  const Slip slips[] = {
      {"blank after line 1", "0 1 3 4 \r\n2 1 3 2\r\n", "line 1 ends with a blank"},
      {"blank after line 1, third line", "0 1 3 4 \r\n2 1 3 2\r\n2 1\r\n",
       "line 1 ends with a blank"},
      {"blank after line 2", "0 1 3 4\r\n2 1 3 2 \r\n", "line 2 ends with a blank"},
      {"LF only", "0 1 3 4\n2 1 3 2\n", "LF alone"},
      {"CR only", "0 1 3 4\r2 1 3 2\r", "CR alone"},
      {"one line", "0 1 3 4\r\n", "only one line"},
  };
  for (const Slip& s : slips) {
    const testing_input::ReadOutcome read = testing_input::Read(s.bytes);
    // The slip has to pass the reader for its lists to be judged: the LF-only bytes become nine
    // KAO entries and an empty FO.
    ASSERT_TRUE(read.ok()) << s.what << ": " << read.error;
    // The check gets the lists, not the bytes. "CR only" and "one line" both read as KAO 0, 1, 3,
    // 4 with an empty FO, so one message must hold both hints.
    const std::string message = testing_input::RulesMessage(read.KAO, read.FO);
    EXPECT_TRUE(Holds(message, "Likely cause")) << s.what << ": " << message;
    EXPECT_TRUE(Holds(message, s.hint)) << s.what << ": " << message;
  }
}

}  // namespace
}  // namespace termplace
