// draw: pictures of graphs written as SVG, PNG and DOT, read back; ga --trace: one CSV row per
// generation that agrees with what the search reports.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "cli/cli_commands.h"
#include "cli/cli_draw.h"
#include "cli_fixtures.h"

namespace termplace::test {
namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

/// A unit-disk network of n random points (fixed seed), joined when at most `radius` apart.
std::string UnitDiskFile(int n, double radius, unsigned seed) {
  // The standard fixes the output of mt19937 for a given seed, so the same network comes out on
  // every platform. Dividing by 2^32 puts each coordinate in the range from 0 up to but not
  // including 1.
  std::mt19937 random(seed);
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < n; ++i) {
    const double x = static_cast<double>(random()) / 4294967296.0;
    points.push_back({x, static_cast<double>(random()) / 4294967296.0});
  }
  std::vector<std::pair<int, int>> edges;
  for (int a = 0; a < n; ++a) {
    // Starting at a + 1 visits each pair once and leaves out loops. Points count from 0 and
    // vertices from 1, hence the + 1 on both ends. A point with no other in reach becomes a vertex
    // without edges.
    for (int b = a + 1; b < n; ++b) {
      const auto& p = points[static_cast<std::size_t>(a)];
      const auto& q = points[static_cast<std::size_t>(b)];
      if (std::hypot(p.first - q.first, p.second - q.second) <= radius)
        edges.push_back({a + 1, b + 1});
    }
  }
  return GraphFileText(n, edges);
}

/// What an SVG picture holds: vertex numbers by mark, terminals, and the mark count.
struct SvgContent {
  std::set<int> vertices;
  std::set<int> terminals;
  // Counted apart from the set because a set hides repeats: a vertex drawn twice would leave
  // vertices unchanged but raise this count.
  int circles = 0;
  bool wellFormed = false;
};

SvgContent ReadSvg(const std::string& svg) {
  SvgContent content;
  QXmlStreamReader xml(QByteArray::fromStdString(svg));
  // atEnd also turns true once the reader meets an error, so broken XML ends the loop, and
  // hasError afterwards tells the two endings apart.
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("circle")) ++content.circles;
    const QString cls = xml.attributes().value("class").toString();
    if (xml.name() == QLatin1String("g") && cls.startsWith("vertex")) {
      // mid(1) drops the first character of the id and the rest is read as the vertex number. A
      // rest that is not a number gives 0, which the test for a smallest vertex of 1 would notice.
      const int v = xml.attributes().value("id").mid(1).toInt();
      content.vertices.insert(v);
      if (cls == "vertex terminal") content.terminals.insert(v);
    }
  }
  content.wellFormed = !xml.hasError();
  return content;
}

// The module path is a global that the draw command reads, so it is set before each test and
// cleared after it; otherwise one test's path would leak into the next. GoogleTest makes a new
// fixture object per test, so each also gets its own folder.
class DrawTest : public ::testing::Test {
 protected:
  DrawTest() { drawModulePathForTesting = TERMPLACE_DRAW_MODULE_PATH; }
  ~DrawTest() override { drawModulePathForTesting.clear(); }
  TempDir dir;
  // Gives a path in the test folder without creating the file, which matters to the tests that
  // check that no picture appears. TempDir keeps its path private, so the folder is taken from the
  // path of an empty file written there.
  std::string Out(const std::string& name) {
    return (std::filesystem::path(dir.Write(".keep", "")).parent_path() / name).string();
  }
};

