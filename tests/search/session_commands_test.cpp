// Loading a graph and committing fields through the session: what reaches the run state and
// what the session hands back to show.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "search/search_test_support.h"

namespace termplace {
namespace {

using testing::RecordingDisplay;

class SessionCommandsTest : public ::testing::Test {
 protected:
  SessionCommandsTest() : random(1), session(display, random, clock) {}
  ~SessionCommandsTest() override { std::filesystem::remove_all(dir_); }

  std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(dir_);
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  /// Commits a field that must convert; returns what the session hands back to show.
  FieldCommit Commit(ParameterField field, const std::string& text, bool ticked = false) {
    FieldCommit commit;
    std::string err;
    EXPECT_TRUE(session.CommitField(field, text, ticked, &commit, &err)) << err;
    return commit;
  }

  RecordingDisplay display;
  RandomSource random;
  testing::FakeClock clock;
  Session session;

 private:
  std::filesystem::path dir_ = std::filesystem::temp_directory_path() /
                               ("search_session_test_" + std::to_string(::getpid()));
};

TEST_F(SessionCommandsTest, LoadReplacesTheGraphOnlyOnSuccess) {
  session.state.VertProb = 0.25;
  std::string err;
  ASSERT_TRUE(session.LoadGraph(WriteFile("path.txt", "0 1 3 4\r\n2 1 3 2\r\n"), &err)) << err;
  EXPECT_TRUE(display.ShowedNothing());
  EXPECT_TRUE(session.state.GraphLoaded);
  const Graph path{{0, 1, 3, 4}, {2, 1, 3, 2}, {0.25, 0.25, 0.25}};
  EXPECT_EQ(session.state.LoadedGraph, path);

  // A bad number, and a file that is not there: a reason each, nothing shown, the graph stays.
  EXPECT_FALSE(session.LoadGraph(WriteFile("bad.txt", "0 1 3 4\r\n2 1a 3 2\r\n"), &err));
  EXPECT_NE(err.find("'1a'"), std::string::npos) << err;
  EXPECT_FALSE(
      session.LoadGraph((std::filesystem::temp_directory_path() / "no/such/file").string(), &err));
  EXPECT_NE(err.find("no/such/file"), std::string::npos) << err;
  EXPECT_TRUE(display.ShowedNothing());
  EXPECT_EQ(session.state.LoadedGraph, path);
  EXPECT_TRUE(session.state.GraphLoaded);
}

TEST_F(SessionCommandsTest, CommittedProbabilityReachesTheLoadedGraphAtOnce) {
  session.locale.decimalSeparator = ".";
  Commit(ParameterField::Probability, "0.75");
  EXPECT_TRUE(session.state.LoadedGraph.PArray.empty());  // no graph yet: nothing to change
  std::string err;
  ASSERT_TRUE(session.LoadGraph(WriteFile("path.txt", "0 1 3 4\r\n2 1 3 2\r\n"), &err)) << err;
  EXPECT_EQ(session.state.LoadedGraph.PArray, (massiv2{0.75, 0.75, 0.75}));

  Commit(ParameterField::Probability, "0.3");
  EXPECT_EQ(session.state.LoadedGraph.PArray, (massiv2{0.3, 0.3, 0.3}));
  // A refused value leaves the value in effect, for the graph too.
  Commit(ParameterField::Probability, "2");
  EXPECT_EQ(session.state.LoadedGraph.PArray, (massiv2{0.3, 0.3, 0.3}));
  // Other fields leave the graph alone.
  Commit(ParameterField::MutationProb, "0.9");
  EXPECT_EQ(session.state.LoadedGraph.PArray, (massiv2{0.3, 0.3, 0.3}));
  // A run start commits it the same way.
  FieldCommit commit;
  ASSERT_TRUE(session.CommitFieldForRun(ParameterField::Probability, "0.6", &commit, &err)) << err;
  EXPECT_EQ(session.state.LoadedGraph.PArray, (massiv2{0.6, 0.6, 0.6}));
}

TEST_F(SessionCommandsTest, VertProbReachesOnlyTheVerticesWithoutAProbabilityOfTheirOwn) {
  session.locale.decimalSeparator = ".";
  Commit(ParameterField::Probability, "0.75");
  std::string err;
  ASSERT_TRUE(session.LoadGraph(WriteFile("g.dot", "graph { a [p=0.9] a -- b -- c [p=0.2] c "
                                                   "[p=0.5] }"),
                                &err))
      << err;
  EXPECT_EQ(session.state.LoadedGraph.PArray, (massiv2{0.9, 0.75, 0.5}));
  EXPECT_EQ(session.network.names, (std::vector<std::string>{"a", "b", "c"}));
  Commit(ParameterField::Probability, "0.3");
  EXPECT_EQ(session.state.LoadedGraph.PArray, (massiv2{0.9, 0.3, 0.5}));
  FieldCommit commit;
  ASSERT_TRUE(session.CommitFieldForRun(ParameterField::Probability, "0.6", &commit, &err)) << err;
  EXPECT_EQ(session.state.LoadedGraph.PArray, (massiv2{0.9, 0.6, 0.5}));
  // A KAO/FO file loaded next has no own probabilities left over.
  ASSERT_TRUE(session.LoadGraph(WriteFile("path.txt", "0 1 3 4\r\n2 1 3 2\r\n"), &err)) << err;
  Commit(ParameterField::Probability, "0.4");
  EXPECT_EQ(session.state.LoadedGraph.PArray, (massiv2{0.4, 0.4, 0.4}));
}

TEST_F(SessionCommandsTest, AFailedFirstLoadLeavesNoGraph) {
  std::string err;
  EXPECT_FALSE(session.LoadGraph(WriteFile("bad.txt", "x\r\n"), &err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(session.state.GraphLoaded);
  EXPECT_EQ(session.state.LoadedGraph, Graph{});
}

TEST_F(SessionCommandsTest, FieldMessagesAndErrorsAreHandedBackNotShown) {
  session.locale.decimalSeparator = ",";
  const FieldCommit start = session.InitData("0,5");
  EXPECT_EQ(start.fieldText, "0,5");
  EXPECT_FALSE(start.message);
  EXPECT_EQ(session.state.VertProb, 0.5);
  EXPECT_EQ(session.state.TermCount, 3);

  const FieldCommit rejected = Commit(ParameterField::TerminalCount, "0");
  EXPECT_EQ(rejected.message, "Вводимое число должно быть больше 0");
  EXPECT_EQ(session.state.TermCount, 3);

  EXPECT_FALSE(Commit(ParameterField::PopSize, "12").message);
  EXPECT_EQ(session.state.PopSize, 12);

  // A strict conversion error is the commit's failure, with its text.
  FieldCommit commit;
  std::string err;
  EXPECT_FALSE(session.CommitField(ParameterField::Stagnation, "abc", true, &commit, &err));
  EXPECT_EQ(err, "'abc' is not a valid integer value");

  EXPECT_EQ(session.InitData("2").message, "Вводимое число должно быть больше 0 и не превышать 1");
  EXPECT_EQ(session.state.VertProb, 0.5);
  EXPECT_TRUE(display.ShowedNothing());
}

}  // namespace
}  // namespace termplace

namespace termplace {
namespace {

TEST(UnreachableNumbWarning, OnlyWhenNoLayoutLeavesNumbNonTerminals) {
  EXPECT_EQ(UnreachableNumbWarning(25, 3, 22), "");
  EXPECT_EQ(UnreachableNumbWarning(25, 3, 23),
            "Numb 23 is more than the 22 non-terminals a layout of 3 terminals leaves on this "
            "25-vertex graph: every reliability will be 0");
  EXPECT_NE(UnreachableNumbWarning(3, 5, 1), "");  // more terminals than vertices
}

// A stop asked for during One Layout's evaluation shows no value that may be cut short.
TEST(SessionOneLayout, AStopDuringTheEvaluationShowsNoValue) {
  testing::RecordingDisplay display;
  RandomSource random(3);
  testing::FakeClock clock;
  Session session(display, random, clock);
  testing::Load(session, testing::GraphFromEdges(4, {{1, 2}, {2, 3}, {3, 4}}, 0.9));
  session.state.TermCount = 2;
  session.state.Numb = 1;
  const std::atomic<bool> cancel{true};
  OneLayoutReport report;
  std::string err;
  ASSERT_TRUE(session.OneLayout(&report, &err, &cancel)) << err;
  EXPECT_TRUE(report.ran);
  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(display.labels[ResultLabel::Status], "Res: stopped");
}

// An estimate is never shown as an exact value: once a command has estimated, every
// reliability it shows carries "≈"; exact commands show the plain text.
TEST(SessionReliabilityText, EstimatesAreMarked) {
  std::vector<std::pair<int, int>> edges;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const int v = r * 4 + c + 1;
      if (c < 3) edges.emplace_back(v, v + 1);
      if (r < 3) edges.emplace_back(v, v + 4);
    }
  }
  for (const EngineKind kind : {EngineKind::Auto, EngineKind::MonteCarlo}) {
    testing::RecordingDisplay display;
    RandomSource random(3);
    testing::FakeClock clock;
    Session session(display, random, clock);
    testing::Load(session, testing::GraphFromEdges(16, edges, 0.9));
    session.state.TermCount = 2;
    session.state.Numb = 4;
    session.inputs.engine.kind = kind;
    session.inputs.engine.samples = 2000;
    const OneLayoutReport report = testing::RunOneLayout(session);
    ASSERT_TRUE(report.ran);
    const std::string status = display.labels[ResultLabel::Status];
    const bool marked = status.rfind("Res: \u2248", 0) == 0;
    EXPECT_EQ(marked, kind == EngineKind::MonteCarlo) << status;
    // The report carries the whole evaluation: an estimate with its interval.
    EXPECT_EQ(report.evaluation.estimated, kind == EngineKind::MonteCarlo);
    EXPECT_EQ(report.layout, session.state.WorkGraph.Targets);
    if (report.evaluation.estimated) {
      EXPECT_EQ(report.evaluation.samples, 2000u);
      EXPECT_LE(report.evaluation.low, report.reliability);
      EXPECT_GE(report.evaluation.high, report.reliability);
    }
  }
}

}  // namespace
}  // namespace termplace
