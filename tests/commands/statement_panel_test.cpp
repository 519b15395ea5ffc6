// The statement's panel through the real key loop: what it lists of each
// line of the file and why, page by page, and the lines its keys add.

#include "core/field_map.h"
#include "core/screen_layout.h"
#include "register/amount.h"
#include "screen/keys.h"
#include "statement/load.h"
#include "storage/data_files.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pelkora::testing {
namespace {

const std::filesystem::path kFixtures =
    std::filesystem::path(PELKORA_SOURCE_DIR) / "tests" / "statement" / "fixtures";

// The rows of the panel's list, and how many a page holds.
constexpr int kFirstListRow = 7;
constexpr int kListRows = 15;

// The November register beside the fixtures: checks 101 to 105 (102 of
// 75.00 and 104 of 30.00 outstanding), an ATM withdrawal of 100.00, the pay
// of 1,850.00, and a previous balance of 2,000.00.
void copyRegister(Scenario &s) {
  for (const auto &entry : std::filesystem::directory_iterator(kFixtures / "register"))
    std::filesystem::copy_file(entry.path(), s.dir.path() / entry.path().filename());
}

void loadInto(Scenario &s, const std::string &file, StatementOptions options = {}) {
  LoadedStatement st;
  st.file = file;
  const auto error = loadStatement(kFixtures / file, options, st.statement);
  ASSERT_FALSE(error) << *error;
  s.ctx.statement = std::move(st);
}

// Keys while a panel waits for more: the script runs out with it open.
void playOpen(Scenario &s, std::string_view keys) {
  try {
    s.play(keys);
  } catch (const ScriptEnded &) {
  }
}

// Start-up up to the panel, then `keys`.
void startAndPlay(Scenario &s, std::string_view keys) {
  s.type(" ");
  try {
    s.start();
  } catch (const ScriptEnded &) {
  }
  playOpen(s, keys);
}

// The list rows of the page shown, from the frame's inner column, blanks at
// the end left out.
std::vector<std::string> pageShown(const Scenario &s) {
  std::vector<std::string> rows;
  for (int row = kFirstListRow; row < kFirstListRow + kListRows; ++row) {
    std::string text = s.text(row, kStatementPanel.left + 2, 46);
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  return rows;
}

// "Page 2/3" at the end of the title row; none when all is on one page.
int pageCount(const Scenario &s) {
  const std::string words = s.text(5, 56, 10);
  const std::size_t slash = words.find('/');
  return slash == std::string::npos ? 1 : std::stoi(words.substr(slash + 1));
}

// Every page in turn from the first shown, PgDn between them; the rows of
// all of them one after the other. No text of any page runs into the frame.
std::vector<std::string> allRows(Scenario &s) {
  std::vector<std::string> rows;
  const int pages = pageCount(s);
  for (int page = 0; page < pages; ++page) {
    if (page > 0)
      playOpen(s, "{PgDn}");
    for (int row = kStatementPanel.top + 1; row < kStatementPanel.bottom; ++row)
      for (const int column : {kStatementPanel.left + 1, kStatementPanel.right})
        EXPECT_EQ(s.cell(row, column).ch, 219) << "the frame, row " << row << " column " << column;
    const auto shown = pageShown(s);
    rows.insert(rows.end(), shown.begin(), shown.end());
  }
  return rows;
}

// Where `block` stands in `rows` as consecutive rows; -1 when it does not.
int findBlock(const std::vector<std::string> &rows, const std::vector<std::string> &block) {
  const auto at = std::search(rows.begin(), rows.end(), block.begin(), block.end());
  return at == rows.end() ? -1 : static_cast<int>(at - rows.begin());
}

std::string joined(const std::vector<std::string> &rows) {
  std::string out;
  for (const std::string &row : rows)
    out += "|" + row + "\n";
  return out;
}

// A user counting page by page sees every line once: the last page is not
// pinned to the end of the list, so it does not show again lines of the
// page before; every page holds as many rows, and PgDn beyond the last
// beeps.
TEST(StatementPanel, EveryLineIsOnExactlyOnePage) {
  Scenario s;
  LoadedStatement st;
  st.file = "many.csv";
  for (int i = 1; i <= 30; ++i)
    st.statement.lines.push_back({"2026-11-" + std::string(i < 10 ? "0" : "") + std::to_string(i),
                                  "CASH " + std::to_string(i), 100 * i, "", LineType::Other});
  s.ctx.statement = std::move(st);
  startAndPlay(s, "");
  ASSERT_EQ(s.text(5, 58, 8), "Page 1/3") << s.screen();
  const std::vector<std::string> rows = allRows(s);
  EXPECT_EQ(s.text(5, 58, 8), "Page 3/3");
  const int beeps = s.beeps();
  playOpen(s, "{PgDn}");
  EXPECT_EQ(s.beeps(), beeps + 1);
  ASSERT_EQ(rows.size(), std::size_t{3 * kListRows});
  std::vector<int> seen;
  for (const std::string &row : rows)
    if (const auto at = row.find("CASH "); at != std::string::npos)
      seen.push_back(std::stoi(row.substr(at + 5)));
  std::vector<int> each(30);
  for (int i = 0; i < 30; ++i)
    each[static_cast<std::size_t>(i)] = i + 1;
  EXPECT_EQ(seen, each) << joined(rows);
}

// A page ends a row early rather than leave a heading without its first
// line at its foot, or part a sentence, or what the file is.
TEST(StatementPanel, APageEndsEarlyRatherThanPartRowsThatGoTogether) {
  const struct Case {
    const char *name;
    int cashLines;
    bool deposit; // a line ticking the pay, in a group after the cash
    std::string firstOfPage2;
  } cases[] = {
      {"a heading", 13, true, "   1 deposit ticked by amount alone"},
      {"a sentence and what the file is", 12, false, "   Period: 2026-11-02 to 2026-11-02"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    copyRegister(s);
    LoadedStatement st;
    st.file = "cash.csv";
    for (int i = 1; i <= c.cashLines; ++i)
      st.statement.lines.push_back(
          {"2026-11-02", "CASH " + std::to_string(i), -100 * i, "", LineType::Other});
    if (c.deposit)
      st.statement.lines.push_back({"2026-11-15", "PAYROLL", 185000, "", LineType::Other});
    s.ctx.statement = std::move(st);
    startAndPlay(s, "");
    const std::vector<std::string> rows = allRows(s);
    ASSERT_EQ(rows.size(), std::size_t{2 * kListRows}) << joined(rows);
    EXPECT_EQ(rows[kListRows - 1], "") << joined(rows);
    EXPECT_EQ(rows[kListRows], c.firstOfPage2) << joined(rows);
  }
}

// Turning the page takes the highlight along to a line of the page shown,
// and Y adds that line, not one of a page out of sight.
TEST(StatementPanel, YAddsTheLineHighlightedOnThePageShown) {
  Scenario s;
  LoadedStatement st;
  st.file = "many.csv";
  for (int i = 1; i <= 20; ++i)
    st.statement.lines.push_back({"2026-11-" + std::string(i < 10 ? "0" : "") + std::to_string(i),
                                  "CASH " + std::to_string(i), -100 * i, "", LineType::Other});
  s.ctx.statement = std::move(st);
  startAndPlay(s, "{PgDn}");
  // Page 1: the heading and CASH 1 to 14; page 2 begins with CASH 15.
  EXPECT_EQ(s.text(kFirstListRow, 33, 7), "CASH 15") << s.screen();
  EXPECT_EQ(s.cell(kFirstListRow, 22).attr, s.cell(kFirstListRow, 66).attr);
  EXPECT_NE(s.cell(kFirstListRow + 1, 22).attr, s.cell(kFirstListRow, 22).attr);
  playOpen(s, "y");
  ASSERT_EQ(s.ctx.reg.atmCount, 1);
  EXPECT_EQ(s.ctx.reg.atmEntries[0].amount.view(), formatCents(1500));
}

// The file's period (its first and last dates, whatever order it lists
// them in), the columns a CSV file was read by, each named by its heading
// or, in a file without a header row, by its number, and where the closing
// balance came from.
TEST(StatementPanel, ThePanelNamesThePeriodTheColumnsAndTheBalancesSource) {
  const struct Case {
    const char *file;
    const char *columns;
    std::optional<std::int64_t> closing;
    std::vector<std::string> shown;
  } cases[] = {
      {"running-balance/november.csv",
       "",
       std::nullopt,
       {"   Period: 2026-11-02 to 2026-11-30", "   Columns: date = Posting Date",
        "            amount = Amount", "            number = Check or Slip #",
        "            balance = Balance", "            type = Type",
        "   Bank's closing balance . . .    2,176.50", "     (the running balance of row 2)"}},
      {"debit-credit/november.csv",
       "",
       std::nullopt,
       {"   Period: 2026-11-02 to 2026-11-30", "   Columns: date = Date",
        "            amount = Debit/Credit", "            number = Check Number",
        "   No closing balance: it gives no closing"}},
      {"banks/no-header.csv",
       "date=1,description=2,amount=3",
       160000,
       {"   Period: 2026-11-02 to 2026-11-15", "   Columns: date = column 1",
        "            amount = column 3", "   Bank's closing balance . . .    1,600.00",
        "     (given with --closing)"}},
      {"ofx1/november.ofx",
       "",
       std::nullopt,
       {"   Period: 2026-11-02 to 2026-11-30", "   Bank's closing balance . . .    2,176.50",
        "   Statement balance  . . . . .    2,236.50"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    Scenario s;
    copyRegister(s);
    StatementOptions options;
    options.columns = c.columns;
    options.closing = c.closing;
    loadInto(s, c.file, options);
    startAndPlay(s, "");
    const std::vector<std::string> rows = allRows(s);
    EXPECT_GE(findBlock(rows, c.shown), 0) << joined(rows);
  }
}

// Without a closing balance the panel says so, why, and how to give one.
TEST(StatementPanel, AFileWithoutAClosingBalanceSaysWhyAndHowToGiveIt) {
  const struct Case {
    const char *file;
    std::vector<std::string> shown;
  } cases[] = {
      {"ofx-empty-balance/november.ofx",
       {"   No closing balance: its <LEDGERBAL> holds",
        "   no amount; give the closing balance with", "   --closing AMOUNT"}},
      {"debit-credit/november.csv",
       {"   No closing balance: it gives no closing", "   balance; give the closing balance with",
        "   --closing AMOUNT"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    Scenario s;
    copyRegister(s);
    loadInto(s, c.file);
    startAndPlay(s, "");
    const std::vector<std::string> rows = allRows(s);
    EXPECT_GE(findBlock(rows, c.shown), 0) << joined(rows);
    for (const std::string &row : rows)
      EXPECT_EQ(row.find("Bank's closing balance"), std::string::npos) << row;
  }
}

// Each tick says why: per list, the entries ticked with the line that ticked
// them and the rule. A card payment without a number ticks outstanding check
// 104 by its amount alone: the panel shows which check, and that the line
// had no number.
TEST(StatementPanel, EachTickShowsItsLineAndTheRuleThatMatched) {
  Scenario s;
  copyRegister(s);
  loadInto(s, "card-payment/november.csv");
  startAndPlay(s, "");
  ASSERT_TRUE(isMarked(s.ctx.reg.checks[3].mark)) << "check 104, by the card payment's amount";
  const std::vector<std::string> expected = {
      "   Not in the register",
      " 2026-11-09 ATM STATION RD        -60.00",
      "   3 checks ticked by check number",
      " 2026-11-02 CHECK 101            -250.00  101",
      " 2026-11-04 CHECK 103          -1,210.00  103",
      " 2026-11-20 CHECK 105             -45.00  105",
      "   1 check ticked by amount alone",
      " 2026-11-21 #104 CARD PAYMENT     -30.00 none",
      "   1 ATM withdrawal ticked by amount alone",
      " 2026-11-06 ATM 5TH AVENUE       -100.00",
      "   1 deposit ticked by amount alone",
      " 2026-11-15 PAYROLL ACME & CO   1,850.00",
  };
  std::vector<std::string> shown = pageShown(s);
  shown.resize(expected.size());
  EXPECT_EQ(shown, expected) << s.screen();

  // Y adds the withdrawal: it is listed as added, apart from the one the
  // file ticked.
  playOpen(s, "y");
  const std::vector<std::string> rows = allRows(s);
  EXPECT_EQ(rows.front(), "   Every line is in the register");
  const std::vector<std::string> added = {
      "   1 ATM withdrawal ticked by amount alone", " 2026-11-06 ATM 5TH AVENUE       -100.00",
      "   1 ATM withdrawal added by you", " 2026-11-09 ATM STATION RD        -60.00"};
  EXPECT_GE(findBlock(rows, added), 0) << joined(rows);

  // F12 matches the file anew: the entry added is still the user's, and
  // once its tick is taken away with N it shows as such.
  playOpen(s, "{Esc}{Scan:134}");
  EXPECT_GE(findBlock(allRows(s), added), 0) << joined(allRows(s));
  playOpen(s, "{Esc}{F5}{Down}N{Scan:134}");
  ASSERT_FALSE(isMarked(s.ctx.reg.atmEntries[1].mark));
  const std::vector<std::string> unticked = allRows(s);
  EXPECT_GE(findBlock(unticked, {"   1 ATM withdrawal unticked by you",
                                 " 2026-11-09 ATM STATION RD        -60.00"}),
            0)
      << joined(unticked);
}

// A tick taken away with N is the user's: F12 lists its line apart, not in
// the ticked group and not among the lines the register lacks either.
TEST(StatementPanel, AnEntryUntickedWithNStaysInSightAfterF12) {
  Scenario s;
  copyRegister(s);
  loadInto(s, "ofx1/november.ofx");
  startAndPlay(s, "{Esc}{F4}N{Scan:134}");
  ASSERT_FALSE(isMarked(s.ctx.reg.checks[0].mark));
  const std::vector<std::string> rows = allRows(s);
  EXPECT_GE(findBlock(rows, {"   2 checks ticked by check number",
                             " 2026-11-04 CHECK 103          -1,210.00  103",
                             " 2026-11-20 CHECK 105             -45.00  105",
                             "   1 check unticked by you",
                             " 2026-11-02 CHECK 101            -250.00  101"}),
            0)
      << joined(rows);
}

// The charges as F7 has them: the file's charges in its service charge, or,
// where the work carried on with brought a service charge of its own, the
// file's total beside the one kept.
TEST(StatementPanel, TheChargesAgreeWithF7) {
  Scenario fresh;
  copyRegister(fresh);
  loadInto(fresh, "ofx1/november.ofx");
  startAndPlay(fresh, "");
  const std::vector<std::string> rows = allRows(fresh);
  EXPECT_GE(findBlock(rows, {"   2 charges: F7's service charge      8.50"}), 0) << joined(rows);

  Scenario killed;
  copyRegister(killed);
  loadInto(killed, "ofx1/november.ofx");
  startAndPlay(killed, "{Esc}{F7}1150{Enter}{F1}");
  ASSERT_EQ(killed.ctx.reg.serviceCharge, formatCents(1150));
  Scenario next;
  next.dir.copyFrom(killed.dir);
  loadInto(next, "ofx1/november.ofx");
  next.type(" y"); // the title, then the offer of the work: carried on with
  try {
    next.start();
  } catch (const ScriptEnded &) {
  }
  const std::vector<std::string> kept = allRows(next);
  EXPECT_GE(findBlock(kept, {"   2 charges in the file               8.50",
                             "   F7's service charge, kept          11.50"}),
            0)
      << joined(kept);

  // One typed over the file's in this run was not kept from an earlier one.
  Scenario typed;
  copyRegister(typed);
  loadInto(typed, "ofx1/november.ofx");
  startAndPlay(typed, "{Esc}{F7}1150{Enter}{F1}{Scan:134}");
  const std::vector<std::string> changed = allRows(typed);
  EXPECT_GE(findBlock(changed, {"   2 charges in the file               8.50",
                                "   F7's service charge                11.50"}),
            0)
      << joined(changed);
}

// A fee refunded (a service charge or fee that is a credit) is money in:
// the Other panel's charges cannot take it, so it is a deposit, ticking one
// of its amount or offered to be added, and there are no charges to speak
// of, kept or not.
TEST(StatementPanel, AFeeRefundedIsADeposit) {
  const auto opened = [](Scenario &s) {
    LoadedStatement st;
    st.file = "refund.ofx";
    st.statement.lines = {{"2026-11-05", "FEE REFUND", 600, "", LineType::ServiceCharge},
                          {"2026-11-06", "CARD", -1000, "", LineType::Other}};
    st.statement.closingBalance = 9600;
    s.ctx.statement = std::move(st);
  };
  Scenario s;
  s.dir.write(kAtmFile, "\"    10.00\"\r\n");
  s.dir.write(kChecksFile, "\" 101\"\r\n\"   100.00\"\r\n");
  opened(s);
  startAndPlay(s, "");
  std::vector<std::string> rows = allRows(s);
  EXPECT_GE(findBlock(rows, {"   Not in the register", " 2026-11-05 FEE REFUND              6.00"}),
            0)
      << joined(rows);
  for (const std::string &row : rows)
    EXPECT_EQ(row.find("charge"), std::string::npos) << row;
  EXPECT_EQ(s.ctx.reg.serviceCharge, "");
  playOpen(s, "y");
  EXPECT_EQ(s.ctx.reg.depositCount, 1);
  EXPECT_EQ(s.ctx.reg.deposits[0].amount.view(), formatCents(600));
  EXPECT_TRUE(isMarked(s.ctx.reg.deposits[0].mark));
  rows = allRows(s);
  EXPECT_GE(findBlock(rows, {"   Balanced with the bank"}), 0) << joined(rows);

  // A deposit of its amount in the register is ticked by it.
  Scenario listed;
  listed.dir.write(kDepositFile, "\"     6.00\"\r\n");
  opened(listed);
  startAndPlay(listed, "");
  EXPECT_TRUE(isMarked(listed.ctx.reg.deposits[0].mark));
  rows = allRows(listed);
  EXPECT_GE(findBlock(rows, {"   1 deposit ticked by amount alone",
                             " 2026-11-05 FEE REFUND              6.00"}),
            0)
      << joined(rows);
}

// C puts a debit the register lacks into F7's miscellaneous charge, for a
// charge the file does not mark as one; a credit, a check, or a charge the
// field cannot hold beeps. A line so added is not offered again when F12
// matches the file anew.
TEST(StatementPanel, CAddsALineAsAMiscellaneousCharge) {
  const auto opened = [](Scenario &s) {
    LoadedStatement st;
    st.file = "fees.csv";
    st.statement.lines = {{"2026-11-03", "BANK FEE", -600, "", LineType::Other},
                          {"2026-11-04", "INTEREST", 125, "", LineType::Other},
                          {"2026-11-05", "CHECK 7", -1000, "7", LineType::Check}};
    s.ctx.statement = std::move(st);
  };
  Scenario s;
  opened(s);
  startAndPlay(s, "c");
  EXPECT_EQ(s.beeps(), 0);
  EXPECT_EQ(s.ctx.reg.miscellaneousCharge, formatCents(600));
  playOpen(s, "c{Down}c");
  EXPECT_EQ(s.beeps(), 2) << "a credit and a check are no charge";
  EXPECT_EQ(s.ctx.reg.atmCount, 0);
  playOpen(s, "{Esc}{F7}");
  EXPECT_EQ(s.text(kFirstChargeRow + 2, col::Charge, 9), formatCents(600));
  playOpen(s, "{Scan:134}");
  EXPECT_EQ(s.ctx.reg.miscellaneousCharge, formatCents(600));
  const std::vector<std::string> rows = allRows(s);
  EXPECT_GE(findBlock(rows, {"   Not in the register", " 2026-11-04 INTEREST                1.25",
                             " 2026-11-05 CHECK 7               -10.00    7"}),
            0)
      << joined(rows);
  EXPECT_GE(findBlock(rows, {"   1 line added to F7's miscellaneous charge",
                             " 2026-11-03 BANK FEE               -6.00"}),
            0)
      << joined(rows);

  Scenario full;
  copyRegister(full);
  opened(full);
  startAndPlay(full, "{Esc}{F7}{Down}9999500{Enter}{Scan:134}c");
  EXPECT_EQ(full.beeps(), 1) << "99,995.00 and 6.00 do not fit the field";
  EXPECT_EQ(full.ctx.reg.miscellaneousCharge, formatCents(9999500));
}

// Y adds every debit or credit the register lacks: a long document number
// where a check number goes names no check, so the line is added as a
// withdrawal; an amount no entry can hold beeps and adds nothing.
TEST(StatementPanel, YAddsEveryLineTheRegisterCanHold) {
  const struct Case {
    const char *number;
    std::int64_t cents;
    int checks, atm, deposits; // the lists' counts after Y
    int beeps;
  } cases[] = {
      {"20261109342", -6000, 5, 2, 1, 0},
      {"123", -6000, 6, 1, 1, 0},
      {"", 6000, 5, 1, 2, 0},
      {"", -10'000'000, 5, 1, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.number) + " " + std::to_string(c.cents));
    Scenario s;
    copyRegister(s);
    LoadedStatement st;
    st.file = "one.csv";
    st.statement.lines = {{"2026-11-09", "A LINE", c.cents, c.number, LineType::Other}};
    s.ctx.statement = std::move(st);
    startAndPlay(s, "y");
    EXPECT_EQ(s.ctx.reg.checkCount, c.checks);
    EXPECT_EQ(s.ctx.reg.atmCount, c.atm);
    EXPECT_EQ(s.ctx.reg.depositCount, c.deposits);
    EXPECT_EQ(s.beeps(), c.beeps);
  }
}

// The bank's balance beside the statement balance, as F9 shows them, and
// which of them is the higher.
TEST(StatementPanel, TheDifferenceSaysWhichSideIsHigher) {
  const struct Case {
    const char *name;
    std::optional<std::int64_t> closing;
    const char *keys;
    std::vector<std::string> shown;
  } cases[] = {
      {"the withdrawal missing",
       std::nullopt,
       "",
       {"   Bank's closing balance . . .    2,176.50",
        "   Statement balance  . . . . .    2,236.50", "   The bank shows 60.00 less"}},
      {"a closing balance given",
       226150,
       "",
       {"   Bank's closing balance . . .    2,261.50", "     (given with --closing)",
        "   Statement balance  . . . . .    2,236.50", "   The bank shows 25.00 more"}},
      {"the withdrawal added",
       std::nullopt,
       "y",
       {"   Bank's closing balance . . .    2,176.50",
        "   Statement balance  . . . . .    2,176.50", "   Balanced with the bank"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    copyRegister(s);
    StatementOptions options;
    options.closing = c.closing;
    loadInto(s, "ofx1/november.ofx", options);
    startAndPlay(s, c.keys);
    const std::vector<std::string> rows = allRows(s);
    EXPECT_GE(findBlock(rows, c.shown), 0) << joined(rows);
  }
}

} // namespace
} // namespace pelkora::testing
