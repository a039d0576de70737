// What the GraphML, DOT and edge list readers make of small files: numbering, names, own
// probabilities, positions and the edges dropped, and the place and cause of every refusal.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "input/network_file.h"

namespace termplace {
namespace {

using Names = std::vector<std::string>;
using Sites = std::vector<SitePosition>;

// One file the reader must accept, with the whole result expected from it. The test below passes
// bytes and format to ReadNetworkBytes and compares the returned fields one by one, so a new case
// has to spell out the numbering, adjacency, names, probabilities, positions and warning count
// together.
struct GoodCase {
  // Reaches the test output through PrintTo; the suite passes no name generator, so GoogleTest
  // itself tells the cases apart by index only.
  const char* name;
  NetworkFormat format;
  // A view that owns nothing: the cases give it string literals, which live as long as the
  // program. Text built at run time would need an owner that outlives the case.
  std::string_view bytes;
  // Offsets into FO: the neighbours of vertex v, counted from 1, are FO[KAO[v-1]] up to but not
  // including FO[KAO[v]]. A vertex without edges repeats the offset before it, as z does in {0, 1,
  // 2, 2}.
  massiv KAO;
  // Neighbour numbers, counted from 1. An undirected edge stands here twice, once under each end,
  // so two edges give four entries.
  massiv FO;
  Names names;
  // If at least one vertex has its own, the list covers all of them and 0 marks those without:
  // {0.5, 0} where only the first DOT node gives p. A default declared in the file counts as the
  // vertex's own.
  massiv2 ownP;  // empty: no vertex has its own
  // Expected empty unless every vertex has a position: in the partial case only vertex 2 has x and
  // y, so its pair is dropped and one warning is expected. A third coordinate or a trailing '!' in
  // a DOT pos leaves the pair unchanged.
  Sites positions;
  // Counts warnings, not dropped edges: "a b", "b a", "a b", "a a" loses two repeats and one
  // self-loop, yet expects 2. Cases that drop nothing leave it out.
  std::size_t warnings = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GoodCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.name; }

class ReadsNetworks : public testing::TestWithParam<GoodCase> {};

TEST_P(ReadsNetworks, NumbersInFirstNamedOrderAndKeepsWhatTheFileGives) {
  const GoodCase& c = GetParam();
  NetworkFile file;
  std::string err;
  // Stops here on a refusal, as the comparisons below mean something only for a network that was
  // read; the refusal text is printed.
  ASSERT_TRUE(ReadNetworkBytes(c.format, c.bytes, &file, &err)) << err;
  EXPECT_EQ(file.graph.KAO, c.KAO);
  EXPECT_EQ(file.graph.FO, c.FO);
  EXPECT_EQ(file.names, c.names);
  // Exact comparison of doubles: "0.9" in the file must become the same double as the literal 0.9
  // in the case.
  EXPECT_EQ(file.ownP, c.ownP);
  EXPECT_EQ(file.positions, c.positions);
  // Only the number is compared; the texts are printed on failure to show which warning was extra
  // or absent.
  EXPECT_EQ(file.warnings.size(), c.warnings) << testing::PrintToString(file.warnings);
  EXPECT_EQ(file.format, c.format);
}

// A networkx-style GraphML of the path b - a - c: numbered b, a, c as the nodes stand.
constexpr std::string_view kPathGraphml = R"(<?xml version='1.0' encoding='utf-8'?>
<graphml xmlns="http://graphml.graphdrawing.org/xmlns">
  <key id="d0" for="node" attr.name="p" attr.type="double" />
  <key id="d1" for="node" attr.name="x" attr.type="double" />
  <key id="d2" for="node" attr.name="y" attr.type="int" />
  <key id="d3" for="edge" attr.name="weight" attr.type="long" />
  <graph edgedefault="undirected">
    <node id="b"><data key="d0">0.9</data><data key="d1">0.5</data><data key="d2">2</data></node>
    <node id="a"><data key="d0"> 0.75 </data><data key="d1">-1</data><data key="d2">0</data></node>
    <node id="c"><data key="d0">1</data><data key="d1">1e3</data><data key="d2">-2</data></node>
    <edge source="b" target="a"><data key="d3">5</data></edge>
    <edge source="a" target="c" />
  </graph>
</graphml>)";

// With b = 1, a = 2 and c = 3, vertex 2 owns FO[1] and FO[2], which are 1 and 3: a touches both b
// and c. The ends own one entry each.
const massiv kPathKAO = {0, 1, 3, 4};
const massiv kPathFO = {2, 1, 3, 2};

// The cases pin down how numbering differs by format. GraphML follows the node elements, even when
// an edge naming "2" before "1" comes first; DOT and edge lists follow the first mention, so "c --
// a" gives c = 1, a = 2. In "3--1--2; -4 -- 2" the second dash belongs to the operator, while the
// minus of -4 is part of its name. A single name on an edge list line adds a vertex without edges.
INSTANTIATE_TEST_SUITE_P(
    Formats, ReadsNetworks,
    testing::Values(
        GoodCase{"GraphmlWithProbabilitiesAndPositions", NetworkFormat::Graphml, kPathGraphml,
                 kPathKAO, kPathFO, Names{"b", "a", "c"}, massiv2{0.9, 0.75, 1},
                 Sites{{0.5, 2}, {-1, 0}, {1000, -2}}},
        GoodCase{"GraphmlEdgeBeforeItsNodesKeyDefaultAndPartialPositions", NetworkFormat::Graphml,
                 R"(<graphml><key id="k" for="all" attr.name="p"><default>0.5</default></key>
                    <key id="x" for="node" attr.name="x"/><key id="y" for="node" attr.name="y"/>
                    <graph><edge source="2" target="1"/><node id="1"/>
                    <node id="2"><data key="k">0.25</data><data key="x">1</data>
                    <data key="y">1</data></node></graph></graphml>)",
                 massiv{0, 1, 2}, massiv{2, 1}, Names{"1", "2"}, massiv2{0.5, 0.25}, Sites{}, 1},
        GoodCase{"DotInTheOrderFirstNamedWithDefaultsAndPos", NetworkFormat::Dot,
                 R"(graph G { rankdir=LR; node [p=0.8];
                      c [label=b, pos="3,4!"]; c -- a -- "q r"; // b is only a label
                      a [p=0.5, pos="1,2"] "q r" [pos="0,0,9"] })",
                 massiv{0, 1, 3, 4}, massiv{2, 1, 3, 2}, Names{"c", "a", "q r"},
                 massiv2{0.8, 0.5, 0.8}, Sites{{3, 4}, {1, 2}, {0, 0}}},
        // As a DOT writer that prints a pair as a tuple writes it.
        GoodCase{"StrictDotWithTuplePositions", NetworkFormat::Dot,
                 "strict graph {\n0 [p=0.5, pos=\"(0.25, -1)\"];\n1 [pos=\" 2,3 \"];\n0 -- 1;\n}\n",
                 massiv{0, 1, 2}, massiv{2, 1}, Names{"0", "1"}, massiv2{0.5, 0},
                 Sites{{0.25, -1}, {2, 3}}},
        GoodCase{"DotNumeralsAfterEdgeOperatorsWithoutBlanks", NetworkFormat::Dot,
                 "graph { 3--1--2; -4 -- 2 }", massiv{0, 1, 3, 5, 6}, massiv{2, 1, 3, 2, 4, 3},
                 Names{"3", "1", "2", "-4"}, massiv2{}, Sites{}},
        GoodCase{"DigraphReadUndirectedSelfLoopAndRepeatDropped", NetworkFormat::Dot,
                 "digraph { x -> y; y -> x; y -> y; z }", massiv{0, 1, 2, 2}, massiv{2, 1},
                 Names{"x", "y", "z"}, massiv2{}, Sites{}, 2},
        GoodCase{"EdgeListOfNetworkxWithDataWeightsCommentsAndCrLf", NetworkFormat::Edges,
                 "# made by hand\r\n10 20 {'weight': 3}\r\n20\t30 2.5\r\n\r\n40 # alone\r\n",
                 massiv{0, 1, 3, 4, 4}, massiv{2, 1, 3, 2}, Names{"10", "20", "30", "40"},
                 massiv2{}, Sites{}},
        GoodCase{"EdgeListRepeatsInBothDirections", NetworkFormat::Edges, "a b\nb a\na b\na a\n",
                 massiv{0, 1, 2}, massiv{2, 1}, Names{"a", "b"}, massiv2{}, Sites{}, 2}));

