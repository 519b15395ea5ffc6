// The session file's text read back, refused when torn or foreign, found
// beside its companion, and the unsaved work put in words.

#include "session/session_file.h"
#include "storage/checksum.h"
#include "storage/file_test_support.h"
#include "support/scenario.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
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
// never written (code 0), the tick (code 251), quotes and percent signs in
// records kept from an over-long file.
RegisterData fullRegister() {
  RegisterData reg = startRegister();
  putCheck(reg, 0, " 101", "    25.00", true);
  putCheck(reg, 1, " 102", "   100.00");
  reg.checks[2].amount.store("     7.50"); // a check without a number
  reg.checks[2].mark.store(" ");           // its tick taken back
  reg.checkCount = 3;
  reg.checks[3].number.store(" 103");
  reg.atmEntries[0].amount.store("    40.00");
  reg.atmEntries[0].mark.store(kTick);
  reg.atmCount = 1;
  reg.deposits[0].amount.store(" 1,000.00");
  reg.depositCount = 1;
  reg.previousBalance = "   500.00";
  reg.serviceCharge = "     4.50";
  reg.automaticWithdrawal = "    12.00";
  reg.colours = ColourSettings{1, 14, 2, 12};
  reg.markedCheckCount = 2;
  reg.extraCheckLines = {"\" 999\",\"  50% \"off\"\""};
  return reg;
}

SessionRegister fullSession() {
  return sessionPart(fullRegister());
}

const SessionStamp kStamp{"2026-12-31 09:30", 42};

TEST(SessionFileTest, EverythingWrittenComesBackExactly) {
  const SessionRegister part = fullSession();
  const std::string text = sessionText(part, kStamp);
  const ParsedSession parsed = parseSession(text);
  ASSERT_EQ(parsed.status, ParsedSession::Status::Valid) << text;
  EXPECT_EQ(parsed.part, part);
  EXPECT_EQ(parsed.stamp, kStamp);
  // A field never written stays apart from one written blank.
  EXPECT_TRUE(parsed.part.checks[2].number.neverWritten());
  // An unticked mark too, a space as much as one never written.
  EXPECT_EQ(parsed.part.checks[2].mark.text(), " ");
  EXPECT_TRUE(parsed.part.checks[1].mark.neverWritten());
  // Back into a register and out again, nothing moves.
  EXPECT_EQ(sessionPart(registerFromSession(parsed.part)), part);
}

TEST(SessionFileTest, ATornEditedOrForeignFileIsRefused) {
  const std::string text = sessionText(fullSession(), kStamp);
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
      {"empty", "", ParsedSession::Status::Foreign},
      {"another program's", "#!/bin/sh\necho hello\n", ParsedSession::Status::Foreign},
      {"a later version", "pelkora session 2\n" + text.substr(18), ParsedSession::Status::Foreign},
      {"binary", std::string("\0\xff\x01pelkora", 10), ParsedSession::Status::Foreign},
  };
  for (const Case &c : cases)
    EXPECT_EQ(parseSession(c.bytes).status, c.status) << c.what;
}

// The lines between the first and the last of a session's text, changed by
// `edit` and signed again, as a forged file would be: only its lines, not
// its checksum, can then keep it out.
std::string forged(const std::string &text,
                   const std::function<void(std::vector<std::string> &)> &edit) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  std::vector<std::string> body(lines.begin() + 1, lines.end() - 1);
  edit(body);
  std::string out = lines.front() + "\n";
  for (const std::string &line : body)
    out += line + "\n";
  char end[32];
  std::snprintf(end, sizeof end, "end %016" PRIx64 "\n", checksum(out));
  return out + end;
}

// The first of `lines` that starts with `tag`.
std::vector<std::string>::iterator lineAt(std::vector<std::string> &lines, const std::string &tag) {
  const auto line = std::find_if(lines.begin(), lines.end(),
                                 [&](const std::string &l) { return l.starts_with(tag); });
  EXPECT_NE(line, lines.end()) << "no line " << tag;
  return line;
}

