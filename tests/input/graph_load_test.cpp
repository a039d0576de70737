// Loading graph files from disk: open and read failures, refusals, and the built graph.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "input/graph_file.h"
#include "input_outcomes.h"

namespace termplace {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own under the system's temporary directory. The process id and
// the test's name are part of its name, so tests running at the same time in several processes
// don't touch each other's files.
class GraphLoadTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() / ("termplace_load_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  // Errors go into `ignored`, because locked.txt exists in one test only and the throwing forms
  // would report its absence in the others.
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(folder_ / "locked.txt", fs::perms::owner_all, ignored);
    fs::remove_all(folder_, ignored);
  }

  // Binary mode keeps CR LF and LF exactly as the test spells them. The stream is a temporary that
  // closes at the end of its statement, so the bytes are on file before the path is returned.
  // Writing the same name again replaces the old content.
  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  static bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  fs::path folder_;
};

TEST_F(GraphLoadTest, BuildsTheGraphWithEveryVertexAtTheGivenProbability) {
  // A path of three vertices. The neighbours of vertex v are FO[KAO[v-1]] up to, but not
  // including, FO[KAO[v]]: for vertex 2 these are entries 1 and 2, the vertices 1 and 3.
  const std::string path = Write("path3.txt", "0 1 3 4\r\n2 1 3 2\r\n");
  const testing_input::LoadOutcome load = testing_input::Load(path, 0.7);
  ASSERT_TRUE(load.ok()) << load.error;
  EXPECT_EQ(load.graph.KAO, (massiv{0, 1, 3, 4}));
  EXPECT_EQ(load.graph.FO, (massiv{2, 1, 3, 2}));
  EXPECT_EQ(load.graph.PArray, (massiv2{0.7, 0.7, 0.7}));

  // Loading the same file again with another probability gives every vertex the new one.
  EXPECT_EQ(testing_input::Load(path, 0.25).graph.PArray, (massiv2{0.25, 0.25, 0.25}));
}

TEST_F(GraphLoadTest, ReportsAFileThatCannotBeOpenedWithItsNameAndReason) {
  const std::string missing = (folder_ / "no_such_graph.txt").string();
  const testing_input::LoadOutcome load = testing_input::Load(missing, 0.5);
  ASSERT_FALSE(load.ok());
  EXPECT_TRUE(Holds(load.error, missing)) << load.error;
  EXPECT_TRUE(Holds(load.error, std::strerror(ENOENT))) << load.error;
  // A failed load must leave the graph empty, so no half-built graph can be taken for a result.
  EXPECT_TRUE(load.graph.KAO.empty() && load.graph.FO.empty() && load.graph.PArray.empty());
}

TEST_F(GraphLoadTest, ReportsAFolderThatCannotBeReadWithItsNameAndReason) {
  const testing_input::LoadOutcome load = testing_input::Load(folder_.string(), 0.5);
  ASSERT_FALSE(load.ok());
  EXPECT_TRUE(Holds(load.error, folder_.string())) << load.error;
  EXPECT_TRUE(Holds(load.error, "it is a directory")) << load.error;
}

TEST_F(GraphLoadTest, ReportsAFileWithoutReadPermission) {
  const std::string path = Write("locked.txt", "0 1 3 4\r\n2 1 3 2\r\n");
  fs::permissions(path, fs::perms::none);
  // Some users, root among them, can read a file whatever its permission bits say. The refusal
  // can't be provoked then, so the test is skipped.
  if (::access(path.c_str(), R_OK) == 0) GTEST_SKIP() << "this user reads files without permission";
  const testing_input::LoadOutcome load = testing_input::Load(path, 0.5);
  ASSERT_FALSE(load.ok());
  EXPECT_TRUE(Holds(load.error, path)) << load.error;
  EXPECT_TRUE(Holds(load.error, std::strerror(EACCES))) << load.error;
}

