// The exact bytes written for a register.

#include "storage/data_files.h"
#include "storage/file_test_support.h"

#include <functional>
#include <gtest/gtest.h>

namespace pelkora {
namespace {

using testing::putCheck;

// With no checks entered, the check file still has its two header lines: the number field of the
// slot just past the list, then the statement balance, which is empty here.
TEST(DataFilesWrite, FirstRunFilesFromTheStartValues) {
  const RegisterData reg = startRegister();
  EXPECT_EQ(checksFileText(reg), "\" 100\"\r\n\"\"\r\n");
  EXPECT_EQ(atmFileText(reg), "");
  EXPECT_EQ(depositFileText(reg), "");
  EXPECT_EQ(configFileText(reg), "7,0,3,11\r\n");
}

// Each case fills a fresh start register and gives the exact bytes expected, so padding, quotes
// and line ends all count.
struct ChecksCase {
  const char *name;
  std::function<void(RegisterData &)> fill;
  std::string bytes;
};

// Numbers run from 1101 to 1300 for 200 checks, so the header's 1301 is the one after the last.
std::string twoHundredChecksFile() {
  std::string out = "\"1301\"\r\n\"    50.00\"\r\n";
  for (int i = 0; i < kMaxChecks; ++i)
    out += "\"" + std::to_string(1101 + i) + "\",\"     1.00\"\r\n";
  return out;
}

const ChecksCase kChecksCases[] = {
    {"marked checks are left out, a blank mark is no mark",
     [](RegisterData &reg) {
       putCheck(reg, 0, " 101", "    12.50");
       putCheck(reg, 1, " 102", " 1,234.56", true);
       putCheck(reg, 2, " 103", "     5.00");
       // A stored blank must not count as a mark, so check 103 is still written while 102 is
       // dropped.
       reg.checks[2].mark.store(" ");
       reg.checkCount = 3;
       reg.checks[3].number.store(" 104");
       reg.statementBalance = "   110.00";
     },
     "\" 104\"\r\n\"   110.00\"\r\n\" 101\",\"    12.50\"\r\n\" 103\",\"     5.00\"\r\n"},
    {"every check marked leaves the two header lines",
     [](RegisterData &reg) {
       putCheck(reg, 0, " 101", "    12.50", true);
       putCheck(reg, 1, " 102", "     1.00", true);
       reg.checkCount = 2;
       reg.checks[2].number.store(" 103");
       reg.statementBalance = "      .00";
     },
     "\" 103\"\r\n\"      .00\"\r\n"},
    {"a negative balance in its 11-character form",
     [](RegisterData &reg) { reg.statementBalance = "<    12.34>"; },
     "\" 100\"\r\n\"<    12.34>\"\r\n"},
    {"200 checks: line 1 is the spare number field",
     [](RegisterData &reg) {
       for (int i = 0; i < kMaxChecks; ++i)
         putCheck(reg, i, std::to_string(1101 + i), "     1.00");
       reg.checkCount = kMaxChecks;
       // This index equals the maximum, so the array needs one slot more than the checks it can
       // hold.
       reg.checks[kMaxChecks].number.store("1301");
       reg.statementBalance = "    50.00";
     },
     twoHundredChecksFile()},
    {"fields never written go out as blanks of their width",
     [](RegisterData &reg) {
       // The unwritten number goes out as four blanks and the amount as nine, but the empty
       // balance is not padded.
       reg.checks[0].number.store(" 101");
       reg.checkCount = 1; // slot 1's number and slot 0's amount never written
     },
     "\"    \"\r\n\"\"\r\n\" 101\",\"         \"\r\n"},
    {"bytes a quoted item cannot carry go out as blanks",
     [](RegisterData &reg) {
       // The length 6 keeps the text after the NUL, which would otherwise end the string at "12".
       // The quote, the 0x1A and the NUL each become one blank, and the amount is then padded to
       // nine.
       putCheck(reg, 0, "1\"2\x1a", std::string("12\0.00", 6));
       reg.checkCount = 1;
       reg.checks[1].number.store(" 102");
     },
     "\" 102\"\r\n\"\"\r\n\"1 2 \",\"12 .00   \"\r\n"},
    {"records kept from an over-long file follow the list unchanged",
     [](RegisterData &reg) {
       putCheck(reg, 0, " 101", "     1.00", true);
       putCheck(reg, 1, " 102", "     2.00");
       reg.checkCount = 2;
       reg.checks[2].number.store(" 103");
       // The second line is no well-formed record, yet it must come out byte for byte, with only
       // the line end added.
       reg.extraCheckLines = {"\" 901\",\"     9.00\"", "902, 9.50 junk"};
     },
     "\" 103\"\r\n\"\"\r\n\" 102\",\"     2.00\"\r\n\" 901\",\"     9.00\"\r\n902, 9.50 junk\r\n"},
};

TEST(DataFilesWrite, ChecksFile) {
  for (const ChecksCase &c : kChecksCases) {
    SCOPED_TRACE(c.name);
    RegisterData reg = startRegister();
    c.fill(reg);
    EXPECT_EQ(checksFileText(reg), c.bytes);
  }
}

TEST(DataFilesWrite, AtmAndDepositFiles) {
  RegisterData reg = startRegister();
  reg.atmEntries[0].amount.store("    20.00");
  reg.atmEntries[1].amount.store(" 1,000.00");
  // A marked entry is skipped without ending the list: entry 2 after it is still written.
  reg.atmEntries[1].mark.store(std::string(1, kCheckMark));
  reg.atmEntries[2].amount.store("    40.00");
  reg.atmEntries[3].amount.store("    99.00"); // beyond the count: free, never saved
  reg.atmCount = 3;
  reg.deposits[0].amount.store(" 1,250.00");
  reg.deposits[0].mark.store(std::string(1, kCheckMark));
  reg.depositCount = 1;
  EXPECT_EQ(atmFileText(reg), "\"    20.00\"\r\n\"    40.00\"\r\n");
  // The only deposit is marked, and this file has no header lines, so nothing is left to write.
  EXPECT_EQ(depositFileText(reg), "");

  reg.extraDepositLines = {"\"   300.00\"", "\"unclosed"};
  EXPECT_EQ(depositFileText(reg), "\"   300.00\"\r\n\"unclosed\r\n");
}

TEST(DataFilesWrite, ConfigFile) {
  RegisterData reg = startRegister();
  // Four different values, so that two fields written in the wrong order would show.
  reg.colours = ColourSettings{0, 15, 4, 9};
  EXPECT_EQ(configFileText(reg), "0,15,4,9\r\n");
}

} // namespace
} // namespace pelkora
