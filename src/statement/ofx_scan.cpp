#include "statement/ofx_scan.h"

#include "statement/statement.h"
#include "text/utf8.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace pelkora {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperText(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), upper);
  return out;
}

bool isNameChar(char c) {
  return isDigit(c) || (upper(c) >= 'A' && upper(c) <= 'Z') || c == '.' || c == '_' || c == '-';
}

// A file's text in a message: one line, cut to a length a line can show.
std::string quoted(std::string_view text) {
  return "\"" + cleanText(trimmed(text).substr(0, 40)) + "\"";
}

// The bytes 1252 leaves undefined: iconv stops at one, and libofx keeps only
// what came before it on its line.
bool undefinedIn1252(unsigned char b) {
  return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

// A part of the file the copy changes: blanked (a comment, a balance
// without an amount) or a text put in before it.
struct Edit {
  std::size_t at;
  std::size_t end; // == at for an insertion
  std::string_view text;
};

constexpr std::string_view kCloseTransactionList = "</BANKTRANLIST>";
constexpr std::string_view kCloseTransaction = "</STMTTRN>";

// The state of the pass: where it stands in the statement's aggregates.
struct Pass {
  OfxScan scan;
  std::vector<Edit> edits;
  bool transactionListOpen = false;
  bool transactionOpen = false;     // a <STMTTRN> whose end tag has not come
  int transactionWithoutAmount = 0; // the line of the one begun without one yet
  bool inLedger = false;
  std::size_t ledgerStart = 0;
  std::optional<std::string_view> ledgerAmount;

  void closeTransactionList(std::size_t at) {
    closeTransaction(at);
    if (transactionListOpen)
      edits.push_back({at, at, kCloseTransactionList});
    transactionListOpen = false;
  }
  // A transaction left open is closed where the next begins or its list
  // ends: libofx would read the next one as part of it, and give the lines
  // in reverse with their descriptions lost.
  void closeTransaction(std::size_t at) {
    if (transactionOpen)
      edits.push_back({at, at, kCloseTransaction});
    transactionOpen = false;
  }
  // The ledger balance ends at `end`: left out of the copy without an
  // amount.
  void endLedger(std::size_t end) {
    if (!inLedger)
      return;
    inLedger = false;
    const std::string_view amount = ledgerAmount.value_or("");
    if (isOfxAmount(amount))
      return;
    edits.push_back({ledgerStart, end, {}});
    if (!scan.ledgerWithoutAmount)
      scan.ledgerWithoutAmount = cleanText(trimmed(amount).substr(0, 40));
  }
  // The transaction begun last ends: without an amount libofx would make
  // one of 0.00 for it.
  void endTransaction() {
    if (transactionWithoutAmount > 0)
      refuse(transactionWithoutAmount, "a transaction has no amount");
    transactionWithoutAmount = 0;
  }
  // The date of a transaction as the bank wrote it: its time and time zone
  // are blanked, so that libofx, which turns them into the reader's local
  // time, cannot move the day. `data` begins at `at`.
  void keepDayOnly(std::size_t at, std::string_view data) {
    const std::size_t first = at + data.find_first_not_of(kBlanks);
    const std::size_t length = trimmed(data).size();
    if (length > 8)
      edits.push_back({first + 8, first + length, {}});
  }
  void refuse(int line, std::string why) {
    if (!scan.refusal)
      scan.refusal =
          "line " + std::to_string(line) + ": " + why + "; download the statement again, or as CSV";
  }
};

// Whether a tag belongs inside a <LEDGERBAL>: any other ends it, its end
// tag missing, so that leaving it out takes nothing else with it.
bool isLedgerPart(std::string_view name) {
  return name == "BALAMT" || name == "DTASOF";
}

// What an end tag means to the pass.
void takeEndTag(Pass &p, std::string_view name, std::size_t at, std::size_t after) {
  if (name == "OFX") {
    p.scan.closed = true;
  } else if (name == "STMTTRN") {
    p.endTransaction();
    p.transactionOpen = false;
  } else if (name == "BANKTRANLIST") {
    p.endTransaction();
    p.closeTransaction(at);
    p.transactionListOpen = false;
  } else if (name == "INVBANKTRAN") {
    p.closeTransaction(at);
  } else if (name == "LEDGERBAL") {
    p.endLedger(after);
  } else if (name == "STMTRS" || name == "CCSTMTRS") {
    p.closeTransactionList(at);
  }
}

// What a start tag means to the pass; `data` is the text after it.
void takeStartTag(Pass &p, std::string_view name, std::size_t at, std::size_t after, int line,
                  std::string_view data) {
  if (name == "STMTTRN") {
    p.endTransaction();
    p.closeTransaction(at);
    p.transactionOpen = true;
    p.transactionWithoutAmount = line;
    ++p.scan.transactions;
    if (p.scan.transactionLines.size() <= kMaxStatementLines)
      p.scan.transactionLines.push_back(line);
  } else if (name == "TRNAMT") {
    p.transactionWithoutAmount = 0;
    if (trimmed(data).empty())
      p.refuse(line, "a transaction has no amount");
    else if (!isOfxAmount(data))
      p.refuse(line, "the amount " + quoted(data) + " is not a number as OFX writes one");
  } else if (name == "DTPOSTED") {
    if (!isOfxDate(data))
      p.refuse(line, "the date " + quoted(data) + " is not a date");
    else
      p.keepDayOnly(after, data);
  } else if (name == "BANKTRANLIST") {
    p.closeTransactionList(at);
    p.transactionListOpen = true;
  } else if (name == "LEDGERBAL") {
    p.closeTransactionList(at);
    ++p.scan.ledgerBalances;
    p.inLedger = true;
    p.ledgerStart = at;
    p.ledgerAmount.reset();
  } else if (name == "BALAMT") {
    if (p.inLedger && !p.ledgerAmount)
      p.ledgerAmount = data;
  }
}

// What one tag means to the pass; `data` is the text after it.
void takeTag(Pass &p, std::string_view name, bool end, std::size_t at, std::size_t after, int line,
             std::string_view data) {
  if (p.inLedger && !isLedgerPart(name) && !(end && name == "LEDGERBAL"))
    p.endLedger(at);
  if (end)
    takeEndTag(p, name, at, after);
  else
    takeStartTag(p, name, at, after, line, data);
}

// A tag as the pass finds it: its name as written, whether it is an end
// tag, and where what follows it starts (after its '>', or at a '<' that
// comes first).
struct Tag {
  std::string_view name;
  bool end = false;
  std::size_t after = 0;
};

// The tag whose '<' is at `at`; false for a '<' that opens none (a
// declaration, a processing instruction, a stray '<').
bool tagAt(std::string_view bytes, std::size_t at, Tag &tag) {
  std::size_t nameStart = at + 1;
  tag.end = nameStart < bytes.size() && bytes[nameStart] == '/';
  nameStart += tag.end ? 1 : 0;
  std::size_t nameEnd = nameStart;
  while (nameEnd < bytes.size() && isNameChar(bytes[nameEnd]))
    ++nameEnd;
  if (nameEnd == nameStart)
    return false;
  const auto close = bytes.find_first_of("<>", nameEnd);
  tag.after = close == std::string_view::npos ? bytes.size()
              : bytes[close] == '>'           ? close + 1
                                              : close;
  tag.name = bytes.substr(nameStart, nameEnd - nameStart);
  return true;
}

// The copy with the edits made: blanked parts keep their line ends, so that
// libofx's lines stay the file's; texts put in at one place come in the
// order they were found.
std::string applyEdits(std::string_view bytes, std::vector<Edit> edits) {
  std::string blanked(bytes);
  for (const Edit &e : edits)
    for (std::size_t i = e.at; i < e.end; ++i)
      if (blanked[i] != '\n')
        blanked[i] = ' ';
  std::stable_sort(edits.begin(), edits.end(),
                   [](const Edit &a, const Edit &b) { return a.at < b.at; });
  std::string copy;
  copy.reserve(bytes.size());
  std::size_t from = 0;
  for (const Edit &e : edits) {
    if (e.end != e.at)
      continue;
    copy.append(blanked, from, e.at - from);
    copy += e.text;
    from = e.at;
  }
  copy.append(blanked, from);
  return copy;
}

// The character a reference such as "&#233;" or "&#xE9;" at the front of
// `text` stands for, with its length; nothing for text that is none.
std::optional<std::pair<char32_t, std::size_t>> characterReference(std::string_view text) {
  if (!text.starts_with("&#"))
    return std::nullopt;
  const bool hex = text.size() > 2 && (text[2] == 'x' || text[2] == 'X');
  constexpr std::uint32_t kBeyondUnicode = 0x110000;
  std::size_t at = hex ? 3 : 2;
  std::uint32_t value = 0;
  const std::size_t first = at;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    const int digit = isDigit(c)                                  ? c - '0'
                      : hex && upper(c) >= 'A' && upper(c) <= 'F' ? upper(c) - 'A' + 10
                                                                  : -1;
    if (digit < 0)
      break;
    value = std::min(kBeyondUnicode, value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit));
  }
  if (at == first || value >= kBeyondUnicode)
    return std::nullopt;
  if (at < text.size() && text[at] == ';')
    ++at;
  return std::pair{static_cast<char32_t>(value), at};
}

