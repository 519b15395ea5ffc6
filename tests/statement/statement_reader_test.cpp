// The statement readers on the November fixtures in every form a bank gives
// them, the amount forms, and files that must be refused.

#include "statement/csv_reader.h"
#include "statement/load.h"
#include "statement/ofx_reader.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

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

struct FixtureCase {
  const char *file;
  bool checkNumbers; // the file says which lines are checks and their numbers
  bool chargeTypes;  // the file says which lines are charges
  std::optional<std::int64_t> closing;
};

const FixtureCase kFixtureCases[] = {
    {"ofx1/november.ofx", true, true, 217650},
    {"ofx2/november.ofx", true, true, 217650},
    {"qfx/november.qfx", true, true, 217650},
    {"debit-credit/november.csv", true, false, std::nullopt},
    {"decimal-comma/november.csv", false, false, std::nullopt},
    {"no-check-numbers/november.tsv", false, false, std::nullopt},
    {"running-balance/november.csv", true, true, 217650},
};

TEST(StatementFixtures, EveryFormGivesTheSameMonth) {
  for (const FixtureCase &c : kFixtureCases) {
    SCOPED_TRACE(c.file);
    Statement st;
    const auto error = loadStatement(kFixtures / c.file, {}, st);
    ASSERT_FALSE(error) << *error;
    ASSERT_EQ(st.lines.size(), 8u);
    std::vector<StatementLine> lines = st.lines;
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto &a, const auto &b) { return a.date < b.date; });
    const std::vector<std::int64_t> cents = {-25000, -121000, -10000, -6000,
                                             185000, -4500,   -600,   -250};
    const std::vector<std::string> dates = {"2026-11-02", "2026-11-04", "2026-11-06", "2026-11-09",
                                            "2026-11-15", "2026-11-20", "2026-11-30", "2026-11-30"};
    std::vector<std::int64_t> gotCents;
    std::vector<std::string> gotDates;
    for (const auto &l : lines)
      gotCents.push_back(l.cents), gotDates.push_back(l.date);
    // The two charges on the last day may come in either order.
    std::sort(gotCents.begin() + 6, gotCents.end());
    std::vector<std::int64_t> wanted = cents;
    std::sort(wanted.begin() + 6, wanted.end());
    EXPECT_EQ(gotCents, wanted);
    EXPECT_EQ(gotDates, dates);
    EXPECT_EQ(st.closingBalance, c.closing);
    EXPECT_EQ(lines[0].checkNumber, c.checkNumbers ? "101" : "");
    // "0103" is the check numbered 103.
    EXPECT_EQ(lines[1].checkNumber, c.checkNumbers ? "103" : "");
    EXPECT_EQ(lines[2].checkNumber, "");
    const int charges = static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [](const auto &l) { return isCharge(l.type); }));
    EXPECT_EQ(charges, c.chargeTypes ? 2 : 0);
  }
}

TEST(StatementFixtures, TextsComeOutAsUtf8WhateverTheFileUsed) {
  Statement st;
  ASSERT_FALSE(loadStatement(kFixtures / "decimal-comma/november.csv", {}, st));
  // The file is Latin-1; the entity and the quotes of the others are undone.
  EXPECT_EQ(st.lines[3].description, "Geldautomat Bahnhofstra\xC3\x9F"
                                     "e");
  ASSERT_FALSE(loadStatement(kFixtures / "debit-credit/november.csv", {}, st));
  EXPECT_EQ(st.lines[3].description, "ATM STATION RD, NEW YORK");
  EXPECT_EQ(st.lines[4].description, "PAYROLL \"ACME\" & CO");
  ASSERT_FALSE(loadStatement(kFixtures / "ofx2/november.ofx", {}, st));
  EXPECT_EQ(st.lines[4].description, "PAYROLL ACME & CO");
}

// An amount is read only where the whole text is one of the forms banks
// write it in: "CHECK 100" is no credit of 100.00, "1.2.3,45" no 123.45.
// Alone, as on the command line, an amount whose separator may be a
// decimal or a thousands one ("12.345") is none either.
TEST(StatementAmounts, TheFormsBanksWrite) {
  const struct {
    const char *text;
    std::optional<std::int64_t> cents;
  } cases[] = {
      {"-1,234.56", -123456},
      {"1.234,56", 123456},
      {"(12.50)", -1250},
      {"12.50-", -1250},
      {"$ 12", 1200},
      {"12,5 EUR", 1250},
      {"EUR -12,00", -1200},
      {"12.00 \xe2\x82\xac", 1200},
      {"US$ 5", 500},
      {"+3", 300},
      {"-0.07", -7},
      {".50", 50},
      {"45.00 DR", -4500},
      {"45.00 CR", 4500},
      {"\xe2\x88\x92"
       "5.00",
       -500},
      {"1,234.00", 123400},
      {"1.234.567", 123456700},
      {"1'234.50", 123450},
      {"1 234 567,89", 123456789},
      {"1\xc2\xa0"
       "234,00",
       123400},
      {"1,23,456.78", 12345678},
      {"1 234,00", 123400},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"CHECK 100", std::nullopt},
      {"Total 5", std::nullopt},
      {"5 apples", std::nullopt},
      {"1.2.3,45", std::nullopt},
      {"1..5", std::nullopt},
      {"1.2345", std::nullopt},
      {"12.345", std::nullopt},
      {"1,234", std::nullopt},
      {"-0.125", std::nullopt},
      {"1850.500", std::nullopt},
      {"--5", std::nullopt},
      {"(5", std::nullopt},
      {"5)", std::nullopt},
      {"-5.00 DR", std::nullopt},
      {"2026-11-02", std::nullopt},
      {"12:30", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parseAmount(c.text), c.cents) << c.text;
  EXPECT_EQ(checkDigits("00104"), "104");
  EXPECT_EQ(checkDigits("0"), "");
  EXPECT_EQ(checkDigits("12a"), "");
}