struct BadCase {
  const char* name;
  NetworkFormat format;
  // Owns its text, unlike the view in GoodCase, because some cases are joined at run time and one
  // holds a zero byte, which needs the explicit length 6 to get past the end of a C string.
  std::string bytes;
  const char* reason;  // a part of the refusal that gives the place and the cause
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

// A fixture of its own, since TestWithParam ties a suite to one parameter type.
class RefusesNetworks : public testing::TestWithParam<BadCase> {};

TEST_P(RefusesNetworks, WithPlaceAndCauseOnOneShortLine) {
  const BadCase& c = GetParam();
  NetworkFile file;
  // A marker put in before the call; the last check finds it again only if the refusal did not
  // touch the caller's names.
  file.names = {"left alone"};
  std::string err;
  ASSERT_FALSE(ReadNetworkBytes(c.format, c.bytes, &file, &err));
  EXPECT_NE(err.find(c.reason), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), std::string::npos) << err;
  // Holds even for the cases with a 100000-byte name, so a message has to quote a shortened piece
  // of the input, not all of it.
  EXPECT_LT(err.size(), 400u) << err;
  EXPECT_EQ(file.names, Names{"left alone"});
}

// Must stay above kLongLine, which is built from it: such constants in one source file are
// initialised in the order they are defined.
const std::string kLongName(100000, 'n');
const std::string kLongLine = "a b " + kLongName + "\n";

