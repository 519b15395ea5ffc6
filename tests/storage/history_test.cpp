#include "storage/history.h"

#include "storage/file_test_support.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <limits>

namespace pelkora {
namespace {

using testing::fixedMoment;
using testing::putCheck;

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
  reg.statementBalance = "      .00";
  const std::string record = reconcileRecord(reg, fixedMoment());
  EXPECT_NE(record.find("\r\n  Statement balance                 0.00\r\n"
                        "  Nothing was ticked\r\n\r\n"),
            std::string::npos)
      << record;
}

TEST(HistoryTest, TheUndoRecord) {
  const SetSummary away{"382.40", 1, 0, 1};
  const SetSummary back{"none", 3, 1, 2};
  EXPECT_EQ(undoRecord(away, back, fixedMoment()),
            "Undone 2026-12-31 09:30\r\n"
            "  Taken away: statement balance 382.40, 1 check, 0 ATM withdrawals, 1 deposit\r\n"
            "  Put back:   statement balance none, 3 checks, 1 ATM withdrawal, 2 deposits\r\n"
            "\r\n");
}

} // namespace
} // namespace pelkora