// In a file, the decimal separator its other amounts show settles what a
// "1,234" or a "10.000" is: a thousands separator where the other one is
// decimal, three decimals (which no cents hold) where it is the decimal
// one itself.
TEST(StatementAmounts, TheFileTellsWhatASeparatorBeforeThreeDigitsIs) {
  const struct {
    const char *text;
    char decimal;
    std::optional<std::int64_t> cents;
  } cases[] = {
      {"10.000", ',', 1000000}, {"10.000", '.', std::nullopt},   {"10.000", 0, std::nullopt},
      {"-1,234", '.', -123400}, {"-1,234", ',', std::nullopt},   {"12,50", '.', std::nullopt},
      {"12,50", ',', 1250},     {"1850.500", ',', std::nullopt}, {"500", 0, 50000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " with " + (c.decimal ? std::string(1, c.decimal) : "none"));
    const auto written = readWrittenAmount(c.text);
    ASSERT_TRUE(written);
    EXPECT_EQ(amountCents(*written, c.decimal), c.cents);
  }
}

TEST(StatementCsv, ColumnsTheHeaderDoesNotNameAreNamedOnTheCommandLine) {
  const std::string file = "When;What;Value;Left\n03.11.2026;Rent;-500,00;100,00\n"
                           "04.11.2026;Refund;20,00;120,00\n";
  Statement st;
  const auto error = readCsvStatement(file, "", st);
  ASSERT_TRUE(error);
  // The refusal says what it found, so the user can name the columns.
  EXPECT_NE(error->find("no date column"), std::string::npos) << *error;
  EXPECT_NE(error->find("\"When\", \"What\", \"Value\", \"Left\""), std::string::npos) << *error;
  EXPECT_NE(error->find("--columns"), std::string::npos);

  ASSERT_FALSE(readCsvStatement(file, "date=When,description=2,amount=Value,balance=Left", st));
  ASSERT_EQ(st.lines.size(), 2u);
  EXPECT_EQ(st.lines[0].date, "2026-11-03");
  EXPECT_EQ(st.lines[0].description, "Rent");
  EXPECT_EQ(st.lines[0].cents, -50000);
  EXPECT_EQ(st.closingBalance, 12000);

  EXPECT_TRUE(readCsvStatement(file, "when", st));
  EXPECT_TRUE(readCsvStatement(file, "colour=1", st));
  EXPECT_TRUE(readCsvStatement(file, "date=Nowhere,amount=3", st));
  // A column number the file does not have is named in the refusal, not
  // passed over for a column the header's wordings give.
  const auto beyond = readCsvStatement(file, "date=1,amount=5", st);
  ASSERT_TRUE(beyond);
  EXPECT_NE(beyond->find("named by --columns, is not among its 4 columns \"When\""),
            std::string::npos)
      << *beyond;
  const std::string named = "Date,Amount\n2026-11-03,-5.00\n";
  EXPECT_TRUE(readCsvStatement(named, "amount=9", st));
  ASSERT_FALSE(readCsvStatement(named, "amount=2", st));
}

// The form of --columns is checked without a file, with the refusal the
// reader gives; what needs the file (a name or a number it may not have)
// is left to the reader.
TEST(StatementCsv, TheFormOfTheColumnsIsCheckedWithoutTheFile) {
  const std::string file = "When;What;Value\n03.11.2026;Rent;-500,00\n";
  const struct {
    const char *columns;
    bool wellFormed;
  } cases[] = {
      {"", true},
      {"date=When,amount=3", true},
      {" date = 1 , amount=Value ", true},
      {"date=1,amount=3,dates=day-first", true},
      {"dates=Month First", true},
      {"date=Nowhere", true},
      {"date=9,amount=3", true},
      {"when", false},
      {"colour=1", false},
      {"date=1,amount", false},
      {"=1", false},
      // A role with no column, a role twice, a column with two roles.
      {"date=", false},
      {"date=1,amount=3,date=2", false},
      {"date=1,amount=1", false},
      {"date=When,amount=when", false},
      // An empty item may be a column left out; columns count from 1; one
      // amount column or a debit and a credit one, never both.
      {",", false},
      {"date=2,", false},
      {" date = 1 , , amount=Value ", false},
      {"date=0,amount=3", false},
      {"amount=4,debit=5", false},
      {"amount=4,credit=5", false},
      // The order of the dates is a word, given once, and not a column.
      {"dates=1", false},
      {"dates=day-first,dates=month-first", false},
      {"date=day-first", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.columns);
    const auto refused = checkColumnsForm(c.columns);
    EXPECT_EQ(!refused, c.wellFormed);
    if (refused) {
      Statement st;
      EXPECT_EQ(readCsvStatement(file, c.columns, st), refused);
    }
  }
}

