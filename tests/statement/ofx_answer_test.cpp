// The OFX reader's answer read without a child: each line held to its form
// (a reader of another build is refused, not guessed at), and a
// transaction put on its line of the file only where the scan and libofx
// counted alike.

#include "statement/ofx_answer_read.h"

#include <gtest/gtest.h>

#include <string>

namespace pelkora {
namespace {

const std::string kHeader(kOfxAnswerHeader);
const std::string kEnd(kOfxAnswerEnd);

// One line between the header and the end, in its form or out of it; the
// line in form beside each shows that only the fault refuses it.
TEST(OfxAnswer, EachLineIsHeldToItsForm) {
  const std::string id255(255, 'I');
  const struct {
    const char *what;
    std::string line;
    bool inForm;
  } cases[] = {
      {"an account", "A\t1001\tbank", true},
      {"a card's account", "A\t1001\tcard", true},
      {"an account of a kind of none", "A\t1001\tbrokerage", false},
      {"an account a field short", "A\t1001", false},
      {"an account with a field more", "A\t1001\tbank\t", false},
      {"an account number with a control character",
       "A\t10\x1b"
       "01\tbank",
       false},
      {"a balance", "B\t1001\t-4500", true},
      {"a balance in dollars", "B\t1001\t-45.00", false},
      {"a balance left empty", "B\t1001\t", false},
      {"a balance of 19 digits", "B\t1001\t1234567890123456789", false},
      {"a transaction", "T\t1001\t1\t-4500\t2026-11-02\t104\t" + id255 + "\tCHECK 104", true},
      {"a transaction of nothing but its type and amount", "T\t\t5\t0\t\t\t\t", true},
      {"a type below the first", "T\t1001\t-1\t-4500\t2026-11-02\t\t\tX", false},
      {"a type past the last", "T\t1001\t6\t-4500\t2026-11-02\t\t\tX", false},
      {"cents in dollars", "T\t1001\t1\t-45.00\t2026-11-02\t\t\tX", false},
      {"a date as OFX writes it", "T\t1001\t1\t-4500\t20261102\t\t\tX", false},
      {"a date with slashes", "T\t1001\t1\t-4500\t2026/11/02\t\t\tX", false},
      {"a date with a letter", "T\t1001\t1\t-4500\t2026-11-0x\t\t\tX", false},
      {"a check number with a leading zero", "T\t1001\t1\t-4500\t2026-11-02\t0104\t\tX", false},
      {"a check number of letters", "T\t1001\t1\t-4500\t2026-11-02\tA1\t\tX", false},
      {"an id longer than kept", "T\t1001\t1\t-4500\t2026-11-02\t\t" + id255 + "I\tX", false},
      {"a description with a control character", "T\t1001\t1\t-4500\t2026-11-02\t\t\tX\x01Y",
       false},
      {"a description with a blank after it", "T\t1001\t1\t-4500\t2026-11-02\t\t\tX ", false},
      {"a transaction a field short", "T\t1001\t1\t-4500\t2026-11-02\t\t", false},
      {"a transaction with a field more", "T\t1001\t1\t-4500\t2026-11-02\t\t\tX\t", false},
      {"a transaction without an amount", "X\t1001\tamount\tGROCER", true},
      {"a transaction without a date", "X\t1001\tdate\t", true},
      {"a transaction without something else", "X\t1001\ttime\tGROCER", false},
      {"a transaction without an amount a field short", "X\t1001\tamount", false},
      {"a letter of no line", "Q\t1001\tbank", false},
      {"a letter in lower case", "a\t1001\tbank", false},
      {"an empty line", "", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Answered answered;
    EXPECT_EQ(parseAnswer(kHeader + c.line + "\n" + kEnd, OfxScan{}, answered), c.inForm);
  }
}

// The answer as a whole: it begins with the header of this build's form and
// ends in the end, on a line of its own.
TEST(OfxAnswer, AnAnswerBeginsWithItsFormAndEndsInItsEnd) {
  const struct {
    const char *what;
    std::string text;
    bool inForm;
  } cases[] = {
      {"nothing between", kHeader + kEnd, true},
      {"another form's header", "pelkora-ofx 2\n" + kEnd, false},
      {"no header", "B\t1001\t100\n" + kEnd, false},
      {"no end", kHeader + "B\t1001\t100\n", false},
      {"the end on the last line", kHeader + "B\t1001\t100" + kEnd, false},
      {"lines after an end", kHeader + kEnd + "B\t1001\t100\n" + kEnd, false},
      {"nothing", "", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Answered answered;
    EXPECT_EQ(parseAnswer(c.text, OfxScan{}, answered), c.inForm);
  }
}

// A transaction libofx gave no amount is refused on the line the scan found
// it on; where the scan counted another number of transactions than libofx
// gave, which of them it is is not known, and no line is named.
TEST(OfxAnswer, ARefusedTransactionIsOnItsLineOnlyWhereTheCountsAgree) {
  const std::string answer = kHeader + "A\t1001\tbank\n" +
                             "T\t1001\t1\t-4500\t2026-11-02\t104\t\tCHECK 104\n" +
                             "X\t1001\tamount\tGROCER\n" + "B\t1001\t10000\n" + kEnd;
  const std::string refusal =
      "the transaction \"GROCER\" has no amount libofx could read; download the statement "
      "again, or as CSV";
  const struct {
    const char *what;
    std::size_t scanned;
    std::string refusal;
  } cases[] = {
      {"as many", 2, "line 31: " + refusal},
      {"one more scanned", 3, refusal},
      {"one fewer scanned", 1, refusal},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    OfxScan scan;
    scan.transactions = c.scanned;
    scan.transactionLines = {29, 31, 33};
    scan.transactionLines.resize(c.scanned);
    Answered answered;
    ASSERT_TRUE(parseAnswer(answer, scan, answered));
    Statement st;
    EXPECT_EQ(statementOfAnswer(answered, scan, "", st), c.refusal);
    EXPECT_TRUE(st.lines.empty());
  }
}

} // namespace
} // namespace pelkora