INSTANTIATE_TEST_SUITE_P(
    Formats, RefusesNetworks,
    testing::Values(
        BadCase{"GraphmlNotXml", NetworkFormat::Graphml, "<graphml>\n<graph>\n</graphml>",
                "malformed XML at line 3"},
        BadCase{"GraphmlOtherXml", NetworkFormat::Graphml, "<svg/>", "no <graphml> element"},
        BadCase{"GraphmlWithoutGraph", NetworkFormat::Graphml, "<graphml/>", "no <graph>"},
        BadCase{"GraphmlEmptyGraph", NetworkFormat::Graphml, "<graphml><graph/></graphml>",
                "holds no vertex"},
        BadCase{"GraphmlNodeWithoutId", NetworkFormat::Graphml,
                "<graphml><graph><node id='a'/><node/></graph></graphml>", "node 2 has no id"},
        BadCase{"GraphmlRepeatedId", NetworkFormat::Graphml,
                "<graphml><graph><node id='a'/><node id='a'/></graph></graphml>",
                "node 2: the id 'a' is that of node 1"},
        BadCase{"GraphmlUnknownTarget", NetworkFormat::Graphml,
                "<graphml><graph><node id='a'/><edge source='a' target='zz'/></graph></graphml>",
                "edge 1: its target 'zz' is no node"},
        BadCase{"GraphmlEdgeWithoutSource", NetworkFormat::Graphml,
                "<graphml><graph><node id='a'/><edge target='a'/></graph></graphml>",
                "edge 1 has no source"},
        BadCase{"GraphmlProbabilityAboveOne", NetworkFormat::Graphml,
                "<graphml><key id='d' for='node' attr.name='p'/><graph><node id='a'>"
                "<data key='d'>1.5</data></node></graph></graphml>",
                "vertex 'a' (number 1): its p '1.5' is not a probability"},
        BadCase{"GraphmlProbabilityEmpty", NetworkFormat::Graphml,
                "<graphml><key id='d' for='node' attr.name='p'/><graph><node id='a'>"
                "<data key='d'></data></node></graph></graphml>",
                "its p ' ' is not a probability"},
        BadCase{"GraphmlXWithoutY", NetworkFormat::Graphml,
                "<graphml><key id='d' for='node' attr.name='x'/><graph><node id='a'>"
                "<data key='d'>1</data></node></graph></graphml>",
                "its position x '1', y '' is not a pair"},
        BadCase{"GraphmlHyperedge", NetworkFormat::Graphml,
                "<graphml><graph><node id='a'/><hyperedge/></graph></graphml>", "<hyperedge>"},
        BadCase{"GraphmlNestedTooDeep", NetworkFormat::Graphml,
                "<graphml>" +
                    [] {
                      std::string s;
                      // With <graphml> this opens 201 elements and closes none. The expected cause
                      // is the depth, not the absent end tags, so the limit has to act while the
                      // elements are being opened.
                      for (int i = 0; i < 200; ++i) s += "<a>";
                      return s;
                    }(),
                "nested more than 100 deep"},
        BadCase{"GraphmlControlByteInId", NetworkFormat::Graphml,
                "<graphml><graph><node id='a\x01'/></graph></graphml>",
                "vertex 'a\\x01' (number 1): its name holds the control byte '\\x01'"},
        BadCase{"DotSyntax", NetworkFormat::Dot, "graph { a -- ", "malformed DOT"},
        BadCase{"DotNameLongerThanKept", NetworkFormat::Dot, "graph { \"" + kLongName + "\" }",
                "vertex number 1: its name 'nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...' is "
                "longer than 1024 bytes."},
        BadCase{"DotUnclosedBrace", NetworkFormat::Dot, "graph {\n a -- b;\n c [p=0.5\n",
                "malformed DOT at line 3: '[' is never closed"},
        BadCase{"DotUnclosedQuote", NetworkFormat::Dot, "graph {\n a -- \"b\\\" }\n",
                "malformed DOT at line 2: a quoted name never ends"},
        BadCase{"DotStrayBrace", NetworkFormat::Dot, "graph { a }\n}\n",
                "malformed DOT at line 2: '}' closes nothing"},
        BadCase{"DotNotDot", NetworkFormat::Dot, "0 1 3 4\r\n2 1 3 2\r\n", "malformed DOT"},
        BadCase{"DotEmpty", NetworkFormat::Dot, "graph { }", "holds no vertex"},
        BadCase{"DotProbabilityZero", NetworkFormat::Dot, "graph { a [p=0] }",
                "its p '0' is not a probability"},
        BadCase{"DotProbabilityWithPlus", NetworkFormat::Dot, "graph { a [p=\"+0.5\"] }",
                "its p '+0.5' is not a probability"},
        BadCase{"DotBadPos", NetworkFormat::Dot, "graph { a [pos=\"1;2\"] }",
                "its pos '1;2' is not a position"},
        BadCase{"DotNestedTooDeep", NetworkFormat::Dot, "graph " + std::string(500, '{'),
                "nested more than 100 deep"},
        BadCase{"EdgesThreeNames", NetworkFormat::Edges, "a b\nc d e\n",
                "line 2: holds 3 names ('c d e')"},
        BadCase{"EdgesAdjacencyList", NetworkFormat::Edges, "1 2 3 4\n", "line 1: holds 4 names"},
        BadCase{"EdgesBinary", NetworkFormat::Edges, std::string("a b\n\x00\x01", 6),
                "line 2: byte '\\x00' at column 1"},
        BadCase{"EdgesEmpty", NetworkFormat::Edges, "# nothing\n\n", "holds no vertex"},
        BadCase{"EdgesNameLongerThanKept", NetworkFormat::Edges, kLongLine,
                "line 1: holds 3 names ('a b nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...')"}));