// Headers as French banks write them, accents and a typographic apostrophe
// included, in UTF-8 or in Latin-1: each reads as its plain wording.
TEST(StatementCsv, AccentedHeadersReadAsTheirPlainWordings) {
  // Each header on its line, its text cut only where a hex escape must end.
  // clang-format off
  const char *const headers[] = {
      "Date de l\xE2\x80\x99op\xC3\xA9ration;Libell\xC3\xA9;D\xC3\xA9" "bit;Cr\xC3\xA9" "dit",
      "Date de l'op\xE9ration;Libell\xE9;D\xE9" "bit;Cr\xE9" "dit",
      "DATE VALEUR;LIBELL\xC3\x89;D\xC3\x89" "BIT EUR;CR\xC3\x89" "DIT EUR",
  };
  // clang-format on
  for (const char *header : headers) {
    SCOPED_TRACE(header);
    Statement st;
    const auto error = readCsvStatement(
        std::string(header) + "\n02/11/2026;CHEQUE 101;250,00;\n15/11/2026;VIREMENT;;1 850,00\n",
        "", st);
    ASSERT_FALSE(error) << *error;
    ASSERT_EQ(st.lines.size(), 2u);
    EXPECT_EQ(st.lines[0].date, "2026-11-02");
    EXPECT_EQ(st.lines[0].description, "CHEQUE 101");
    EXPECT_EQ(st.lines[0].cents, -25000);
    EXPECT_EQ(st.lines[1].cents, 185000);
  }
}

// Headings as banks and payment services write them: words run together
// or parted by underscores, and the wordings of descriptions, dates and
// net amounts they use. Each case is a header row over one line.
TEST(StatementCsv, HeadingsAreReadByTheirWordsHoweverTheyAreJoined) {
  const struct {
    const char *header;
    const char *row;
    const char *columns; // role and number of each column read
  } cases[] = {
      {"TransactionDate,Description,Amount", "2026-11-02,X,-1.00",
       "date 1, description 2, amount 3"},
      {"PostingDate,Payee,Amount,CheckNumber,RunningBalance", "2026-11-02,X,-1.00,101,9.00",
       "date 1, description 2, amount 3, check 4, balance 5"},
      {"posting_date,description,amount,check_number,running_balance",
       "2026-11-02,X,-1.00,101,9.00", "date 1, description 2, amount 3, check 4, balance 5"},
      {"JournalDate,Memo,NetAmount", "2026-11-02,X,-1.00", "date 1, description 2, amount 3"},
      {"Date de valeur;Notes;D\xc3\xa9"
       "bit;Cr\xc3\xa9"
       "dit",
       "02/11/2026;X;1,00;", "date 1, description 2, debit 3, credit 4"},
      {"Datetime,Partner Name,Amount", "2026-11-02 10:00,X,-1.00",
       "date 1, description 2, amount 3"},
      {"created_utc,Merchant Name,Amount", "2026-11-02T10:00:00Z,X,-1.00",
       "date 1, description 2, amount 3"},
      {"Date,Note,Amount", "2026-11-02,X,-1.00", "date 1, description 2, amount 3"},
      {"Date;Remarque;Montant", "02/11/2026;X;-1,00", "date 1, description 2, amount 3"},
      {"Date,desc,Amount", "2026-11-02,X,-1.00", "date 1, description 2, amount 3"},
      // What a payment service pays out is the net, the gross before its fee.
      {"Date,Gross,Fee,Net,Description", "2026-11-02,10.00,-0.50,9.50,X",
       "date 1, description 5, amount 4"},
      {"Date,Description,Gross", "2026-11-02,X,10.00", "date 1, description 2, amount 3"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.header);
    Statement st;
    const auto error = readCsvStatement(std::string(c.header) + "\n" + c.row + "\n", "", st);
    ASSERT_FALSE(error) << *error;
    std::string columns;
    for (const StatementColumn &column : st.columns)
      columns += (columns.empty() ? "" : ", ") + column.role + " " + std::to_string(column.number);
    EXPECT_EQ(columns, c.columns);
  }
}

