// pelkora --read-statement on every statement fixture that has an expected
// text beside it: NAME.csv (or .tsv, .ofx, .qfx) is read with the options of
// NAME.args (one argument a line), when there is one, and what the run
// prints must be NAME.expected, written by hand: the table, or the one-line
// refusal with the file named by its name alone.

#include "shell/options.h"
#include "shell/read_statement.h"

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

} // namespace
} // namespace pelkora