// The references to characters beyond ASCII in a text of UTF-8 (or ASCII)
// made the characters themselves: the SGML parser under libofx knows only
// ASCII and drops them ("Caf&#233;" would be "Caf"). Those within ASCII are
// libofx's, "&#60;" among them, which must not become markup. A text in
// Windows-1252 keeps them: a byte put in could make it read as UTF-8.
void decodeCharacterReferences(std::string &copy, std::size_t start) {
  if (!isUtf8(std::string_view(copy).substr(start)) || copy.find("&#", start) == std::string::npos)
    return;
  std::string out = copy.substr(0, start);
  for (std::size_t at = start; at < copy.size();) {
    const auto reference = characterReference(std::string_view(copy).substr(at));
    if (!reference || reference->first < 0x80 ||
        (reference->first >= 0xD800 && reference->first < 0xE000)) {
      out.push_back(copy[at++]);
      continue;
    }
    appendUtf8(out, reference->first);
    at += reference->second;
  }
  copy = std::move(out);
}

// The header of an SGML file with its ENCODING and CHARSET lines saying
// what the bytes are, those missing added at its front.
std::string headerFor(std::string_view header, bool utf8) {
  std::string lines;
  bool encoding = false, charset = false;
  while (!header.empty()) {
    const auto newline = header.find('\n');
    const std::string_view line =
        header.substr(0, newline == std::string_view::npos ? header.size() : newline + 1);
    header.remove_prefix(line.size());
    const std::string name = upperText(trimmed(line.substr(0, line.find(':'))));
    const std::string_view ending = line.ends_with("\r\n") ? "\r\n" : "\n";
    if (line.find(':') != std::string_view::npos && name == "ENCODING") {
      lines += std::string(utf8 ? "ENCODING:UTF-8" : "ENCODING:USASCII") += ending;
      encoding = true;
    } else if (line.find(':') != std::string_view::npos && name == "CHARSET" && !utf8) {
      lines += std::string("CHARSET:1252") += ending;
      charset = true;
    } else {
      lines += line;
    }
  }
  std::string added;
  if (!encoding)
    added += utf8 ? "ENCODING:UTF-8\n" : "ENCODING:USASCII\n";
  if (!charset && !utf8)
    added += "CHARSET:1252\n";
  return added + lines;
}

