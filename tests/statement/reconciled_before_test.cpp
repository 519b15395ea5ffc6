// Month after month from statement files that overlap, through the real key
// loop and the real save: the lines a save reconciled are known in the next
// month's file, tick nothing and are offered for nothing; a line older than
// the last reconcile is taken only with a second Y; an undo puts back what
// was known before the save it takes back. No line is counted twice.

#include "core/reconciled_before.h"
#include "register/amount.h"
#include "shell/undo.h"
#include "statement/load.h"
#include "storage/data_files.h"
#include "storage/file_test_support.h"
#include "storage/reconciled_lines.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace pelkora::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(PELKORA_SOURCE_DIR) / "tests" / "statement" / "fixtures";

// The last day of November 2026, evening: the month of the first save.
std::tm endOfNovember() {
  std::tm when = fixedMoment();
  when.tm_mon = 10;
  when.tm_mday = 30;
  return when;
}

void loadInto(Scenario &s, const fs::path &file, const std::string &named) {
  LoadedStatement st;
  st.file = named;
  const auto error = loadStatement(file, {}, st.statement);
  ASSERT_FALSE(error) << *error;
  s.ctx.statement = std::move(st);
}

// The account as an earlier scenario left it, the hidden folder included.
void copyAccount(const fs::path &from, Scenario &to) {
  fs::copy(from, to.dir.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void startAndPlay(Scenario &s, std::string_view script) {
  s.type(" ");
  s.keys(script);
  s.start();
  s.run();
}

ReconciledLines knownIn(const Scenario &s) {
  const auto known = parseReconciledLines(s.dir.read(kReconciledLinesFile));
  EXPECT_TRUE(known) << s.dir.read(kReconciledLinesFile);
  return known.value_or(ReconciledLines{});
}

// The history's last record.
std::string lastRecord(const Scenario &s) {
  const std::string history = s.dir.read(kHistoryFile);
  const std::size_t start = history.rfind("Reconciled ", history.size() - 3);
  return start == std::string::npos ? history : history.substr(start);
}

// November: every line of the file but the two coffees is in the register;
// Y adds them. December's file, a download of the last 90 days, repeats
// November's last ten lines (its pay, its withdrawals, its service charge),
// holds December's own (two of them twins of November's: a withdrawal of
// 60.00 and the pay), and one withdrawal dated 29 November that November's
// file did not have. Without the lines known, the ten would be offered as
// missing, the service charge would be 10.00 and the summary 5.00 off.
TEST(ReconciledBefore, TwoMonthsFromOverlappingFilesCountNoLineTwice) {
  Scenario november;
  for (const auto &entry : fs::directory_iterator(kFixtures / "overlap/register"))
    fs::copy_file(entry.path(), november.dir.path() / entry.path().filename());
  november.ctx.clock = endOfNovember;
  loadInto(november, kFixtures / "overlap/november.ofx", "november.ofx");
  startAndPlay(november, "yy{Esc}{F9}");
  EXPECT_EQ(november.text(22, 24, 40), "Balanced with the bank . . .         .00")
      << november.screen();
  november.play("{Esc}{Esc}Y");
  ASSERT_TRUE(november.ctx.quit);
  const std::string novemberKnown = november.dir.read(kReconciledLinesFile);
  const ReconciledLines known = knownIn(november);
  EXPECT_EQ(known.lastDate, "2026-11-30");
  ASSERT_EQ(known.lines.size(), 12u) << "every line of the file, both coffees and the charge";
  for (const RememberedLine &line : known.lines) {
    EXPECT_EQ(line.month, "2026-11");
    EXPECT_EQ(line.count, 1);
  }
  EXPECT_EQ(known.lines[3].id, "NOV04");
  EXPECT_EQ(known.lines[3].description, "CORNER CAFE");
  // A save that finds no file keeps an empty copy: its undo takes the file away.
  EXPECT_EQ(november.dir.read(kKeptReconciledLinesFile), "");

  const auto december = [&](Scenario &s, std::string_view keys) {
    copyAccount(november.dir.path(), s);
    loadInto(s, kFixtures / "overlap/december.ofx", "december.ofx");
    startAndPlay(s, keys);
  };
  Scenario panel;
  EXPECT_THROW(december(panel, ""), ScriptEnded);
  const std::string shown = panel.screen();
  EXPECT_EQ(panel.text(7, 24, 19), "Not in the register") << shown;
  EXPECT_EQ(panel.text(8, 22, 44), "2026-12-10 ATM STATION RD        -60.00     ");
  EXPECT_EQ(panel.text(9, 22, 44), "2026-12-15 PAYROLL ACME & CO   2,400.00     ");
  EXPECT_EQ(panel.text(10, 24, 42), "Older than the last reconcile (2026-11-30)");
  EXPECT_EQ(panel.text(11, 22, 44), "2026-11-29 ATM AIRPORT           -25.00     ");
  EXPECT_EQ(panel.text(12, 24, 31), "2 checks ticked by check number");
  EXPECT_EQ(panel.text(15, 24, 40), "1 charge: F7's service charge       5.00");
  EXPECT_EQ(panel.text(16, 24, 39), "Reconciled before, in 2026-11: 10 lines");
  EXPECT_EQ(panel.text(17, 22, 44), "2026-11-05 CHECK 202             -64.10  202");
  EXPECT_EQ(panel.text(21, 22, 44), "2026-11-15 PAYROLL ACME & CO   2,400.00     ");
  // The pay reconciled before is shown, not offered: Y took this month's.
  EXPECT_EQ(countOutcome(panel.ctx.statement->result, Outcome::ReconciledBefore), 10);
  EXPECT_EQ(countOutcome(panel.ctx.statement->result, Outcome::Unmatched), 2);

  // Y, Y: the withdrawal and the pay. Y on the older line only asks; the
  // second takes it.
  Scenario asked;
  EXPECT_THROW(december(asked, "yyy"), ScriptEnded);
  EXPECT_EQ(asked.text(22, 24, 42), "Y again takes this older line             ");
  EXPECT_EQ(asked.ctx.reg.atmCount, 1);
  EXPECT_EQ(asked.beeps(), 0);

  Scenario saved;
  december(saved, "yyyy{Esc}{F9}");
  EXPECT_EQ(saved.text(19, 24, 40), "Bank's closing balance . . .    6,143.15") << saved.screen();
  EXPECT_EQ(saved.text(22, 24, 40), "Balanced with the bank . . .         .00");
  saved.play("{Esc}{Esc}Y");
  ASSERT_TRUE(saved.ctx.quit);
  EXPECT_EQ(saved.dir.read(kChecksFile), "\" 208\"\r\n\" 6,143.15\"\r\n\" 206\",\"    45.00\"\r\n");
  EXPECT_EQ(saved.dir.read(kAtmFile), "");
  EXPECT_EQ(saved.dir.read(kDepositFile), "");
  EXPECT_EQ(lastRecord(saved), "Reconciled 2026-12-31 09:30\r\n"
                               "  Previous balance              4,903.15\r\n"
                               "  Service charge                    5.00\r\n"
                               "  Miscellaneous charge              0.00\r\n"
                               "  Automatic withdrawal              0.00\r\n"
                               "  Statement balance             6,143.15\r\n"
                               "  Statement file          december.ofx\r\n"
                               "  Bank's closing balance        6,143.15\r\n"
                               "  Difference                        0.00\r\n"
                               "  Check 205                       990.00\r\n"
                               "  Check 207                        80.00\r\n"
                               "  ATM withdrawal                   60.00\r\n"
                               "  ATM withdrawal                   25.00\r\n"
                               "  Deposit                       2,400.00\r\n"
                               "\r\n");
  const ReconciledLines after = knownIn(saved);
  EXPECT_EQ(after.lastDate, "2026-12-31");
  ASSERT_EQ(after.lines.size(), 18u);
  std::vector<std::string> decemberIds;
  for (std::size_t i = 12; i < after.lines.size(); ++i) {
    EXPECT_EQ(after.lines[i].month, "2026-12");
    decemberIds.push_back(after.lines[i].id);
  }
  EXPECT_EQ(decemberIds,
            (std::vector<std::string>{"DEC06", "DEC01", "DEC02", "DEC03", "DEC04", "DEC05"}));
  EXPECT_EQ(saved.dir.read(kKeptReconciledLinesFile), novemberKnown);

  // The undo of December puts back what November knew: December's file
  // offers its own lines again, as the first time.
  std::FILE *in = std::tmpfile();
  std::fputs("y\n", in);
  std::rewind(in);
  std::FILE *out = std::tmpfile();
  FileOps ops;
  ASSERT_EQ(runUndo(saved.dir.path(), in, out, out, fixedMoment(), ops), 0);
  std::fclose(in);
  std::fclose(out);
  EXPECT_EQ(saved.dir.read(kReconciledLinesFile), novemberKnown);
  Scenario again;
  copyAccount(saved.dir.path(), again);
  loadInto(again, kFixtures / "overlap/december.ofx", "december.ofx");
  EXPECT_THROW(startAndPlay(again, "n"), ScriptEnded);
  EXPECT_EQ(countOutcome(again.ctx.statement->result, Outcome::ReconciledBefore), 10);
  EXPECT_EQ(countOutcome(again.ctx.statement->result, Outcome::Unmatched), 2);
}

// The second Y on an older line takes it as this month's: it ticks the
// entry of the register it would tick where there is one unticked, and adds
// the line only where there is none; C twice puts it into the other
// charges. A key between the two lets the line be.
TEST(ReconciledBefore, TheSecondKeyOnAnOlderLineTakesItAsThisMonths) {
  Scenario november;
  for (const auto &entry : fs::directory_iterator(kFixtures / "overlap/register"))
    fs::copy_file(entry.path(), november.dir.path() / entry.path().filename());
  november.ctx.clock = endOfNovember;
  loadInto(november, kFixtures / "overlap/november.ofx", "november.ofx");
  startAndPlay(november, "yy{Esc}{Esc}Y");
  ASSERT_TRUE(november.ctx.quit);

  const struct {
    const char *what;
    const char *keys; // after the two lines the register lacks are added
    bool atmTyped;    // the withdrawal of 25.00 is in the register, unticked
    int atmCount;
    bool typedTicked;
    std::int64_t miscellaneous;
  } cases[] = {
      {"Y twice ticks the withdrawal typed", "yy", true, 2, true, 0},
      {"Y twice adds it where none is typed", "yy", false, 2, false, 0},
      {"C twice puts it into the charges", "cc", true, 2, false, 2500},
      {"a key between the two lets it be", "y{PgDn}{PgUp}y", true, 2, false, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    copyAccount(november.dir.path(), s);
    if (c.atmTyped)
      s.dir.write(kAtmFile, "\"    25.00\"\r\n");
    loadInto(s, kFixtures / "overlap/december.ofx", "december.ofx");
    EXPECT_THROW(startAndPlay(s, std::string("yy") + c.keys), ScriptEnded);
    const RegisterData &reg = s.ctx.reg;
    EXPECT_EQ(reg.atmCount, c.atmCount) << s.screen();
    if (c.atmTyped) {
      EXPECT_EQ(reg.atmEntries[0].amount.view(), "    25.00");
      EXPECT_EQ(isMarked(reg.atmEntries[0].mark), c.typedTicked);
    } else {
      EXPECT_EQ(reg.atmEntries[1].amount.view(), "    25.00");
      EXPECT_TRUE(isMarked(reg.atmEntries[1].mark));
    }
    EXPECT_EQ(amountValue(reg.miscellaneousCharge), c.miscellaneous);
    EXPECT_EQ(s.beeps(), 0);
  }
}

// A file without ids (a CSV download) is known by the lines' form, and a
// line that comes twice in one file (two coffees of the same price on one
// day) is known as many times as it was reconciled: the one not taken last
// month is older than the last reconcile, not reconciled before.
TEST(ReconciledBefore, IdenticalLinesAreKnownAsManyTimesAsReconciled) {
  const std::string november = "Date,Description,Amount\n"
                               "11/09/2026,CORNER CAFE,-4.50\n"
                               "11/09/2026,CORNER CAFE,-4.50\n"
                               "11/20/2026,ATM MAIN ST,-20.00\n";
  const std::string december = november + "12/02/2026,CORNER CAFE,-4.50\n";
  const struct {
    const char *what;
    const char *novemberKeys; // on the panel, the three lines the register lacks
    std::vector<Outcome> december;
  } cases[] = {
      {"both coffees taken",
       "yyy",
       {Outcome::ReconciledBefore, Outcome::ReconciledBefore, Outcome::ReconciledBefore,
        Outcome::Unmatched}},
      {"one coffee taken, the other passed by with N",
       "yny",
       {Outcome::ReconciledBefore, Outcome::Older, Outcome::ReconciledBefore, Outcome::Unmatched}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Scenario first;
    first.ctx.clock = endOfNovember;
    first.dir.write("november.csv", november);
    loadInto(first, first.dir.path() / "november.csv", "november.csv");
    startAndPlay(first, std::string(c.novemberKeys) + "{Esc}{Esc}Y");
    ASSERT_TRUE(first.ctx.quit) << first.screen();

    Scenario next;
    copyAccount(first.dir.path(), next);
    next.dir.write("december.csv", december);
    loadInto(next, next.dir.path() / "december.csv", "december.csv");
    EXPECT_THROW(startAndPlay(next, ""), ScriptEnded);
    std::vector<Outcome> outcomes;
    for (const LineResult &line : next.ctx.statement->result.lines)
      outcomes.push_back(line.outcome);
    EXPECT_EQ(outcomes, c.december) << next.screen();
  }
}

// What a save remembers is what it saves as reconciled: a tick taken away
// after the start leaves its line out, for the next month to offer.
TEST(ReconciledBefore, ALineWhoseTickWasTakenAwayIsNotRemembered) {
  Scenario s;
  for (const auto &entry : fs::directory_iterator(kFixtures / "overlap/register"))
    fs::copy_file(entry.path(), s.dir.path() / entry.path().filename());
  s.ctx.clock = endOfNovember;
  loadInto(s, kFixtures / "overlap/november.ofx", "november.ofx");
  startAndPlay(s, "yy{Esc}{F4}N{Esc}Y");
  ASSERT_TRUE(s.ctx.quit) << s.screen();
  const ReconciledLines known = knownIn(s);
  ASSERT_EQ(known.lines.size(), 11u);
  for (const RememberedLine &line : known.lines)
    EXPECT_NE(line.id, "NOV01");
  EXPECT_NE(s.dir.read(kChecksFile).find("\" 201\""), std::string::npos) << "check 201 is kept";
}

// A file of reconciled lines that cannot be used never stops the month: a
// damaged one is set aside as the session file is, the panel says so in its
// first line, and the save starts a new one; one that cannot be read at all
// is left alone and not written.
TEST(ReconciledBefore, AFileThatCannotBeUsedIsSetAsideOrLeftAlone) {
  const std::string torn = "pelkora reconciled-lines 1\nlast 2026-11-30\nline 2026-11 1 20";
  const struct {
    const char *what;
    void (*plant)(const fs::path &dir, const std::string &torn);
    std::string said;
    bool written; // the save writes the file anew
  } cases[] = {
      {"torn",
       [](const fs::path &dir, const std::string &bytes) {
         testing::writeBytes(dir / kReconciledLinesFile, bytes);
       },
       "Reconciled lines unreadable; set aside as", true},
      {"a folder in its place",
       [](const fs::path &dir, const std::string &) {
         fs::create_directories(dir / kReconciledLinesFile / "mine");
       },
       "Reconciled lines left alone: .pelkora/reconciled-lines: not a regular file", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    for (const auto &entry : fs::directory_iterator(kFixtures / "overlap/register"))
      fs::copy_file(entry.path(), s.dir.path() / entry.path().filename());
    fs::create_directories(s.dir.path() / ".pelkora");
    c.plant(s.dir.path(), torn);
    loadInto(s, kFixtures / "overlap/november.ofx", "november.ofx");
    EXPECT_THROW(startAndPlay(s, ""), ScriptEnded);
    // The words of the panel's first rows, read as one text.
    std::string words;
    for (int row = 7; row <= 9; ++row) {
      std::string text = s.text(row, 24, 42);
      text.erase(text.find_last_not_of(' ') + 1);
      words += (words.empty() ? "" : " ") + text;
    }
    EXPECT_EQ(words.substr(0, c.said.size()), c.said) << s.screen();
    EXPECT_EQ(s.beeps(), 0);
    s.play("yy{Esc}{Esc}Y");
    ASSERT_TRUE(s.ctx.quit) << s.screen();
    if (c.written) {
      EXPECT_EQ(s.dir.read(kReconciledLinesDamagedFile), torn);
      EXPECT_EQ(knownIn(s).lines.size(), 12u);
      EXPECT_EQ(s.dir.read(kKeptReconciledLinesFile), "") << "none was there before";
    } else {
      EXPECT_TRUE(fs::is_directory(s.dir.path() / kReconciledLinesFile / "mine"));
      EXPECT_FALSE(fs::exists(s.dir.path() / kKeptReconciledLinesFile));
    }
  }
}

// Without a statement a save writes no file it did not write before.
TEST(ReconciledBefore, WithoutAStatementNoFileOfReconciledLinesIsMade) {
  Scenario s;
  for (const auto &entry : fs::directory_iterator(kFixtures / "overlap/register"))
    fs::copy_file(entry.path(), s.dir.path() / entry.path().filename());
  startAndPlay(s, "{F4}Y{Esc}Y");
  ASSERT_TRUE(s.ctx.quit) << s.screen();
  EXPECT_NE(s.dir.read(kHistoryFile), "") << "the save took effect";
  EXPECT_FALSE(fs::exists(s.dir.path() / kReconciledLinesFile));
  EXPECT_FALSE(fs::exists(s.dir.path() / kKeptReconciledLinesFile));
}

} // namespace
} // namespace pelkora::testing
