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
};

inline constexpr std::string_view kGiveClosingBalance =
    "give the closing balance with --closing AMOUNT";

// The largest amount an entry of the register holds, 99,999.99: a line
// beyond it could be neither ticked nor added.
inline constexpr std::int64_t kLargestLineCents = 9'999'999;

// Files larger than this are refused unread: a month's statement is a few
// kilobytes, a year of a busy account well under a megabyte.
inline constexpr std::size_t kMaxStatementBytes = 4 * 1024 * 1024;
// More lines than this are refused too: no register could hold them.
inline constexpr std::size_t kMaxStatementLines = 5000;

// Text from a file as UTF-8: valid UTF-8 is kept, anything else is taken as
// Latin-1 (what the bank's Windows code page mostly is); control characters
// become blanks and runs of blanks one blank, trimmed.
std::string cleanText(std::string_view bytes);

// A check number has as many digits as the register's check numbers.
inline constexpr std::size_t kMaxCheckDigits = 4;

// Digits of a check number without leading zeros: "00104" gives "104";
// empty for a text that is not a number, is zero or has more digits than a
// check number of the register (a document or reference number the bank
// wrote in the check number's place), so that such a line is taken by its
// type and sign like one without a number.
std::string checkDigits(std::string_view text);

// Cents of an amount as banks write it: "-1,234.56", "1.234,56", "(12.50)",
// "12.50-", "$ 12", "12,5 EUR", "+3". A separator followed by one or two
// digits at the end is the decimal one, any other is a thousands separator.
// Nothing for a text that is not an amount or is beyond any bank's amounts.
std::optional<std::int64_t> parseAmount(std::string_view text);

} // namespace pelkora
