// pelkora --read-statement on every statement fixture that has an expected
// text beside it: NAME.csv (or .tsv, .ofx, .qfx) is read with the options of
// NAME.args (one argument a line), when there is one, and what the run
// prints must be NAME.expected, written by hand: the table, or the one-line
// refusal with the file named by its name alone.

#include "shell/options.h"
#include "shell/read_statement.h"
#include "statement/load.h"
#include "storage/data_files.h"
#include "storage/file_test_support.h"
#include "storage/reconciled_lines.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pelkora {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(PELKORA_SOURCE_DIR) / "tests" / "statement" / "fixtures";

std::string textOf(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> argsOf(const fs::path &path) {
  std::vector<std::string> args;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    args.push_back(line);
  return args;
}

// The statement files with an expected text beside them.
std::vector<fs::path> fixturesWithExpectedText() {
  std::vector<fs::path> files;
  for (const auto &entry : fs::recursive_directory_iterator(kFixtures)) {
    const fs::path &path = entry.path();
    const std::string ext = path.extension().string();
    if (entry.is_regular_file() && ext != ".expected" && ext != ".args" &&
        fs::exists(fs::path(path).replace_extension(".expected")))
      files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// What the program prints for the file: the table on standard output, or
// the refusal on standard error (a refused argument as main words it).
std::string printed(const fs::path &file, int &status) {
  std::vector<std::string> args = {"pelkora"};
  const fs::path argsFile = fs::path(file).replace_extension(".args");
  if (fs::exists(argsFile))
    for (const std::string &arg : argsOf(argsFile))
      args.push_back(arg);
  args.push_back("--read-statement");
  args.push_back(file.string());
  std::vector<char *> argv;
  for (std::string &arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  Options options;
  if (auto refused = parseOptions(static_cast<int>(args.size()), argv.data(), options)) {
    status = 2;
    return "pelkora: " + *refused + "\n";
  }
  const StatementReading reading = readStatementOnly(options);
  status = reading.status;
  EXPECT_TRUE(reading.output.empty() || reading.error.empty());
  std::string text = reading.output + reading.error;
  // The file by its name, as the expected text can give it.
  if (const auto at = text.find(file.string()); at != std::string::npos)
    text.replace(at, file.string().size(), file.filename().string());
  return text;
}

TEST(ReadStatementTest, EveryFixturePrintsItsExpectedText) {
  const std::vector<fs::path> files = fixturesWithExpectedText();
  ASSERT_FALSE(files.empty());
  for (const fs::path &file : files) {
    SCOPED_TRACE(fs::relative(file, kFixtures).string());
    int status = -1;
    const std::string text = printed(file, status);
    const std::string expected = textOf(fs::path(file).replace_extension(".expected"));
    EXPECT_EQ(text, expected);
    // A refusal is a line on standard error and status 1; a table is 0.
    EXPECT_EQ(status, expected.starts_with("pelkora: ") ? 1 : 0);
  }
}

// What November's save remembers: every line of its file.
std::string novemberKnown() {
  Statement november;
  EXPECT_FALSE(loadStatement(kFixtures / "overlap/november.ofx", {}, november));
  std::vector<RememberedLine> lines;
  for (const StatementLine &line : november.lines)
    lines.push_back({"", 1, line.id, line.date, line.cents, line.checkNumber, line.description});
  return reconciledLinesText(withReconciled({}, lines, "2026-11", "2026-11-30"));
}

// With the account's directory the table marks the lines reconciled before
// with their month and those older than the last reconcile, and says what
// it found; the directory is only read, a damaged file left where it is.
TEST(ReadStatementTest, WithTheAccountTheLinesReconciledBeforeAreMarked) {
  const std::string expected = textOf(kFixtures / "overlap/december-with-account.expected");
  const std::string closing = expected.substr(expected.find("Closing balance"));
  const struct {
    const char *what;
    std::string known; // the file of reconciled lines; empty for none
    std::string said;  // the lines after the transactions, before the closing balance
    bool marked;       // lines are marked: the whole text is the expected one
  } cases[] = {
      {"November's lines known", novemberKnown(),
       "Reconciled before: 10 lines, in 2026-11\n"
       "Older than the last reconcile (2026-11-30): 1 line\n",
       true},
      {"nothing known yet", "", "Reconciled before: none, the account remembers no lines yet\n",
       false},
      {"a damaged file", "pelkora reconciled-lines 1\nlast 2026-11-30\nend 0\n",
       "Reconciled before: not known, .pelkora/reconciled-lines is damaged (the next start "
       "with a statement sets it aside)\n",
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    if (!c.known.empty()) {
      std::filesystem::create_directories(dir.path() / ".pelkora");
      dir.write(kReconciledLinesFile, c.known);
    }
    const testing::Tree before = testing::snapshot(dir.path());
    Options options;
    options.readStatement = true;
    options.statement = kFixtures / "overlap/december.ofx";
    options.directory = dir.path();
    const StatementReading reading = readStatementOnly(options);
    EXPECT_EQ(reading.status, 0);
    EXPECT_EQ(reading.error, "");
    const std::size_t rowsEnd = reading.output.find("\n\n", reading.output.find("Description"));
    ASSERT_NE(rowsEnd, std::string::npos) << reading.output;
    EXPECT_EQ(reading.output.substr(rowsEnd + 2), c.said + closing);
    if (c.marked)
      EXPECT_EQ(reading.output, expected);
    else
      // The column stands, empty: nothing is marked that is not known.
      EXPECT_EQ(reading.output.find("2026-11     "), std::string::npos) << reading.output;
    EXPECT_EQ(testing::snapshot(dir.path()), before) << "nothing is written";
  }

  Options missing;
  missing.readStatement = true;
  missing.statement = kFixtures / "overlap/december.ofx";
  missing.directory = "no/such/account";
  const StatementReading refused = readStatementOnly(missing);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.error, "pelkora: no account directory 'no/such/account'\n");
  missing.directory = kFixtures / "overlap/december.ofx";
  EXPECT_EQ(readStatementOnly(missing).error,
            "pelkora: '" + missing.directory->string() + "' is not a directory\n");
}

} // namespace
} // namespace pelkora
