// Loading a graph and committing fields through the session: what reaches the run state and
// which messages reach the display.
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
  EXPECT_TRUE(display.messages.empty());
  EXPECT_TRUE(session.state.GraphLoaded);
  const Graph path{{0, 1, 3, 4}, {2, 1, 3, 2}, {0.25, 0.25, 0.25}};
  EXPECT_EQ(session.state.LoadedGraph, path);

  // A bad number, and a file that is not there: a reason each, nothing shown, the graph stays.
  EXPECT_FALSE(session.LoadGraph(WriteFile("bad.txt", "0 1 3 4\r\n2 1a 3 2\r\n"), &err));
  EXPECT_NE(err.find("'1a'"), std::string::npos) << err;
  EXPECT_FALSE(session.LoadGraph(
      (std::filesystem::temp_directory_path() / "no/such/file").string(), &err));
  EXPECT_NE(err.find("no/such/file"), std::string::npos) << err;
  EXPECT_TRUE(display.messages.empty());
  EXPECT_EQ(session.state.LoadedGraph, path);
  EXPECT_TRUE(session.state.GraphLoaded);
}

TEST_F(SessionCommandsTest, CommittedProbabilityReachesTheLoadedGraphAtOnce) {
  session.locale.decimalSeparator = ".";
  session.CommitField(ParameterField::Probability, "0.75", false);
  EXPECT_TRUE(session.state.LoadedGraph.PArray.empty());  // no graph yet: nothing to change
  std::string err;
  ASSERT_TRUE(session.LoadGraph(WriteFile("path.txt", "0 1 3 4\r\n2 1 3 2\r\n"), &err)) << err;
  EXPECT_EQ(session.state.LoadedGraph.PArray, (massiv2{0.75, 0.75, 0.75}));

  session.CommitField(ParameterField::Probability, "0.3", false);
  EXPECT_EQ(session.state.LoadedGraph.PArray, (massiv2{0.3, 0.3, 0.3}));
  // A rejected value leaves the reset value in effect, for the graph too.
  session.CommitField(ParameterField::Probability, "2", false);
  EXPECT_EQ(session.state.LoadedGraph.PArray, (massiv2{0.5, 0.5, 0.5}));
  // Other fields leave the graph alone.
  session.CommitField(ParameterField::MutationProb, "0.9", false);
  EXPECT_EQ(session.state.LoadedGraph.PArray, (massiv2{0.5, 0.5, 0.5}));
}

TEST_F(SessionCommandsTest, AFailedFirstLoadLeavesNoGraph) {
  std::string err;
  EXPECT_FALSE(session.LoadGraph(WriteFile("bad.txt", "x\r\n"), &err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(session.state.GraphLoaded);
  EXPECT_EQ(session.state.LoadedGraph, Graph{});
}

TEST_F(SessionCommandsTest, FieldMessagesGoThroughTheDisplay) {
  session.locale.decimalSeparator = ",";
  EXPECT_EQ(session.InitData("0,5"), "0,5");
  EXPECT_TRUE(display.messages.empty());
  EXPECT_EQ(session.state.VertProb, 0.5);
  EXPECT_EQ(session.state.TermCount, 3);

  const FieldCommit rejected = session.CommitField(ParameterField::TerminalCount, "0", false);
  ASSERT_TRUE(rejected.message.has_value());
  EXPECT_EQ(display.messages, std::vector<std::string>{*rejected.message});
  EXPECT_EQ(session.state.TermCount, 3);

  display.messages.clear();
  session.CommitField(ParameterField::PopSize, "12", false);
  EXPECT_TRUE(display.messages.empty());
  EXPECT_EQ(session.state.PopSize, 12);

  // A strict conversion error is handed back, not shown as a message.
  const FieldCommit error = session.CommitField(ParameterField::Stagnation, "abc", true);
  EXPECT_TRUE(error.error.has_value());
  EXPECT_TRUE(display.messages.empty());

  session.InitData("2");
  EXPECT_EQ(display.messages.size(), 1u);
  EXPECT_EQ(session.state.VertProb, 0.5);
}

}  // namespace
}  // namespace termplace

namespace termplace {
namespace {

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
    session.engine.kind = kind;
    session.engine.samples = 2000;
    ASSERT_TRUE(session.OneLayout().ran);
    const std::string status = display.labels[ResultLabel::Status];
    const bool marked = status.rfind("Res: \u2248", 0) == 0;
    EXPECT_EQ(marked, kind == EngineKind::MonteCarlo) << status;
    EXPECT_EQ(session.CommandEstimated(), kind == EngineKind::MonteCarlo);
  }
}

}  // namespace
}  // namespace termplace
