// OFX files as banks write them, through the real reader pelkora-ofx and
// libofx: the balance, the check numbers, the character sets, the files
// that are no bank statement, and the amounts and dates libofx would read
// wrongly without a word. Each is a fixture of the shape banks give, or the
// November fixture with the one change that shows the fault.

#include "statement/load.h"
#include "statement/ofx_directory.h"
#include "statement/ofx_reader.h"
#include "statement/ofx_scan.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace pelkora {
namespace {

const std::filesystem::path kFixtures =
    std::filesystem::path(PELKORA_SOURCE_DIR) / "tests" / "statement" / "fixtures";

std::string bytesOf(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The November fixture (ofx1) with `from` replaced by `to`, once.
std::string novemberWith(std::string_view from, std::string_view to) {
  std::string bytes = bytesOf(kFixtures / "ofx1/november.ofx");
  const auto at = bytes.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    bytes.replace(at, from.size(), to);
  return bytes;
}

// A fixture with every `from` replaced by `to`.
std::string everyReplaced(const char *fixture, std::string_view from, std::string_view to) {
  std::string bytes = bytesOf(kFixtures / fixture);
  for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
    bytes.replace(at, from.size(), to);
  return bytes;
}

// An environment variable set for a test and put back as it was.
class ScopedEnv {
public:
  ScopedEnv(const char *name, const char *value) : name_(name) {
    if (const char *before = std::getenv(name))
      before_ = before;
    if (value != nullptr)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (before_)
      ::setenv(name_, before_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
  const char *name_;
  std::optional<std::string> before_;
};

const std::string kGive = "; give the closing balance with --closing AMOUNT";

// An amount left empty, or a ledger balance without one, is no balance: not
// 0.00, which would show a difference from the bank that does not exist.
// libofx loses the balance of a file whose transaction list is never
// closed; it is closed for it. Where there is none, the statement says why
// and how to give one.
TEST(OfxBalance, AnEmptyOrMissingAmountIsNoBalance) {
  const struct {
    const char *what;
    std::string bytes;
    std::optional<std::int64_t> closing;
    std::string why;
  } cases[] = {
      {"the November file", bytesOf(kFixtures / "ofx1/november.ofx"), 217650, ""},
      {"an empty <BALAMT>", bytesOf(kFixtures / "ofx-empty-balance/november.ofx"), std::nullopt,
       "its <LEDGERBAL> holds no amount" + kGive},
      {"a <LEDGERBAL> without <BALAMT>, XML",
       bytesOf(kFixtures / "ofx-balance-without-amount/november.ofx"), std::nullopt,
       "its <LEDGERBAL> holds no amount" + kGive},
      {"a balance that is no amount", novemberWith("<BALAMT>2176.50", "<BALAMT>n/a"), std::nullopt,
       "its <LEDGERBAL> holds \"n/a\", not an amount" + kGive},
      {"a zero balance", novemberWith("<BALAMT>2176.50", "<BALAMT>0.00"), 0, ""},
      {"no </BANKTRANLIST>", bytesOf(kFixtures / "ofx-transaction-list-open/november.ofx"), 217650,
       ""},
      {"no <LEDGERBAL>",
       novemberWith("<LEDGERBAL><BALAMT>2176.50<DTASOF>20261130</LEDGERBAL>\n", ""), std::nullopt,
       "it has no <LEDGERBAL>" + kGive},
      {"a <LEDGERBAL> outside its statement",
       novemberWith("<LEDGERBAL><BALAMT>2176.50<DTASOF>20261130</LEDGERBAL>\n</STMTRS>\n",
                    "</STMTRS>\n<LEDGERBAL><BALAMT>2176.50<DTASOF>20261130</LEDGERBAL>\n"),
       std::nullopt,
       "libofx could not read its <LEDGERBAL> (the file is damaged around it)" + kGive},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Statement st;
    const auto error = readStatement(c.bytes, {}, st);
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(st.lines.size(), 8u);
    EXPECT_EQ(st.closingBalance, c.closing);
    EXPECT_EQ(st.noClosingBalance, c.why);
    // The closing balance of the command line takes the place of none.
    StatementOptions options;
    options.closing = 12345;
    ASSERT_FALSE(readStatement(c.bytes, options, st));
    EXPECT_EQ(st.closingBalance, 12345);
    EXPECT_EQ(st.noClosingBalance, "");
  }
}

// A number is a check number only when a check of the register can have it
// (1 to 4 digits, not 0): a bank that writes an 11-digit document number in
// <CHECKNUM>, or in a CSV's check column, gives a line to be matched and
// added by its type and sign.
TEST(OfxCheckNumbers, ALongDocumentNumberIsNoCheckNumber) {
  const struct {
    const char *text;
    const char *digits;
  } cases[] = {
      {"101", "101"}, {"0103", "103"},     {"9999", "9999"}, {"#  12", "12"}, {"00000", ""},
      {"10000", ""},  {"20261106017", ""}, {"12a", ""},      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(checkDigits(c.text), c.digits) << c.text;

  Statement st;
  ASSERT_FALSE(loadStatement(kFixtures / "ofx-reference-numbers/november.qfx", {}, st));
  ASSERT_EQ(st.lines.size(), 8u);
  EXPECT_EQ(st.lines[0].checkNumber, "101");
  EXPECT_EQ(st.lines[1].checkNumber, "103");
  for (const std::size_t debit : {2u, 3u}) {
    SCOPED_TRACE(st.lines[debit].description);
    EXPECT_EQ(st.lines[debit].checkNumber, "");
    EXPECT_LT(st.lines[debit].cents, 0);
  }

  ASSERT_FALSE(readStatement("Date,Description,Amount,Check Number\n"
                             "11/06/2026,ATM 5TH AVENUE,-100.00,20261106017\n"
                             "11/02/2026,CHECK 101,-250.00,101\n",
                             {}, st));
  ASSERT_EQ(st.lines.size(), 2u);
  EXPECT_EQ(st.lines[0].checkNumber, "");
  EXPECT_EQ(st.lines[1].checkNumber, "101");
}

// The bank's id of each transaction (FITID) comes with its line, so that the
// same transaction in next month's download is known by it; a transaction
// without one, or with one no longer than the longest OFX allows cut to it,
// is read all the same.
TEST(OfxTransactionIds, EachLineCarriesTheBanksIdOfIt) {
  Statement st;
  ASSERT_FALSE(loadStatement(kFixtures / "ofx1/november.ofx", {}, st));
  std::vector<std::string> ids;
  for (const StatementLine &line : st.lines)
    ids.push_back(line.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8"}));

  const struct {
    const char *what;
    std::string fitid, expected;
  } cases[] = {
      {"none", "", ""},
      {"blanks around it", "<FITID>  N3  ", "N3"},
      {"the longest", "<FITID>" + std::string(255, 'x'), std::string(255, 'x')},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(readStatement(novemberWith("<FITID>N3", c.fitid), {}, st));
    ASSERT_EQ(st.lines.size(), 8u);
    EXPECT_EQ(st.lines[2].id, c.expected);
    EXPECT_EQ(st.lines[2].cents, -10000);
    EXPECT_EQ(st.lines[3].id, "N4");
  }
}

// The header's CHARSET says 1252, the bytes say what they are: UTF-8 read as
// UTF-8; 1252 as 1252, a byte it leaves undefined costing that byte, not
// the rest of its line (libofx would lose the name and the order of the
// withdrawal it is in). The euro sign and the "\u00D8" the screen's code page
// lacks come out in their nearest forms, "EUR" and "O"; its "\u00C9" and
// "\u00DC" as they are.
TEST(OfxCharacterSets, TextIsReadAsTheBytesAreWritten) {
  const struct {
    const char *file;
    std::string cafe, payroll, station;
  } cases[] = {
      {"ofx-utf8-says-1252/november.ofx", "CAF\xC3\x89 M\xC3\x9CNCHEN EUR5",
       "PAYROLL SORENSEN & CO", "ATM STATION RD"},
      {"ofx-1252/november.ofx", "CAF\xC3\x89 M\xC3\x9CNCHEN EUR5", "PAYROLL SORENSEN & CO",
       "ATM STATION?RD"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    Statement st;
    const auto error = loadStatement(kFixtures / c.file, {}, st);
    ASSERT_FALSE(error) << *error;
    ASSERT_EQ(st.lines.size(), 8u);
    EXPECT_EQ(st.lines[2].description, c.cafe);
    EXPECT_EQ(st.lines[3].description, c.station);
    EXPECT_EQ(st.lines[3].cents, -6000);
    EXPECT_EQ(st.lines[4].description, c.payroll);
    EXPECT_EQ(st.closingBalance, 217650);
  }
}

// A description longer than a line keeps is cut between characters: a cut
// inside one would make the whole text look like Windows-1252.
TEST(OfxCharacterSets, ALongDescriptionIsCutBetweenCharacters) {
  std::string memo = "A";
  for (int i = 0; i < 120; ++i)
    memo += "\xC3\x89";
  Statement st;
  const auto error =
      readStatement(novemberWith("<NAME>PAYROLL ACME &amp; CO", "<MEMO>" + memo), {}, st);
  ASSERT_FALSE(error) << *error;
  ASSERT_EQ(st.lines.size(), 8u);
  EXPECT_EQ(st.lines[4].description, memo.substr(0, 199));
}

// Files that are no bank statement, or hold more than one, are refused in
// words that say what the file is and what to do; a card's statement is a
// bank statement of the card's account, and an account chosen by its number
// is read alone.
TEST(OfxAccounts, EachFileIsTheStatementOfOneBankAccountOrSaysWhatItIs) {
  const struct {
    const char *file;
    const char *account;
    std::string refusal; // empty for a file that is read
    std::size_t lines = 0;
    std::optional<std::int64_t> closing = std::nullopt;
  } cases[] = {
      {"investment/november.ofx", "",
       "it is an investment statement (holdings and trades), not a bank account's; download the "
       "checking account's statement"},
      {"two-accounts/november.ofx", "",
       "it holds the statements of 2 accounts (4455667788, 4455669900); choose one with "
       "--account ID"},
      {"two-accounts/november.ofx", "4455",
       "it holds no account 4455, only 4455667788, 4455669900; choose one of them with "
       "--account ID"},
      {"two-accounts/november.ofx", "\x1B[31m\a",
       "it holds no account \\x1B[31m\\x07, only 4455667788, 4455669900; choose one of them "
       "with --account ID"},
      {"two-accounts/november.ofx", "4455669900", "", 2, 850125},
      {"two-accounts/november.ofx", "4455667788", "", 8, 217650},
      {"card/november.qfx", "", "", 4, -31463},
      {"signon-only/november.ofx", "",
       "it holds no statement, only the bank's sign-on (the download may have failed); "
       "download the statement again"},
      {"session-expired/november.ofx", "",
       "it is a web page (HTML), not a statement: the bank's site sends one when the session "
       "has expired; sign in again and download the statement as OFX, QFX or CSV"},
      {"ofc/november.ofc", "",
       "it is an OFC file, the format banks used before OFX, which pelkora cannot read; "
       "download the statement as OFX, QFX or CSV"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " --account " + c.account);
    Statement st;
    StatementOptions options;
    options.account = c.account;
    const auto error = loadStatement(kFixtures / c.file, options, st);
    if (!c.refusal.empty()) {
      EXPECT_EQ(error, c.refusal);
      continue;
    }
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(st.lines.size(), c.lines);
    EXPECT_EQ(st.closingBalance, c.closing);
  }
}

// Amounts and dates libofx would read as something else (a thousands
// separator gives 1.85, a word 0.00, "00000000" a day of the year 0),
// amounts a register cannot hold, and transactions libofx finds no amount
// in are refused with the line they are on.
TEST(OfxTransactions, AmountsAndDatesThatAreNoneAreRefusedWithTheirLine) {
  const std::string again = "; download the statement again, or as CSV";
  const struct {
    const char *from;
    const char *to;
    std::string refusal;
  } cases[] = {
      {"<TRNAMT>-100.00", "<TRNAMT>NaN",
       "line 31: the amount \"NaN\" is not a number as OFX writes one" + again},
      {"<TRNAMT>-60.00", "<TRNAMT>lots",
       "line 32: the amount \"lots\" is not a number as OFX writes one" + again},
      {"<TRNAMT>1850.00", "<TRNAMT>1,850.00",
       "line 33: the amount \"1,850.00\" is not a number as OFX writes one" + again},
      {"<TRNAMT>-45.00", "<TRNAMT>-45.005",
       "line 34: the amount \"-45.005\" is not a number as OFX writes one" + again},
      {"<TRNAMT>-6.00", "<TRNAMT>", "line 35: a transaction has no amount" + again},
      {"<DTPOSTED>20261102", "<DTPOSTED>00000000",
       "line 29: the date \"00000000\" is not a date" + again},
      {"<DTPOSTED>20261130<TRNAMT>-2.50", "<DTPOSTED>20261131<TRNAMT>-2.50",
       "line 36: the date \"20261131\" is not a date" + again},
      {"<DTPOSTED>20261102", "<DTPOSTED>20261102999999",
       "line 29: the date \"20261102999999\" is not a date" + again},
      {"<DTPOSTED>20261102", "<DTPOSTED>202611022400",
       "line 29: the date \"202611022400\" is not a date" + again},
      {"<DTPOSTED>20261102", "<DTPOSTED>20261102126000.000[-5:EST]",
       "line 29: the date \"20261102126000.000[-5:EST]\" is not a date" + again},
      {"<TRNAMT>1850.00", "<TRNAMT>150000.00",
       "line 33: the transaction \"PAYROLL ACME & CO\" of 2026-11-15 is of 150,000.00, more than "
       "an entry of the register holds (99,999.99)"},
      {"<TRNAMT>-60.00", "", "line 32: a transaction has no amount" + again},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.from) + " made " + c.to);
    Statement st;
    EXPECT_EQ(readStatement(novemberWith(c.from, c.to), {}, st), c.refusal);
    EXPECT_TRUE(st.lines.empty());
  }
  // Amounts in the forms OFX allows are read.
  for (const char *amount : {"<TRNAMT>+1850", "<TRNAMT>1850,00", "<TRNAMT> 1850.0000 "}) {
    SCOPED_TRACE(amount);
    Statement st;
    ASSERT_FALSE(readStatement(novemberWith("<TRNAMT>1850.00", amount), {}, st));
    EXPECT_EQ(st.lines[4].cents, 185000);
  }
}

// A date is the day the bank wrote, whatever time and time zone follow it
// and whatever time zone the program runs in: libofx turns them into a
// moment, which another zone's clock shows on another day. Times that
// exist are read.
TEST(OfxTransactions, ADateIsTheDayTheBankWrote) {
  const char *const posted[] = {"20261115", "20261115000000", "20261115235959.000[-5:EST]",
                                "20261115000000[+9:JST]", "202611150730"};
  // Zones from UTC-12 to UTC+14 in POSIX form, which needs no zone files.
  for (const char *zone : {"UTC0", "XST12", "PST8PDT", "XST-14"}) {
    const ScopedEnv tz("TZ", zone);
    for (const char *date : posted) {
      const std::string sgml = novemberWith("<DTPOSTED>20261115", std::string("<DTPOSTED>") + date);
      const std::string xml = everyReplaced("ofx2/november.ofx", "<DTPOSTED>20261115<",
                                            std::string("<DTPOSTED>") + date + "<");
      for (const std::string *bytes : {&sgml, &xml}) {
        SCOPED_TRACE(std::string(zone) + " " + date + (bytes == &xml ? " XML" : " SGML"));
        Statement st;
        const auto error = readStatement(*bytes, {}, st);
        ASSERT_FALSE(error) << *error;
        ASSERT_EQ(st.lines.size(), 8u);
        EXPECT_EQ(st.lines[4].date, "2026-11-15");
        EXPECT_EQ(st.lines[3].date, "2026-11-09");
      }
    }
  }
}

// A reference to a character beyond ASCII is that character, in SGML and
// in XML; those within ASCII stay libofx's, "&#60;" a "<" in the text.
TEST(OfxCharacterSets, ACharacterReferenceIsTheCharacter) {
  const std::string name = "CAF&#201; M&#xDC;NCHEN &#8364;5 &#60;3&#62;";
  const struct {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"SGML", novemberWith("PAYROLL ACME &amp; CO", name)},
      {"XML", everyReplaced("ofx2/november.ofx", "PAYROLL ACME &amp; CO", name)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Statement st;
    const auto error = readStatement(c.bytes, {}, st);
    ASSERT_FALSE(error) << *error;
    ASSERT_EQ(st.lines.size(), 8u);
    EXPECT_EQ(st.lines[4].description, "CAF\xC3\x89 M\xC3\x9CNCHEN EUR5 <3>");
    EXPECT_EQ(st.lines[4].cents, 185000);
  }
  // A number that names no character is left as it is.
  for (const char *none : {"&#1114112;", "&#xD800;", "&#99999999999999999999;"}) {
    SCOPED_TRACE(none);
    const OfxScan scan = scanOfx(novemberWith("PAYROLL ACME", std::string("PAYROLL") + none));
    EXPECT_NE(scan.copy.find(std::string("PAYROLL") + none), std::string::npos);
  }
}

// A file whose transactions' end tags are all missing reads as the whole
// file does: each transaction its own, with its description, in order.
TEST(OfxTransactions, TransactionsLeftOpenAreReadEachAsItsOwn) {
  for (const char *fixture : {"ofx1/november.ofx", "ofx2/november.ofx"}) {
    SCOPED_TRACE(fixture);
    Statement whole, open;
    ASSERT_FALSE(loadStatement(kFixtures / fixture, {}, whole));
    const auto error = readStatement(everyReplaced(fixture, "</STMTTRN>", ""), {}, open);
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(open.lines, whole.lines);
    EXPECT_EQ(open.closingBalance, 217650);
  }
}

// A </OFX> inside a comment is no closing tag: a download cut short after
// it is refused; and in a whole file it does not end what libofx reads.
TEST(OfxTransactions, AClosingTagInACommentIsNone) {
  const std::string whole = bytesOf(kFixtures / "ofx1/november.ofx");
  const std::string cut =
      whole.substr(0, whole.find("<STMTTRN><TRNTYPE>ATM")) + "<!-- end of page 1 </OFX> -->\n";
  Statement st;
  EXPECT_EQ(readStatement(cut, {}, st),
            "it ends before its closing </OFX> tag (cut short?); download the statement again");
  const std::string commented =
      novemberWith("<STMTTRN><TRNTYPE>ATM<DTPOSTED>20261106",
                   "<!-- page 2 follows </OFX> -->\n<STMTTRN><TRNTYPE>ATM<DTPOSTED>20261106");
  const auto error = readStatement(commented, {}, st);
  ASSERT_FALSE(error) << *error;
  EXPECT_EQ(st.lines.size(), 8u);
  EXPECT_EQ(st.closingBalance, 217650);
}

// A file of more transactions than a statement may have is refused from
// its count, before the reader is started: with no time at all allowed for
// the reader, the refusal is still the count's.
TEST(OfxTransactions, MoreTransactionsThanAStatementHoldsAreRefusedAtOnce) {
  const std::string whole = bytesOf(kFixtures / "ofx1/november.ofx");
  const auto list = whole.find("<STMTTRN>");
  std::string many = whole.substr(0, list);
  for (std::size_t i = 0; i <= kMaxStatementLines; ++i)
    many += "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20261102<TRNAMT>-1.00<FITID>" + std::to_string(i) +
            "<NAME>CARD</STMTTRN>\n";
  many += whole.substr(whole.find("</BANKTRANLIST>"));
  Statement st;
  OfxReadOptions options;
  options.timeLimit = std::chrono::milliseconds(0);
  EXPECT_EQ(readOfxStatement(many, st, options),
            "it holds 5001 transactions, more than the 5000 a statement may have; download a "
            "shorter period, such as a month");
}

// Whether the read succeeds, is refused from libofx's answer or stopped at
// the time limit, no copy of the user's bank data is left in the temporary
// directory: libofx's own copy went into a directory of the program's,
// removed after the read, and the program's copy was never on disk.
TEST(OfxReader, EveryReadLeavesNoCopyBehind) {
  support::TempDir tmp;
  const char *const before = std::getenv("TMPDIR");
  const std::string kept = before != nullptr ? before : "";
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  std::string deep = bytesOf(kFixtures / "ofx1/november.ofx");
  deep.resize(deep.find("<OFX>") + 5);
  for (int i = 0; i < 20000; ++i)
    deep += "<STMTRS>";
  deep += "</OFX>";
  const struct {
    const char *what;
    std::string bytes;
    bool read;
  } cases[] = {
      {"read", bytesOf(kFixtures / "ofx1/november.ofx"), true},
      {"refused", bytesOf(kFixtures / "investment/november.ofx"), false},
      {"stopped at the time limit", deep, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Statement st;
    OfxReadOptions options;
    options.timeLimit = std::chrono::milliseconds(300);
    EXPECT_EQ(!readOfxStatement(c.bytes, st, options), c.read);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
  }
  if (before != nullptr)
    ::setenv("TMPDIR", kept.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

// A run killed outright during a read leaves its private directory, with
// libofx's copy of the bank data in it; the next read removes it, and one
// of a pid given again since. It leaves alone what may be another's: a
// run still reading, another user's directory, a name of any other form,
// a file, and a link named like one, which is not followed; nor does the
// removal follow a link inside.
TEST(OfxReader, TheNextReadRemovesWhatAKilledRunLeft) {
  namespace fs = std::filesystem;
  support::TempDir tmp;
  support::TempDir outside;
  std::ofstream(outside.path() / "bank.txt") << "not the program's";
  fs::create_directory(outside.path() / "inner");
  std::ofstream(outside.path() / "inner" / "bank.txt") << "not the program's";

  // A run gone: a process that lived, its start time taken, then killed.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  const auto childStart = processStartTime(child);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(childStart);
  const auto selfStart = processStartTime(::getpid());
  const auto parentStart = processStartTime(::getppid());
  ASSERT_TRUE(selfStart && parentStart);
  const std::string gone = std::to_string(child) + "-" + std::to_string(*childStart);

  enum Kind { Directory, File, Link };
  const struct {
    const char *what;
    std::string name;
    Kind kind;
    bool otherOwner;
    bool removed;
  } cases[] = {
      {"a killed run's", "pelkora-ofx-" + gone + "-Ab12Cd", Directory, false, true},
      {"of a pid given again since",
       "pelkora-ofx-" + std::to_string(::getpid()) + "-" + std::to_string(*selfStart + 1) +
           "-Qw3rTy",
       Directory, false, true},
      {"of a run still going",
       "pelkora-ofx-" + std::to_string(::getppid()) + "-" + std::to_string(*parentStart) +
           "-Zx9Cv8",
       Directory, false, false},
      {"another user's", "pelkora-ofx-" + gone + "-Other1", Directory, true, false},
      {"a link named like one", "pelkora-ofx-" + gone + "-Link12", Link, false, false},
      {"a file named like one", "pelkora-ofx-" + gone + "-File12", File, false, false},
      {"the name without a run", "pelkora-ofx-Ab12Cd", Directory, false, false},
      {"a unique part too short", "pelkora-ofx-" + gone + "-Ab12C", Directory, false, false},
      {"a unique part too long", "pelkora-ofx-" + gone + "-Ab12Cd7", Directory, false, false},
      {"a pid with a leading zero", "pelkora-ofx-0" + gone + "-Ab12Cd", Directory, false, false},
      {"no pid", "pelkora-ofx--" + std::to_string(*childStart) + "-Ab12Cd", Directory, false,
       false},
      {"something before", "old-pelkora-ofx-" + gone + "-Ab12Cd", Directory, false, false},
  };
  bool otherOwnerTried = true;
  for (const auto &c : cases) {
    const fs::path at = tmp.path() / c.name;
    if (c.kind == Link) {
      fs::create_directory_symlink(outside.path(), at);
      continue;
    }
    if (c.kind == File) {
      std::ofstream(at) << "a file";
      continue;
    }
    fs::create_directory(at);
    std::ofstream(at / "libofxtmpAb12Cd") << "<OFX>the user's bank data";
    fs::create_directory(at / "deeper");
    std::ofstream(at / "deeper" / "more") << "x";
    fs::create_directory_symlink(outside.path() / "inner", at / "deeper" / "inner");
    fs::create_symlink(outside.path() / "bank.txt", at / "link");
    // Only root can give a directory to another user.
    if (c.otherOwner && ::lchown(at.c_str(), 65534, 65534) != 0)
      otherOwnerTried = false;
  }

  const ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
  Statement st;
  const auto error = readStatement(bytesOf(kFixtures / "ofx1/november.ofx"), {}, st);
  ASSERT_FALSE(error) << *error;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.otherOwner || otherOwnerTried) {
      EXPECT_EQ(!fs::exists(fs::symlink_status(tmp.path() / c.name)), c.removed);
    }
  }
  const std::string own =
      "pelkora-ofx-" + std::to_string(::getpid()) + "-" + std::to_string(*selfStart) + "-";
  for (const auto &entry : fs::directory_iterator(tmp.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(own)) << "the read's own is left";
  EXPECT_TRUE(fs::exists(outside.path() / "bank.txt"));
  EXPECT_TRUE(fs::exists(outside.path() / "inner" / "bank.txt"));
}

// libofx's copy goes under TMPDIR, or /tmp where it is unset or empty; one
// that names no directory is refused in words that say what to do.
TEST(OfxReader, ATemporaryDirectoryThatIsNoneIsRefusedInWords) {
  support::TempDir tmp;
  std::ofstream(tmp.path() / "file") << "x";
  const std::string missing = (tmp.path() / "missing").string();
  const std::string file = (tmp.path() / "file").string();
  const struct {
    const char *what;
    const char *tmpdir;
    std::string refusal; // empty for a file that is read
  } cases[] = {
      {"unset", nullptr, ""},
      {"empty", "", ""},
      {"a directory", tmp.path().c_str(), ""},
      {"missing", missing.c_str(),
       "cannot make a directory for libofx's temporary copy in " + missing +
           ": No such file or directory; set TMPDIR to a directory you may write in"},
      {"a file", file.c_str(),
       "cannot make a directory for libofx's temporary copy in " + file +
           ": Not a directory; set TMPDIR to a directory you may write in"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    Statement st;
    const auto error = readStatement(bytesOf(kFixtures / "ofx1/november.ofx"), {}, st);
    if (c.refusal.empty()) {
      EXPECT_FALSE(error) << *error;
      EXPECT_EQ(st.lines.size(), 8u);
    } else {
      EXPECT_EQ(error, c.refusal);
    }
  }
}

// A read that takes long is said once, while it goes on.
TEST(OfxReader, ALongReadIsSaidOnce) {
  std::string deep = bytesOf(kFixtures / "ofx1/november.ofx");
  deep.resize(deep.find("<OFX>") + 5);
  for (int i = 0; i < 20000; ++i)
    deep += "<STMTRS>";
  deep += "</OFX>";
  int said = 0;
  OfxReadOptions options;
  options.timeLimit = std::chrono::milliseconds(400);
  options.slowAfter = std::chrono::milliseconds(100);
  options.onSlowRead = [&said] { ++said; };
  Statement st;
  EXPECT_EQ(readOfxStatement(deep, st, options),
            "libofx did not finish reading it in time; the file may be damaged: download it again");
  EXPECT_EQ(said, 1);
  // A quick one is not.
  said = 0;
  options.timeLimit = kOfxTimeLimit;
  options.slowAfter = std::chrono::seconds(10);
  EXPECT_FALSE(readOfxStatement(bytesOf(kFixtures / "ofx1/november.ofx"), st, options));
  EXPECT_EQ(said, 0);
}

} // namespace
} // namespace pelkora
