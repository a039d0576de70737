// Loading network files: the format by extension or by choice, probability and position files,
// the fallback probability, writing back in every format, and the bounds of every read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "input/graph_file.h"
#include "input/input_file.h"
#include "input/network_file.h"

namespace termplace {
namespace {

using namespace std::chrono_literals;

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every test works in its own folder, made by the constructor and removed with its content by the
// destructor. The process id and the test's name keep tests that run side by side apart.
class NetworkLoadTest : public testing::Test {
 protected:
  NetworkLoadTest()
      : folder_(std::filesystem::temp_directory_path() /
                ("termplace_network_" + std::to_string(::getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::create_directories(folder_);
  }
  ~NetworkLoadTest() override { std::filesystem::remove_all(folder_); }

  // The bytes are written unchanged, line ends included, and the temporary stream has closed the
  // file before the path is returned. A second call with the same name overwrites the file, which
  // the loops over cases rely on.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::filesystem::path folder_;
};

// Names are numbered in the order they first appear: a is 1, b is 2, c is 3.
constexpr const char* kTriangleEdges = "a b\nb c\nc a\n";

struct LoadCase {
  const char* name;
  const char* file;
  std::string bytes;
  // Guess leaves the decision to the extension and, for .txt, to the content as well; any other
  // value overrides the extension.
  NetworkFormat given;
  NetworkFormat read;  // the format it is read as
  std::size_t n;
};

TEST_F(NetworkLoadTest, TakesTheFormatFromTheExtensionOrTheChoice) {
  const std::vector<LoadCase> cases = {
      {"KaoByDefault", "g.net", "0 1 2\r\n2 1\r\n", NetworkFormat::Guess, NetworkFormat::Kao, 2},
      {"TxtThatIsKao", "g.txt", "0 1 2\r\n2 1\r\n", NetworkFormat::Guess, NetworkFormat::Kao, 2},
      // With LF ends a KAO/FO file breaks its rules; read as an edge list it is "0 1", "2 1".
      {"TxtThatIsAnEdgeList", "g.txt", "0 1\n2 1\n", NetworkFormat::Guess, NetworkFormat::Edges, 3},
      {"Edges", "g.edges", kTriangleEdges, NetworkFormat::Guess, NetworkFormat::Edges, 3},
      {"Edgelist", "g.EdgeList", kTriangleEdges, NetworkFormat::Guess, NetworkFormat::Edges, 3},
      {"Gv", "g.gv", "graph { a -- b }", NetworkFormat::Guess, NetworkFormat::Dot, 2},
      {"Graphml", "g.graphml", "<graphml><graph><node id='a'/></graph></graphml>",
       NetworkFormat::Guess, NetworkFormat::Graphml, 1},
      {"ChoiceOverExtension", "g.txt", "graph { a -- b -- c }", NetworkFormat::Dot,
       NetworkFormat::Dot, 3},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoadOptions options;
    options.format = c.given;
    // None of the inputs carries probabilities, so the fallback must reach every vertex: PArray is
    // expected to be n times 0.5.
    options.fallback = 0.5;
    NetworkFile file;
    std::string err;
    ASSERT_TRUE(LoadNetworkFile(Write(c.file, c.bytes), options, &file, &err)) << err;
    EXPECT_EQ(file.format, c.read);
    EXPECT_EQ(VertexCountOf(file.graph.KAO), c.n);
    EXPECT_EQ(file.graph.PArray, massiv2(c.n, 0.5));
  }
}

TEST_F(NetworkLoadTest, ATxtFileThatIsNeitherGivesTheReasonOfTheTwoLineFormat) {
  LoadOptions options;
  options.fallback = 0.5;
  NetworkFile file;
  std::string err;
  // A lone word is no edge list: the file is refused as KAO/FO.
  ASSERT_FALSE(LoadNetworkFile(Write("word.txt", "x\r\n"), options, &file, &err));
  EXPECT_TRUE(Holds(err, "'x' is not a valid integer (line 1, column 1")) << err;
  // With a single word there is nothing to suggest an edge list, so the message must not confuse
  // the user with a second format.
  EXPECT_FALSE(Holds(err, "edge list")) << err;
  // Past its first line it was meant as an edge list: both reasons are given.
  ASSERT_FALSE(LoadNetworkFile(Write("list.txt", "a b\nb c d\n"), options, &file, &err));
  EXPECT_TRUE(Holds(err, "'a' is not a valid integer")) << err;
  EXPECT_TRUE(Holds(err, "Read as an edge list, it is refused too: line 2: holds 3 names")) << err;
}

TEST_F(NetworkLoadTest, OwnProbabilitiesComeFromTheFileThenTheProbabilityFileThenTheFallback) {
  // Vertex a has 0.9 and c has 0.7 in the file itself, while b has none; b is the one that the
  // fallback and the probability file have to supply.
  const std::string dot = Write("g.dot", "graph { a [p=0.9]; a -- b -- c; c [p=0.7] }");
  // Mixes what the format allows: comment lines and trailing comments, an empty line, leading
  // blanks, a tab between the fields and both kinds of line end.
  const std::string probs = Write("p.txt", "# vertex p\nc 0.25\r\n\n  b\t0.5  # battery low\n");
  LoadOptions options;
  NetworkFile file;
  std::string err;
  options.fallback = 0.1;
  ASSERT_TRUE(LoadNetworkFile(dot, options, &file, &err)) << err;
  // In ownP a 0 stands for "none given". It can't be mistaken for a real value, since a
  // probability must be above 0.
  EXPECT_EQ(file.ownP, (massiv2{0.9, 0, 0.7}));
  EXPECT_EQ(file.graph.PArray, (massiv2{0.9, 0.1, 0.7}));

  options.probsFile = probs;
  // With no fallback left, the load succeeds only if the two files together cover every vertex.
  options.fallback.reset();
  ASSERT_TRUE(LoadNetworkFile(dot, options, &file, &err)) << err;
  // The probability file wins over the network file: c changes from 0.7 to 0.25, b gets its 0.5,
  // and a, which the file doesn't list, keeps 0.9.
  EXPECT_EQ(file.graph.PArray, (massiv2{0.9, 0.5, 0.25}));

  // Without a fallback, every vertex needs its own.
  options.probsFile.clear();
  // This text is put into the message after "give", so the caller can name its own option there.
  options.fallbackName = "--prob P for them";
  ASSERT_FALSE(LoadNetworkFile(dot, options, &file, &err));
  EXPECT_TRUE(Holds(err, "1 of 3 vertices have no probability of their own (the first is vertex "
                         "'b'); give --prob P for them."))
      << err;
  // ... unless none is needed.
  options.requireProbabilities = false;
  ASSERT_TRUE(LoadNetworkFile(dot, options, &file, &err)) << err;
  // The load now passes with b still at 0, so a caller that turns the requirement off must not
  // treat PArray as complete.
  EXPECT_EQ(file.graph.PArray, (massiv2{0.9, 0, 0.7}));
}

struct VertexFileCase {
  const char* name;
  std::string bytes;
  const char* reason;
};

TEST_F(NetworkLoadTest, RefusesAProbabilityOrPositionFileWithItsLineAndCause) {
  // A KAO/FO file has no names, so the vertex files refer to its vertices by number, here 1 to 3.
  const std::string kao = Write("path.txt", "0 1 3 4\r\n2 1 3 2\r\n");  // vertices 1, 2, 3
  const std::vector<VertexFileCase> probs = {
      {"UnknownNumber", "4 0.5\n",
       "line 1: no vertex '4' in the network (its vertices are "
       "numbered 1 to 3)."},
      {"Repeated", "1 0.5\n# again\n1 0.6\n", "line 3: vertex '1' was given already on line 1."},
      {"NotAProbability", "2 1.01\n", "line 1: the probability '1.01' is not above 0"},
      {"Nan", "2 nan\n", "the probability 'nan' is not above 0"},
      {"MissingValue", "2\n", "line 1: '2' is not of the form 'vertex p'."},
  };
  for (const VertexFileCase& c : probs) {
    SCOPED_TRACE(c.name);
    LoadOptions options;
    // The fallback covers all vertices, so a missing probability can't be what stops the load; the
    // same holds for the position cases below.
    options.fallback = 0.5;
    options.probsFile = Write("p.txt", c.bytes);
    NetworkFile file;
    std::string err;
    ASSERT_FALSE(LoadNetworkFile(kao, options, &file, &err));
    EXPECT_TRUE(Holds(err, "The probability file")) << err;
    EXPECT_TRUE(Holds(err, c.reason)) << err;
  }
  // A position file has to place every vertex: listing 1 and 3 of three vertices is refused.
  const std::vector<VertexFileCase> positions = {
      {"NotNumbers", "1 0 0\n2 x 1\n3 1 1\n", "line 2: the position '2'"},
      {"NotEveryVertex", "1 0 0\n3 1 1\n", "vertex '2' has no position"},
      {"ThreeNumbers", "1 0 0 0\n", "is not of the form 'vertex x y'"},
  };
  for (const VertexFileCase& c : positions) {
    SCOPED_TRACE(c.name);
    LoadOptions options;
    options.fallback = 0.5;
    options.positionsFile = Write("xy.txt", c.bytes);
    NetworkFile file;
    std::string err;
    ASSERT_FALSE(LoadNetworkFile(kao, options, &file, &err));
    EXPECT_TRUE(Holds(err, "The position file")) << err;
  }
}

TEST_F(NetworkLoadTest, APositionFilePlacesTheVerticesOfAnyFormat) {
  LoadOptions options;
  options.fallback = 0.5;
  // The lines are deliberately not in vertex order. Positions are matched by name and stored by
  // vertex number, so a comes first in the result although the file starts with c.
  options.positionsFile = Write("xy.txt", "c 2 0\na 0 0\nb 1 -1.5\n");
  NetworkFile file;
  std::string err;
  ASSERT_TRUE(LoadNetworkFile(Write("g.edges", kTriangleEdges), options, &file, &err)) << err;
  EXPECT_EQ(file.positions, (std::vector<SitePosition>{{0, 0}, {1, -1.5}, {2, 0}}));
}

TEST(NetworkWrite, EveryFormatReadsBackWhatItHolds) {
  NetworkFile network;
  std::string err;
  // Names with a quote, a backslash and more brackets than any nesting allows.
  const std::string first = R"("a \"1\")" + std::string(101, '[') + R"(")";
  const std::string dot = "graph { " + first + R"( [p=0.9, pos="0,1"]; "b\\" [p=0.5, pos="2,3"];
      c [p=0.25, pos="-1,0.125"]; )" +
                          first + R"( -- "b\\" -- c; d [p=1, pos="5,5"] })";
  ASSERT_TRUE(ReadNetworkBytes(NetworkFormat::Dot, dot, &network, &err)) << err;
  // Passes without a fallback because all four vertices have a p of their own.
  ASSERT_TRUE(ApplyFallback(std::nullopt, "", &network, &err)) << err;
  // A layout has n + 1 entries and entry 0 is unused, so these five mark vertices 1 and 3 of the
  // four as terminals.
  const massiv layout = {0, 1, 0, 1, 0};
  for (const NetworkFormat format :
       {NetworkFormat::Kao, NetworkFormat::Graphml, NetworkFormat::Dot}) {
    SCOPED_TRACE(FormatName(format));
    std::string bytes;
    std::vector<std::string> warnings;
    ASSERT_TRUE(WriteNetwork(format, network, layout, &bytes, &warnings, &err)) << err;
    NetworkFile back;
    ASSERT_TRUE(ReadNetworkBytes(format, bytes, &back, &err)) << err << "\n" << bytes;
    EXPECT_EQ(back.graph.KAO, network.graph.KAO);
    EXPECT_EQ(back.graph.FO, network.graph.FO);
    if (format == NetworkFormat::Kao) {
      // The KAO/FO format has room for the two lists only, so names, probabilities, positions and
      // terminals are lost and must be reported. The comparisons below would fail for it, hence
      // the continue.
      EXPECT_EQ(warnings.size(), 4u) << testing::PrintToString(warnings);  // all but the arrays
      continue;
    }
    EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
    EXPECT_EQ(back.names, network.names);
    EXPECT_EQ(back.ownP, network.ownP);
    EXPECT_EQ(back.positions, network.positions);
    const std::string terminal =
        format == NetworkFormat::Dot ? "terminal=1" : "<data key=\"terminal\">true</data>";
    // Terminals are not compared through the network read back, so their marks are counted in the
    // written text: one for vertex 1 and one for vertex 3.
    std::size_t marked = 0;
    for (std::size_t at = bytes.find(terminal); at != std::string::npos;
         at = bytes.find(terminal, at + 1)) {
      ++marked;
    }
    EXPECT_EQ(marked, 2u) << bytes;
  }
  // An edge list holds names without blanks only.
  std::string bytes;
  EXPECT_FALSE(WriteNetwork(NetworkFormat::Edges, network, {}, &bytes, nullptr, &err));
  // The long name is cut in the message, so its beginning and the words after the cut are checked
  // separately.
  EXPECT_TRUE(Holds(err, "the vertex name 'a \"1\"[[[")) << err;
  EXPECT_TRUE(Holds(err, "...' holds a blank")) << err;
  // Replaces the one name that holds a blank; the others can be written as they are.
  network.names[0] = "a";
  std::vector<std::string> warnings;
  ASSERT_TRUE(WriteNetwork(NetworkFormat::Edges, network, {}, &bytes, &warnings, &err)) << err;
  // The first line of the output is skipped and the rest compared in full. Vertex 2 shows two
  // backslashes, since reading DOT left both in its name, and d, which has no edge, gets a line of
  // its own.
  EXPECT_EQ(bytes.substr(bytes.find('\n') + 1), "a b\\\\\nb\\\\ c\nd\n");
  EXPECT_EQ(warnings.size(), 2u);  // probabilities, positions
  // A name ending in one backslash cannot be quoted in DOT.
  network.names[0] = "a\\";
  EXPECT_FALSE(WriteNetwork(NetworkFormat::Dot, network, {}, &bytes, nullptr, &err));
  EXPECT_TRUE(Holds(err, "ends with a backslash")) << err;
}

TEST(NetworkWrite, AnEdgeListReadsBackInTheSameNumbering) {
  // Written edge by edge, a vertex would first appear out of its turn in each of these.
  for (const char* text : {"a\nb\nc\na c\n", "x y\nz\n", "iso\nx y\ny iso2\n", "2\n}\n2 2.\n",
                           "m\nk\nl\nk l\nm l\n"}) {
    SCOPED_TRACE(text);
    NetworkFile network;
    NetworkFile back;
    std::string bytes;
    std::string err;
    ASSERT_TRUE(ReadNetworkBytes(NetworkFormat::Edges, text, &network, &err)) << err;
    ASSERT_TRUE(WriteNetwork(NetworkFormat::Edges, network, {}, &bytes, nullptr, &err)) << err;
    ASSERT_TRUE(ReadNetworkBytes(NetworkFormat::Edges, bytes, &back, &err)) << err;
    // Names are compared in order, so this is the check of the numbering; KAO and FO then confirm
    // that the edges follow it.
    EXPECT_EQ(back.names, network.names) << bytes;
    EXPECT_EQ(back.graph.KAO, network.graph.KAO);
    EXPECT_EQ(back.graph.FO, network.graph.FO);
  }
}

TEST(QuoteForMessage, CutsLongTextsAndShowsControlBytes) {
  EXPECT_EQ(QuoteForMessage("ab"), "'ab'");
  // The length is given because the text ends in a zero byte, at which a plain C string would stop
  // after three characters.
  EXPECT_EQ(QuoteForMessage(std::string_view("a\tb\x00", 4)), "'a\\x09b\\x00'");
  // A limit of 5 keeps five characters and marks the cut with dots, however long the text is.
  EXPECT_EQ(QuoteForMessage(std::string(50'000'000, 'x'), 5), "'xxxxx...'");
}

class BoundedInputTest : public NetworkLoadTest {};

TEST_F(BoundedInputTest, RefusesWhatIsNeitherARegularFileNorAPipe) {
  // /dev/zero never reaches an end, so it has to be refused by its kind, before any attempt to
  // read it whole.
  for (const std::string& path : {std::string("/dev/zero"), folder_.string()}) {
    NetworkFile file;
    std::string err;
    ASSERT_FALSE(LoadNetworkFile(path, LoadOptions{}, &file, &err)) << path;
    EXPECT_TRUE(Holds(err, "only a regular file or a pipe is read")) << err;
  }
}

TEST_F(BoundedInputTest, RefusesAFileLongerThanItsKindMayBe) {
  // The file has 100 blanks and 7 bytes of graph, 107 in all. The bound is inclusive: 64 refuses
  // the file and 107 accepts it.
  const std::string path = Write("long.txt", std::string(100, ' ') + "0 0\r\n\r\n");
  Graph graph;
  std::string err;
  ASSERT_FALSE(LoadGraphFile(path, 0.5, InputBounds{64}, &graph, &err));
  EXPECT_TRUE(Holds(err, "holds 107 bytes, more than the 64")) << err;
  EXPECT_TRUE(LoadGraphFile(path, 0.5, InputBounds{107}, &graph, &err)) << err;
}

TEST_F(BoundedInputTest, APipeWithoutAWriterIsGivenUpAndOneThatDeliversIsRead) {
  const std::string fifo = (folder_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  LoadOptions options;
  options.fallback = 0.5;
  // The name of the pipe has no extension to go by, so the format must be given.
  options.format = NetworkFormat::Edges;
  // Nobody has opened the pipe for writing in this first load. It must give up after this wait,
  // where a plain blocking open would hang.
  options.pipeWait = 200ms;
  NetworkFile file;
  std::string err;
  ASSERT_FALSE(LoadNetworkFile(fifo, options, &file, &err));
  EXPECT_TRUE(Holds(err, "the pipe delivered nothing for 200 ms")) << err;

  // A writer that starts late and pauses between its lines, each pause shorter than the wait.
  options.pipeWait = 5s;
  std::thread writer([&] {
    std::this_thread::sleep_for(50ms);
    // Opening for writing blocks until the loader has opened the other end, so the thread needs no
    // other signal that reading has begun.
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    // Inside the lambda a failed ASSERT leaves the thread's function only; the test itself goes on
    // to the join.
    ASSERT_GE(fd, 0);
    for (const char* line : {"a b\n", "b c\n"}) {
      // Both lines are exactly 4 bytes long, the line break included.
      ASSERT_GT(::write(fd, line, 4), 0);
      std::this_thread::sleep_for(50ms);
    }
    ::close(fd);
  });
  // The result is kept and asserted after the join. A failing ASSERT here would leave the test
  // with the thread still joinable, and its destructor would end the whole program.
  const bool loaded = LoadNetworkFile(fifo, options, &file, &err);
  writer.join();
  ASSERT_TRUE(loaded) << err;
  EXPECT_EQ(file.names, (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace termplace
