// The session file's text read back: a first record and the records of the
// changes after it, a record cut short passed over, a file outside the
// limits of the data files refused however well it is signed, an earlier
// version's file read, the newest file found, and the unsaved work put in
// words.

#include "session/session_file.h"
#include "session/signed_lines.h"
#include "storage/file_test_support.h"
#include "storage/whole_files.h"
#include "support/scenario.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace pelkora {
namespace {

using testing::putCheck;
using testing::TempDir;

const std::string kTick(1, kCheckMark);

// Every kind of value a session holds, the awkward bytes included: a field
// never written (code 0), the tick (code 251), a percent sign in a check
// number a hand-edited file gave, and a balance wider than a field.
RegisterData fullRegister() {
  RegisterData reg = startRegister();
  putCheck(reg, 0, " 101", "    25.00", true);
  putCheck(reg, 1, "10%2", "   100.00");
  reg.checks[2].amount.store("     7.50"); // a check without a number
  reg.checks[2].mark.store(" ");           // its tick taken back
  reg.checkCount = 3;
  reg.checks[3].number.store(" 103");
  reg.atmEntries[0].amount.store("    40.00");
  reg.atmEntries[0].mark.store(kTick);
  reg.atmCount = 1;
  reg.deposits[0].amount.store(" 1,000.00");
  reg.depositCount = 1;
  reg.previousBalance = "<12,345,678.90>";
  reg.serviceCharge = "     4.50";
  reg.automaticWithdrawal = "    12.00";
  reg.colours = ColourSettings{1, 14, 2, 12};
  reg.closingBalance = "<1,234,567.89>";
  return reg;
}

SessionRegister fullSession() {
  return sessionPart(fullRegister());
}

const SessionStamp kStamp{"2026-12-31 09:30", 0};
const SessionCursor kCursor{40, 7, 44};

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::string closed(const std::vector<std::string> &lines) {
  return testing::signedLines(lines);
}

// A record's lines between its first and its end line, changed by `edit`
// and signed again.
std::string forged(const std::string &record,
                   const std::function<void(std::vector<std::string> &)> &edit) {
  std::vector<std::string> lines = linesOf(record);
  lines.pop_back();
  std::vector<std::string> body(lines.begin() + 1, lines.end());
  edit(body);
  body.insert(body.begin(), lines.front());
  return closed(body);
}

// The first of `lines` that starts with `tag`.
std::vector<std::string>::iterator lineAt(std::vector<std::string> &lines, const std::string &tag) {
  const auto line = std::find_if(lines.begin(), lines.end(),
                                 [&](const std::string &l) { return l.starts_with(tag); });
  EXPECT_NE(line, lines.end()) << "no line " << tag;
  return line;
}

using Lines = std::vector<std::string>;
using Edit = std::function<void(Lines &)>;

Edit setLine(std::string tag, std::string line) {
  return [tag, line](Lines &l) { *lineAt(l, tag) = line; };
}
Edit addLine(std::string line) {
  return [line](Lines &l) { l.push_back(line); };
}

TEST(SessionFileTest, EverythingWrittenComesBackExactly) {
  const SessionRegister part = fullSession();
  const std::string text = sessionText(part, kStamp, kCursor);
  const ParsedSession parsed = parseSession(text);
  ASSERT_EQ(parsed.status, ParsedSession::Status::Valid) << text;
  EXPECT_EQ(parsed.part, part);
  EXPECT_EQ(parsed.stamp, kStamp);
  EXPECT_EQ(parsed.cursor, kCursor);
  // A field never written stays apart from one written blank.
  EXPECT_TRUE(parsed.part.checks[2].number.neverWritten());
  // An unticked mark too, a space as much as one never written.
  EXPECT_EQ(parsed.part.checks[2].mark.text(), " ");
  EXPECT_TRUE(parsed.part.checks[1].mark.neverWritten());

  // Back into a register beside the files and out again, nothing moves; the
  // ticked counts are the marks', the records kept from over-long files the
  // files' own.
  RegisterData files = startRegister();
  files.extraAtmLines = {"\"    60.00\""};
  const RegisterData reg = registerFromSession(parsed.part, files);
  EXPECT_EQ(sessionPart(reg), part);
  EXPECT_EQ(reg.markedCheckCount, 1);
  EXPECT_EQ(reg.markedAtmCount, 1);
  EXPECT_EQ(reg.markedDepositCount, 0);
  EXPECT_EQ(reg.extraAtmLines, files.extraAtmLines);
  EXPECT_EQ(reg.savedNextNumber, " 103");
}

TEST(SessionFileTest, ATornEditedOrForeignFileIsRefused) {
  const std::string text = sessionText(fullSession(), kStamp, kCursor);
  const std::string edited = [&] {
    std::string t = text;
    t[t.find("25.00")] = '9';
    return t;
  }();
  struct Case {
    const char *what;
    std::string bytes;
    ParsedSession::Status status;
  } cases[] = {
      {"cut short", text.substr(0, text.size() / 2), ParsedSession::Status::Damaged},
      {"without its last byte", text.substr(0, text.size() - 1), ParsedSession::Status::Damaged},
      {"an amount changed", edited, ParsedSession::Status::Damaged},
      {"the header alone", "pelkora session 2\n", ParsedSession::Status::Damaged},
      {"empty", "", ParsedSession::Status::Foreign},
      {"another program's", "#!/bin/sh\necho hello\n", ParsedSession::Status::Foreign},
      {"a later version", "pelkora session 6\n" + text.substr(18), ParsedSession::Status::Foreign},
      {"binary", std::string("\0\xff\x01pelkora", 10), ParsedSession::Status::Foreign},
  };
  for (const Case &c : cases)
    EXPECT_EQ(parseSession(c.bytes).status, c.status) << c.what;
}

// Whoever can write the file can sign it: only its lines, held to what the
// data files it stands for can hold, keep out what no run of the program
// writes.
TEST(SessionFileTest, ASignedFileIsTakenOnlyWithinTheLimitsOfTheDataFiles) {
  const std::string text = sessionText(fullSession(), kStamp, kCursor);
  const auto checks = [](int count, std::string line = "check \" \" \" 101\" \"     1.00\"") {
    return [count, line](Lines &l) {
      l.erase(std::remove_if(l.begin(), l.end(),
                             [](const std::string &x) { return x.starts_with("check "); }),
              l.end());
      l.insert(lineAt(l, "atm "), static_cast<std::size_t>(count), line);
    };
  };
  const auto withdrawals = [](int count) {
    return [count](Lines &l) {
      l.insert(lineAt(l, "atm "), static_cast<std::size_t>(count), "atm \"%00\" \"    10.00\"");
    };
  };
  // The widest balance Checks.dta gives: 15 digits before the point.
  const std::string widest = "\"<999,999,999,999,999.99>\"";
  struct Case {
    const char *what;
    Edit edit;
    ParsedSession::Status status;
  } cases[] = {
      {"as written", [](Lines &) {}, ParsedSession::Status::Valid},
      {"the entries in another order",
       [](Lines &l) {
         const auto first = lineAt(l, "check ");
         std::rotate(first, first + 1, l.end());
       },
       ParsedSession::Status::Valid},
      {"as many checks as the list holds", checks(kMaxChecks), ParsedSession::Status::Valid},
      {"one check more than the list holds", checks(kMaxChecks + 1),
       ParsedSession::Status::Damaged},
      {"one withdrawal more than the list holds", withdrawals(kMaxEntries),
       ParsedSession::Status::Damaged},
      {"two header lines swapped", [](Lines &l) { std::swap(l[0], l[1]); },
       ParsedSession::Status::Damaged},
      {"a header line twice", [](Lines &l) { l.insert(l.begin() + 2, l[2]); },
       ParsedSession::Status::Damaged},
      {"a header line under another name", setLine("previous ", "previously \"   500.00\""),
       ParsedSession::Status::Damaged},
      {"a header line missing", [](Lines &l) { l.erase(lineAt(l, "cursor")); },
       ParsedSession::Status::Damaged},
      {"an entry inside the header",
       [](Lines &l) {
         const std::string check = *lineAt(l, "check ");
         l.insert(l.begin() + 3, check);
       },
       ParsedSession::Status::Damaged},
      {"only the header", [](Lines &l) { l.erase(lineAt(l, "check "), l.end()); },
       ParsedSession::Status::Valid},
      {"an empty line", [](Lines &l) { l.insert(lineAt(l, "check "), ""); },
       ParsedSession::Status::Damaged},
      {"an unknown line", addLine("note \"hello\""), ParsedSession::Status::Damaged},
      {"a record kept from an over-long file", addLine("extra atm \"x\""),
       ParsedSession::Status::Damaged},
      {"a quoted tag",
       [](Lines &l) {
         std::string &check = *lineAt(l, "check ");
         check = "\"check\"" + check.substr(5);
       },
       ParsedSession::Status::Damaged},
      {"a check with two texts", setLine("check ", "check \" \" \" 101\""),
       ParsedSession::Status::Damaged},
      {"a check number of three characters", setLine("check ", "check \" \" \"101\" \"     1.00\""),
       ParsedSession::Status::Damaged},
      {"a withdrawal with three texts", setLine("atm ", "atm \" \" \"    40.00\" \"\""),
       ParsedSession::Status::Damaged},
      {"a mark never written", setLine("atm ", "atm \"%00\" \"    40.00\""),
       ParsedSession::Status::Valid},
      {"a mark of another byte", setLine("atm ", "atm \"x\" \"    40.00\""),
       ParsedSession::Status::Damaged},
      {"a line end in a check number", checks(1, "check \" \" \"1%0D%0A2\" \"     1.00\""),
       ParsedSession::Status::Damaged},
      {"a line feed in an amount", setLine("deposit ", "deposit \" \" \"   1%0A0.00\""),
       ParsedSession::Status::Damaged},
      {"the end-of-file byte in an amount", setLine("atm ", "atm \" \" \"   4%1A0.00\""),
       ParsedSession::Status::Damaged},
      // Only what the data files' reader holds where an amount belongs, a
      // number or a text stands: whatever a session brings in, the files
      // could have given.
      {"an amount never written", setLine("atm ", "atm \" \" \"%00%00%00%00%00%00%00%00%00\""),
       ParsedSession::Status::Valid},
      {"an amount left blank", setLine("atm ", "atm \" \" \"         \""),
       ParsedSession::Status::Valid},
      {"the largest amount a list takes", setLine("atm ", "atm \" \" \"99,999.99\""),
       ParsedSession::Status::Valid},
      {"an amount of cents alone", setLine("atm ", "atm \" \" \"      .05\""),
       ParsedSession::Status::Valid},
      {"a word for an amount", setLine("check ", "check \" \" \" 101\" \"ABCDEFGHI\""),
       ParsedSession::Status::Damaged},
      {"a negative amount", setLine("check ", "check \" \" \" 101\" \"  -500.00\""),
       ParsedSession::Status::Damaged},
      {"an amount of 100,000.00 or more", setLine("check ", "check \" \" \" 101\" \"999999.99\""),
       ParsedSession::Status::Damaged},
      {"an amount as a hand-edited file writes it",
       setLine("deposit ", "deposit \" \" \"1000.00  \""), ParsedSession::Status::Damaged},
      {"control bytes for an amount", setLine("atm ", "atm \" \" \"%1B[2J%1B[H%07%07\""),
       ParsedSession::Status::Damaged},
      {"an amount partly never written", setLine("atm ", "atm \" \" \"%00   40.00\""),
       ParsedSession::Status::Damaged},
      {"a quote in a check number", setLine("check ", "check \" \" \"11%221\" \"    25.00\""),
       ParsedSession::Status::Damaged},
      {"code 0 in a check number", setLine("check ", "check \" \" \"1%0001\" \"    25.00\""),
       ParsedSession::Status::Damaged},
      {"control bytes a data file carries in a check number",
       setLine("check ", "check \" \" \"%1B%07%9B%7F\" \"    25.00\""),
       ParsedSession::Status::Valid},
      {"a quote in the next number", setLine("next ", "next \"1%220\""),
       ParsedSession::Status::Damaged},
      {"a next number never written", setLine("next ", "next \"%00%00%00%00\""),
       ParsedSession::Status::Valid},
      {"a line end in the next number", setLine("next ", "next \"10%0D3\""),
       ParsedSession::Status::Damaged},
      {"a line end in the previous balance", setLine("previous ", "previous \"5%0D%0A00\""),
       ParsedSession::Status::Damaged},
      {"the widest balance the data files take", setLine("previous ", "previous " + widest),
       ParsedSession::Status::Valid},
      {"a balance of a digit more", setLine("previous ", "previous \"<9,999,999,999,999,999.99>\""),
       ParsedSession::Status::Damaged},
      {"a balance of 4,000 digits",
       setLine("previous ", "previous \"" + std::string(4000, '9') + "\""),
       ParsedSession::Status::Damaged},
      {"a balance as a hand-edited file writes it", setLine("previous ", "previous \"500.00\""),
       ParsedSession::Status::Damaged},
      {"a word for the balance", setLine("previous ", "previous \"about\""),
       ParsedSession::Status::Damaged},
      {"no previous balance", setLine("previous ", "previous \"\""), ParsedSession::Status::Valid},
      {"the end-of-file byte in a charge", setLine("charges ", "charges \"%1A\" \"\" \"\""),
       ParsedSession::Status::Damaged},
      {"the widest charge a balance leaves readable",
       setLine("charges ", "charges " + widest + " \"\" \"\""), ParsedSession::Status::Valid},
      {"a charge wider than a balance",
       setLine("charges ", "charges \"\" \"<92,233,720,368,547,758.07>\" \"\""),
       ParsedSession::Status::Damaged},
      {"a word for a charge", setLine("charges ", "charges \"\" \"\" \"fee\""),
       ParsedSession::Status::Damaged},
      {"two charges", setLine("charges ", "charges \"\" \"\""), ParsedSession::Status::Damaged},
      {"a bare number where a text goes", setLine("next ", "next 103"),
       ParsedSession::Status::Damaged},
      {"a quoted number where a bare one goes", setLine("sequence ", "sequence \"0\""),
       ParsedSession::Status::Damaged},
      {"a first record after others", setLine("sequence ", "sequence 42"),
       ParsedSession::Status::Damaged},
      {"a sequence past any run", setLine("sequence ", "sequence 999999999999999999"),
       ParsedSession::Status::Damaged},
      {"a negative sequence", setLine("sequence ", "sequence -1"), ParsedSession::Status::Damaged},
      {"a number that is no decimal", setLine("sequence ", "sequence 4x2"),
       ParsedSession::Status::Damaged},
      {"a moment with a control byte", setLine("written ", "written \"2026%1B[2J\""),
       ParsedSession::Status::Damaged},
      {"three colours", setLine("colours ", "colours 1 14 2"), ParsedSession::Status::Damaged},
      {"the largest colours each setting takes", setLine("colours ", "colours 7 15 7 15"),
       ParsedSession::Status::Valid},
      {"a text colour past the sixteen", setLine("colours ", "colours 1 2147483647 2 12"),
       ParsedSession::Status::Damaged},
      {"a background past the eight", setLine("colours ", "colours 8 14 2 12"),
       ParsedSession::Status::Damaged},
      {"a cursor colour past the eight", setLine("colours ", "colours 1 14 8 12"),
       ParsedSession::Status::Damaged},
      {"a border past the sixteen", setLine("colours ", "colours 1 14 2 16"),
       ParsedSession::Status::Damaged},
      {"a negative colour", setLine("colours ", "colours -1 14 2 12"),
       ParsedSession::Status::Damaged},
      {"a colour past 32 bits", setLine("colours ", "colours 4294967297 14 2 12"),
       ParsedSession::Status::Damaged},
      {"a cursor off the screen", setLine("cursor ", "cursor 0 26 25"),
       ParsedSession::Status::Damaged},
      {"a page past the list", setLine("cursor ", "cursor 200 4 25"),
       ParsedSession::Status::Damaged},
      // The closing balance as the summary's B key stores it, or none.
      {"no closing balance", setLine("closing ", "closing \"\""), ParsedSession::Status::Valid},
      {"the largest closing balance the summary takes",
       setLine("closing ", "closing \"9,999,999.99\""), ParsedSession::Status::Valid},
      {"a closing balance of cents below zero", setLine("closing ", "closing \"<      .05>\""),
       ParsedSession::Status::Valid},
      {"a closing balance of a digit more", setLine("closing ", "closing \"10,000,000.00\""),
       ParsedSession::Status::Damaged},
      {"a closing balance as the summary never stores it",
       setLine("closing ", "closing \"1234.56\""), ParsedSession::Status::Damaged},
      {"a closing balance stored blank", setLine("closing ", "closing \"         \""),
       ParsedSession::Status::Damaged},
      {"a closing balance with a line end", setLine("closing ", "closing \"    12.%0A0\""),
       ParsedSession::Status::Damaged},
      {"a closing balance as a bare number", setLine("closing ", "closing 1200"),
       ParsedSession::Status::Damaged},
  };
  for (const Case &c : cases)
    EXPECT_EQ(parseSession(forged(text, c.edit)).status, c.status) << c.what;
}

// The register after a change of each kind, from fullRegister's.
struct Change {
  const char *what;
  void (*apply)(RegisterData &);
};
const Change kChanges[] = {
    {"a tick", [](RegisterData &r) { r.checks[1].mark.store(kTick); }},
    {"a check added",
     [](RegisterData &r) {
       putCheck(r, 3, " 103", "    12.50");
       r.checkCount = 4;
       r.checks[4].number.store(" 104");
     }},
    {"a check put in at the top",
     [](RegisterData &r) {
       for (int i = 3; i > 0; --i)
         r.checks[i] = r.checks[i - 1];
       putCheck(r, 0, "  99", "     3.00");
       r.checkCount = 4;
     }},
    {"a check deleted from the middle",
     [](RegisterData &r) {
       r.checks[1] = r.checks[2];
       r.checks[2] = r.checks[3];
       r.checkCount = 2;
     }},
    {"every check deleted", [](RegisterData &r) { r.checkCount = 0; }},
    {"a withdrawal and a deposit",
     [](RegisterData &r) {
       r.atmEntries[1].amount.store("    20.00");
       r.atmCount = 2;
       r.deposits[0].amount.store("    30.00");
     }},
    {"the next number", [](RegisterData &r) { r.checks[3].number.store(" 150"); }},
    {"the charges and the balance",
     [](RegisterData &r) {
       r.miscellaneousCharge = "     1.00";
       r.previousBalance = "   600.00";
     }},
    {"the colours",
     [](RegisterData &r) {
       r.colours = ColourSettings{7, 0, 3, 11};
     }},
    {"the closing balance", [](RegisterData &r) { r.closingBalance = "    75.00"; }},
    {"the closing balance taken back", [](RegisterData &r) { r.closingBalance.clear(); }},
    {"nothing but the moment", [](RegisterData &) {}},
};

RegisterData changed(const Change &change) {
  RegisterData reg = fullRegister();
  change.apply(reg);
  return reg;
}

TEST(SessionFileTest, EachChangeIsARecordOfWhatChangedAndReadsBackAsTheRegisterAfterIt) {
  const SessionRegister before = fullSession();
  const std::string first = sessionText(before, kStamp, kCursor);
  for (const Change &change : kChanges) {
    SCOPED_TRACE(change.what);
    const SessionRegister after = sessionPart(changed(change));
    const SessionCursor there{0, 9, 66};
    const std::string record = changeText(before, after, {"2026-12-31 09:41", 1}, there);
    // The record of a small change is small: not the register again.
    EXPECT_LT(record.size(), first.size() / 2) << record;
    const ParsedSession parsed = parseSession(first + record);
    ASSERT_EQ(parsed.status, ParsedSession::Status::Valid) << first + record;
    EXPECT_EQ(parsed.part, after);
    EXPECT_EQ(parsed.stamp, (SessionStamp{"2026-12-31 09:41", 1}));
    EXPECT_EQ(parsed.cursor, there);
  }
  // One change after the other, each from the last.
  std::string file = first;
  SessionRegister last = before;
  std::uint64_t sequence = 0;
  for (const Change &change : kChanges) {
    RegisterData reg = registerFromSession(last, startRegister());
    change.apply(reg);
    const SessionRegister next = sessionPart(reg);
    file += changeText(last, next, {"2026-12-31 09:42", ++sequence}, kCursor);
    last = next;
  }
  const ParsedSession parsed = parseSession(file);
  ASSERT_EQ(parsed.status, ParsedSession::Status::Valid);
  EXPECT_EQ(parsed.part, last);
  EXPECT_EQ(parsed.stamp.sequence, sequence);
}

// A kill in the middle of a record's write, or a power cut before it
// reached the disk, leaves part of it, or bytes of nothing, at the file's
// end: the records before it are the session.
TEST(SessionFileTest, ARecordCutShortIsPassedOverForTheLastWholeOne) {
  const SessionRegister before = fullSession();
  const SessionRegister tick = sessionPart(changed(kChanges[0]));
  const SessionRegister added = sessionPart(changed(kChanges[1]));
  const std::string file = sessionText(before, kStamp, kCursor) +
                           changeText(before, tick, {"2026-12-31 09:31", 1}, kCursor);
  const std::string last = changeText(tick, added, {"2026-12-31 09:32", 2}, kCursor);
  for (std::size_t cut = 0; cut < last.size(); ++cut) {
    const ParsedSession parsed = parseSession(file + last.substr(0, cut));
    ASSERT_EQ(parsed.status, ParsedSession::Status::Valid) << "cut after " << cut;
    EXPECT_EQ(parsed.part, tick) << "cut after " << cut;
  }
  struct Case {
    const char *what;
    std::string tail;
    const SessionRegister &found;
  } cases[] = {
      {"whole", last, added},
      {"a byte changed",
       [&] {
         std::string t = last;
         t[t.find("12.50")] = '3';
         return t;
       }(),
       tick},
      {"zeros in its place", std::string(last.size(), '\0'), tick},
      {"whole, then zeros", last + std::string(4096, '\0'), added},
      {"whole, then a record cut short", last + last.substr(0, 20), added},
      // An earlier record a failed write left behind is out of turn.
      {"a whole record out of turn", changeText(tick, added, {"2026-12-31 09:32", 3}, kCursor),
       tick},
      {"a whole record of the same turn again",
       changeText(before, added, {"2026-12-31 09:32", 1}, kCursor), tick},
  };
  for (const Case &c : cases) {
    const ParsedSession parsed = parseSession(file + c.tail);
    ASSERT_EQ(parsed.status, ParsedSession::Status::Valid) << c.what;
    EXPECT_EQ(parsed.part, c.found) << c.what;
  }
}

// A record that reads back whole, yet breaks the format or the limits of
// the lists, was written by something else: the whole file is refused, as a
// damaged one is, rather than read up to it.
TEST(SessionFileTest, ASignedRecordOfAChangeOutsideTheLimitsRefusesTheFile) {
  const SessionRegister before = fullSession();
  const std::string first = sessionText(before, kStamp, kCursor);
  const std::string record =
      changeText(before, sessionPart(changed(kChanges[1])), {"2026-12-31 09:31", 1}, kCursor);
  const auto splices = [](std::string splice, int records, std::string line) {
    return [splice, records, line](Lines &l) {
      l.erase(std::remove_if(l.begin(), l.end(),
                             [](const std::string &x) {
                               return x.starts_with("splice ") || x.starts_with("check ");
                             }),
              l.end());
      l.push_back(splice);
      l.insert(l.end(), static_cast<std::size_t>(records), line);
    };
  };
  const std::string check = "check \" \" \" 104\" \"     1.00\"";
  const std::string atm = "atm \" \" \"     1.00\"";
  struct Case {
    const char *what;
    Edit edit;
    ParsedSession::Status status;
  } cases[] = {
      {"as written", [](Lines &) {}, ParsedSession::Status::Valid},
      {"a splice at the list's end", splices("splice check 3 0 1", 1, check),
       ParsedSession::Status::Valid},
      {"a splice past the list's end", splices("splice check 4 0 1", 1, check),
       ParsedSession::Status::Damaged},
      {"a splice taking out more than there is", splices("splice check 2 2 0", 0, check),
       ParsedSession::Status::Damaged},
      {"a splice with fewer records than it says", splices("splice check 3 0 2", 1, check),
       ParsedSession::Status::Damaged},
      {"a splice with more records than it says", splices("splice check 3 0 1", 2, check),
       ParsedSession::Status::Damaged},
      {"a splice with records of another list", splices("splice check 3 0 1", 1, atm),
       ParsedSession::Status::Damaged},
      {"a splice of an unknown list", splices("splice fee 0 0 0", 0, check),
       ParsedSession::Status::Damaged},
      {"a withdrawal list made longer than its slots", splices("splice atm 1 0 20", 20, atm),
       ParsedSession::Status::Damaged},
      {"a spliced check ticked with another byte",
       splices("splice check 3 0 1", 1, "check \"x\" \" 104\" \"     1.00\""),
       ParsedSession::Status::Damaged},
      {"a spliced check with a line end in it",
       splices("splice check 3 0 1", 1, "check \" \" \" 1%0A4\" \"     1.00\""),
       ParsedSession::Status::Damaged},
      {"a value named that did not change", addLine("colours 1 14 2 12"),
       ParsedSession::Status::Valid},
      {"the same value named twice",
       [](Lines &l) {
         l.push_back("colours 1 14 2 12");
         l.push_back("colours 1 14 2 12");
       },
       ParsedSession::Status::Damaged},
      {"a colour past the sixteen", addLine("colours 1 16 2 12"), ParsedSession::Status::Damaged},
      {"an unknown line", addLine("note \"hello\""), ParsedSession::Status::Damaged},
      {"the moment and sequence again", addLine("sequence 1"), ParsedSession::Status::Damaged},
  };
  for (const Case &c : cases)
    EXPECT_EQ(parseSession(first + forged(record, c.edit)).status, c.status) << c.what;
}

// A file the first version of the format wrote, as a run before the upgrade
// may have left it: the first record alone, with the ticked counts and the
// records kept from over-long data files, neither of which is used.
std::string firstVersionFile(const std::vector<std::string> &extraLines,
                             const std::string &colours = "colours 1 14 2 12",
                             const std::string &sequence = "sequence 42") {
  std::vector<std::string> lines = {"pelkora session 1",
                                    "written \"2026-12-30 21:05\"",
                                    sequence,
                                    "next \" 103\"",
                                    "previous \"   500.00\"",
                                    "charges \"     4.50\" \"\" \"    12.00\"",
                                    colours,
                                    "marked 7 0 2147483647",
                                    "check \"%FB\" \" 101\" \"    25.00\"",
                                    "check \"%00\" \" 102\" \"   100.00\"",
                                    "atm \"%FB\" \"    40.00\"",
                                    "deposit \"%00\" \" 1,000.00\""};
  lines.insert(lines.end(), extraLines.begin(), extraLines.end());
  return closed(lines);
}

TEST(SessionFileTest, AFileOfTheFirstVersionIsReadWithoutWhatTheMarksAndTheFilesGive) {
  const ParsedSession plain = parseSession(firstVersionFile({}));
  ASSERT_EQ(plain.status, ParsedSession::Status::Valid);
  EXPECT_EQ(plain.version, 1);
  EXPECT_EQ(plain.stamp, (SessionStamp{"2026-12-30 21:05", 42}));
  EXPECT_EQ(plain.cursor, std::nullopt);
  ASSERT_EQ(plain.part.checks.size(), 2u);
  EXPECT_TRUE(isMarked(plain.part.checks[0].mark));
  EXPECT_EQ(plain.part.atmEntries.size(), 1u);
  EXPECT_EQ(plain.part.serviceCharge, "     4.50");
  const RegisterData reg = registerFromSession(plain.part, startRegister());
  EXPECT_EQ(reg.markedCheckCount, 1) << "counted from the marks, not the file's 7";
  EXPECT_EQ(reg.markedDepositCount, 0);

  // Records kept from an over-long file, as many and as long as would make
  // the saved file one the next start refuses, or holding line ends and the
  // end-of-file byte that would make entries of their own there: the file's
  // own records are used, never the session's.
  const std::vector<std::string> huge(1900, "extra check \"" + std::string(4000, '7') + "\"");
  const std::vector<std::string> hostile = {"extra atm \"%22  5.00%22%0D%0A%22  6.00%22\"",
                                            "extra deposit \"x%1A\""};
  for (const auto *extras : {&huge, &hostile}) {
    const ParsedSession parsed = parseSession(firstVersionFile(*extras));
    ASSERT_EQ(parsed.status, ParsedSession::Status::Valid);
    RegisterData files = startRegister();
    files.extraCheckLines = {"\" 301\",\"     1.00\""};
    const RegisterData carried = registerFromSession(parsed.part, files);
    EXPECT_EQ(carried.extraCheckLines, files.extraCheckLines);
    EXPECT_TRUE(carried.extraAtmLines.empty());
    EXPECT_TRUE(carried.extraDepositLines.empty());
  }

  // Its limits are this version's.
  EXPECT_EQ(parseSession(firstVersionFile({}, "colours 1 2147483647 2 12")).status,
            ParsedSession::Status::Damaged);
  EXPECT_EQ(
      parseSession(firstVersionFile({}, "colours 1 14 2 12", "sequence 999999999999999999")).status,
      ParsedSession::Status::Damaged);
  EXPECT_EQ(parseSession(firstVersionFile({"extra fee \"x\""})).status,
            ParsedSession::Status::Damaged);
}

// A file of the second version, as a run before the closing balance was
// kept may have left it: read as of none typed, with the records of its
// changes; neither its first record nor a change of it names one.
TEST(SessionFileTest, AFileOfTheSecondVersionIsReadAsOfNoClosingBalance) {
  SessionRegister before = fullSession();
  before.closingBalance.clear();
  std::vector<std::string> lines = linesOf(sessionText(before, kStamp, kCursor));
  lines.pop_back();
  lines.front() = "pelkora session 2";
  // Nor the statement, which the fourth version added.
  lines.erase(lineAt(lines, "statement"), lineAt(lines, "check "));
  const auto closing = lineAt(lines, "closing ");
  const std::string closingLine = *closing;
  lines.erase(closing);
  const std::string first = closed(lines);
  SessionRegister tick = before;
  tick.checks[1].mark.store(kTick);
  const SessionStamp next{"2026-12-31 09:31", 1};

  const ParsedSession parsed = parseSession(first + changeText(before, tick, next, kCursor));
  ASSERT_EQ(parsed.status, ParsedSession::Status::Valid);
  EXPECT_EQ(parsed.version, 2);
  EXPECT_EQ(parsed.part, tick);
  EXPECT_EQ(parsed.cursor, kCursor);

  SessionRegister typed = tick;
  typed.closingBalance = "    75.00";
  EXPECT_EQ(parseSession(first + changeText(before, typed, next, kCursor)).status,
            ParsedSession::Status::Damaged);
  lines.insert(lineAt(lines, "cursor ") + 1, closingLine);
  EXPECT_EQ(parseSession(closed(lines)).status, ParsedSession::Status::Damaged);
}

TEST(SessionFileTest, TheNewestWholeFileIsTheSession) {
  TempDir dir;
  FileOps ops;
  std::filesystem::create_directory(dir.path() / ".pelkora");
  SessionRegister newer = fullSession();
  newer.deposits.push_back(newer.deposits[0]);
  const std::string ofThisVersion = sessionText(newer, kStamp, kCursor);
  const std::string older = firstVersionFile({}, "colours 1 14 2 12", "sequence 7");
  const std::string newerOfTheFirst = firstVersionFile({}, "colours 7 0 3 11", "sequence 8");
  const auto found = [&] { return findSession(dir.path(), ops); };

  // The first version's two files: the higher sequence, and the whole one
  // where the other is torn.
  dir.write(kSessionFile, older);
  dir.write(kSessionLatestFile, newerOfTheFirst);
  ASSERT_EQ(found().kind, FoundSession::Kind::Valid);
  EXPECT_EQ(found().session.part.colours, (ColourSettings{7, 0, 3, 11}));
  dir.write(kSessionLatestFile, newerOfTheFirst.substr(0, 40));
  ASSERT_EQ(found().kind, FoundSession::Kind::Valid);
  EXPECT_EQ(found().session.part.colours, (ColourSettings{1, 14, 2, 12}));

  // A file of this version is a later run's than any of the first beside it.
  dir.write(kSessionFile, ofThisVersion);
  dir.write(kSessionLatestFile, firstVersionFile({}, "colours 7 0 3 11", "sequence 9999"));
  ASSERT_EQ(found().kind, FoundSession::Kind::Valid);
  EXPECT_EQ(found().session.part, newer);
  EXPECT_EQ(found().bytes, ofThisVersion);

  // Nothing whole left: damaged, with the bytes to set aside.
  dir.write(kSessionFile, "garbage");
  dir.write(kSessionLatestFile, "");
  EXPECT_EQ(found().kind, FoundSession::Kind::Damaged);
  EXPECT_EQ(found().bytes, "garbage");

  // Empty files, as a save or an undo leaves them: nothing.
  dir.write(kSessionFile, "");
  EXPECT_EQ(found().kind, FoundSession::Kind::None);
  removeSessionFiles(dir.path(), ops);
  EXPECT_FALSE(dir.exists(kSessionFile));
  EXPECT_FALSE(dir.exists(kSessionLatestFile));
}

// The session part taken after a key and compared with what was written: a
// change to anything the session holds is seen, and what it does not hold
// (the cursor, the balances shown, slots past a list's end) is not. An
// unticked mark is the same work whether a space, as a tick taken back
// leaves it, or never written, as the data files give it; a value of the
// Other panel stored blank or as .00 is the same as none.
TEST(SessionFileTest, TheRegisterIsComparedWithTheSessionAsItsPartWould) {
  struct Case {
    const char *change;
    void (*apply)(RegisterData &);
    bool held;
  };
  const Case kCases[] = {
      {"nothing", [](RegisterData &) {}, false},
      {"a check's amount", [](RegisterData &r) { r.checks[1].amount.store("   100.01"); }, true},
      {"a check's tick", [](RegisterData &r) { r.checks[1].mark.store(kTick); }, true},
      {"a tick taken back where none was written",
       [](RegisterData &r) { r.checks[1].mark.store(" "); }, false},
      {"a tick taken back, now never written", [](RegisterData &r) { r.checks[2].mark.reset(); },
       false},
      {"a check's mark another byte", [](RegisterData &r) { r.checks[1].mark.store("x"); }, true},
      {"the check count", [](RegisterData &r) { r.checkCount = 2; }, true},
      {"the next number", [](RegisterData &r) { r.checks[3].number.store(" 104"); }, true},
      {"an ATM amount", [](RegisterData &r) { r.atmEntries[0].amount.store("    41.00"); }, true},
      {"the ATM count", [](RegisterData &r) { r.atmCount = 2; }, true},
      {"a deposit's tick", [](RegisterData &r) { r.deposits[0].mark.store(kTick); }, true},
      {"a deposit's tick taken back", [](RegisterData &r) { r.deposits[0].mark.store(" "); },
       false},
      {"the deposit count", [](RegisterData &r) { r.depositCount = 0; }, true},
      {"the previous balance", [](RegisterData &r) { r.previousBalance = "   501.00"; }, true},
      {"the service charge", [](RegisterData &r) { r.serviceCharge = "     4.51"; }, true},
      {"the other charge", [](RegisterData &r) { r.miscellaneousCharge = "     1.00"; }, true},
      {"the other charge typed as nothing",
       [](RegisterData &r) { r.miscellaneousCharge = "      .00"; }, false},
      {"the previous balance typed over as nothing",
       [](RegisterData &r) { r.previousBalance = "      .00"; }, true},
      {"the other charge stored blank",
       [](RegisterData &r) { r.miscellaneousCharge = "         "; }, false},
      {"the automatic withdrawal", [](RegisterData &r) { r.automaticWithdrawal = ""; }, true},
      {"a colour", [](RegisterData &r) { r.colours.cursor = 3; }, true},
      {"the closing balance", [](RegisterData &r) { r.closingBalance = "      .00"; }, true},
      {"the closing balance taken back", [](RegisterData &r) { r.closingBalance.clear(); }, true},
      {"the ticked ATM count", [](RegisterData &r) { r.markedAtmCount = 1; }, false},
      {"a kept check line", [](RegisterData &r) { r.extraCheckLines = {"x"}; }, false},
      {"the cursor",
       [](RegisterData &r) {
         r.cursorRow = 9;
         r.cursorColumn = 60;
       },
       false},
      {"the page", [](RegisterData &r) { r.checkPageStart = 40; }, false},
      {"the balance shown", [](RegisterData &r) { r.checkbookBalance = "     1.00"; }, false},
      {"a check slot past the count",
       [](RegisterData &r) { r.checks[4].amount.store("     3.00"); }, false},
      {"an ATM slot past the count",
       [](RegisterData &r) { r.atmEntries[1].amount.store("     3.00"); }, false},
      {"the summary's totals", [](RegisterData &r) { r.summaryTotals[0] = "1"; }, false},
  };
  const SessionRegister written = fullSession();
  for (const Case &c : kCases) {
    RegisterData reg = fullRegister();
    c.apply(reg);
    EXPECT_EQ(sameWork(sessionPart(reg), written), !c.held) << c.change;
    EXPECT_EQ(sameWork(written, sessionPart(reg)), !c.held) << c.change;
  }
}

TEST(SessionFileTest, TheUnsavedWorkIsCountedInWords) {
  RegisterData files = startRegister();
  putCheck(files, 0, " 101", "    25.00");
  files.checkCount = 1;
  files.checks[1].number.store(" 102");
  const SessionRegister saved = sessionPart(files);

  RegisterData typed = files;
  for (int i = 1; i <= 3; ++i)
    putCheck(typed, i, " 10" + std::to_string(i + 1), "     1.00", i < 3);
  typed.checkCount = 4;
  typed.checks[4].number.store(" 105");
  typed.checks[0].mark.store(kTick);
  typed.deposits[0].amount.store("    20.00");
  typed.deposits[0].mark.store(kTick);
  typed.depositCount = 1;
  typed.atmEntries[0].amount.store("     5.00");
  typed.atmEntries[0].mark.store(kTick);
  typed.atmCount = 1;
  // The next number the checks typed in proposed is no work of its own.
  EXPECT_EQ(unsavedWork(sessionPart(typed), saved),
            "3 checks, 1 ATM withdrawal, 1 deposit and 5 ticks");

  RegisterData removed = startRegister();
  removed.checks[0].number.store(" 102");
  EXPECT_EQ(unsavedWork(sessionPart(removed), saved), "1 deletion");

  // A check that kept its number or its amount was changed, not deleted; one
  // that kept neither was deleted beside the one added. A withdrawal is its
  // amount alone, and a changed one counts as the withdrawal it now is.
  RegisterData withAtm = files;
  withAtm.atmEntries[0].amount.store("     5.00");
  withAtm.atmCount = 1;
  const SessionRegister savedWithAtm = sessionPart(withAtm);
  const struct {
    const char *change;
    const char *number, *amount;
    const char *atmAmount;
    const char *words;
  } kListChanges[] = {
      {"a check's amount", " 101", "    30.00", "     5.00", "1 check"},
      {"a check's number", " 150", "    25.00", "     5.00", "1 check"},
      {"a check deleted and another added", " 150", "     7.00", "     5.00",
       "1 check and 1 deletion"},
      {"a withdrawal's amount", " 101", "    25.00", "     6.00", "1 ATM withdrawal"},
  };
  for (const auto &c : kListChanges) {
    RegisterData reg = withAtm;
    putCheck(reg, 0, c.number, c.amount);
    reg.atmEntries[0].amount.store(c.atmAmount);
    EXPECT_EQ(unsavedWork(sessionPart(reg), savedWithAtm), c.words) << c.change;
  }

  // What counts nothing is named all the same: whatever carrying on brings
  // in, the box says.
  const struct {
    const char *change;
    void (*apply)(RegisterData &);
    const char *words;
  } kNamed[] = {
      {"a charge", [](RegisterData &r) { r.serviceCharge = "     4.50"; }, "The other charges"},
      {"a charge typed as nothing beside a tick",
       [](RegisterData &r) {
         r.serviceCharge = "      .00";
         r.checks[0].mark.store(kTick);
       },
       "1 tick"},
      {"the previous balance", [](RegisterData &r) { r.previousBalance = "   100.00"; },
       "The previous balance"},
      {"a charge and the previous balance",
       [](RegisterData &r) {
         r.automaticWithdrawal = "    12.00";
         r.previousBalance = "<   100.00>";
       },
       "The other charges and the previous balance"},
      {"the colours",
       [](RegisterData &r) {
         r.colours = ColourSettings{1, 14, 2, 12};
       },
       "New colours"},
      {"the next number", [](RegisterData &r) { r.checks[1].number.store(" 150"); },
       "The next check number"},
      {"the closing balance", [](RegisterData &r) { r.closingBalance = "   300.00"; },
       "The bank's closing balance"},
      {"a tick and the next number",
       [](RegisterData &r) {
         r.checks[0].mark.store(kTick);
         r.checks[1].number.store(" 150");
       },
       "1 tick and the next check number"},
  };
  for (const auto &c : kNamed) {
    RegisterData reg = files;
    c.apply(reg);
    EXPECT_EQ(unsavedWork(sessionPart(reg), saved), c.words) << c.change;
  }
  // A line added as a charge whose amount was taken back out of F7 since is
  // still the work's, for the save to remember: named, not "Changes".
  SessionRegister charged = sessionPart(files);
  charged.statement.file = "jan.csv";
  charged.statement.charged = {3};
  EXPECT_EQ(unsavedWork(charged, saved), "1 statement line added as a charge");

  RegisterData two = files;
  putCheck(two, 1, " 102", "     5.00");
  two.checkCount = 2;
  two.checks[2].number.store(" 103");
  RegisterData swapped = two;
  std::swap(swapped.checks[0], swapped.checks[1]);
  EXPECT_EQ(unsavedWork(sessionPart(swapped), sessionPart(two)), "Entries in a new order");
  putCheck(swapped, 2, " 103", "     1.00");
  swapped.checkCount = 3;
  swapped.checks[3].number.store(" 103");
  EXPECT_EQ(unsavedWork(sessionPart(swapped), sessionPart(two)),
            "1 check and entries in a new order");
}

// The statement a run was begun with: its name of any bytes, its checksum
// and the lines decided about come back exactly, from the first record and
// from the records of changes; outside their bounds the file is refused.
TEST(SessionFileTest, TheStatementAndItsDecidedLinesComeBackWithinTheirBounds) {
  SessionRegister before = fullSession();
  before.statement = {"jan \"%2027\"\n.csv",
                      0x00c0ffee12345678,
                      {3},
                      {4, 5},
                      {},
                      {{3, {"", 1, "FIT\"%9\xC3\xA9", "2027-01-05", -4500, "1106", "CHECK 1106"}},
                       {4, {"", 1, "", "2027-01-20", -1500, "", "WIRE \"FEE\""}},
                       {5, {"", 1, "", "", -600, "", ""}}}};
  const std::string first = sessionText(before, kStamp, kCursor);
  ASSERT_EQ(parseSession(first).status, ParsedSession::Status::Valid) << first;
  EXPECT_EQ(parseSession(first).part, before);
  EXPECT_NE(first.find("statement \"jan %22%252027%22%0A.csv\" 00c0ffee12345678\n"),
            std::string::npos)
      << first;

  SessionRegister after = before;
  after.statement.unticked = {0, 7};
  after.statement.charged = {4};
  after.statement.lines.pop_back();
  const std::string both = first + changeText(before, after, {"2026-12-31 09:31", 1}, kCursor);
  EXPECT_EQ(parseSession(both).part, after);
  SessionRegister other = after;
  other.statement = {"feb.ofx", 1, {}, {}, {}, {}};
  EXPECT_EQ(parseSession(both + changeText(after, other, {"2026-12-31 09:32", 2}, kCursor)).part,
            other);

  const std::string name(kMaxStatementNameBytes, 'n');
  struct Case {
    const char *what;
    Edit edit;
    ParsedSession::Status status;
  } cases[] = {
      {"none", setLine("statement", "statement"), ParsedSession::Status::Damaged},
      {"none and nothing decided",
       [](Lines &l) {
         *lineAt(l, "statement") = "statement";
         *lineAt(l, "added") = "added";
         *lineAt(l, "charged") = "charged";
         *lineAt(l, "lines") = "lines";
       },
       ParsedSession::Status::Valid},
      {"the longest name", setLine("statement", "statement \"" + name + "\" 00c0ffee12345678"),
       ParsedSession::Status::Valid},
      {"a name longer than that",
       setLine("statement", "statement \"" + name + "n\" 00c0ffee12345678"),
       ParsedSession::Status::Damaged},
      {"an empty name", setLine("statement", "statement \"\" 00c0ffee12345678"),
       ParsedSession::Status::Damaged},
      {"a name with a byte 0", setLine("statement", "statement \"a%00\" 00c0ffee12345678"),
       ParsedSession::Status::Damaged},
      {"a checksum of 15 digits", setLine("statement", "statement \"a\" 0c0ffee12345678"),
       ParsedSession::Status::Damaged},
      {"a checksum in capitals", setLine("statement", "statement \"a\" 00C0FFEE12345678"),
       ParsedSession::Status::Damaged},
      {"a checksum that is no number", setLine("statement", "statement \"a\" 00c0ffee1234567x"),
       ParsedSession::Status::Damaged},
      {"a quoted checksum", setLine("statement", "statement \"a\" \"00c0ffee12345678\""),
       ParsedSession::Status::Damaged},
      {"the last line a statement has", setLine("added", "added 3 4999"),
       ParsedSession::Status::Valid},
      {"a line past that", setLine("added", "added 3 5000"), ParsedSession::Status::Damaged},
      {"lines not rising", setLine("charged", "charged 5 4"), ParsedSession::Status::Damaged},
      {"a line twice", setLine("charged", "charged 4 4"), ParsedSession::Status::Damaged},
      {"a negative line", setLine("unticked", "unticked -1"), ParsedSession::Status::Damaged},
      {"a quoted line", setLine("unticked", "unticked \"1\""), ParsedSession::Status::Damaged},
      {"the lists missing", [](Lines &l) { l.erase(lineAt(l, "unticked")); },
       ParsedSession::Status::Damaged},
      {"a line added with Y and with C", setLine("charged", "charged 3 4 5"),
       ParsedSession::Status::Damaged},
      {"a line added with C and unticked", setLine("unticked", "unticked 4"),
       ParsedSession::Status::Damaged},
      {"a line added with Y and unticked since", setLine("unticked", "unticked 3"),
       ParsedSession::Status::Valid},
      {"a decided line without its identity",
       setLine("lines", "lines 4 \"\" \"2027-01-20\" -1500 \"\" \"WIRE FEE\""),
       ParsedSession::Status::Valid},
      {"no identities", setLine("lines", "lines"), ParsedSession::Status::Valid},
      {"the identity of a line not decided",
       setLine("lines", "lines 6 \"\" \"2027-01-20\" -1500 \"\" \"WIRE FEE\""),
       ParsedSession::Status::Damaged},
      {"identities not rising",
       setLine("lines", "lines 5 \"\" \"\" -600 \"\" \"\" 4 \"\" \"\" -1500 \"\" \"\""),
       ParsedSession::Status::Damaged},
      {"an identity short of a word", setLine("lines", "lines 4 \"\" \"2027-01-20\" -1500 \"\""),
       ParsedSession::Status::Damaged},
      {"a date that is none", setLine("lines", "lines 4 \"\" \"Jan 20\" -1500 \"\" \"\""),
       ParsedSession::Status::Damaged},
      {"cents quoted", setLine("lines", "lines 4 \"\" \"\" \"-1500\" \"\" \"\""),
       ParsedSession::Status::Damaged},
      {"an amount beyond any entry's", setLine("lines", "lines 4 \"\" \"\" -1000000000 \"\" \"\""),
       ParsedSession::Status::Damaged},
      {"a check number of letters", setLine("lines", "lines 4 \"\" \"\" -1500 \"A1\" \"\""),
       ParsedSession::Status::Damaged},
      {"a description longer than one is kept",
       setLine("lines", "lines 4 \"\" \"\" -1500 \"\" \"" +
                            std::string(kMaxRememberedDescription + 1, 'd') + "\""),
       ParsedSession::Status::Damaged},
      {"the identities missing", [](Lines &l) { l.erase(lineAt(l, "lines")); },
       ParsedSession::Status::Damaged},
  };
  for (const Case &c : cases)
    EXPECT_EQ(parseSession(forged(first, c.edit)).status, c.status) << c.what;

  // Decided in a change of a run without a statement: refused too.
  SessionRegister none = fullSession();
  SessionRegister decided = none;
  decided.statement.added = {1};
  EXPECT_EQ(parseSession(sessionText(none, kStamp, kCursor) +
                         changeText(none, decided, {"2026-12-31 09:31", 1}, kCursor))
                .status,
            ParsedSession::Status::Damaged);
}

// A file of an earlier version reads as of what that version did not keep:
// the third kept no statement, as of a run without one; the fourth no
// identities of the lines decided about, whose decisions are read by their
// places alone. A line of what the version did not keep is none of its
// format.
TEST(SessionFileTest, AFileOfAnEarlierVersionIsReadWithoutWhatItDidNotKeep) {
  SessionRegister decided = fullSession();
  decided.statement = {"jan.csv", 7, {1}, {2}, {1}, {}};
  const struct {
    int version;
    SessionRegister part;
    const char *dropped; // the first line of what it did not keep
    int lines;           // and how many there are
  } cases[] = {
      {3, fullSession(), "statement", 5},
      {4, decided, "lines", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.version);
    std::vector<std::string> lines = linesOf(sessionText(c.part, kStamp, kCursor));
    lines.pop_back();
    ASSERT_EQ(lines.front(), "pelkora session 5");
    lines.front() = "pelkora session " + std::to_string(c.version);
    const auto dropped = lineAt(lines, c.dropped);
    lines.erase(dropped, dropped + c.lines);
    const ParsedSession parsed = parseSession(closed(lines));
    ASSERT_EQ(parsed.status, ParsedSession::Status::Valid);
    EXPECT_EQ(parsed.version, c.version);
    EXPECT_EQ(parsed.part, c.part);
    lines.insert(lineAt(lines, "check "), c.dropped);
    EXPECT_EQ(parseSession(closed(lines)).status, ParsedSession::Status::Damaged);
  }
}

// The statement file alone is no work; what was decided about its lines is,
// and a line unticked, which shows in no list's words, is named.
TEST(SessionFileTest, WhatWasDecidedAboutTheStatementIsWork) {
  const SessionRegister files = fullSession();
  SessionRegister begun = files;
  begun.statement = {"jan.csv", 7, {}, {}, {}, {}};
  EXPECT_TRUE(sameWork(begun, files));
  SessionRegister unticked = begun;
  unticked.statement.unticked = {2, 3};
  EXPECT_FALSE(sameWork(unticked, files));
  EXPECT_EQ(unsavedWork(unticked, files), "2 ticks and 2 statement lines unticked");
  SessionRegister charged = begun;
  charged.statement.charged = {0};
  EXPECT_FALSE(sameWork(charged, files));
}

} // namespace
} // namespace pelkora