TEST(SessionFileTest, ASignedFileIsTakenOnlyInTheFormsOfItsLines) {
  using Lines = std::vector<std::string>;
  const std::string text = sessionText(fullSession(), kStamp);
  const auto set = [](std::string tag, std::string line) {
    return [tag, line](Lines &l) { *lineAt(l, tag) = line; };
  };
  const auto checks = [](int count) {
    return [count](Lines &l) {
      l.erase(std::remove_if(l.begin(), l.end(),
                             [](const std::string &x) { return x.starts_with("check "); }),
              l.end());
      l.insert(lineAt(l, "atm "), static_cast<std::size_t>(count),
               "check \" \" \" 101\" \"     1.00\"");
    };
  };
  struct Case {
    const char *what;
    std::function<void(Lines &)> edit;
    ParsedSession::Status status;
  } cases[] = {
      {"as written", [](Lines &) {}, ParsedSession::Status::Valid},
      {"the entries in another order",
       [](Lines &l) { std::rotate(l.begin() + 7, l.begin() + 8, l.end()); },
       ParsedSession::Status::Valid},
      {"as many checks as the list holds", checks(kMaxChecks), ParsedSession::Status::Valid},
      {"one check more than the list holds", checks(kMaxChecks + 1),
       ParsedSession::Status::Damaged},
      {"two header lines swapped", [](Lines &l) { std::swap(l[0], l[1]); },
       ParsedSession::Status::Damaged},
      {"a header line twice", [](Lines &l) { l.insert(l.begin() + 2, l[2]); },
       ParsedSession::Status::Damaged},
      {"a header line under another name", set("previous ", "previously \"   500.00\""),
       ParsedSession::Status::Damaged},
      {"a header line missing", [](Lines &l) { l.erase(lineAt(l, "marked")); },
       ParsedSession::Status::Damaged},
      {"an entry inside the header",
       [](Lines &l) {
         const std::string check = *lineAt(l, "check ");
         l.insert(l.begin() + 3, check);
       },
       ParsedSession::Status::Damaged},
      {"only the header", [](Lines &l) { l.resize(7); }, ParsedSession::Status::Valid},
      {"an empty line", [](Lines &l) { l.insert(l.begin() + 8, ""); },
       ParsedSession::Status::Damaged},
      {"an unknown line", [](Lines &l) { l.push_back("note \"hello\""); },
       ParsedSession::Status::Damaged},
      {"a quoted tag",
       [](Lines &l) {
         std::string &check = *lineAt(l, "check ");
         check = "\"check\"" + check.substr(5);
       },
       ParsedSession::Status::Damaged},
      {"a check with two texts", set("check ", "check \" \" \" 101\""),
       ParsedSession::Status::Damaged},
      {"a check number of three characters", set("check ", "check \" \" \"101\" \"     1.00\""),
       ParsedSession::Status::Damaged},
      {"a withdrawal with three texts", set("atm ", "atm \" \" \"    40.00\" \"\""),
       ParsedSession::Status::Damaged},
      {"a bare number where a text goes", set("next ", "next 103"), ParsedSession::Status::Damaged},
      {"a quoted number where a bare one goes", set("sequence ", "sequence \"42\""),
       ParsedSession::Status::Damaged},
      {"a negative sequence", set("sequence ", "sequence -1"), ParsedSession::Status::Damaged},
      {"a number that is no decimal", set("sequence ", "sequence 4x2"),
       ParsedSession::Status::Damaged},
      {"three colours", set("colours ", "colours 1 14 2"), ParsedSession::Status::Damaged},
      {"a colour past 32 bits", set("colours ", "colours 4294967297 14 2 12"),
       ParsedSession::Status::Damaged},
      {"a negative marked count", set("marked ", "marked 2 -1 0"), ParsedSession::Status::Damaged},
      {"two charges", set("charges ", "charges \"\" \"\""), ParsedSession::Status::Damaged},
      {"kept records of an unknown list", [](Lines &l) { l.push_back("extra fee \"x\""); },
       ParsedSession::Status::Damaged},
      {"kept records named by a text", [](Lines &l) { l.push_back("extra \"atm\" \"x\""); },
       ParsedSession::Status::Damaged},
  };
  for (const Case &c : cases)
    EXPECT_EQ(parseSession(forged(text, c.edit)).status, c.status) << c.what;
}

TEST(SessionFileTest, TheNewestWholeFileIsTheSessionAndATornOneBesideItIsNoHarm) {
  TempDir dir;
  FileOps ops;
  SessionRegister older = fullSession();
  SessionRegister newer = older;
  newer.deposits.push_back(newer.deposits[0]);
  const std::string olderText = sessionText(older, {"2026-12-31 09:30", 7});
  const std::string newerText = sessionText(newer, {"2026-12-31 09:31", 8});
  ASSERT_EQ(writeSessionFile(dir.path(), olderText, true, ops), std::nullopt);
  EXPECT_EQ(testing::modeOf(dir.path() / kSessionFile), 0600u);
  EXPECT_EQ(testing::modeOf(dir.path() / ".pelkora"), 0700u);
  ASSERT_EQ(writeSessionFile(dir.path(), newerText, false, ops), std::nullopt);
  EXPECT_EQ(testing::modeOf(dir.path() / kSessionLatestFile), 0600u);

  FoundSession found = findSession(dir.path(), ops);
  ASSERT_EQ(found.kind, FoundSession::Kind::Valid);
  EXPECT_EQ(found.session.part, newer);

  // The latest file torn (as a power cut may leave it): the flushed one holds.
  dir.write(kSessionLatestFile, newerText.substr(0, 40));
  found = findSession(dir.path(), ops);
  ASSERT_EQ(found.kind, FoundSession::Kind::Valid);
  EXPECT_EQ(found.session.part, older);

  // Nothing whole left: damaged, with the bytes to set aside.
  dir.write(kSessionFile, "garbage");
  found = findSession(dir.path(), ops);
  EXPECT_EQ(found.kind, FoundSession::Kind::Damaged);
  EXPECT_FALSE(found.bytes.empty());

  removeSessionFiles(dir.path(), ops);
  EXPECT_EQ(findSession(dir.path(), ops).kind, FoundSession::Kind::None);
}

