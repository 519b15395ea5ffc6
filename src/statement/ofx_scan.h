#pragma once
// What the program sees itself in an OFX file's bytes before libofx reads
// them: one cheap pass over the tags, reading no statement (that is
// libofx's). It finds what libofx would read wrongly without a word, and
// makes the copy libofx is given so that it cannot:
//   - comments are blanked: libofx ends the file at the first line holding
//     </OFX>, one in a comment too, and would drop what follows;
//   - the header names the character set the bytes are really in: libofx
//     converts a file whose header says 1252 from 1252, UTF-8 bytes too,
//     and cuts a line short at a byte 1252 does not define;
//   - a <BANKTRANLIST> left open is closed before the ledger balance, which
//     libofx otherwise loses;
//   - a <LEDGERBAL> without an amount is left out, of which libofx would
//     make a balance of 0.00;
//   - a <STMTTRN> left open is closed where the next begins or its list
//     ends: libofx would read the rest as a part of it;
//   - a transaction's date keeps only its day: libofx turns a time and a
//     time zone into the reader's local time, which can move the day;
//   - a reference to a character beyond ASCII ("&#233;") in a text of UTF-8
//     is made the character, which the SGML parser would drop.
// It refuses, naming the line, the amounts and dates libofx would misread:
// libofx reads "1,234.56" as 1.234, "lots" as 0, "00000000" as a day of
// the year 0, and an hour of 99 as one of the days after.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora {

struct OfxScan {
  std::string copy;                  // the bytes libofx is given
  bool closed = false;               // a </OFX> outside comments
  std::size_t transactions = 0;      // <STMTTRN> tags outside comments
  std::vector<int> transactionLines; // the line of each, counted from 1
  int ledgerBalances = 0;            // <LEDGERBAL> tags outside comments
  // The text of the first <LEDGERBAL>'s <BALAMT> that holds no amount
  // (empty for one that is empty or missing); nothing when all hold one.
  std::optional<std::string> ledgerWithoutAmount;
  // The first amount or date that is not one, as "line 31: ..."; nothing
  // when there is none.
  std::optional<std::string> refusal;
};

OfxScan scanOfx(std::string_view bytes);

// Whether `text` (blanks around it allowed) is an amount as OFX writes one:
// a sign, digits and one decimal point or comma, with no more than two
// decimals that are not zero.
bool isOfxAmount(std::string_view text);

// Whether `text` begins with a date as OFX writes one, YYYYMMDD, of a day
// that exists in a year from 1900 on; a time may follow, of an hour, a
// minute and a second that exist as far as it gives them.
bool isOfxDate(std::string_view text);

// The refusal for a file that looks like a statement file and is something
// else: a web page (the bank's site answers an expired session with one,
// saved under the statement's name) or an OFC file (the format before OFX).
// Nothing for any other file.
std::optional<std::string> otherKindOfFile(std::string_view bytes);

} // namespace pelkora
