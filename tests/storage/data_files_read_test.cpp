// Reading the data files by the reading rules, and files that are short,
// damaged, over-long or hostile.

#include "register/amount.h"
#include "storage/data_files.h"
#include "storage/file_test_support.h"
#include "storage/whole_files.h"

#include <gtest/gtest.h>
#include <random>
#include <utility>
#include <vector>

namespace pelkora {
namespace {

using namespace std::string_literals;

// Zero bytes are what a field reads as before anything has been stored in it: four for a check's
// number, nine for an amount. Comparing with them tells "never written" apart from "stored as
// blanks".
const std::string kNever4(4, '\0');
const std::string kNever9(9, '\0');

using Checks = std::vector<std::pair<std::string, std::string>>;

// One input for readChecksFile and the register content it must lead to. The bytes are a
// std::string so that a case can hold code 0 in the middle.
struct ChecksReadCase {
  const char *name;
  std::string bytes;
  // This text is held as it was read, not filled out to the four places of a number field: 104
  // without quotes stays three characters long, while the check number beside it becomes "101 ".
  std::string savedNextNumber;
  std::string previousBalance;
  // Pairs of number and amount in file order. The length of the list is also the expected
  // checkCount, so an empty list means that no check may be counted.
  Checks checks;
};

// Some literals are split after an escape because the next digit would be taken into it: \0
// followed by 101 would read as the octal code \010 and a 1, and \x1a would swallow a following 0.
// The s suffix keeps the bytes after a code 0, which a plain literal would lose on its way into
// std::string.
const ChecksReadCase kChecksReadCases[] = {
    {"the written form",
     "\" 104\"\r\n\"   110.00\"\r\n\" 101\",\"    12.50\"\r\n\" 102\",\" 1,234.56\"\r\n",
     " 104",
     "   110.00",
     {{" 101", "    12.50"}, {" 102", " 1,234.56"}}},
    {"line ends only end items",
     "\" 104\",\"   110.00\",\" 101\"\r\n\"    12.50\"\r\n",
     " 104",
     "   110.00",
     {{" 101", "    12.50"}}},
    {"spaces before an item and text after a closing quote are skipped",
     "  \" 104\"  junk\r\n \"   110.00\"x\r\n   \" 101\"zz  ,   \"    12.50\"  \r\n",
     " 104",
     "   110.00",
     {{" 101", "    12.50"}}},
    {"items without quotes run to the comma or line end",
     "104\r\n110.00\r\n101  ,12.50\r\n",
     "104",
     "   110.00",
     {{"101 ", "    12.50"}}},
    // Filled out on the right, as other texts are, such an amount would
    // show one value and count as another; one without a display form the
    // field holds is left blank.
    {"amounts written by hand are held in their display form",
     "\" 104\"\r\n\"<1250.00>\"\r\n\" 101\",\"1.00\"\r\n\" 102\",\" 1250.00\"\r\n"
     "\" 103\",\"12,50.00\"\r\n\" 104\",\"123456.00\"\r\n",
     " 104",
     "< 1,250.00>",
     {{" 101", "     1.00"}, {" 102", " 1,250.00"}, {" 103", "         "}, {" 104", "         "}}},
    {"empty items between commas", "\" 104\",,\" 101\",\r\n", " 104", "", {{" 101", "         "}}},
    {"texts are stored by the field widths, an amount in no form left blank",
     "\" 104\"\r\n\"\"\r\n\"12345\",\"1\"\r\n",
     " 104",
     "",
     {{"1234", "         "}}},
    {"code 26 ends the file",
     "\" 104\"\r\n\"\"\r\n\" 101\",\"     1.00\"\r\n\x1a\" 102\",\"     2.00\"\r\n",
     " 104",
     "",
     {{" 101", "     1.00"}}},
    {"code 26 inside a quoted item ends it and the file",
     "\" 104\"\r\n\"  1\x1a"
     "0.00\"\r\n\" 101\",\"     1.00\"\r\n",
     " 104",
     "",
     {}},
    {"an empty file", "", "", "", {}},
    {"a single header line", "\" 104\"\r\n", " 104", "", {}},
    {"a last check without its amount is counted, its amount left as it was",
     "\" 104\"\r\n\"\"\r\n\" 101\",\"     1.00\"\r\n\" 102\"\r\n",
     " 104",
     "",
     {{" 101", "     1.00"}, {" 102", kNever9}}},
    {"trailing blank lines make no check",
     "\" 104\"\r\n\"\"\r\n\" 101\",\"     1.00\"\r\n\r\n  \r\n",
     " 104",
     "",
     {{" 101", "     1.00"}}},
    {"blank lines between checks are passed over",
     "\" 104\"\r\n\"\"\r\n\" 101\",\"     1.00\"\r\n\r\n\" 102\",\"     2.00\"\r\n",
     " 104",
     "",
     {{" 101", "     1.00"}, {" 102", "     2.00"}}},
    {"an empty first line is an empty next number",
     "\r\n\"   110.00\"\r\n\" 101\",\"     1.00\"\r\n",
     "",
     "   110.00",
     {{" 101", "     1.00"}}},
    {"a lone LF or CR ends a line too",
     "\" 104\"\n\"     1.00\"\n\" 101\",\"     1.00\"\r\" 102\",\"     2.00\"\n",
     " 104",
     "     1.00",
     {{" 101", "     1.00"}, {" 102", "     2.00"}}},
    {"a quote that never closes takes the rest of the file",
     "\" 104\"\r\n\"\"\r\n\" 101\",\"     1.00\r\n",
     " 104",
     "",
     {{" 101", "     1.00"}}},
    {"code 0 bytes are read like any other",
     "\" 104\"\r\n\"\"\r\n\"\0"
     "101\",\"     1.00\"\r\n"s,
     " 104",
     "",
     {{"\0"
       "101"s,
       "     1.00"}}},
};

TEST(DataFilesRead, ChecksFileByTheReadingRules) {
  for (const ChecksReadCase &c : kChecksReadCases) {
    SCOPED_TRACE(c.name);
    // A new register for each case, because a read leaves the slots it does not fill as they were,
    // and an amount that should still be zero bytes would show the previous case's text.
    RegisterData reg = startRegister();
    readChecksFile(c.bytes, reg);
    EXPECT_EQ(reg.savedNextNumber, c.savedNextNumber);
    EXPECT_EQ(reg.previousBalance, c.previousBalance);
    // A wrong count has to stop the test here, since the loop below uses the expected size to
    // index the register.
    ASSERT_EQ(reg.checkCount, static_cast<int>(c.checks.size()));
    for (std::size_t i = 0; i < c.checks.size(); ++i) {
      EXPECT_EQ(reg.checks[i].number.text(), c.checks[i].first) << "check " << i;
      EXPECT_EQ(reg.checks[i].amount.text(), c.checks[i].second) << "check " << i;
    }
    // No case here comes near kMaxChecks, so nothing may be set aside as a record beyond the list.
    EXPECT_TRUE(reg.extraCheckLines.empty());
  }
}

// The register is filled in places a load must not touch, then a short file is read over it. The
// readers store numbers, amounts and counts; marks and the slots past the new count have to come
// through unchanged.
TEST(DataFilesRead, LoadLeavesMarksAndFreeSlotsAlone) {
  RegisterData reg = startRegister();
  reg.checks[0].mark.store(std::string(1, kCheckMark));
  // Slot 5 lies past the two checks read below, so its old text must still be there afterwards.
  testing::putCheck(reg, 5, " 555", "    55.00");
  // The array has one slot more than the list can hold, so index kMaxChecks is valid although no
  // loaded check may land there.
  reg.checks[kMaxChecks].number.store("1999");
  reg.atmEntries[0].mark.store(std::string(1, kCheckMark));
  readChecksFile("\" 104\"\r\n\"\"\r\n\" 101\",\"     1.00\"\r\n\" 102\",\"     2.00\"\r\n", reg);
  readAtmFile("\"    20.00\"\r\n", reg);
  EXPECT_EQ(reg.checkCount, 2);
  EXPECT_TRUE(isMarked(reg.checks[0].mark));
  EXPECT_TRUE(isMarked(reg.atmEntries[0].mark));
  EXPECT_EQ(reg.checks[5].number.text(), " 555");
  EXPECT_EQ(reg.checks[5].amount.text(), "    55.00");
  EXPECT_EQ(reg.checks[kMaxChecks].number.text(), "1999");
  // With two checks loaded, slot 2 is the first free one. The reader keeps the file's next number
  // in savedNextNumber and leaves this slot at its zero bytes.
  EXPECT_EQ(reg.checks[2].number.text(), kNever4) << "next-number slot waits for start-up";
}

struct EntriesReadCase {
  const char *name;
  std::string bytes;
  std::vector<std::string> amounts;
};

// An entry is a single item, so commas and line ends separate entries alike, where a check takes
// two items.
const EntriesReadCase kEntriesReadCases[] = {
    {"the written form", "\"    20.00\"\r\n\" 1,000.00\"\r\n", {"    20.00", " 1,000.00"}},
    {"two items on one line are two entries",
     "\"    20.00\",\"    30.00\"\r\n",
     {"    20.00", "    30.00"}},
    {"an empty file", "", {}},
    {"trailing blank lines make no entry", "\"    20.00\"\r\n\r\n\r\n", {"    20.00"}},
    {"an item without quotes", "20.00\n", {"    20.00"}},
    // Written back, the quote becomes a blank; judged so, the amount reads
    // the same in the next run.
    {"an amount without quotes that ends in a quote", "22.00\"\r\n", {"    22.00"}},
    {"code 26 ends the file", "\"    20.00\"\r\n\x1a\"    30.00\"\r\n", {"    20.00"}},
};

TEST(DataFilesRead, AtmAndDepositFiles) {
  for (const EntriesReadCase &c : kEntriesReadCases) {
    SCOPED_TRACE(c.name);
    RegisterData reg = startRegister();
    // Both readers get the same bytes and fill one register: they follow the same rules but keep
    // separate lists and counts, so neither may disturb the other.
    readAtmFile(c.bytes, reg);
    readDepositFile(c.bytes, reg);
    ASSERT_EQ(reg.atmCount, static_cast<int>(c.amounts.size()));
    ASSERT_EQ(reg.depositCount, static_cast<int>(c.amounts.size()));
    for (std::size_t i = 0; i < c.amounts.size(); ++i) {
      EXPECT_EQ(reg.atmEntries[i].amount.text(), c.amounts[i]);
      EXPECT_EQ(reg.deposits[i].amount.text(), c.amounts[i]);
    }
  }
}

struct ConfigCase {
  const char *name;
  std::string bytes;
  ColourSettings colours;
};

// Start colours are 7, 0, 3, 11; a setting that cannot be taken keeps its own.
const ConfigCase kConfigCases[] = {
    {"the written form", "1,14,2,12\r\n", {1, 14, 2, 12}},
    {"an empty file", "", {7, 0, 3, 11}},
    {"fewer than four numbers", "1,2\r\n", {1, 2, 3, 11}},
    {"letters", "a,b,c,d\r\n", {7, 0, 3, 11}},
    {"numbers too large for any integer",
     "99999999999,1,2,99999999999999999999\r\n",
     {7, 1, 2, 11}},
    {"colours outside their ranges", "8,16,-1,15\r\n", {7, 0, 3, 15}},
    {"a cursor colour no background can show", "1,2,8,4\r\n", {1, 2, 3, 4}},
    {"the largest colours", "7,15,7,15\r\n", {7, 15, 7, 15}},
    {"not whole decimal numbers", "1.5,2x,0x3,4\r\n", {7, 0, 3, 4}},
    {"blanks, quotes and a plus sign", " 1 , 2 ,\"3\",+4\r\n", {1, 2, 3, 4}},
    {"one number a line", "1\r\n2\r\n3\r\n4\r\n", {1, 2, 3, 4}},
};

// Each number is judged by itself and a refused one still uses up its position: 1.5,2x,0x3,4
// leaves the first three colours at 7, 0, 3 and sets the fourth to 4.
TEST(DataFilesRead, ConfigFile) {
  for (const ConfigCase &c : kConfigCases) {
    SCOPED_TRACE(c.name);
    // Refused settings keep what the register already holds, so the expected 7, 0, 3, 11 appear
    // only if each case begins with the start colours.
    RegisterData reg = startRegister();
    readConfigFile(c.bytes, reg);
    EXPECT_EQ(reg.colours, c.colours);
  }
}

// What a run does between loading and saving when nothing is typed: the
// proposed number goes back into its slot and the previous balance becomes
// the statement balance.
void asIfRunUnchanged(RegisterData &reg) {
  // The file texts are built from the slot and the statement balance, while the readers fill
  // savedNextNumber and previousBalance. Without these two steps the first two lines would not
  // come back as they were read.
  nextNumberSlot(reg).store(reg.savedNextNumber);
  reg.statementBalance = reg.previousBalance;
}

// Gives a check line already in the written form, so that it can be compared byte for byte after a
// save. For i = 200 the number is 1200 and the amount 10 + 200 % 90 = 30 thousand, "30,000.00";
// the remainder keeps the thousands at two digits and the amount at nine characters.
std::string checkLine(int i) {
  return "\"" + std::to_string(1000 + i) + "\",\"" + std::to_string(10 + i % 90) + ",000.00\"\r\n";
}

// Fills both lists past their ends, saves, and then ticks off three checks to see the records kept
// aside move up.
TEST(DataFilesRead, RecordsBeyondTheListsAreKeptAndWrittenBack) {
  std::string checks = "\"1205\"\r\n\"   100.00\"\r\n";
  for (int i = 0; i < kMaxChecks + 5; ++i)
    checks += checkLine(i);
  std::string atm;
  for (int i = 0; i < kMaxEntries + 3; ++i)
    atm += "\"    " + std::to_string(10 + i) + ".00\"\r\n";

  RegisterData reg = startRegister();
  readChecksFile(checks, reg);
  readAtmFile(atm, reg);
  EXPECT_EQ(reg.checkCount, kMaxChecks);
  ASSERT_EQ(reg.extraCheckLines.size(), 5u);
  // A kept record is stored without its line end, so CR LF is added before it is compared with the
  // line it came from.
  EXPECT_EQ(reg.extraCheckLines[0] + "\r\n", checkLine(kMaxChecks));
  EXPECT_EQ(reg.atmCount, kMaxEntries);
  EXPECT_EQ(reg.extraAtmLines.size(), 3u);
  EXPECT_EQ(reg.checks[kMaxChecks].number.text(), kNever4) << "the spare field is not a list slot";

  asIfRunUnchanged(reg);
  // The text must equal the input as a whole: the two header lines, the list, then the kept
  // records in their old order.
  EXPECT_EQ(checksFileText(reg), checks);
  EXPECT_EQ(atmFileText(reg), atm);

  // Once entries are ticked off, the kept records move into the list.
  for (int i = 0; i < 3; ++i)
    reg.checks[i].mark.store(std::string(1, kCheckMark));
  // Ticked checks are left out of the saved text, so 202 of the 205 remain: 200 fill the list and
  // 2 stay aside. Checks 0 to 2 are gone, which puts record 200, number 1200, into slot 197 and
  // makes record 203 the first one kept.
  RegisterData next = startRegister();
  readChecksFile(checksFileText(reg), next);
  EXPECT_EQ(next.checkCount, kMaxChecks);
  EXPECT_EQ(next.extraCheckLines.size(), 2u);
  EXPECT_EQ(next.checks[kMaxChecks - 3].number.text(), "1200");
  EXPECT_EQ(next.extraCheckLines[0] + "\r\n", checkLine(203));
}

TEST(DataFilesRead, OddKeptRecordsSurviveRepeatedSaves) {
  // The list is filled exactly, so that each record of the tail goes to extraAtmLines instead of a
  // slot.
  std::string atm;
  for (int i = 0; i < kMaxEntries; ++i)
    atm += "\"    10.00\"\r\n";
  const std::vector<std::string> odd = {"x", "\"a\"junk", ",", "\"a\"\r", "\"unclosed\r\n"};
  // Five records: x, a quoted a with text after it, an empty item between two commas, a quoted a,
  // and a quote that never closes. The last has to stand at the end because it takes the rest of
  // the file with it.
  const std::string tail = "x\r\n\"a\"junk,,\"a\"\r\r\n\"unclosed\r\n";
  RegisterData reg = startRegister();
  readAtmFile(atm + tail, reg);
  ASSERT_EQ(reg.extraAtmLines.size(), 5u);
  // The first save may lay the records out differently from the input, one to a line instead of
  // between commas. What must hold is that reading this text and saving again changes nothing
  // more.
  const std::string once = atmFileText(reg);
  RegisterData again = startRegister();
  readAtmFile(once, again);
  EXPECT_EQ(again.extraAtmLines, reg.extraAtmLines);
  EXPECT_EQ(atmFileText(again), once);
}

// A file just within the reading limit whose records beyond the list would
// be written back larger than the limit, each on a line of its own: the save
// must never write a file the next start refuses. What is not kept is lost
// from the rewrite, so the file counts as damaged and is kept as it was.
TEST(DataFilesRead, KeptRecordsNeverGrowAFilePastWhatTheNextStartReads) {
  const std::string checksHead = "\" 106\"\r\n\" 2,000.00\"\r\n";
  std::string atmHead;
  for (int i = 0; i < kMaxEntries; ++i)
    atmHead += "\"    10.00\"\r\n";
  const struct {
    const char *file;
    std::string bytes;
    // Reader and writer are held as function pointers so that both kinds of file go through the
    // same checks below.
    void (*read)(std::string_view, RegisterData &);
    std::string (*text)(const RegisterData &);
  } kFiles[] = {
      {"a line of commas in Checks.dta",
       checksHead + std::string(kMaxDataFileBytes - checksHead.size(), ','), readChecksFile,
       checksFileText},
      {"a line of one-letter records in Atm.dta",
       atmHead +
           [&] {
             // Adds pairs of bytes while another pair still fits, so the file ends at the limit or
             // one byte short of it. Each "x," takes two bytes here but three as a line of its
             // own, x and CR LF, so keeping them all would outgrow the limit.
             std::string tail;
             while (atmHead.size() + tail.size() + 2 <= kMaxDataFileBytes)
               tail += "x,";
             return tail;
           }(),
       readAtmFile, atmFileText},
  };
  for (const auto &f : kFiles) {
    // The input itself must be within the limit, or the case would not show a readable file
    // growing too large.
    ASSERT_LE(f.bytes.size(), kMaxDataFileBytes) << f.file;
    RegisterData reg = startRegister();
    f.read(f.bytes, reg);
    const std::string written = f.text(reg);
    EXPECT_LE(written.size(), kMaxDataFileBytes) << f.file;
    // firstLostLine gives 0 when nothing is lost; another value is the line from which the file
    // counts as damaged.
    EXPECT_NE(firstLostLine(f.bytes, written), 0) << f.file;
    // Read back, it is kept whole and written the same again.
    RegisterData next = startRegister();
    f.read(written, next);
    EXPECT_EQ(f.text(next), written) << f.file;
  }
}

// Bytes chosen to hit the reader's edges often: quotes, separators, line
// ends, code 26 and code 0, plus any byte at all.
std::string hostileBytes(std::mt19937 &random, std::size_t length) {
  // The ten entries match the test p < 10 below; adding an edge byte means changing that bound and
  // the range of pick too.
  static constexpr char kEdges[] = {'"', ',', '\r', '\n', ' ', '\x1a', '\0', '1', '.', 'a'};
  std::uniform_int_distribution<int> pick(0, 19);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    const int p = pick(random);
    // p runs from 0 to 19, so about half the bytes come from the table: 3 gives a line feed, while
    // 12 draws any value from 0 to 255, which may happen to be an edge byte as well.
    out.push_back(p < 10 ? kEdges[p] : static_cast<char>(anyByte(random)));
  }
  return out;
}

// Loads the four files from the same bytes and checks what must hold for
// any input: counts within the lists, marks and the spare field untouched,
// colours in range, and a second save writing exactly what the first wrote.
void checkHostile(const std::string &bytes) {
  RegisterData reg = startRegister();
  // Four letters fill the number field of the spare slot, so that any write to it by a reader
  // shows. Like the mark on slot 3, they are set before the reads.
  reg.checks[kMaxChecks].number.store("SPAR");
  reg.checks[3].mark.store(std::string(1, kCheckMark));
  readChecksFile(bytes, reg);
  readAtmFile(bytes, reg);
  readDepositFile(bytes, reg);
  readConfigFile(bytes, reg);
  ASSERT_GE(reg.checkCount, 0);
  ASSERT_LE(reg.checkCount, kMaxChecks);
  ASSERT_LE(reg.atmCount, kMaxEntries);
  ASSERT_LE(reg.depositCount, kMaxEntries);
  EXPECT_EQ(reg.checks[kMaxChecks].number.text(), "SPAR");
  EXPECT_TRUE(isMarked(reg.checks[3].mark));
  EXPECT_LE(reg.colours.background, 7);
  EXPECT_LE(reg.colours.border, 15);

  // A ticked check is left out of the saved text, so the mark comes off first and a check in slot
  // 3 takes part in the comparison.
  reg.checks[3].mark.reset();
  asIfRunUnchanged(reg);
  const std::string checks = checksFileText(reg);
  const std::string atm = atmFileText(reg);
  RegisterData again = startRegister();
  readChecksFile(checks, again);
  readAtmFile(atm, again);
  // The second register needs the same two steps as the first, or its header lines would differ
  // for a reason that has nothing to do with reading.
  asIfRunUnchanged(again);
  // The two saves are compared with each other, not with the input, because arbitrary bytes may be
  // put into the written form by the first one.
  ASSERT_EQ(checksFileText(again), checks);
  ASSERT_EQ(atmFileText(again), atm);
}

TEST(DataFilesRead, HostileFilesLoadWithinTheLists) {
  // The fixed seed repeats the same inputs from run to run with the same standard library, so the
  // trial number in the trace is enough to find a failing one again.
  std::mt19937 random(20240229);
  std::uniform_int_distribution<std::size_t> length(0, 400);
  for (int trial = 0; trial < 2000; ++trial) {
    const std::string bytes = hostileBytes(random, length(random));
    SCOPED_TRACE("trial " + std::to_string(trial));
    checkHostile(bytes);
    // A failed ASSERT in checkHostile returns from that function alone; without this test the loop
    // would run on through the remaining trials.
    if (::testing::Test::HasFatalFailure())
      return;
  }
}

TEST(DataFilesRead, MegabyteFilesLoadWithinTheLists) {
  constexpr std::size_t kSize = 1000 * 1000;
  std::mt19937 random(7);
  struct Case {
    const char *name;
    std::string bytes;
  };
  // Each run of one byte strains a different rule: commas give about a million empty items, far
  // more than the lists hold, line ends give no record at all, and the sevens are a single item
  // much wider than its field.
  const Case cases[] = {
      {"random bytes", hostileBytes(random, kSize)},
      {"quotes only", std::string(kSize, '"')},
      {"commas only", std::string(kSize, ',')},
      {"line ends only", std::string(kSize, '\n')},
      {"one endless item", std::string(kSize, '7')},
      {"one quote that never closes", "\"" + std::string(kSize, 'x')},
      {"code 0 bytes", std::string(kSize, '\0')},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    checkHostile(c.bytes);
  }
}

TEST(DataFilesRead, WideBalancesComeBackAsThePreviousBalance) {
  // 10000000 cents is 100,000.00, the first amount too wide for the nine places of a list field;
  // the other is a negative one of nine digits before the point. Balances are not bound to that
  // width and must come back whole.
  for (const std::int64_t cents : {std::int64_t{10000000}, std::int64_t{-12345678901}}) {
    SCOPED_TRACE(cents);
    RegisterData reg = startRegister();
    reg.statementBalance = formatCents(cents);
    RegisterData next = startRegister();
    readChecksFile(checksFileText(reg), next);
    EXPECT_EQ(next.previousBalance, reg.statementBalance);
    EXPECT_EQ(amountValue(next.previousBalance), cents);
  }
}

TEST(DataFilesRead, SavedFilesHoldNoCodeZeroByte) {
  RegisterData reg = startRegister();
  // Code 0 can reach a save in two ways, and this input has both: zero bytes inside the items, and
  // the check numbered 9, which has no amount, so that its field still holds the nine zero bytes
  // it started with. The literal is split because \0 followed by 1 would be read as code 1.
  readChecksFile("\"\0\0\"\r\n\"\"\r\n\"\0"
                 "1\",\"\0\"\r\n\"9\"\r\n"s,
                 reg);
  readAtmFile("\"\0\"\r\n"s, reg);
  EXPECT_EQ(reg.checkCount, 2);
  // find gives npos when the byte is absent, so both texts must have replaced or dropped each zero
  // byte.
  EXPECT_EQ(checksFileText(reg).find('\0'), std::string::npos);
  EXPECT_EQ(atmFileText(reg).find('\0'), std::string::npos);
}

} // namespace
} // namespace pelkora