// The character set the copy's header names, for an SGML file with bytes
// beyond ASCII outside its comments: UTF-8 where all of them are, else 1252
// (what the banks' Windows code page is). The bytes 1252 leaves undefined
// are made question marks first, so that a stray one does not make a UTF-8
// file 1252. An XML file is passed through by libofx as it is.
void declareCharacterSet(std::string &copy) {
  const std::size_t start = std::min(copy.find('<'), copy.size());
  decodeCharacterReferences(copy, start);
  if (copy.substr(0, copy.find("<OFX>")).find("<?xml") != std::string::npos)
    return;
  // libofx converts what follows the header; the header's own lines it
  // reads as they are.
  const auto body = [&copy, start] { return std::string_view(copy).substr(start); };
  if (std::none_of(body().begin(), body().end(),
                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return;
  if (!isUtf8(body()))
    for (char &c : copy)
      if (undefinedIn1252(static_cast<unsigned char>(c)))
        c = '?';
  const std::string header = headerFor(std::string_view(copy).substr(0, start), isUtf8(body()));
  copy.replace(0, start, header);
}

int daysIn(int month, int year) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

bool isOfxAmount(std::string_view text) {
  text = trimmed(text);
  if (!text.empty() && (text[0] == '-' || text[0] == '+'))
    text.remove_prefix(1);
  const auto point = text.find_first_of(".,");
  const std::string_view whole = text.substr(0, point);
  const std::string_view decimals =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto digits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), isDigit);
  };
  if (!digits(whole) || !digits(decimals) || whole.size() + decimals.size() == 0)
    return false;
  // Cents are all a register holds: a third decimal that is not zero would
  // be rounded away.
  return decimals.size() <= 2 || decimals.find_first_not_of('0', 2) == std::string_view::npos;
}

