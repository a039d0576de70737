// The layout rules every command and front end shares: the terminal-count rule, the terminal
// list and its text, and the work graph built from a loaded graph.
#include "model/layouts.h"

#include <gtest/gtest.h>

namespace termplace {
namespace {

TEST(Layouts, TerminalCountLeavesAtLeastOneNonTerminal) {
  const struct {
    std::size_t count;
    std::size_t n;
    bool fits;
  } cases[] = {{0, 5, false}, {1, 5, true},  {4, 5, true}, {5, 5, false},
               {6, 5, false}, {1, 1, false}, {1, 2, true}, {0, 0, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(TerminalCountFits(c.count, c.n), c.fits) << c.count << " of " << c.n;
  }
}

TEST(Layouts, TerminalsAreTheEntriesOneAfterEntryZero) {
  // Entry 0 stands for no vertex; only entries equal to 1 are terminals.
  const massiv layout = {1, 0, 1, 2, 0, 1, 1};
  EXPECT_EQ(TerminalList(layout), (massiv{2, 5, 6}));
  EXPECT_EQ(TerminalListText(layout, ", "), "2, 5, 6");
  EXPECT_EQ(TerminalListText(layout, ","), "2,5,6");
  EXPECT_EQ(TerminalListText({1, 0, 0}, ", "), "");
  EXPECT_EQ(TerminalListText({}, ", "), "");
}

TEST(Layouts, WorkGraphCopiesTheArraysAndKeepsTheLayoutItHad) {
  const Graph path{{0, 1, 3, 4}, {2, 1, 3, 2}, {0.5, 0.25, 0.75}};
  kGraph work;
  work.Targets = {0, 1};
  FillWorkGraph(path, work);
  EXPECT_EQ(work.KAO, path.KAO);
  EXPECT_EQ(work.FO, path.FO);
  EXPECT_EQ(work.PArray, path.PArray);
  EXPECT_EQ(work.Targets, (massiv{0, 1, 0, 0}));
}

}  // namespace
}  // namespace termplace
