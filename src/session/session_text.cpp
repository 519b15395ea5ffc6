// Writing the session file: the whole record a file begins with, and the
// record of one change added at its end. Each line is written here as the
// reading in session_read.cpp takes it; the shape of the lines is drawn in
// session_format.h.

#include "session/session_file.h"

#include "session/session_format.h"
#include "storage/checksum.h"
#include "text/hex.h"

namespace pelkora {

// The format's shared spelling, read here without its prefix.
using namespace session_format;

namespace {

// Wraps text in double quotes and spells the bytes that could break a line or end the quotes as %
// and two upper-case hex digits. Spaces stay as they are, so a reader must go by the quotes, not
// split at blanks. For example, 5% "x" becomes "5%25 %22x%22", and an empty text becomes "".
void appendQuoted(std::string &out, std::string_view text) {
  out.push_back('"');
  for (const char byte : text) {
    // Plain char may be signed, which would make byte 0xE9 negative; as unsigned it is 233, above
    // 0x7e, and goes out as %E9.
    const auto c = static_cast<unsigned char>(byte);
    if (c < 0x20 || c > 0x7e || c == '"' || c == '%') {
      out.push_back('%');
      appendHexByte(out, c, HexCase::Upper);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
}

// The space goes in front, so fields can be chained straight after a tag with no blank left at the
// line's end.
template <std::size_t W> void appendField(std::string &out, const FixedText<W> &field) {
  out.push_back(' ');
  appendQuoted(out, field.view());
}

void appendNext(std::string &out, const FixedText<4> &next) {
  out += "next";
  appendField(out, next);
  out.push_back('\n');
}

void appendPrevious(std::string &out, const std::string &previous) {
  out += "previous ";
  appendQuoted(out, previous);
  out.push_back('\n');
}

// The charges are told apart only by their order here. An empty one still writes "", which keeps
// the ones after it in place.
void appendCharges(std::string &out, const SessionRegister &part) {
  out += "charges";
  for (const std::string *charge :
       {&part.serviceCharge, &part.miscellaneousCharge, &part.automaticWithdrawal}) {
    out.push_back(' ');
    appendQuoted(out, *charge);
  }
  out.push_back('\n');
}

void appendColours(std::string &out, const ColourSettings &c) {
  out += "colours " + std::to_string(c.background) + " " + std::to_string(c.foreground) + " " +
         std::to_string(c.cursor) + " " + std::to_string(c.border) + "\n";
}

void appendCursor(std::string &out, const SessionCursor &c) {
  out += "cursor " + std::to_string(c.page) + " " + std::to_string(c.row) + " " +
         std::to_string(c.column) + "\n";
}

void appendClosing(std::string &out, const std::string &closing) {
  out += "closing ";
  appendQuoted(out, closing);
  out.push_back('\n');
}

// An empty list still writes its tag alone. In a change record that says the list is now empty,
// while no line at all says it did not change.
void appendLines(std::string &out, const char *tag, const std::vector<std::uint32_t> &lines) {
  out += tag;
  for (const std::uint32_t line : lines)
    out += " " + std::to_string(line);
  out.push_back('\n');
}

// The statement's lines that changed from `before` (all of them where
// there is no `before`).
void appendStatement(std::string &out, const SessionStatement &after,
                     const SessionStatement *before = nullptr) {
  // File and checksum share one line, so a difference in either rewrites both. With no file name
  // the line is the bare tag, which in a change record marks a statement that has been dropped.
  if (!before || before->file != after.file || before->checksum != after.checksum) {
    out += "statement";
    if (!after.file.empty()) {
      out.push_back(' ');
      appendQuoted(out, after.file);
      out += " " + hexNumber(after.checksum, HexCase::Lower);
    }
    out.push_back('\n');
  }
  if (!before || before->added != after.added)
    appendLines(out, "added", after.added);
  if (!before || before->charged != after.charged)
    appendLines(out, "charged", after.charged);
  if (!before || before->unticked != after.unticked)
    appendLines(out, "unticked", after.unticked);
  // One differing entry rewrites the whole list, on a single line. No count is given: each entry
  // is a run of six values, so adding or leaving out one would shift all that follow.
  if (!before || before->lines != after.lines) {
    out += "lines";
    for (const SessionLine &decided : after.lines) {
      const RememberedLine &l = decided.line;
      out += " " + std::to_string(decided.place) + " ";
      appendQuoted(out, l.id);
      out.push_back(' ');
      appendQuoted(out, l.date);
      out += " " + std::to_string(l.cents) + " ";
      appendQuoted(out, l.number);
      out.push_back(' ');
      appendQuoted(out, l.description);
    }
    out.push_back('\n');
  }
}

void appendRecord(std::string &out, const CheckRecord &check) {
  out += "check";
  appendField(out, check.mark);
  appendField(out, check.number);
  appendField(out, check.amount);
  out.push_back('\n');
}

void appendRecord(std::string &out, const char *tag, const EntryRecord &entry) {
  out += tag;
  appendField(out, entry.mark);
  appendField(out, entry.amount);
  out.push_back('\n');
}

// The stretch of `after` that differs from `before`, as a splice line and
// its records; nothing where the lists are equal.
template <typename Record, typename Append>
void appendSplice(std::string &out, const char *tag, const std::vector<Record> &before,
                  const std::vector<Record> &after, Append append) {
  if (before == after)
    return;
  // Length of the common start, and so the index, counted from 0, where the splice begins.
  std::size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head])
    ++head;
  // Length of the common end, kept clear of the head already matched. From A A to A, head is 1 and
  // nothing of the new list is left, so tail stays 0 and the splice reads 1 1 0. Without that
  // limit the same A would count twice and the unsigned subtractions below would wrap.
  std::size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  // From A B C D to A X Y D, head and tail are both 1, giving "1 2 2": at index 1 take out two
  // records and put in the two that follow.
  const std::size_t added = after.size() - head - tail;
  out += std::string("splice ") + tag + " " + std::to_string(head) + " " +
         std::to_string(before.size() - head - tail) + " " + std::to_string(added) + "\n";
  for (std::size_t i = head; i < head + added; ++i)
    append(out, after[i]);
}

} // namespace

// Builds the whole record in memory and writes every part, even empty ones. The checksum line is
// made from all the text before it, so it has to come last.
std::string sessionText(const SessionRegister &part, const SessionStamp &stamp,
                        const SessionCursor &cursor) {
  std::string out(kHeaders[kVersion - 1]);
  out += "written ";
  appendQuoted(out, stamp.written);
  out += "\nsequence " + std::to_string(stamp.sequence) + "\n";
  appendNext(out, part.nextNumber);
  appendPrevious(out, part.previousBalance);
  appendCharges(out, part);
  appendColours(out, part.colours);
  appendCursor(out, cursor);
  appendClosing(out, part.closingBalance);
  appendStatement(out, part.statement);
  for (const CheckRecord &check : part.checks)
    appendRecord(out, check);
  // The table pairs each tag with a pointer to the member holding its list, so the table's order
  // is the order of the entries in the file.
  for (const TaggedEntries &list : kTaggedEntries)
    for (const EntryRecord &entry : part.*list.records)
      appendRecord(out, list.tag, entry);
  return out + checksumEndLine(out);
}

// Writes only the parts that differ between the two registers, but the stamp and cursor go out
// even when nothing else changed. The checksum covers this record's own text, not what the file
// already holds.
std::string changeText(const SessionRegister &before, const SessionRegister &after,
                       const SessionStamp &stamp, const SessionCursor &cursor) {
  std::string out = "change " + std::to_string(stamp.sequence) + " ";
  appendQuoted(out, stamp.written);
  out.push_back('\n');
  appendCursor(out, cursor);
  if (!(before.nextNumber == after.nextNumber))
    appendNext(out, after.nextNumber);
  if (before.previousBalance != after.previousBalance)
    appendPrevious(out, after.previousBalance);
  // All the charges share one line without names, so a change to one writes them all again.
  if (before.serviceCharge != after.serviceCharge ||
      before.miscellaneousCharge != after.miscellaneousCharge ||
      before.automaticWithdrawal != after.automaticWithdrawal)
    appendCharges(out, after);
  if (!(before.colours == after.colours))
    appendColours(out, after.colours);
  if (before.closingBalance != after.closingBalance)
    appendClosing(out, after.closingBalance);
  appendStatement(out, after.statement, &before.statement);
  // appendRecord is overloaded, so its bare name could not be deduced as the template's argument;
  // the lambda picks the version for checks.
  appendSplice(out, "check", before.checks, after.checks,
               [](std::string &o, const CheckRecord &r) { appendRecord(o, r); });
  // Each list gets its own splice under its own tag, with indexes counted within that list. The
  // lambda supplies the tag that appendSplice does not pass on to its records.
  for (const TaggedEntries &list : kTaggedEntries)
    appendSplice(out, list.tag, before.*list.records, after.*list.records,
                 [&](std::string &o, const EntryRecord &r) { appendRecord(o, list.tag, r); });
  return out + checksumEndLine(out);
}

} // namespace pelkora
