// Networks of every file format through the command line: per-vertex probabilities against an
// independent enumeration in every engine, exhaustive and ga; names in the JSON; refusals; convert;
// and draw at the file's positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "brute_force_oracle.h"
#include "cli/cli_draw.h"
#include "cli_fixtures.h"
#include "model/graph_types.h"
#include "test_graphs.h"

namespace termplace {
namespace {

using test::CliRun;
using test::RunArgs;
using test::TempDir;
using Json = nlohmann::json;

// A hand-drawn sensor network: a gateway and five motes, each with its own p.
//
//      gw ---- m1 ---- m3
//        `     |     /   `
//         `    |    /     m5
//          m2 --- m4 ----´
const std::vector<std::string> kNames = {"gw", "m1", "m2", "m3", "m4", "m5"};
// Position v here belongs to vertex number v + 1, so 0.95 is vertex 1, gw. Keep the values within
// six decimals: the files below are written with std::to_string, which would round a longer value
// and break the 1e-14 comparisons.
const massiv2 kP = {0.95, 0.6, 0.7, 0.8, 0.55, 0.9};
// Vertex numbers start at 1 here, while kNames and kP are indexed from 0; {5, 6} joins m4 and m5.
// Each undirected edge is listed once.
const std::vector<std::pair<int, int>> kEdges = {{1, 2}, {1, 3}, {2, 3}, {2, 4},
                                                 {3, 5}, {4, 5}, {5, 6}, {4, 6}};

// Builds the file text from the tables above, placing the vertices on a grid three wide. For m5, v
// = 5 gives x = 5 % 3 = 2 and y = 5 / 3 = 1, the position that the convert and draw tests expect.
std::string KiteGraphml() {
  std::string out = "<?xml version='1.0' encoding='utf-8'?>\n"
                    "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
                    "<key id=\"d0\" for=\"node\" attr.name=\"p\" attr.type=\"double\"/>\n"
                    "<key id=\"d1\" for=\"node\" attr.name=\"x\" attr.type=\"double\"/>\n"
                    "<key id=\"d2\" for=\"node\" attr.name=\"y\" attr.type=\"double\"/>\n"
                    "<graph edgedefault=\"undirected\">\n";
  for (std::size_t v = 0; v < kNames.size(); ++v) {
    out += "<node id=\"" + kNames[v] + "\"><data key=\"d0\">" + std::to_string(kP[v]) +
           "</data><data key=\"d1\">" + std::to_string(v % 3) + "</data><data key=\"d2\">" +
           std::to_string(v / 3) + "</data></node>\n";
  }
  // Edges carry vertex numbers from 1, hence the - 1 to reach the name.
  for (const auto& [u, v] : kEdges) {
    out += "<edge source=\"" + kNames[u - 1] + "\" target=\"" + kNames[v - 1] + "\"/>\n";
  }
  return out + "</graph>\n</graphml>\n";
}

// The measure by enumeration; terminals always work.
double Oracle(const massiv& layout, std::uint16_t numb) {
  std::vector<termplace::testing::Edge> edges;
  for (const auto& [u, v] : kEdges) {
    edges.emplace_back(static_cast<std::uint16_t>(u), static_cast<std::uint16_t>(v));
  }
  std::vector<std::uint16_t> terminals;
  // Starts at 1 because slot 0 of a layout stands for no vertex.
  for (std::uint16_t v = 1; v < layout.size(); ++v) {
    if (layout[v] == 1) terminals.push_back(v);
  }
  // The uniform 0.5 only fills the graph while it is built; the next line replaces it with the
  // vertices' own probabilities before anything is enumerated.
  kGraph g = termplace::testing::MakeGraphT(6, edges, terminals, 0.5);
  g.PArray = kP;
  return oracle::Reliability(g, termplace::testing::StatesOf(g), numb);
}

// Turns a list of vertex numbers into flags indexed by vertex number: seven slots for six
// vertices, so {1, 6} becomes 0 1 0 0 0 0 1. The numbers must lie in 1 to 6, as the index is not
// checked.
massiv Layout(const std::vector<int>& terminals) {
  massiv layout(7, 0);
  for (int v : terminals) layout[v] = 1;
  return layout;
}

// EXPECT is used because ASSERT cannot stand in a function that returns a value. After a failed
// run the parse still happens, and output that is not JSON throws, which also fails the test.
Json JsonOf(const CliRun& run) {
  EXPECT_EQ(run.status, 0) << run.err;
  return Json::parse(run.out);
}

class NetworkFilesTest : public ::testing::Test {
 protected:
  // Must stay declared before graphml: members are initialised in order of declaration, and
  // graphml's initialiser writes through dir. GoogleTest builds a new fixture for each test, so
  // the file is written anew every time.
  TempDir dir;
  std::string graphml = dir.Write("kite.graphml", KiteGraphml());
};

TEST_F(NetworkFilesTest, EveryEngineUsesEachVertexsOwnProbability) {
  // The two terminals are the far ends of the network, gw and m5. They count as working, so the
  // result depends on the differing probabilities of the four vertices between them.
  const massiv layout = Layout({1, 6});
  const double expected = Oracle(layout, 2);
  for (const char* engine : {"auto", "exact", "factoring", "frontier"}) {
    SCOPED_TRACE(engine);
    const Json j = JsonOf(RunArgs(
        {"eval", graphml, "--numb", "2", "--terminals", "1,6", "--engine", engine, "--json"}));
    // The exact engines are held to rounding error, so one that used a single probability for all
    // vertices could not pass.
    EXPECT_NEAR(j["reliability"].get<double>(), expected, 1e-14);
    EXPECT_NEAR(j["unreliability"].get<double>(), 1 - expected, 1e-14);
  }
  // Sampling cannot meet a 1e-14 tolerance, so this engine is checked by whether its own interval
  // holds the enumerated value. The seed is fixed because an interval may miss the true value for
  // some seeds.
  const Json mc = JsonOf(RunArgs({"eval", graphml, "--numb", "2", "--terminals", "1,6", "--engine",
                                  "mc", "--samples", "400000", "--seed", "5", "--json"}));
  EXPECT_LE(mc["ci-low"].get<double>(), expected);
  EXPECT_GE(mc["ci-high"].get<double>(), expected);
  // The same probabilities from a probability file over a KAO/FO file give the same value.
  std::string probs;
  // Writes one line per vertex, its number from 1 and then its probability, such as "1 0.950000".
  for (std::size_t v = 0; v < kP.size(); ++v) {
    probs += std::to_string(v + 1) + " " + std::to_string(kP[v]) + "\n";
  }
  const Json kao =
      JsonOf(RunArgs({"eval", dir.Write("kite.txt", test::GraphFileText(6, kEdges)), "--probs",
                      dir.Write("p.txt", probs), "--numb", "2", "--terminals", "1,6", "--json"}));
  EXPECT_NEAR(kao["reliability"].get<double>(), expected, 1e-14);
}

TEST_F(NetworkFilesTest, ExhaustiveAndGaFindTheBestLayoutOfTheEnumerationAndNameIt) {
  // Lies below any probability, so the first pair is taken whatever its value.
  double best = -1;
  std::vector<int> argmax;
  for (int a = 1; a <= 6; ++a) {
    for (int b = a + 1; b <= 6; ++b) {
      const double r = Oracle(Layout({a, b}), 2);
      // The comma operator puts both assignments under the if. The strict comparison keeps the
      // first of equal pairs in ascending order, and that is the one the reported terminals are
      // compared with.
      if (r > best) best = r, argmax = {a, b};
    }
  }
  const Json ex = JsonOf(RunArgs({"exhaustive", graphml, "--terms", "2", "--numb", "2", "--json"}));
  EXPECT_NEAR(ex["best"].get<double>(), best, 1e-14);
  EXPECT_EQ(ex["terminals"].get<std::vector<int>>(), argmax);
  EXPECT_EQ(ex["terminal-names"].get<std::vector<std::string>>(),
            (std::vector<std::string>{kNames[argmax[0] - 1], kNames[argmax[1] - 1]}));
  const Json ga = JsonOf(RunArgs({"ga", graphml, "--terms", "2", "--numb", "2", "--pop", "6",
                                  "--iter", "3", "--mut", "0.1", "--seed", "11", "--json"}));
  // The search has to reach the optimum among the 15 possible pairs with this seed and these
  // sizes; changing either may call for another seed. Just the number of names is checked, not
  // which pair was found.
  EXPECT_NEAR(ga["best"].get<double>(), best, 1e-14);
  EXPECT_EQ(ga["terminal-names"].size(), 2u);
  // A KAO/FO file names no vertex: no names in the JSON.
  const Json kao =
      JsonOf(RunArgs({"one", dir.Write("k.txt", test::GraphFileText(6, kEdges)), "--prob", "0.9",
                      "--terms", "2", "--numb", "2", "--seed", "1", "--json"}));
  EXPECT_FALSE(kao.contains("terminal-names"));
}

TEST_F(NetworkFilesTest, ProbIsNeededOnlyForVerticesWithoutTheirOwn) {
  // Vertices are numbered as they first appear: a is 1, b is 2 and c is 3. Only b lacks a p, and c
  // gets its own after the edges have already named it.
  const std::string dot = dir.Write("mixed.dot", "graph { a [p=0.9]; a -- b -- c; c [p=0.5] }");
  const CliRun without = RunArgs({"eval", dot, "--numb", "1", "--terminals", "1,3"});
  EXPECT_EQ(without.status, 2);
  EXPECT_TRUE(without.out.empty());
  EXPECT_NE(without.err.find("1 of 3 vertices have no probability of their own (the first is "
                             "vertex 'b'); give --prob P for them."),
            std::string::npos)
      << without.err;
  // Terminals a and c work; b joins them with the fallback's probability.
  const CliRun with = RunArgs({"eval", dot, "--numb", "1", "--terminals", "1,3", "--prob", "0.25"});
  EXPECT_EQ(with.status, 0) << with.err;
  // The path from a to c runs through b alone, so the value is b's fallback, 0.25. Were the p of a
  // and c counted as well, it would be 0.9 * 0.25 * 0.5 = 0.1125.
  EXPECT_EQ(test::Lines(with.out).at(0), "reliability: 0.25");
}

// One input to refuse: the file's name and content, the arguments added after the usual ones, and
// a piece of text that the error must contain. The extension in the file name matters, since most
// cases pass no --format.
struct RefusalCase {
  const char* name;
  const char* file;
  const char* bytes;
  std::vector<std::string> extra;
  const char* reason;
};

TEST_F(NetworkFilesTest, MalformedFilesAreOneLineWithStatus2AndNothingOnStandardOutput) {
  // The k.txt cases share a sound file, two vertices joined by one edge, so their refusal comes
  // from the extra arguments. /dev/zero never ends, so it has to be refused by its kind rather
  // than read through.
  const std::vector<RefusalCase> cases = {
      {"GraphmlUnknownVertex",
       "u.graphml",
       "<graphml><graph><node id='a'/><edge source='a' target='b'/></graph></graphml>",
       {},
       "The GraphML file"},
      {"GraphmlBrokenXml", "x.graphml", "<graphml><graph>", {}, "malformed XML at line 1"},
      {"DotSyntax", "s.dot", "graph { a -- }", {}, "malformed DOT"},
      {"DotEmpty", "e.gv", "graph {}", {}, "holds no vertex"},
      {"EdgesThreeNames", "t.edges", "a b c\n", {}, "line 1: holds 3 names"},
      {"FormatChosenThatIsNot",
       "k.txt",
       "0 1 2\r\n2 1\r\n",
       {"--format", "graphml"},
       "The GraphML file"},
      {"UnknownFormat",
       "k.txt",
       "0 1 2\r\n2 1\r\n",
       {"--format", "xml"},
       "--format: expected kao, graphml, dot or edges, got 'xml'"},
      {"BadProbabilityFile",
       "k.txt",
       "0 1 2\r\n2 1\r\n",
       {"--probs", "/dev/zero"},
       "it is a character device"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {
        "eval", dir.Write(c.file, c.bytes), "--prob", "0.5", "--numb", "1", "--terminals", "1"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // The order matters: eval runs with the full arguments, then load reuses the same vector after
    // cutting it down.
    for (const char* command : {"eval", "load"}) {
      args[0] = command;
      // Drops the six entries from --prob to the value of --terminals, which belong to eval. The
      // command, the path and the case's extra arguments remain.
      if (args[0] == "load") args.erase(args.begin() + 2, args.begin() + 8);
      const CliRun run = RunArgs(args);
      EXPECT_EQ(run.status, 2) << command;
      EXPECT_TRUE(run.out.empty()) << run.out;
      // Exactly one newline means that the message is a single line and no usage text follows it.
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
  }
}

TEST_F(NetworkFilesTest, ConvertKeepsWhatTheTargetHoldsAndWritesTheLayout) {
  // The output paths are built beside the input, inside the temporary folder; the extension tells
  // convert which format to write.
  const std::string dot = (std::filesystem::path(graphml).parent_path() / "kite.dot").string();
  CliRun run = RunArgs({"convert", graphml, dot, "--terminals", "1,6"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  const std::string back = (std::filesystem::path(graphml).parent_path() / "back.graphml").string();
  // The way back passes no --terminals, as the evaluation below names its own.
  ASSERT_EQ(RunArgs({"convert", dot, back}).status, 0);
  // The per-vertex probabilities survived both conversions.
  const Json j = JsonOf(RunArgs({"eval", back, "--numb", "2", "--terminals", "1,6", "--json"}));
  EXPECT_NEAR(j["reliability"].get<double>(), Oracle(Layout({1, 6}), 2), 1e-14);
  std::ifstream in(dot);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The probability comes out as 0.95 although the GraphML held 0.950000. In Graphviz the
  // exclamation mark pins a node at its position, and terminal=1 marks the layout given on the
  // command line.
  EXPECT_NE(text.find("\"gw\" [p=0.95, pos=\"0,0!\", terminal=1];"), std::string::npos) << text;
  EXPECT_NE(text.find("\"m5\" [p=0.9, pos=\"2,1!\", terminal=1];"), std::string::npos) << text;

  // KAO/FO holds the arrays alone: what is lost is named on standard error.
  const std::string kao = (std::filesystem::path(graphml).parent_path() / "kite.txt").string();
  run = RunArgs({"convert", graphml, kao});
  ASSERT_EQ(run.status, 0) << run.err;
  // Losing data is a warning and not a refusal: the status is still 0 and the file is written.
  EXPECT_NE(run.err.find("warning: kao holds no probabilities"), std::string::npos) << run.err;
  const CliRun load = RunArgs({"load", kao});
  // KAO holds offsets into FO: the neighbours of vertex 1 are entries 0 to 1, that is 2 and 3, and
  // those of vertex 2 are entries 2 to 4, that is 1, 3 and 4. The last offset, 16, is twice the 8
  // edges.
  EXPECT_EQ(load.out, "KAO: 0 2 5 8 11 14 16\nFO: 2 3 1 3 4 1 2 5 2 5 6 3 4 6 4 5\nn: 6\n");
  // A file that cannot be written is refused.
  run = RunArgs({"convert", graphml, "/no/such/folder/x.dot"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
}

TEST_F(NetworkFilesTest, DrawPlacesTheVerticesWhereTheFileSays) {
  // This is a global, so it is cleared straight after the run and before the first ASSERT, which
  // could leave the test early and let the path leak into later tests.
  drawModulePathForTesting = TERMPLACE_DRAW_MODULE_PATH;
  const std::string svg = (std::filesystem::path(graphml).parent_path() / "kite.svg").string();
  const CliRun run = RunArgs({"draw", graphml, "-o", svg});
  drawModulePathForTesting.clear();
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream in(svg);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::regex circle("<circle cx=\"([0-9.]+)\" cy=\"([0-9.]+)\"");
  std::vector<std::pair<double, double>> at;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), circle);
       it != std::sregex_iterator(); ++it) {
    at.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  }
  // Has to be an ASSERT, since the lines below index all six entries. They also take the circles
  // to appear in vertex order.
  ASSERT_EQ(at.size(), 6u) << text;
  // Vertex v stands at x = v mod 3, y = v div 3 (0-based), y upwards: the picture keeps the grid
  // with equal steps and turns y downwards.
  const double step = at[1].first - at[0].first;
  EXPECT_GT(step, 0);
  for (std::size_t v = 0; v < 6; ++v) {
    EXPECT_NEAR(at[v].first - at[0].first, step * static_cast<double>(v % 3), 0.02);
    // The operands are swapped against the line above because y grows downwards in SVG: vertex 3,
    // at y = 1 in the file, has a cy one step smaller than vertex 0.
    EXPECT_NEAR(at[0].second - at[v].second, step * static_cast<double>(v / 3), 0.02);
  }
}

// Candidate sites and fixed terminals, by name or number: the best layout of those they allow,
// as the enumeration over them finds it, from exhaustive (pruned or not) and ga; one draws
// among them; a batch line takes them as the command does.
TEST_F(NetworkFilesTest, CandidatesAndFixedTerminalsGiveTheBestAllowedLayout) {
  // The gateway is installed; the other two terminals may go to m1, m3, m4 or m5 (vertex 6).
  const std::vector<std::string> rules = {"--candidates", "m1,m3,m4,6", "--fixed", "gw"};
  double best = -1;
  std::vector<int> argmax;
  int allowed = 0;
  // The same sites as in the rules, by number: m1, m3, m4 and m5. Vertex 3, m2, is left out, and
  // vertex 1 is fixed, which leaves 6 pairs to enumerate.
  const std::vector<int> sites = {2, 4, 5, 6};
  for (std::size_t a = 0; a < sites.size(); ++a) {
    for (std::size_t b = a + 1; b < sites.size(); ++b) {
      ++allowed;
      const double r = Oracle(Layout({1, sites[a], sites[b]}), 2);
      if (r > best) best = r, argmax = {1, sites[a], sites[b]};
    }
  }
  // Takes the arguments by value, so the rules are appended to a copy and the caller's vector
  // stays as it was.
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), rules.begin(), rules.end());
    return JsonOf(RunArgs(args));
  };
  for (const char* prune : {"", "--no-prune"}) {
    SCOPED_TRACE(prune);
    std::vector<std::string> args = {"exhaustive", graphml, "--terms", "3",
                                     "--numb",     "2",     "--json"};
    // The empty string stands for the default run; passing it on would add an empty argument.
    if (*prune) args.push_back(prune);
    const Json ex = with(args);
    EXPECT_NEAR(ex["best"].get<double>(), best, 1e-14);
    EXPECT_EQ(ex["terminals"].get<std::vector<int>>(), argmax);
    // Expected to be 6 with and without pruning, so the reported count covers the allowed layouts,
    // including those that pruning cuts short.
    EXPECT_EQ(ex["layouts"].get<int>(), allowed);
  }
  const Json ga = with({"ga", graphml, "--terms", "3", "--numb", "2", "--pop", "4", "--iter", "2",
                        "--mut", "0.5", "--seed", "3", "--json"});
  EXPECT_NEAR(ga["best"].get<double>(), best, 1e-14);
  EXPECT_EQ(ga["terminals"].get<std::vector<int>>(), argmax);
  for (const char* seed : {"1", "2", "3", "4", "5", "6"}) {
    const std::vector<int> drawn =
        with({"one", graphml, "--terms", "3", "--numb", "2", "--seed", seed, "--json"})["terminals"]
            .get<std::vector<int>>();
    ASSERT_EQ(drawn.size(), 3u);
    // The terminals are expected in ascending order, so vertex 1 comes first and the two drawn
    // sites follow.
    EXPECT_EQ(drawn[0], 1) << "the fixed gateway";
    EXPECT_NE(std::find(sites.begin(), sites.end(), drawn[1]), sites.end()) << "seed " << seed;
    EXPECT_NE(std::find(sites.begin(), sites.end(), drawn[2]), sites.end()) << "seed " << seed;
  }
  // A batch line reads them as the command line does.
  const std::string jobs =
      dir.Write("jobs.txt", "exhaustive " + graphml +
                                " --terms 3 --numb 2 --candidates m1,m3,m4,6 --fixed gw\n");
  const std::string out = (std::filesystem::path(graphml).parent_path() / "out.jsonl").string();
  const CliRun batch = RunArgs({"batch", jobs, "-o", out, "--threads", "1"});
  ASSERT_EQ(batch.status, 0) << batch.err;
  std::ifstream in(out);
  std::string line;
  // Stops here if the batch wrote nothing, as parsing an empty line would throw.
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(Json::parse(line)["result"]["terminals"].get<std::vector<int>>(), argmax);
}

TEST_F(NetworkFilesTest, CandidateAndFixedListsNoLayoutFollowsAreRefused) {
  // An empty message marks lists that must be accepted. Each list needs at least two entries,
  // because the trace below reads the first two.
  const struct {
    std::vector<std::string> lists;
    const char* message;
  } cases[] = {
      {{"--fixed", "gw,m1,m2"},
       "--fixed: 3 fixed terminals are more than the T = 2 terminals of a layout"},
      {{"--candidates", "m5", "--fixed", "gw"}, ""},  // exactly enough: accepted
      {{"--candidates", "m5"},
       "--candidates: a layout of T = 2 terminals with 0 fixed terminals needs 2 more, but only 1 "
       "candidate site is not fixed"},
      {{"--candidates", "gw", "--fixed", "gw"},
       "--candidates: a layout of T = 2 terminals with 1 fixed terminal needs 1 more, but only 0 "
       "candidate sites are not fixed"},
      {{"--fixed", "7"},
       "--fixed: expected comma-separated vertex numbers from 1 to 6 or vertex names, got '7' in "
       "'7'"},
      {{"--candidates", "m1,mx"},
       "--candidates: expected comma-separated vertex numbers from 1 to 6 or vertex names, got "
       "'mx' in 'm1,mx'"},
      {{"--candidates", "m1,,m3"},
       "--candidates: expected comma-separated vertex numbers from 1 to 6 or vertex names, got "
       "'' in 'm1,,m3'"},
      {{"--candidates", "m1,2"}, "--candidates: vertex 2 is listed twice in 'm1,2'"},
  };
  for (const auto& c : cases) {
    for (const char* command : {"one", "ga", "exhaustive"}) {
      std::vector<std::string> args = {command, graphml, "--terms", "2", "--numb", "1"};
      // These options belong to ga alone, so the other two commands run without them.
      if (std::string(command) == "ga") {
        args.insert(args.end(), {"--pop", "2", "--iter", "1", "--mut", "0.1"});
      }
      args.insert(args.end(), c.lists.begin(), c.lists.end());
      const CliRun run = RunArgs(args);
      SCOPED_TRACE(std::string(command) + " " + c.lists[0] + " " + c.lists[1]);
      // One fixed terminal and one free candidate make up exactly T = 2, the boundary at which the
      // lists still allow a layout.
      if (*c.message == '\0') {
        EXPECT_EQ(run.status, 0) << run.err;
        continue;
      }
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.out, "");
      // The whole of standard error is compared, so the three commands must give the same wording
      // with nothing added.
      EXPECT_EQ(run.err, std::string("termplace-cli: ") + c.message + "\n");
    }
  }
  // Names that are numbers, as networkx writes 0, 1, 2, ...: a number is a vertex number, and
  // where another vertex bears it as its name, a warning says which was taken.
  const std::string numbered = dir.Write("n.edges", "0 1\n1 2\n2 3\n");
  const CliRun named = RunArgs({"one", numbered, "--prob", "0.9", "--terms", "2", "--numb", "1",
                                "--fixed", "1", "--seed", "1", "--json"});
  // Number 1 is the vertex named '0', the first in the file; the vertex named '1' is number 2.
  // Parsing the output also shows that the warning stays out of the JSON.
  EXPECT_EQ(JsonOf(named)["terminals"][0], 1);
  EXPECT_EQ(named.err,
            "termplace-cli: warning: --fixed: 1 is taken as vertex number 1; the vertex named '1' "
            "is number 2 (a number always means the vertex of that number)\n");
  // Names on a file without any: numbers only.
  const CliRun kao = RunArgs({"one", dir.Write("k.txt", test::GraphFileText(6, kEdges)), "--prob",
                              "0.9", "--terms", "2", "--numb", "1", "--fixed", "gw"});
  EXPECT_EQ(kao.status, 2);
  // With no names in the file, the message leaves out the words "or vertex names" that the cases
  // above expect.
  EXPECT_EQ(kao.err,
            "termplace-cli: --fixed: expected comma-separated vertex numbers from 1 to 6, got 'gw' "
            "in 'gw'\n");
}

}  // namespace
}  // namespace termplace