bool isOfxDate(std::string_view text) {
  text = trimmed(text);
  if (text.size() < 8 || !std::all_of(text.begin(), text.begin() + 8, isDigit))
    return false;
  const auto number = [&](std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i)
      value = value * 10 + (text[i] - '0');
    return value;
  };
  const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > daysIn(month, year))
    return false;
  // The hour, minute and second, as far as they are given: libofx would
  // carry an hour of 99 into the days after.
  constexpr int kLargest[] = {23, 59, 59};
  std::size_t at = 8;
  for (const int largest : kLargest) {
    if (at + 2 > text.size() || !isDigit(text[at]) || !isDigit(text[at + 1]))
      break;
    if (number(at, 2) > largest)
      return false;
    at += 2;
  }
  return true;
}

OfxScan scanOfx(std::string_view bytes) {
  Pass p;
  int line = 1;
  std::size_t counted = 0; // the newlines before here are in `line`
  const auto lineAt = [&](std::size_t offset) {
    line += static_cast<int>(std::count(bytes.begin() + static_cast<std::ptrdiff_t>(counted),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
    counted = offset;
    return line;
  };
  std::size_t at = 0;
  while ((at = bytes.find('<', at)) != std::string_view::npos) {
    if (bytes.substr(at, 4) == "<!--") {
      const auto close = bytes.find("-->", at + 4);
      const std::size_t end = close == std::string_view::npos ? bytes.size() : close + 3;
      p.edits.push_back({at, end, {}});
      at = end;
      continue;
    }
    Tag tag;
    if (!tagAt(bytes, at, tag)) {
      ++at;
      continue;
    }
    const std::string_view data = bytes.substr(tag.after, bytes.find('<', tag.after) - tag.after);
    takeTag(p, upperText(tag.name), tag.end, at, tag.after, lineAt(at), data);
    at = tag.after;
  }
  p.endTransaction();
  p.endLedger(bytes.size());
  p.scan.copy = applyEdits(bytes, std::move(p.edits));
  declareCharacterSet(p.scan.copy);
  return p.scan;
}

std::optional<std::string> otherKindOfFile(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
    bytes.remove_prefix(3);
  bytes = trimmed(bytes.substr(0, 2048));
  const std::string head = upperText(bytes.substr(0, 1024));
  if (head.starts_with("<") &&
      (head.starts_with("<!DOCTYPE HTML") || head.find("<HTML") != std::string::npos))
    return "it is a web page (HTML), not a statement: the bank's site sends one when the "
           "session has expired; sign in again and download the statement as OFX, QFX or CSV";
  if (head.starts_with("OFCHEADER") || head.find("<OFC>") != std::string::npos)
    return "it is an OFC file, the format banks used before OFX, which pelkora cannot read; "
           "download the statement as OFX, QFX or CSV";
  return std::nullopt;
}

} // namespace pelkora