TEST(NetworkLimits, MoreEdgesThanFoHoldsAreRefusedWithTheLimit) {
  std::string bytes;
  // "hub" differs from all the numbers, so these are 32768 distinct edges with no repeat or
  // self-loop to drop. An edge takes two entries of FO: 32767 edges need 65534, one more needs
  // 65536, past the largest 16-bit number, 65535. The 32769 vertices stay below the vertex limit,
  // so only the edge limit can refuse.
  for (int v = 0; v < 32768; ++v) bytes += "hub " + std::to_string(v) + "\n";
  NetworkFile file;
  std::string err;
  ASSERT_FALSE(ReadNetworkBytes(NetworkFormat::Edges, bytes, &file, &err));
  EXPECT_NE(err.find("32768 edges"), std::string::npos) << err;
  EXPECT_NE(err.find("at most 32767 edges"), std::string::npos) << err;
}

TEST(NetworkLimits, MoreVerticesThanKaoHoldsAreRefusedAtTheLineThatAddsOneTooMany) {
  std::string bytes;
  for (int v = 0; v < 65535; ++v) bytes += "v" + std::to_string(v) + "\n";
  NetworkFile file;
  std::string err;
  ASSERT_FALSE(ReadNetworkBytes(NetworkFormat::Edges, bytes, &file, &err));
  EXPECT_NE(err.find("line 65535: more than 65534 vertices"), std::string::npos) << err;
}

}  // namespace
}  // namespace termplace