// The program's own folder is never reached through a link: a .pelkora that
// is a link elsewhere takes no session file and loses none there, and a
// link planted at a session file's name is replaced, not written through.
TEST(SessionFileTest, NoLinkIsFollowedToWriteOrRemoveASessionFile) {
  TempDir dir, elsewhere;
  FileOps ops;
  const std::string text = sessionText(fullSession(), kStamp);
  elsewhere.write("session.latest", "someone else's file");
  std::filesystem::create_directory_symlink(elsewhere.path(), dir.path() / ".pelkora");
  EXPECT_NE(writeSessionFile(dir.path(), text, false, ops), std::nullopt);
  EXPECT_EQ(findSession(dir.path(), ops).kind, FoundSession::Kind::Unreadable);
  removeSessionFiles(dir.path(), ops);
  EXPECT_EQ(elsewhere.read("session.latest"), "someone else's file");

  std::filesystem::remove(dir.path() / ".pelkora");
  std::filesystem::create_directory(dir.path() / ".pelkora");
  std::filesystem::create_symlink(elsewhere.path() / "session.latest",
                                  dir.path() / kSessionLatestFile);
  ASSERT_EQ(writeSessionFile(dir.path(), text, false, ops), std::nullopt);
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / kSessionLatestFile));
  EXPECT_EQ(dir.read(kSessionLatestFile), text);
  EXPECT_EQ(elsewhere.read("session.latest"), "someone else's file");
}

// The session part taken after a key and compared with what was written: a
// change to anything the session holds is seen, and what it does not hold
// (the cursor, the balances shown, slots past a list's end) is not. An
// unticked mark is the same work whether a space, as a tick taken back
// leaves it, or never written, as the data files give it.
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
      {"the automatic withdrawal", [](RegisterData &r) { r.automaticWithdrawal = ""; }, true},
      {"a colour", [](RegisterData &r) { r.colours.cursor = 3; }, true},
      {"the ticked ATM count", [](RegisterData &r) { r.markedAtmCount = 1; }, true},
      {"a kept check line", [](RegisterData &r) { r.extraCheckLines.clear(); }, true},
      {"a kept ATM line", [](RegisterData &r) { r.extraAtmLines = {"x"}; }, true},
      {"a kept deposit line", [](RegisterData &r) { r.extraDepositLines = {"y"}; }, true},
      {"the cursor",
       [](RegisterData &r) {
         r.cursorRow = 9;
         r.cursorColumn = 60;
       },
       false},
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
  const SessionRegister saved = sessionPart(files);

  RegisterData typed = files;
  for (int i = 1; i <= 3; ++i)
    putCheck(typed, i, " 10" + std::to_string(i + 1), "     1.00", i < 3);
  typed.checkCount = 4;
  typed.checks[0].mark.store(kTick);
  typed.deposits[0].amount.store("    20.00");
  typed.deposits[0].mark.store(kTick);
  typed.depositCount = 1;
  typed.atmEntries[0].amount.store("     5.00");
  typed.atmEntries[0].mark.store(kTick);
  typed.atmCount = 1;
  EXPECT_EQ(unsavedWork(sessionPart(typed), saved),
            "3 checks, 1 ATM withdrawal, 1 deposit and 5 ticks");

  RegisterData removed = startRegister();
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
  } kChanges[] = {
      {"a check's amount", " 101", "    30.00", "     5.00", "1 check"},
      {"a check's number", " 150", "    25.00", "     5.00", "1 check"},
      {"a check deleted and another added", " 150", "     7.00", "     5.00",
       "1 check and 1 deletion"},
      {"a withdrawal's amount", " 101", "    25.00", "     6.00", "1 ATM withdrawal"},
  };
  for (const auto &c : kChanges) {
    RegisterData changed = withAtm;
    putCheck(changed, 0, c.number, c.amount);
    changed.atmEntries[0].amount.store(c.atmAmount);
    EXPECT_EQ(unsavedWork(sessionPart(changed), savedWithAtm), c.words) << c.change;
  }

  RegisterData charged = files;
  charged.serviceCharge = "     4.50";
  charged.colours = ColourSettings{1, 14, 2, 12};
  EXPECT_EQ(unsavedWork(sessionPart(charged), saved), "the other charges and new colours");

  // Nothing that can be counted (here the next number): a phrase of its
  // own, as it starts the line under "Unsaved work from ...:".
  RegisterData renumbered = files;
  renumbered.checks[1].number.store(" 150");
  EXPECT_EQ(unsavedWork(sessionPart(renumbered), saved), "Changes");
}

} // namespace
} // namespace pelkora