TEST_F(GraphLoadTest, RefusesInvalidNumbersAndBrokenRulesNamingTheFile) {
  const std::string bad_number = Write("bad_number.txt", "0 1 3 4\r\n2 1a 3 2\r\n");
  const testing_input::LoadOutcome number = testing_input::Load(bad_number, 0.5);
  ASSERT_FALSE(number.ok());
  EXPECT_TRUE(Holds(number.error, bad_number) && Holds(number.error, "'1a'")) << number.error;

  // These are the numbers of the valid path graph above; the line ends are all that differs, so
  // they alone can cause the refusal.
  const std::string lf_only = Write("lf_only.txt", "0 1 3 4\n2 1 3 2\n");
  const testing_input::LoadOutcome rule = testing_input::Load(lf_only, 0.5);
  ASSERT_FALSE(rule.ok());
  EXPECT_TRUE(Holds(rule.error, lf_only) && Holds(rule.error, "refused") &&
              Holds(rule.error, "LF alone"))
      << rule.error;
  EXPECT_TRUE(rule.graph.KAO.empty() && rule.graph.PArray.empty());

  const std::string empty = Write("empty.txt", "");
  EXPECT_TRUE(Holds(testing_input::Load(empty, 0.5).error, "at least one vertex"));
}

// The file is read in blocks; a number or a line break cut by a block edge must read whole.
TEST_F(GraphLoadTest, ReadsTheSameWhereverTheBlocksOfTheFileEnd) {
  // Each pass moves the graph one byte further into the file. With pad 65530 the byte at offset
  // 65536 is the 4 that ends the first line; with pad 65536 it is the 0 that starts it.
  for (std::size_t pad = 65530; pad <= 65537; ++pad) {
    // Blanks before the first number carry no meaning, so every pass must give the same two lists.
    const std::string path = Write("padded.txt", std::string(pad, ' ') + "0 1 3 4\r\n2 1 3 2\r\n");
    const testing_input::LoadOutcome load = testing_input::Load(path, 0.5);
    ASSERT_TRUE(load.ok()) << "pad " << pad << ": " << load.error;
    EXPECT_EQ(load.graph.KAO, (massiv{0, 1, 3, 4})) << "pad " << pad;
    EXPECT_EQ(load.graph.FO, (massiv{2, 1, 3, 2})) << "pad " << pad;
  }
}

// A negative number is named as the cause, in place of the slips guessed from the shape.
TEST_F(GraphLoadTest, NamesAMinusSign) {
  // An entry keeps the low 16 bits of its number, so -1 is stored as 65536 - 1 = 65535 and -3 as
  // 65533. Lines and columns count from 1, while the indexes of KAO and FO count from 0: in "0 1
  // -3 4" the sign stands in column 5 and the number is KAO[2].
  const struct {
    const char* bytes;
    const char* named;
  } cases[] = {
      {"-1\r\n", "'-1' (line 1, column 1) was read as KAO[0] = 65535"},
      {"0 1 -3 4\r\n2 1 3 2\r\n", "'-3' (line 1, column 5) was read as KAO[2] = 65533"},
      {"0 1 3 4\r\n2 1 -3 2\r\n", "'-3' (line 2, column 5) was read as FO[2] = 65533"},
  };
  for (const auto& c : cases) {
    const testing_input::LoadOutcome load = testing_input::Load(Write("minus.txt", c.bytes), 0.5);
    ASSERT_FALSE(load.ok()) << c.bytes;
    EXPECT_TRUE(Holds(load.error, std::string("minus sign: ") + c.named)) << load.error;
    // The minus sign replaces the guessed cause; the two must not appear together.
    EXPECT_FALSE(Holds(load.error, "Likely cause")) << load.error;
  }
  // A file without one keeps its likely cause.
  const std::string lf = Write("lf.txt", "0 1 3 4\n2 1 3 2\n");
  EXPECT_FALSE(Holds(testing_input::Load(lf, 0.5).error, "minus sign"));
}

TEST_F(GraphLoadTest, RefusesAListLongerThanTheFormatAllows) {
  // The line holds 1 + 70000 = 70001 numbers, above the limit of 65535. The second line is left
  // empty, as zeros throughout KAO mean no entries in FO.
  std::string line1 = "0";
  for (int i = 0; i < 70000; ++i) line1 += " 0";
  const testing_input::LoadOutcome load =
      testing_input::Load(Write("long.txt", line1 + "\r\n\r\n"), 0.5);
  ASSERT_FALSE(load.ok());
  EXPECT_TRUE(Holds(load.error, "more than 65535")) << load.error;
}

}  // namespace
}  // namespace termplace
