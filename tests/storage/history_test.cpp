/*
 * Checks the text of the history in both directions: reconcileRecord and undoRecord write records,
 * and lastSavedBalance finds in them the balance that the next month starts from. Because
 * fixedMoment gives every record the same time, whole records can be compared byte for byte. The
 * reading test joins records in the order they would be appended, so the last one must decide,
 * even when it yields no balance.
 */
#include "storage/history.h"

#include "storage/file_test_support.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <limits>

namespace pelkora {
namespace {

using testing::fixedMoment;
using testing::putCheck;

// Amounts are whole cents, printed with at least one digit before the point, two after it and a
// comma between thousands. The lowest 64-bit value is included because its positive counterpart
// does not fit the type, so simply negating it would overflow.
TEST(HistoryTest, PlainAmounts) {
  const struct {
    std::int64_t cents;
    const char *text;
  } cases[] = {
      {0, "0.00"},
      {5, "0.05"},
      {-5, "-0.05"},
      {100000, "1,000.00"},
      {-12345678, "-123,456.78"},
      {123456789012, "1,234,567,890.12"},
      {std::numeric_limits<std::int64_t>::min(), "-92,233,720,368,547,758.08"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(plainAmount(c.cents), c.text) << c.cents;
}

TEST(HistoryTest, TheRecordOfAKnownMonthLineByLine) {
  RegisterData reg = startRegister();
  putCheck(reg, 0, " 101", "    25.00", true);
  // Left unticked, so check 102 must be missing from the record although it lies within the count.
  // The first deposit below is left out for the same reason.
  putCheck(reg, 1, " 102", " 1,200.50");
  putCheck(reg, 2, " 103", "     3.10", true);
  reg.checkCount = 3;
  reg.atmEntries[0].amount.store("    40.00");
  reg.atmEntries[0].mark.store(std::string(1, kCheckMark));
  reg.atmCount = 1;
  reg.deposits[0].amount.store(" 2,000.00");
  reg.deposits[1].amount.store("    15.00");
  reg.deposits[1].mark.store(std::string(1, kCheckMark));
  reg.depositCount = 2;
  reg.previousBalance = "   500.00";
  reg.serviceCharge = "     4.50";
  reg.automaticWithdrawal = "    60.00";
  // The other amounts would come to 382.40 above zero: 500.00 - 4.50 - 60.00 - 28.10 - 40.00 +
  // 15.00. The record must show -382.40 all the same, so it takes the balance from this field and
  // does not work it out.
  reg.statementBalance = "<   382.40>"; // the negative display form
  // A mark beyond the count is not part of the month.
  putCheck(reg, 3, " 104", "     9.99", true);
  // A damaged file's number cannot break the record's lines.
  putCheck(reg, 4, "\r\n9", "     1.00", true);
  std::swap(reg.checks[3], reg.checks[4]);
  reg.checkCount = 4;

  EXPECT_EQ(reconcileRecord(reg, fixedMoment()), "Reconciled 2026-12-31 09:30\r\n"
                                                 "  Previous balance                500.00\r\n"
                                                 "  Service charge                    4.50\r\n"
                                                 "  Miscellaneous charge              0.00\r\n"
                                                 "  Automatic withdrawal             60.00\r\n"
                                                 "  Statement balance              -382.40\r\n"
                                                 "  Check 101                        25.00\r\n"
                                                 "  Check 103                         3.10\r\n"
                                                 "  Check ??9                         1.00\r\n"
                                                 "  ATM withdrawal                   40.00\r\n"
                                                 "  Deposit                          15.00\r\n"
                                                 "\r\n");
}

TEST(HistoryTest, AMonthWithNothingTickedSaysSo) {
  RegisterData reg = startRegister();
  // An amount without a digit before the point must still be recorded as 0.00.
  reg.statementBalance = "      .00";
  const std::string record = reconcileRecord(reg, fixedMoment());
  // Searching for both lines as one piece proves that no item stands between the balance and the
  // closing words.
  EXPECT_NE(record.find("\r\n  Statement balance                 0.00\r\n"
                        "  Nothing was ticked\r\n\r\n"),
            std::string::npos)
      << record;
}

TEST(HistoryTest, TheUndoRecord) {
  // After the balance come the numbers of checks, ATM withdrawals and deposits. The values cover
  // the wording of 0, 1 and more: only 1 takes the singular.
  const SetSummary away{"382.40", 1, 0, 1};
  const SetSummary back{"none", 3, 1, 2};
  EXPECT_EQ(undoRecord(away, back, fixedMoment()),
            "Undone 2026-12-31 09:30\r\n"
            "  Taken away: statement balance 382.40, 1 check, 0 ATM withdrawals, 1 deposit\r\n"
            "  Put back:   statement balance none, 3 checks, 1 ATM withdrawal, 2 deposits\r\n"
            "\r\n");
}

// What the last record leaves as the next previous balance, read back from
// records as the program writes them, and from histories it did not write.
TEST(HistoryTest, TheBalanceTheLastRecordLeaves) {
  RegisterData month = startRegister();
  month.previousBalance = "   500.00";
  month.statementBalance = "<   382.40>";
  const std::string saved = reconcileRecord(month, fixedMoment());
  month.statementBalance = " 1,234.56";
  // The note carries the same balance in cents, 123456 for 1,234.56. The balance must still be
  // found in a record made with a statement.
  const StatementNote note{"november.ofx", 123456, 0};
  const std::string next = reconcileRecord(month, fixedMoment(), &note);
  // The two sides carry different balances, so a reader that took the one taken away would return
  // 123456 and not -38240.
  const std::string undone = undoRecord({"1,234.56", 0, 0, 0}, {"-382.40", 2, 0, 1}, fixedMoment());
  const std::string redone = undoRecord({"-382.40", 2, 0, 1}, {"1,234.56", 0, 0, 0}, fixedMoment());
  // Here "none" is the answer: the earlier save's -382.40 must not be used in its place.
  const std::string undoneToNone =
      undoRecord({"382.40", 0, 0, 0}, {"none", 0, 0, 0}, fixedMoment());
  std::string lfOnly = saved;
  std::erase(lfOnly, '\r');
  // The last record cut short before its balance: the one before does not
  // stand in for it.
  const std::string cut = saved + next.substr(0, next.find("  Statement balance"));

  const struct {
    const char *name;
    std::string history;
    // In cents, or nullopt where the last record gives no usable balance. The reader is strict
    // about form: 1,234.56 is taken, but 1234.56 without its comma is not, nor is an amount whose
    // cents overflow 64 bits.
    std::optional<std::int64_t> balance;
  } cases[] = {
      {"one save", saved, -38240},
      {"the last of two saves, with a statement", saved + next, 123456},
      {"an undo: the set it put back", saved + next + undone, -38240},
      {"an undo of an undo: a balance of thousands", saved + next + undone + redone, 123456},
      {"an undo to a set without a balance", saved + undoneToNone, std::nullopt},
      {"no record", "", std::nullopt},
      {"lines ended by LF alone", lfOnly, -38240},
      {"the last record cut short", cut, std::nullopt},
      {"a balance written by hand",
       "Reconciled 2026-11-30 20:15\r\n  Statement balance  1234.56\r\n", std::nullopt},
      {"a balance no number of cents holds",
       "Reconciled 2026-11-30 20:15\r\n  Statement balance  99,999,999,999,999,999,999.00\r\n",
       std::nullopt},
      {"no history at all", std::string("\0\xff\r\nReconciled\r\n", 14), std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(lastSavedBalance(c.history), c.balance) << c.name;
}

} // namespace
} // namespace pelkora
