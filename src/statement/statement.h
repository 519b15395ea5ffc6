#pragma once
// The bank's statement as a file gives it: its lines and its closing
// balance, read from OFX, QFX or CSV. Amounts are whole cents, money in
// positive and money out negative, whatever sign convention the file used.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora {

// What the bank calls a line, as far as reconciling cares: service charges
// and fees go into the Other panel's service charge instead of a list.
enum class LineType { Other, Check, Atm, Deposit, ServiceCharge, Fee };

bool isCharge(LineType type);

struct StatementLine {
  std::string date;        // YYYY-MM-DD where the file's date was understood
  std::string description; // UTF-8, one line, no control characters
  std::int64_t cents = 0;
  std::string checkNumber; // digits without leading zeros; empty when none
  LineType type = LineType::Other;
  // The bank's own id of the transaction (an OFX file's FITID), the same in
  // every file it is downloaded in; empty where the file gives none.
  std::string id = {};
  friend bool operator==(const StatementLine &, const StatementLine &) = default;
};

// A column of a CSV file that was read, as the user may name it with
// --columns: its role, its number counted from 1 and its heading (empty for
// a file without a header row).
struct StatementColumn {
  std::string role;
  int number = 0;
  std::string heading;
  friend bool operator==(const StatementColumn &, const StatementColumn &) = default;
};

struct Statement {
  std::vector<StatementLine> lines;
  std::optional<std::int64_t> closingBalance;
  // Without a closing balance: why the file gives none and how to give one,
  // in words for the user, as "its <LEDGERBAL> holds no amount; " followed
  // by kGiveClosingBalance. Empty when there is a closing balance.
  std::string noClosingBalance;
  // For a CSV file, the columns read in the order of their roles, and how
  // the file was written ("CSV, comma separated, UTF-8"); both empty for OFX,
  // which names every field.
  std::vector<StatementColumn> columns;
  std::string format;
  // Where the closing balance was found, in words ("the running balance of
  // row 9", "given with --closing"); and the rows of a CSV that hold a figure but are no
  // transaction (a total, an opening balance), each in words.
  std::string closingFrom;
  std::vector<std::string> passedOver;
};

inline constexpr std::string_view kGiveClosingBalance =
    "give the closing balance with --closing AMOUNT";
// Where an OFX file's closing balance is found: the one place it can be.
inline constexpr std::string_view kFromLedgerBalance = "the ledger balance of the file";

// The largest amount an entry of the register holds, 99,999.99: a line
// beyond it could be neither ticked nor added.
inline constexpr std::int64_t kLargestLineCents = 9'999'999;

// Files larger than this are refused unread: a month's statement is a few
// kilobytes, a year of a busy account well under a megabyte.
inline constexpr std::size_t kMaxStatementBytes = 4 * 1024 * 1024;
// More lines than this are refused too: no register could hold them.
inline constexpr std::size_t kMaxStatementLines = 5000;

// How a file's bytes are read as text: as UTF-8 where every byte belongs to
// a whole character, else as Windows-1252, the code page banks' Windows
// programs write (and of which Latin-1's printable characters are a part).
enum class Charset { Utf8, Windows1252 };

Charset charsetOf(std::string_view bytes);

// No bound on the length of a text.
inline constexpr std::size_t kWholeText = std::string_view::npos;

// Text from a file as one line of UTF-8 that the screen's code page can
// show: characters of Windows-1252 it lacks become their nearest form in
// it ("\u20AC" is "EUR", dashes "-", curly quotes straight ones, "\u00C3"
// "A"), never dropped; control characters (C0, DEL, C1) become blanks and
// runs of blanks one blank, trimmed; at most `maxChars` characters. The
// charset is that of `bytes` alone where none is given.
std::string cleanText(std::string_view bytes);
std::string cleanText(std::string_view bytes, Charset charset, std::size_t maxChars = kWholeText);

// Text from a file as a message quotes it: as cleanText, but each control
// character shown by its code (\x1B, \x7F, \u009B), so that none reaches a
// terminal and the reader sees what is there; cut to `maxChars` characters
// with "..." at its end.
std::string messageText(std::string_view bytes, Charset charset, std::size_t maxChars);

// The longest transaction id kept: OFX allows 255 characters.
inline constexpr std::size_t kMaxLineIdBytes = 255;

// A check number has as many digits as the register's check numbers.
inline constexpr std::size_t kMaxCheckDigits = 4;

// Digits of a check number without leading zeros: "00104" gives "104";
// empty for a text that is not a number, is zero or has more digits than a
// check number of the register (a document or reference number the bank
// wrote in the check number's place), so that such a line is taken by its
// type and sign like one without a number.
std::string checkDigits(std::string_view text);

// A digit of ASCII, whatever the locale says.
inline bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// An amount as written, before the file it is in tells which of "." and ","
// is its decimal separator: "-1,234.56", "1.234,56", "(12.50)", "12.50-",
// "$ 12", "12,5 EUR", "+3", "45.00 DR", "1'234.50". The whole text must be one
// such form: an amount with a sign or in brackets, a currency sign or
// code, DR or CR, and nothing else beside it.
struct WrittenAmount {
  bool negative = false;
  std::string units;    // the digits before the decimal separator
  std::string decimals; // the digits after it: none to three
  char decimal = 0;     // the decimal separator the form shows, '.' or ','
  char grouping = 0;    // the thousands separator the form shows
  // "1.234" or "1,234", one separator before three digits: a decimal one
  // with three decimals or a thousands one. Read as decimals until the file
  // tells.
  char eitherWay = 0;
  friend bool operator==(const WrittenAmount &, const WrittenAmount &) = default;
};

std::optional<WrittenAmount> readWrittenAmount(std::string_view text);

// The cents of an amount in a file whose decimal separator is `decimal`
// ('.' or ','; 0 where nothing shows it). Nothing for an amount that form
// cannot tell (the separator of "1,234" where the file does not say), for
// three decimals (no cents can hold them) and beyond any bank's amounts.
std::optional<std::int64_t> amountCents(const WrittenAmount &amount, char decimal);

// The cents of an amount written alone, as on the command line: by its own
// form only, so that "12.345" is no amount.
std::optional<std::int64_t> parseAmount(std::string_view text);

// The widest balance, either way, that the summary shows in its columns:
// 9,999,999.99. A closing balance beyond it is refused.
inline constexpr std::int64_t kMaxBalanceCents = 999'999'999;

} // namespace pelkora
