// A data file the loader cannot take whole is read as the reading rules
// say, and the save that replaces it first keeps the file as it was under
// .pelkora/damaged, with a note for the end of the run naming the file, the
// line and the copy.

#include "shell/startup.h"
#include "storage/data_files.h"
#include "storage/file_test_support.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace pelkora {
namespace {

namespace fs = std::filesystem;
using testing::Scenario;

constexpr const char *kCopyTime = "2026-12-31-093000"; // the scenarios' moment

TEST(DamagedCopies, EachDamageIsKeptAsItWasAndNamedWithItsLine) {
  const struct {
    const char *name;
    const char *file;
    std::string bytes;
    int line;   // the first line whose content did not survive
    int checks; // how many checks the reading rules still give
  } cases[] = {
      {"an end-of-file byte in the middle", kChecksFile,
       std::string("\" 104\"\r\n\"   500.00\"\r\n\" 101\",\"    25.00\"\r\n\x1a"
                   "\" 102\",\"   100.00\"\r\n\" 103\",\"     7.50\"\r\n"),
       4, 1},
      {"a quote that never closes", kChecksFile,
       "\" 104\"\r\n\"   500.00\"\r\n\" 101\",\"    25.00\r\n\" 102\",\"   100.00\"\r\n"
       "\" 103\",\"     7.50\"\r\n",
       4, 3},
      {"saved without quotes, an amount with a comma", kChecksFile,
       "\" 104\"\r\n\"   500.00\"\r\n101,25.00\r\n102,\"1,234.56\"\r\n103,1,234.56\r\n", 5, 4},
      {"saved without quotes, the balance read as another amount", kChecksFile,
       "104\r\n500\r\n101,25.00\r\n103,1,234.56\r\n", 2, 3},
      {"an amount longer than its field", kAtmFile, "\"    40.00\"\r\n\"123456789012.00\"\r\n", 2,
       0},
      {"a balance too large to hold", kChecksFile,
       "\" 104\"\r\n\"99999999999999999999.00\"\r\n\" 101\",\"    25.00\"\r\n", 2, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.dir.write(c.file, c.bytes);
    s.start();
    EXPECT_EQ(s.ctx.reg.checkCount, c.checks) << "read by the reading rules, as before";
    ASSERT_EQ(s.ctx.damaged.size(), 1u);
    EXPECT_EQ(s.ctx.damaged[0].line, c.line);
    // Nothing is copied by merely starting.
    EXPECT_FALSE(fs::exists(s.dir.path() / ".pelkora/damaged"));

    s.play("{Esc}y");
    ASSERT_TRUE(s.ctx.quit);
    const std::string copy = std::string(".pelkora/damaged/") + c.file + "." + kCopyTime;
    EXPECT_EQ(s.dir.read(copy), c.bytes);
    EXPECT_NE(s.dir.read(c.file), c.bytes) << "the save has replaced it";
    ASSERT_EQ(s.ctx.notesAtExit.size(), 1u);
    EXPECT_EQ(s.ctx.notesAtExit[0], std::string(c.file) + " was damaged from line " +
                                        std::to_string(c.line) +
                                        " on and could not be read whole; the file as it was is "
                                        "kept in " +
                                        copy);
    EXPECT_EQ(std::distance(fs::directory_iterator(s.dir.path() / ".pelkora/damaged"),
                            fs::directory_iterator{}),
              1);

    // The file the save wrote reads whole: the next run copies nothing.
    RegisterData again;
    std::vector<DamagedFile> damaged;
    ASSERT_EQ(loadAtStart(again, s.dir.path(), &damaged), std::nullopt);
    EXPECT_TRUE(damaged.empty());
  }
}

// A file in the program's own form, or written by hand with other line
// ends, blanks or without quotes (as a spreadsheet saves it), loses
// nothing: no copy, no note.
TEST(DamagedCopies, FilesThatReadWholeAreNotCopied) {
  const struct {
    const char *name;
    const char *file;
    const char *bytes;
  } cases[] = {
      {"as the program writes it", kChecksFile,
       "\" 104\"\r\n\"   500.00\"\r\n\" 101\",\"    25.00\"\r\n"},
      {"LF line ends, blank lines and a closing end-of-file byte", kChecksFile,
       "\" 104\"\n\"   500.00\"\n\n\" 101\",\"    25.00\"\n\x1a"},
      {"checks without quotes", kChecksFile, "\" 104\"\r\n\"   500.00\"\r\n101,25.00\r\n"},
      {"blanks around the items", kAtmFile, "  \"    40.00\"  \r\n"},
      {"amounts written by hand", kChecksFile,
       "\" 104\"\r\n\"2000.00\"\r\n\" 101\",\"250.00\"\r\n\" 102\",\"1250.00\"\r\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.dir.write(c.file, c.bytes);
    s.start();
    EXPECT_TRUE(s.ctx.damaged.empty());
    s.play("{Esc}y");
    ASSERT_TRUE(s.ctx.quit);
    EXPECT_FALSE(fs::exists(s.dir.path() / ".pelkora/damaged"));
    EXPECT_TRUE(s.ctx.notesAtExit.empty());
  }
}

// A save that fails leaves no copy and no note; the one that then works
// keeps the file as it was before any save.
TEST(DamagedCopies, AFailedSaveKeepsTheCopyForTheSaveThatWorks) {
  Scenario s;
  const std::string bytes =
      "\" 104\"\r\n\"   500.00\"\r\n\" 101\",\"    25.00\r\n\" 102\",\"   100.00\"\r\n";
  s.dir.write(kChecksFile, bytes);
  s.start();
  const fs::path blocker = s.dir.path() / ".pelkora";
  s.backend.pushAction([&] { testing::writeBytes(blocker, "in the way"); });
  s.keys("{Esc}y");
  s.backend.pushAction([&] {
    EXPECT_FALSE(s.ctx.quit);
    EXPECT_TRUE(s.ctx.notesAtExit.empty());
    EXPECT_EQ(s.dir.read(kChecksFile), bytes);
    fs::remove(blocker);
  });
  s.play("y");
  ASSERT_TRUE(s.ctx.quit);
  EXPECT_EQ(s.dir.read(std::string(".pelkora/damaged/Checks.dta.") + kCopyTime), bytes);
  EXPECT_EQ(s.ctx.notesAtExit.size(), 1u);
}

} // namespace
} // namespace pelkora
