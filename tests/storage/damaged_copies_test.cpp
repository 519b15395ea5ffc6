// A data file the loader cannot take whole is read as the reading rules
// say, and the save that replaces it first keeps the file as it was under
// .pelkora/damaged, with a note for the end of the run naming the file, the
// line and the copy.

#include "register/amount.h"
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
      {"an amount of 100,000.00 or more", kAtmFile, "\"100000.00\"\r\n", 1, 0},
      {"a colour that is no number", kConfigFile, "1,2x,3,4\r\n", 1, 0},
      {"a colour with more after its quotes", kConfigFile, "1,14,\"2\"x,12\r\n", 1, 0},
      {"a previous balance that is no amount", kChecksFile,
       "\" 104\"\r\n\"   100.00 from March statement\"\r\n\" 101\",\"    25.00\"\r\n", 2, 1},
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
      {"colour numbers with leading zeros", kConfigFile, "01,014,2,12\r\n"},
      {"colour numbers one a line", kConfigFile, "1\r\n14\r\n2\r\n12\r\n"},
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

// What a field shows is what the summary counts. An amount in a file is
// shown at its value in the display form, whichever form it was written in,
// or, where it has none the field can show (another form, a negative amount
// in a list, 100,000.00 or more), the field is left blank and the file is
// reported damaged, so that the save keeps it as it was.
TEST(DamagedCopies, AmountsAreShownAtTheValueTheSummaryCounts) {
  const struct {
    const char *written;
    const char *shown; // the check's amount field on row 4
    std::int64_t cents;
    bool damaged;
  } cases[] = {
      {"   250.00", "   250.00", 25000, false},
      {"250.00", "   250.00", 25000, false},
      {"1250.00", " 1,250.00", 125000, false},
      {"1,250.00", " 1,250.00", 125000, false},
      {" 1,250.00", " 1,250.00", 125000, false},
      {"99,999.99", "99,999.99", 9999999, false},
      {"      .05", "      .05", 5, false},
      {"      .  ", "      .  ", 0, false}, // the amount typed and taken back
      {"", "         ", 0, false},
      {"100000.00", "         ", 0, true},
      {"123456.78", "         ", 0, true},
      {"   12.345", "         ", 0, true},
      {"7.5", "         ", 0, true},
      {"12", "         ", 0, true},
      {"$5.00", "         ", 0, true},
      {"<5.00>", "         ", 0, true},
      {"12,50.00", "         ", 0, true},
      // Too long for the field: what it holds is an amount, as it is cut.
      {"   125.40 rent", "   125.40", 12540, true},
      {"  1,250.00", " 1,250.00", 125000, false}, // only blanks too many
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.written);
    Scenario s;
    s.dir.write(kChecksFile, std::string("\" 101\"\r\n\"\"\r\n\" 100\",\"") + c.written + "\"\r\n");
    s.start();
    ASSERT_EQ(s.ctx.reg.checkCount, 1);
    EXPECT_EQ(s.text(4, 25, 9), c.shown);
    EXPECT_EQ(amountValue(s.ctx.reg.checks[0].amount.view()), c.cents);
    EXPECT_EQ(s.ctx.reg.checks[0].amount.text(), c.shown);
    EXPECT_EQ(s.ctx.damaged.size(), c.damaged ? 1u : 0u);
    if (c.damaged && !s.ctx.damaged.empty()) {
      EXPECT_EQ(s.ctx.damaged[0].name, kChecksFile);
      EXPECT_EQ(s.ctx.damaged[0].line, 3);
    }
    // The summary adds up the value shown.
    s.play("{F9}");
    EXPECT_EQ(s.text(7, 55, 9), formatCents(c.cents));
  }
}

// The previous balance on line 2 is shown within the Other panel's field
// and the summary's column for it, its label whole: a text there that is
// no amount is left out and the file reported damaged.
TEST(DamagedCopies, PreviousBalanceIsAnAmountOrLeftOut) {
  const struct {
    const char *name;
    std::string written;
    const char *held;
    bool damaged;
  } cases[] = {
      {"the display form", "   100.00", "   100.00", false},
      {"written by hand", "2000.00", " 2,000.00", false},
      {"negative, written by hand", "<5.00>", "<     5.00>", false},
      {"none yet", "", "", false},
      {"an amount and words", "   100.00 from March statement", "", true},
      {"no amount at all", "\x01\x7f\xe9\xff garbage ,,, ", "", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.dir.write(kChecksFile, "\" 101\"\r\n\"" + c.written + "\"\r\n\" 100\",\"    25.00\"\r\n");
    s.start();
    EXPECT_EQ(s.ctx.reg.previousBalance, c.held);
    ASSERT_EQ(s.ctx.damaged.size(), c.damaged ? 1u : 0u);
    if (c.damaged) {
      EXPECT_EQ(s.ctx.damaged[0].line, 2);
    }

    // A negative form stands one column further left, its digits where
    // those of any amount stand.
    const std::string held = c.held;
    const int left = !held.empty() && held.front() == '<' ? 1 : 0;
    s.play("{F7}");
    EXPECT_EQ(s.text(13, 25, 32), "Previous Balance . . . . . . . .");
    std::string field(14, ' '); // columns 57 to 70
    field.replace(static_cast<std::size_t>(3 - left), held.size(), held);
    EXPECT_EQ(s.text(13, 57, 14), field);
    s.play("{F9}");
    EXPECT_EQ(s.text(18, 24, 28), "Previous balance . . . . . .");
    std::string column(15, ' '); // columns 52 to 66
    column.replace(static_cast<std::size_t>(3 - left), held.size(), held);
    EXPECT_EQ(s.text(18, 52, 15), column);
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