TEST_F(DrawTest, SvgHoldsOneMarkPerVertexAndTheTerminals) {
  struct Case {
    std::string name;
    std::string file;
    int n;
    std::string terminals;
    std::set<int> expected;
  };
  // Two rails, 1 to 10 and 11 to 20, with a rung from each v to v + 10. The first loop stops at 9
  // because vertex 10 has no next vertex on its rail, so its rung 10-20 is added separately.
  std::vector<std::pair<int, int>> ladder;
  for (int v = 1; v <= 9; ++v) ladder.push_back({v, v + 10}), ladder.push_back({v, v + 1});
  ladder.push_back({10, 20});
  for (int v = 11; v <= 19; ++v) ladder.push_back({v, v + 1});
  const Case cases[] = {
      {"unit disk 60", UnitDiskFile(60, 0.25, 4), 60, "1,30,60", {1, 30, 60}},
      {"ladder 20", GraphFileText(20, ladder), 20, "", {}},
      {"two pieces and a lone vertex",
       GraphFileText(7, {{1, 2}, {2, 3}, {4, 5}, {5, 6}}),
       7,
       "7",
       {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases reuse the same two file names. Their vertex counts differ (60, 20 and 7), so a
    // picture left over from the case before would fail the counts below.
    const std::string file = dir.Write("graph.txt", c.file);
    const std::string out = Out("picture.svg");
    std::vector<std::string> args{"draw", file, "-o", out};
    // An empty list is refused as an option value, so a case without terminals leaves the option
    // out.
    if (!c.terminals.empty()) args.insert(args.end(), {"--terminals", c.terminals});
    CliRun run = RunArgs(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const SvgContent svg = ReadSvg(ReadAll(out));
    EXPECT_TRUE(svg.wellFormed);
    EXPECT_EQ(svg.circles, c.n);
    EXPECT_EQ(svg.vertices.size(), static_cast<std::size_t>(c.n));
    // With n distinct numbers, a smallest of 1 and a largest of n leave no gap: the set is exactly
    // 1 to n.
    EXPECT_EQ(*svg.vertices.begin(), 1);
    EXPECT_EQ(*svg.vertices.rbegin(), c.n);
    EXPECT_EQ(svg.terminals, c.expected);
  }
}

TEST_F(DrawTest, PngAndDotFollowTheExtension) {
  const std::string file = dir.Write("disk.txt", UnitDiskFile(40, 0.3, 9));
  // The capitals check that the extension is matched without regard to case.
  const std::string png = Out("picture.PNG");
  CliRun run = RunArgs({"draw", file, "--terminals", "3,4", "-o", png});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull());
  EXPECT_GT(image.width(), 100);
  EXPECT_GT(image.height(), 100);

  const std::string dot = Out("picture.dot");
  run = RunArgs({"draw", file, "--output", dot});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = ReadAll(dot);
  EXPECT_EQ(text.rfind("graph network {", 0), 0u);
  int nodes = 0;
  // Nodes are counted by their position attribute, so the count holds only while nothing else in
  // the file, such as an edge, carries one.
  for (std::size_t at = text.find("pos=\""); at != std::string::npos;
       at = text.find("pos=\"", at + 1))
    ++nodes;
  EXPECT_EQ(nodes, 40);
}

TEST_F(DrawTest, BadInputIsOneErrorLineWithStatus2AndNoPicture) {
  const std::string file = dir.Write("path.txt", GraphFileText(3, {{1, 2}, {2, 3}}));
  // The same path with the final total 4 missing from its first line: that line now accounts for
  // three neighbours while the second still lists four.
  const std::string broken = dir.Write("broken.txt", "0 1 3\r\n2 1 3 2\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The path has three vertices, so terminal 4 is out of range and 1,2,3 would leave no vertex
  // that is not a terminal. The last two rows have valid input and fail only when the picture is
  // written, once for each output format.
  const Case cases[] = {
      {{"draw", file}, "--output is required"},
      {{"draw", file, "-o", Out("p.jpg")},
       "the file name must end in .svg, .png, .dot or .graphml"},
      {{"draw", file, "-o", Out("p")}, "the file name must end in .svg, .png, .dot or .graphml"},
      {{"draw", file, "--terminals", "4", "-o", Out("p.svg")}, "--terminals"},
      {{"draw", file, "--terminals", "1,2,3", "-o", Out("p.svg")}, "--terminals"},
      {{"draw", broken, "-o", Out("p.svg")}, broken},
      {{"draw", Out("missing.txt"), "-o", Out("p.svg")}, "missing.txt"},
      {{"draw", file, "-o", "/nonexistent-folder/p.svg"},
       "/nonexistent-folder/p.svg: cannot write"},
      {{"draw", file, "-o", "/nonexistent-folder/p.png"},
       "/nonexistent-folder/p.png: cannot write"},
  };
  for (const Case& c : cases) {
    CliRun run = RunArgs(c.args);
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("termplace-cli: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // Looking once after the loop is enough, since a picture left by any case above would still be
  // there.
  EXPECT_FALSE(std::filesystem::exists(Out("p.svg")));
  EXPECT_FALSE(std::filesystem::exists(Out("p.jpg")));
}

TEST_F(DrawTest, MissingModuleIsOneErrorLineWithStatus2AndNoPicture) {
  const std::string file = dir.Write("path.txt", GraphFileText(3, {{1, 2}, {2, 3}}));
  const std::string missing = Out("no-such-module.so");
  // Not a module at all: a file that the loader refuses.
  const std::string notModule = dir.Write("not-a-module.so", "text\n");
  for (const std::string& module : {missing, notModule}) {
    SCOPED_TRACE(module);
    // Replaces the path set by the fixture, whose destructor clears it again.
    drawModulePathForTesting = module;
    const CliRun run = RunArgs({"draw", file, "-o", Out("p.svg")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(
        run.err.rfind("termplace-cli: draw: the drawing module " + module + " cannot be loaded", 0),
        0u)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(std::filesystem::exists(Out("p.svg")));
  }
  // Bad input is still reported as such when the module cannot be loaded.
  const CliRun run = RunArgs({"draw", file, "--terminals", "4", "-o", Out("p.svg")});
  // The path still names the file that is not a module, so getting the message about terminals
  // shows that input is checked before the module is loaded.
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--terminals"), std::string::npos) << run.err;
}

/// The built program run through the shell with `arguments`; its status, standard error in
/// *err. LD_DEBUG=files makes the loader name on standard error every library it loads.
int RunProgram(const TempDir& dir, const std::string& arguments, bool traceLoads,
               std::string* err) {
  // Written empty first only to learn its full path; the shell then redirects into it.
  const std::string errFile = dir.Write("program.err", "");
  // The quotes keep a path with blanks in one piece. The arguments go to the shell as they are, so
  // callers quote the paths inside them.
  const std::string command = std::string(traceLoads ? "LD_DEBUG=files " : "") + "'" +
                              TERMPLACE_CLI_PATH + "' " + arguments + " > /dev/null 2> '" +
                              errFile + "'";
  const int status = std::system(command.c_str());
  *err = ReadAll(errFile);
  // std::system returns a wait status and not the exit code, which has to be extracted. -1 stands
  // for a command that did not exit normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(DrawTest, TheProgramFindsItsModuleBesideItAndLoadsItForDrawOnly) {
  // The program runs as a separate process with its own copy of this variable, so it has to find
  // the module by itself.
  drawModulePathForTesting.clear();
  const std::string file = dir.Write("path.txt", GraphFileText(3, {{1, 2}, {2, 3}}));
  const std::string svg = Out("p.svg");
  std::string err;
  ASSERT_EQ(RunProgram(dir, "draw '" + file + "' --terminals 1,3 -o '" + svg + "'", true, &err), 0)
      << err;
  EXPECT_EQ(ReadSvg(ReadAll(svg)).terminals, (std::set<int>{1, 3}));
  // These two checks also prove that the loader's trace reaches the file. Without them the
  // searches below, which expect to find nothing, would pass on an empty trace.
  EXPECT_NE(err.find("termplace-cli-draw.so"), std::string::npos);
  EXPECT_NE(err.find("libgvc"), std::string::npos);

  // Every other command starts without Graphviz, Qt or the module.
  for (const std::string& arguments :
       {"load '" + file + "'", "eval '" + file + "' --prob 0.9 --numb 1 --terminals 1,3"}) {
    SCOPED_TRACE(arguments);
    ASSERT_EQ(RunProgram(dir, arguments, true, &err), 0) << err;
    for (const char* library : {"termplace-cli-draw", "libQt6", "libgvc", "libcgraph"})
      EXPECT_EQ(err.find(library), std::string::npos) << library;
  }
}

/// The rows of a trace file, split at the commas.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Lines(text)) {
    std::vector<std::string> cells;
    std::stringstream stream(line);
    // getline yields no cell after a trailing comma, so a row whose last column is empty comes out
    // one cell short and fails the test for eight columns.
    for (std::string cell; std::getline(stream, cell, ',');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

TEST(TraceTest, OneRowPerGenerationAndLocalSearchStepAgreeingWithTheSearchResult) {
  TempDir dir;
  // A 3 x 4 grid: small enough that every generation takes well under a second.
  std::vector<std::pair<int, int>> grid;
  // Vertices are numbered row by row, four to a row. Multiples of 4 end a row and get no edge to
  // the right, so 4 and 5 are not joined; the last row, 9 to 12, gets none downwards.
  for (int v = 1; v <= 12; ++v) {
    if (v % 4 != 0) grid.push_back({v, v + 1});
    if (v + 4 <= 12) grid.push_back({v, v + 4});
  }
  const std::string graph = dir.Write("grid.txt", GraphFileText(12, grid));
  // The old line must be gone afterwards: if the run appended to the file, the header would not be
  // the first row.
  const std::string trace = dir.Write("trace.csv", "old contents\n");
  struct Case {
    std::vector<std::string> stop;
    int generations;
  };
  // -1 marks a count that is not known beforehand. The second run may stop before its 50
  // generations, so its number is taken from the result.
  const Case cases[] = {{{"--iter", "12"}, 12}, {{"--iter", "50", "--stag", "1"}, -1}};
  for (const Case& c : cases) {
    std::vector<std::string> args{"ga",     graph, "--prob", "0.8",     "--terms", "2",
                                  "--numb", "3",   "--pop",  "8",       "--mut",   "0.3",
                                  "--seed", "5",   "--json", "--trace", trace};
    args.insert(args.end(), c.stop.begin(), c.stop.end());
    // The rows are in the file as each generation ends: evaluations of later generations and
    // of the local search already find them there (unflushed, a file this small is written
    // only when it is closed).
    std::size_t rowsWhileRunning = 0;
    // Called during evaluations, it rereads the trace and keeps the largest number of rows seen
    // while the run was still going.
    evaluationHookForTesting = [&] {
      rowsWhileRunning = std::max(rowsWhileRunning, CsvRows(ReadAll(trace)).size());
    };
    CliRun run = RunArgs(args);
    // The hook refers to a local variable of this loop, so it is removed before that variable goes
    // away, and before the first assertion that could leave the test early.
    evaluationHookForTesting = nullptr;
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json result = nlohmann::json::parse(run.out);
    const int generations = result.at("generations").get<int>();
    if (c.generations >= 0) {
      EXPECT_EQ(generations, c.generations);
    }
    // More than two rows means that the header and at least two data rows were on disk before the
    // run ended.
    EXPECT_GT(rowsWhileRunning, 2u);

    const auto rows = CsvRows(ReadAll(trace));
    // The header and one row per generation make generations + 1 rows, so anything beyond that is
    // at least one local search step.
    ASSERT_GT(rows.size(), static_cast<std::size_t>(generations) + 1) << "local search rows";
    // The first five columns as they always were, then 1 - R and the phase.
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"generation", "best", "mean", "evaluations", "seconds",
                                        "best-unreliability", "mean-unreliability", "phase"}));
    double lastSeconds = 0;
    long lastEvaluations = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const auto& row = rows[i];
      ASSERT_EQ(row.size(), 8u) << i;
      // Row 0 is the header, so row i belongs to generation i. After 12 generations, rows 1 to 12
      // are generations and rows from 13 on are local search, still numbered 12.
      const bool generationRow = i <= static_cast<std::size_t>(generations);
      EXPECT_EQ(row[7], generationRow ? "generations" : "local-search") << i;
      // Local search rows carry the number of the generation they improve on.
      EXPECT_EQ(row[0], std::to_string(generationRow ? static_cast<int>(i) : generations));
      const double best = std::stod(row[1]);
      const double mean = std::stod(row[2]);
      const double bestUnrel = std::stod(row[5]);
      const double meanUnrel = std::stod(row[6]);
      // The mean of equal values may round one step above them.
      EXPECT_LE(mean, best * (1 + 1e-15)) << i;
      EXPECT_GT(mean, 0) << i;
      // The same rounding allowance the other way round: the best has the smallest unreliability,
      // so the mean may fall below it only by a rounding step.
      EXPECT_GE(meanUnrel, bestUnrel * (1 - 1e-15)) << i;
      EXPECT_NEAR(best + bestUnrel, 1.0, 1e-12) << i;
      EXPECT_GE(std::stod(row[4]), lastSeconds) << i;
      // Time and evaluations are running totals over the whole search, so they may stand still
      // between rows but not go down, even where local search takes over.
      EXPECT_GE(std::stol(row[3]), lastEvaluations) << i;
      lastSeconds = std::stod(row[4]);
      lastEvaluations = std::stol(row[3]);
      if (generationRow) {
        const std::size_t g = i - 1;
        // Exact equality needs both the CSV and the JSON to carry enough digits to read back the
        // same double, up to 17. The JSON lists count from 0, hence g = i - 1.
        EXPECT_EQ(bestUnrel, result.at("generation-best-unreliability")[g].get<double>()) << i;
        EXPECT_EQ(meanUnrel, result.at("generation-mean-unreliability")[g].get<double>()) << i;
      }
    }
    // The last generation's best is what the generations found, the last row's the result,
    // to the last bit.
    const auto& lastGeneration = rows[static_cast<std::size_t>(generations)];
    EXPECT_EQ(std::stod(lastGeneration[1]), result.at("ga-best").get<double>());
    EXPECT_EQ(std::stod(rows.back()[1]), result.at("best").get<double>());
    EXPECT_EQ(std::stod(rows.back()[5]), result.at("unreliability").get<double>());
    EXPECT_EQ(std::stol(rows.back()[3]), result.at("evaluations").get<long>());
  }
}

TEST(TraceTest, AnUnwritableTraceStopsTheRunBeforeItStarts) {
  TempDir dir;
  const std::string graph = dir.Write("path.txt", GraphFileText(4, {{1, 2}, {2, 3}, {3, 4}}));
  // Leaves out --prob and --trace so that each call below can add its own, one with a bad trace
  // path and one with a bad probability.
  const std::vector<std::string> base{"ga",    graph, "--terms", "1", "--numb", "1",
                                      "--pop", "4",   "--iter",  "3", "--mut",  "0.5"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    return RunArgs(args);
  };
  CliRun run = with({"--prob", "0.5", "--trace", "/nonexistent-folder/t.csv"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "termplace-cli: --trace /nonexistent-folder/t.csv: cannot write: No such file or "
            "directory\n");
  // Other bad input is found first, and no trace file is made.
  const std::string trace = (std::filesystem::path(graph).parent_path() / "t.csv").string();
  // A probability of 2 is out of range. Checking the options before opening the trace keeps a
  // mistyped command from leaving an empty file behind.
  run = with({"--prob", "2", "--trace", trace});
  EXPECT_EQ(run.status, 2);
  EXPECT_FALSE(std::filesystem::exists(trace));
}

}  // namespace
}  // namespace termplace::test
