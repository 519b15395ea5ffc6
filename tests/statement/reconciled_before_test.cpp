// Month after month from statement files that overlap, through the real key
// loop and the real save: the lines a save reconciled are known in the next
// month's file, tick nothing and are offered for nothing; a line older than
// the last reconcile is taken only with a second Y; an undo puts back what
// was known before the save it takes back. No line is counted twice.

#include "core/reconciled_before.h"
#include "shell/undo.h"
#include "statement/load.h"
#include "storage/data_files.h"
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

} // namespace
} // namespace pelkora::testing