// A column whose heading says it holds check numbers or balances is read
// or the file refused: passed over, it would leave checks unmatched by
// number or the closing balance unknown without a word.
TEST(StatementCsv, ACheckOrBalanceColumnIsNeverPassedOverSilently) {
  const struct {
    const char *file;
    const char *refusal;
  } cases[] = {
      {"Date,Description,Amount,Cheque Serial\n2026-11-02,X,-1.00,101\n",
       "its column 4 \"Cheque Serial\" looks like check numbers but its heading is not one "
       "Pelkora knows; name it with --columns check=4"},
      {"Datum;Text;Betrag;Saldo nach Buchung\n02.11.2026;X;-1,00;9,00\n",
       "its column 4 \"Saldo nach Buchung\" looks like running balances but its heading is not "
       "one Pelkora knows; name it with --columns balance=4"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    Statement st;
    EXPECT_EQ(readCsvStatement(c.file, "", st), c.refusal);
  }
  // Named, it is read.
  Statement st;
  ASSERT_FALSE(readCsvStatement(cases[0].file, "check=4", st));
  EXPECT_EQ(st.lines[0].checkNumber, "101");
}

// A type column's words are matched as whole words ("COFFEE" holds no FEE,
// "CHECKING" no CHECK, "DEPARTMENT" no DEP). Beside an amount without a
// sign they say which way it goes, in the languages of the headings; a
// return or a reversal goes the other way. Each case is one line of 10.00
// (or -10.00) with that type: its cents, or a refusal, and whether it is a
// charge.
TEST(StatementCsv, TypeWordsAreWholeWordsAndSayWhichWayMoneyGoes) {
  const struct {
    const char *type;
    const char *amount;
    std::optional<std::int64_t> cents; // none: refused, the type says no way
    bool charge;
  } cases[] = {
      {"Debit", "10.00", -1000, false},
      {"Credit", "10.00", 1000, false},
      {"ACH DEBIT", "10.00", -1000, false},
      {"POS_CREDIT", "10.00", 1000, false},
      {"Af", "10.00", -1000, false},
      {"Bij", "10.00", 1000, false},
      {"S", "10.00", -1000, false},
      {"H", "10.00", 1000, false},
      {"Soll", "10.00", -1000, false},
      {"Haben", "10.00", 1000, false},
      {"D\xc3\xa9"
       "bit",
       "10.00", -1000, false},
      {"Cr\xc3\xa9"
       "dit",
       "10.00", 1000, false},
      {"Debe", "10.00", -1000, false},
      {"Haber", "10.00", 1000, false},
      {"Uscite", "10.00", -1000, false},
      {"Entrate", "10.00", 1000, false},
      {"Lastschrift", "10.00", -1000, false},
      {"Gutschrift", "10.00", 1000, false},
      {"DIRECTDEP", "10.00", 1000, false},
      {"CHECK", "10.00", -1000, false},
      {"ATM", "10.00", -1000, false},
      {"CHECK DEPOSIT", "10.00", 1000, false},
      {"DEPOSITED CHECK", "10.00", 1000, false},
      {"ATM DEPOSIT", "10.00", 1000, false},
      {"FEE", "10.00", -1000, true},
      {"SRVCHG", "10.00", -1000, true},
      // Taken back: money goes the other way, and the line is none of these.
      {"DEPOSITED ITEM RETURNED", "10.00", -1000, false},
      {"RETURNED DEPOSIT", "10.00", -1000, false},
      {"DEPOSIT REVERSAL", "10.00", -1000, false},
      {"CREDIT REVERSAL", "10.00", -1000, false},
      {"DEBIT REVERSAL", "10.00", 1000, false},
      {"FEE REFUND", "10.00", 1000, false},
      {"ATM REVERSAL", "10.00", 1000, false},
      // A deposited check returned unpaid is money out; a fee for it a fee.
      {"RETURNED CHECK", "10.00", -1000, false},
      {"RETURNED CHECK FEE", "10.00", -1000, true},
      // Words that only hold those words say no way.
      {"COFFEE", "10.00", std::nullopt, false},
      {"FEEDBACK", "10.00", std::nullopt, false},
      {"CHECKING TRANSFER", "10.00", std::nullopt, false},
      {"DEPARTMENT STORE", "10.00", std::nullopt, false},
      {"Transfer", "10.00", std::nullopt, false},
      // With signed amounts the type only tells the charges.
      {"COFFEE", "-10.00", -1000, false},
      {"ATM FEE", "-10.00", -1000, true},
      {"MONTHLY_FEE", "-10.00", -1000, true},
      {"ServiceCharge", "-10.00", -1000, true},
      {"OVERDRAFT FEES", "-10.00", -1000, true},
      {"FEE REVERSAL", "10.00", 1000, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.amount);
    Statement st;
    const auto error = readCsvStatement(
        std::string("Date,Amount,Type\n2026-11-02,") + c.amount + "," + c.type + "\n", "", st);
    if (!c.cents) {
      ASSERT_TRUE(error);
      EXPECT_NE(error->find("says neither debit nor credit"), std::string::npos) << *error;
      continue;
    }
    ASSERT_FALSE(error) << *error;
    ASSERT_EQ(st.lines.size(), 1u);
    EXPECT_EQ(st.lines[0].cents, *c.cents);
    EXPECT_EQ(isCharge(st.lines[0].type), c.charge);
  }
}

// The order of day and month, from all the file shows: a day or a month
// above 12, dots, the running balances in file order, a period of a month
// or a few, and last the headings' language; where nothing tells and the
// two readings differ, a refusal that says how to choose, which --columns
// does. Each case gives the dates read in file order, or the refusal.
TEST(StatementCsv, TheOrderOfDayAndMonthIsWhatTheFileShows) {
  const struct {
    const char *what;
    const char *file;
    const char *columns;
    const char *read; // the dates, or the refusal
  } cases[] = {
      {"a day above 12", "Date,Amount\n13/11/2026,-1.00\n02/11/2026,-2.00\n", "",
       "2026-11-13 2026-11-02"},
      {"a month above 12", "Date,Amount\n11/13/2026,-1.00\n11/02/2026,-2.00\n", "",
       "2026-11-13 2026-11-02"},
      {"dots", "Date;Amount\n02.11.2026;-1,00\n03.11.2026;-2,00\n", "", "2026-11-02 2026-11-03"},
      {"the same either way", "Date,Amount\n11/11/2026,-1.00\n12/12/2026,-2.00\n", "",
       "2026-11-11 2026-12-12"},
      {"the period, day first",
       "Date,Amount\n01/11/2026,-1.00\n05/11/2026,-2.00\n09/11/2026,-3.00\n", "",
       "2026-11-01 2026-11-05 2026-11-09"},
      {"balances newest first",
       "Date,Amount,Balance\n02/03/2026,50.00,140.00\n03/02/2026,-10.00,90.00\n", "",
       "2026-03-02 2026-02-03"},
      {"German headings", "Buchungstag,Betrag\n01/11/2026,-1.00\n02/11/2026,-2.00\n", "",
       "2026-11-01 2026-11-02"},
      {"a currency in the amounts", "Date,Amount\n01/11/2026,\xc2\xa3 -1.00\n02/11/2026,-2.00\n",
       "", "2026-11-01 2026-11-02"},
      {"a heading of US checks",
       "Date,Amount,Check Number\n11/01/2026,-1.00,101\n11/02/2026,-2.00,102\n", "",
       "2026-11-01 2026-11-02"},
      {"headings of both kinds",
       "Buchungstag,Betrag,Check Number\n11/01/2026,-1.00,101\n11/02/2026,-2.00,102\n", "",
       "row 2: the date \"11/01/2026\" is 2026-01-11 read day first and 2026-11-01 read month "
       "first, and nothing in the file tells which; say which with --columns dates=day-first "
       "or --columns dates=month-first"},
      {"one line", "Date,Amount\n03/04/2026,-1.00\n", "",
       "row 2: the date \"03/04/2026\" is 2026-04-03 read day first and 2026-03-04 read month "
       "first, and nothing in the file tells which; say which with --columns dates=day-first "
       "or --columns dates=month-first"},
      {"named day first", "Date,Amount\n03/04/2026,-1.00\n", "dates=day-first", "2026-04-03"},
      {"named month first", "Date,Amount\n03/04/2026,-1.00\n", "dates=month-first", "2026-03-04"},
      {"named, against the file", "Date,Amount\n11/16/2026,-1.00\n", "dates=day-first",
       "row 2: cannot read the date \"11/16/2026\" day first, as --columns says"},
      {"days and months above 12", "Date,Amount\n13/11/2026,-1.00\n11/13/2026,-2.00\n", "",
       "row 3: cannot read the date \"11/13/2026\" (other dates of the file put the day first)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Statement st;
    const auto error = readCsvStatement(c.file, c.columns, st);
    std::string read;
    for (const StatementLine &line : st.lines)
      read += (read.empty() ? "" : " ") + line.date;
    EXPECT_EQ(error.value_or(read), c.read);
  }
}

// Quotes as RFC 4180 has them are read; any other quote refuses the file
// by its row, since where its fields end cannot be told: libcsv would take
// a field on over the rows after it, which would be lost without a word.
TEST(StatementCsv, AQuoteOutOfPlaceRefusesTheFileByItsRow) {
  const std::string kStray = "a quote stands inside a field without being doubled";
  const struct {
    const char *what;
    const char *file;
    const char *description; // read, or the start of the refusal
  } cases[] = {
      {"doubled in a quoted field", "Date,Description,Amount\n2026-11-02,\"12\"\" PIZZA\",-5.00\n",
       "12\" PIZZA"},
      {"blanks after the closing quote", "Date,Description,Amount\n2026-11-02,\"SHOP\" ,-5.00\n",
       "SHOP"},
      {"a line break in a quoted field",
       "Date,Description,Amount\n2026-11-02,\"SHOP\r\nREF 12\",-5.00\n", "SHOP REF 12"},
      {"text after the closing quote",
       "Date,Description,Amount\n2026-11-02,-1.00\n2026-11-03,\"PAYPAL\" SHOP,-5.00\n",
       "row 3 \"2026-11-03,\"PAYPAL\" SHOP,-5.00\": "},
      {"inside an unquoted field", "Date,Description,Amount\n2026-11-02,12\" PIZZA,-5.00\n",
       "row 2 \"2026-11-02,12\" PIZZA,-5.00\": "},
      {"after a line break in a quoted field",
       "Date,Description,Amount\n2026-11-02,\"SHOP\nREF \"12\",-5.00\n",
       "row 3 \"REF \"12\",-5.00\": "},
      {"open at the end", "Date,Description,Amount\n\n2026-11-02,A,-1.00\n\n2026-11-03,\"B,-5.00\n",
       "row 5: a quoted field that starts there never closes"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Statement st;
    const auto error = readCsvStatement(c.file, "", st);
    if (std::string_view(c.description).starts_with("row ")) {
      ASSERT_TRUE(error);
      EXPECT_TRUE(error->starts_with(c.description)) << *error;
      if (error->find("never closes") == std::string::npos) {
        EXPECT_NE(error->find(kStray), std::string::npos) << *error;
      }
      continue;
    }
    ASSERT_FALSE(error) << *error;
    ASSERT_EQ(st.lines.size(), 1u);
    EXPECT_EQ(st.lines[0].description, c.description);
  }
}

// A row with more fields than the header (or, without one, than the other
// rows) had a field cut at a separator written without quotes: read, its
// figures would be wrong. Empty fields at a row's end are none.
TEST(StatementCsv, ARowWiderThanTheHeaderIsRefused) {
  const struct {
    const char *what;
    const char *file;
    const char *columns;
    const char *refusal; // none: read
  } cases[] = {
      {"a separator after every row", "Date,Description,Amount\n2026-11-02,A,-1.00,\n", "",
       nullptr},
      {"a semicolon in a field", "Datum;Text;Betrag\n02.11.2026;Miete; Nebenkosten;-800,00\n", "",
       "row 2 \"02.11.2026;Miete;Nebenkosten;-800,00\" has 4 fields, more than the 3 of the "
       "header row: a field that holds the separator must be in quotes; export the file again"},
      {"no header", "2026-11-02,A,-1.00\n2026-11-03,B,-2.00\n2026-11-04,C,1,850.00\n",
       "date=1,description=2,amount=3",
       "row 3 \"2026-11-04,C,1,850.00\" has 4 fields, more than the 3 of the other rows: an "
       "amount such as 1,850.00 written without quotes is cut in two at its comma; export the "
       "file again with its amounts in quotes, or with semicolons or tabs between the fields"},
      {"a closing balance in words",
       "Date,Description,Amount,Balance\n2026-11-02,A,-1.00,99.00\nClosing balance,,,1,850.00\n",
       "",
       "row 3 \"Closing balance,,,1,850.00\" has 5 fields, more than the 4 of the header row: an "
       "amount such as 1,850.00 written without quotes is cut in two at its comma; export the "
       "file again with its amounts in quotes, or with semicolons or tabs between the fields"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Statement st;
    const auto error = readCsvStatement(c.file, c.columns, st);
    if (c.refusal)
      EXPECT_EQ(error, c.refusal);
    else
      EXPECT_FALSE(error) << *error;
  }
}

// The --columns a refusal suggests reads every dated row with an amount:
// where two columns of amounts are filled on different rows they are money
// out and money in, in the order the running balances follow; no column
// that leaves rows blank is suggested alone.
TEST(StatementCsv, TheSuggestedColumnsReadEveryRow) {
  const struct {
    const char *what;
    const char *file;
    const char *suggested; // none: no suggestion
  } cases[] = {
      {"money in before money out",
       "Date,Details,In,Out,Bal\n02/11/2026,Shop,,12.00,988.00\n15/11/2026,Salary,500.00,,"
       "1488.00\n",
       "date=1,description=2,debit=4,credit=3,balance=5"},
      {"no balance", "Date,Details,Out,In\n02/11/2026,Shop,12.00,\n14/11/2026,Salary,,500.00\n",
       "date=1,description=2,debit=3,credit=4"},
      {"a row without an amount", "Wann;Was;Wert\n02.11.2026;A;-1,00\n03.11.2026;B;\n", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Statement st;
    const auto error = readCsvStatement(c.file, "", st);
    ASSERT_TRUE(error);
    const std::string wanted = c.suggested ? std::string("; --columns ") + c.suggested +
                                                 " would read it (see what it gives with "
                                                 "--read-statement)"
                                           : " (name them with --columns, for example --columns "
                                             "date=1,amount=3)";
    EXPECT_TRUE(error->ends_with(wanted)) << *error;
    if (c.suggested) {
      ASSERT_FALSE(readCsvStatement(c.file, c.suggested, st));
      EXPECT_EQ(st.lines[0].cents, -1200);
      EXPECT_EQ(st.lines[1].cents, 50000);
    }
  }
}

// The separator is the one under which a header row is found, whatever the
// lines before it use.
TEST(StatementCsv, TheSeparatorIsTheHeaderRowsOwn) {
  const struct {
    const char *file;
    const char *format;
  } cases[] = {
      {"Konto 1234, Giro, Max Mustermann\nDatum\tText\tBetrag\n02.11.2026\tA, B\t-1,00\n",
       "CSV, tab separated"},
      {"sep=;\nDate;Description;Amount\n2026-11-02;A, B;-1,00\n", "CSV, semicolon separated"},
      {"Account;Period\n1234;November\nDate,Description,Amount\n2026-11-02,A;B,-1.00\n",
       "CSV, comma separated"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    Statement st;
    const auto error = readCsvStatement(c.file, "", st);
    ASSERT_FALSE(error) << *error;
    EXPECT_TRUE(st.format.starts_with(c.format)) << st.format;
    ASSERT_EQ(st.lines.size(), 1u);
    EXPECT_EQ(st.lines[0].cents, -100);
  }
}

// A line beyond what an entry of the register holds (99,999.99) could be
// neither ticked nor added: the file is refused by its row, as an OFX file
// is by its line.
TEST(StatementCsv, ALineNoEntryHoldsIsRefused) {
  const struct {
    const char *amount;
    bool read;
  } cases[] = {
      {"99999.99", true}, {"-99999.99", true}, {"100000.00", false}, {"-100000.00", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.amount);
    Statement st;
    const auto error = readCsvStatement(
        std::string("Date,Description,Amount\n2026-11-02,X,") + c.amount + "\n", "", st);
    EXPECT_EQ(!error, c.read);
    if (error) {
      EXPECT_EQ(*error, "row 2: the transaction \"X\" of 2026-11-02 is of 100,000.00, more than "
                        "an entry of the register holds (99,999.99)");
    }
  }
}

// The limit the manual states: a file of 5,000 lines is read, one more is
// refused.
TEST(StatementCsv, FilesOfMoreThan5000LinesAreRefused) {
  std::string file = "Date,Description,Amount\n";
  for (std::size_t i = 1; i < kMaxStatementLines; ++i)
    file += "2026-11-02,X,-1.00\n";
  Statement st;
  ASSERT_FALSE(readCsvStatement(file, "", st));
  EXPECT_EQ(st.lines.size(), kMaxStatementLines - 1);
  file += "2026-11-02,X,-1.00\n";
  EXPECT_EQ(readCsvStatement(file, "", st), "it has more than 5000 lines");
}

TEST(StatementCsv, RowsThatAreNotTransactions) {
  Statement st;
  // Day-first slashed dates, a line without an amount (the opening
  // balance), a blank line, and newest first with running balances.
  const std::string file = "Date,Description,Amount,Balance\n"
                           "25/11/2026,Shop,-5.00,95.00\n"
                           "\n"
                           "13/11/2026,Wages,100.00,100.00\n"
                           "01/11/2026,Opening balance,,0.00\n";
  ASSERT_FALSE(readCsvStatement(file, "", st));
  ASSERT_EQ(st.lines.size(), 2u);
  EXPECT_EQ(st.lines[0].date, "2026-11-25");
  EXPECT_EQ(st.closingBalance, 9500);
  // The opening balance is named by the line it is on, the blank one
  // counted.
  EXPECT_EQ(st.passedOver, std::vector<std::string>{
                               "row 5 \"01/11/2026,Opening balance,,0.00\", an opening balance"});

  const auto bad = readCsvStatement("Date,Amount\n2026-11-01,twelve\n", "", st);
  ASSERT_TRUE(bad);
  EXPECT_EQ(*bad, "row 2: cannot read the amount \"twelve\"");
  EXPECT_EQ(readCsvStatement("Date,Amount\n", "", st), "it holds no transactions");
  // A quote that never closes would swallow the rows after it.
  EXPECT_EQ(readCsvStatement("Date,Description,Amount\n2026-11-02,\"UNTERMINATED,-250.00\n"
                             "2026-11-03,ATM,-40.00\n",
                             "", st),
            "row 2: a quoted field that starts there never closes (a quote too many, or the "
            "file is cut short); correct it in a text editor, or export the file again");
}

// Files that are not text of a single-byte or UTF-8 encoding are named as
// what they are, not taken for a CSV of strange column names.
TEST(StatementFiles, Utf16AndBinaryFilesAreRefusedAsSuch) {
  const auto utf16 = [](std::string_view text, bool littleEndian, bool mark) {
    std::string out = mark ? (littleEndian ? "\xFF\xFE" : "\xFE\xFF") : "";
    for (char c : text)
      out += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
    return out;
  };
  const std::string csv = "Date,Amount\n2026-11-01,-5.00\n";
  const std::string utf16Words = "it is in UTF-16; save or export it again as UTF-8";
  const struct {
    const char *what;
    std::string bytes;
    std::string words;
  } cases[] = {
      {"UTF-16LE with its mark", utf16(csv, true, true), utf16Words},
      {"UTF-16BE with its mark", utf16(csv, false, true), utf16Words},
      {"UTF-16LE without a mark", utf16(csv, true, false), utf16Words},
      {"UTF-16BE without a mark", utf16(csv, false, false), utf16Words},
      {"binary",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0\0\0",
                   12) +
           csv,
       "it is not a text file (it holds bytes of code 0)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Statement st;
    EXPECT_EQ(readStatement(c.bytes, {}, st), c.words);
  }
}

// Damaged and hostile OFX: each is a refusal in words, never a crash or a
// hang, under the sanitizers as everywhere.
TEST(StatementOfx, DamagedAndHostileFilesAreRefused) {
  const std::string good = bytesOf(kFixtures / "ofx1/november.ofx");
  const std::string header = good.substr(0, good.find("<OFX>"));
  // Each ends in the closing tag, so that libofx is given it: one without
  // is refused before (FilesCutShortAreRefusedBeforeLibofxReadsThem).
  std::string deep = header + "<OFX>";
  for (int i = 0; i < 500; ++i)
    deep += "<STMTRS>";
  deep += "</OFX>";
  std::string wide = header +
                     "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST><STMTTRN>"
                     "<TRNTYPE>DEBIT<DTPOSTED>20261101<TRNAMT>-1.00<NAME>" +
                     std::string(200000, 'A') + "</STMTTRN></BANKTRANLIST></STMTRS></OFX>";
  std::string binary = header;
  for (int i = 0; i < 5000; ++i)
    binary.push_back(static_cast<char>((i * 37 + 11) % 256));
  binary += "</OFX>";
  const struct {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"cut in half", good.substr(0, good.size() / 2)},
      {"only the header", header},
      {"no transactions", header + "<OFX><SIGNONMSGSRSV1></SIGNONMSGSRSV1></OFX>"},
      {"tags nested very deep", deep},
      {"one huge name", wide},
      {"binary after the header", binary},
      {"an external entity", "<?xml version=\"1.0\"?><!DOCTYPE OFX [<!ENTITY x SYSTEM "
                             "\"file:///etc/passwd\">]><OFX>&x;</OFX>"},
      {"an amount that is no number",
       header + "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST><STMTTRN><TRNTYPE>DEBIT"
                "<DTPOSTED>20261101<TRNAMT>lots<NAME>X</STMTTRN></BANKTRANLIST></STMTRS>"
                "</STMTTRNRS></BANKMSGSRSV1></OFX>"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Statement st;
    const auto error = readStatement(c.bytes, {}, st);
    if (!error) {
      // What libofx could still make out is kept within bounds.
      EXPECT_LE(st.lines.size(), kMaxStatementLines);
      for (const auto &l : st.lines)
        EXPECT_LE(l.description.size(), 400u);
      continue;
    }
    EXPECT_FALSE(error->empty());
    EXPECT_EQ(error->find('\n'), std::string::npos) << *error;
  }
  // The one hostile file above that names another file does not get its
  // content shown.
  Statement st;
  if (!readStatement(cases[6].bytes, {}, st)) {
    for (const auto &l : st.lines)
      EXPECT_EQ(l.description.find("root:"), std::string::npos);
  }
}

// libofx takes time that grows with the square of the nesting; a file
// nested thousands deep would keep it busy for minutes. The child that runs
// it is stopped at the time limit (here a fraction of a second, not the
// program's own) and the file refused.
TEST(StatementOfx, AFileLibofxWouldReadForeverIsStoppedAtTheTimeLimit) {
  std::string deep = bytesOf(kFixtures / "ofx1/november.ofx");
  deep.resize(deep.find("<OFX>") + 5);
  for (int i = 0; i < 20000; ++i)
    deep += "<STMTRS>";
  deep += "</OFX>";
  Statement st;
  OfxReadOptions options;
  options.timeLimit = std::chrono::milliseconds(300);
  EXPECT_EQ(readOfxStatement(deep, st, options),
            "libofx did not finish reading it in time; the file may be damaged: download it again");
  // The killed child was waited for: none is left, running or a zombie.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// A download broken off reads in libofx as a month with fewer lines, without
// a word: a file without its closing </OFX> tag, in any of the three forms,
// is refused before libofx is run. The tag may be written in any case.
TEST(StatementOfx, FilesCutShortAreRefusedBeforeLibofxReadsThem) {
  const std::string kCutShort =
      "it ends before its closing </OFX> tag (cut short?); download the statement again";
  for (const char *file : {"ofx1/november.ofx", "ofx2/november.ofx", "qfx/november.qfx"}) {
    SCOPED_TRACE(file);
    const std::string whole = bytesOf(kFixtures / file);
    const std::size_t closing = whole.rfind("</OFX>");
    ASSERT_NE(closing, std::string::npos);
    const struct {
      const char *what;
      std::string bytes;
    } cases[] = {
        {"its first 1000 bytes", whole.substr(0, 1000)},
        {"all but its closing tag", whole.substr(0, closing)},
        {"cut inside the closing tag", whole.substr(0, closing + 4)},
    };
    for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      Statement st;
      EXPECT_EQ(readStatement(c.bytes, {}, st), kCutShort);
      EXPECT_TRUE(st.lines.empty());
    }
    std::string lower = whole;
    lower.replace(closing, 6, "</ofx>");
    Statement st;
    const auto error = readStatement(lower, {}, st);
    EXPECT_FALSE(error) << *error;
    EXPECT_EQ(st.lines.size(), 8u);
  }
}

TEST(StatementLoad, FilesThatCannotBeUsedAreRefusedInWords) {
  support::TempDir dir;
  std::ofstream(dir.path() / "empty.csv") << "";
  std::ofstream(dir.path() / "big.csv") << std::string(kMaxStatementBytes + 1, 'x');
  std::ofstream(dir.path() / "words.txt") << "Dear customer, your statement is attached.\n";
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  // Not read, not waited on: said what to give instead.
  const std::string kNotAFile =
      "not a regular file; save the statement from the bank's site as a file and give its name";
  const struct {
    std::filesystem::path path;
    std::string reason;
  } cases[] = {
      {dir.path() / "missing.ofx", "No such file or directory"},
      {dir.path(), kNotAFile},
      {"/dev/null", kNotAFile},
      {dir.path() / "fifo", kNotAFile},
      {dir.path() / "empty.csv", "it is empty"},
      {dir.path() / "big.csv", "larger than 4 MB, too large for a statement"},
  };
  for (const auto &c : cases) {
    Statement st;
    EXPECT_EQ(loadStatement(c.path, {}, st), c.reason) << c.path;
  }
  Statement st;
  const auto words = loadStatement(dir.path() / "words.txt", {}, st);
  ASSERT_TRUE(words);
  EXPECT_NE(words->find("no date column"), std::string::npos) << *words;
}

TEST(StatementLoad, TheClosingBalanceFromTheCommandLineWins) {
  Statement st;
  StatementOptions options;
  options.closing = 100;
  ASSERT_FALSE(loadStatement(kFixtures / "no-check-numbers/november.tsv", options, st));
  EXPECT_EQ(st.closingBalance, 100);
  ASSERT_FALSE(loadStatement(kFixtures / "ofx1/november.ofx", options, st));
  EXPECT_EQ(st.closingBalance, 100);
}

} // namespace
} // namespace pelkora
