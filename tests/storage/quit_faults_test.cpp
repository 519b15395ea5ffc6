// One system call of the save at quit failing, for every call of it and
// each error a disk or a system gives, then the user's next step: Y again,
// N and later Esc Y, or the program killed and started again. Whatever
// happened, the month is recorded once if the save took effect and not at
// all otherwise, the kept set is the set before that save, the quit box
// said which of the two it was, and a damaged file's copy and its note come
// with the save that took effect only.

#include "session/session_file.h"
#include "shell/recovery.h"
#include "shell/startup.h"
#include "statement/load.h"
#include "storage/data_files.h"
#include "storage/file_test_support.h"
#include "storage/reconciled_lines.h"
#include "support/scenario.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

namespace pelkora {
namespace {

using testing::Scenario;
using testing::ScriptedOps;
using testing::snapshot;
using testing::Tree;

const Tree kMonth = {
    {kChecksFile, "\" 104\"\r\n\"   500.00\"\r\n\" 101\",\"    25.00\"\r\n"
                  "\" 102\",\"   100.00\"\r\n\" 103\",\"     7.50\"\r\n"},
    {kAtmFile, "\"    40.00\"\r\n"},
    {kDepositFile, "\" 1,000.00\"\r\n"},
    {kConfigFile, "7,0,3,11\r\n"},
};
// The month before it, kept by the save that started this one.
const Tree kMonthBefore = {
    {kChecksFile, "\" 101\"\r\n\"   480.00\"\r\n"},
    {kAtmFile, ""},
    {kDepositFile, "\" 1,000.00\"\r\n"},
    {kConfigFile, "7,0,3,11\r\n"},
};
const std::string kEarlierRecord = "Reconciled 2026-11-30 18:00\r\n  Nothing was ticked\r\n\r\n";

// Checks 101 and 103 and the ATM withdrawal ticked: 500.00 - 25.00 - 7.50 - 40.00.
const Tree kReconciled = {
    {kChecksFile, "\" 104\"\r\n\"   427.50\"\r\n\" 102\",\"   100.00\"\r\n"},
    {kAtmFile, ""},
    {kDepositFile, "\" 1,000.00\"\r\n"},
    {kConfigFile, "7,0,3,11\r\n"},
};
const std::string kRecord = "Reconciled 2026-12-31 09:30\r\n"
                            "  Previous balance                500.00\r\n"
                            "  Service charge                    0.00\r\n"
                            "  Miscellaneous charge              0.00\r\n"
                            "  Automatic withdrawal              0.00\r\n"
                            "  Statement balance               427.50\r\n"
                            "  Check 101                        25.00\r\n"
                            "  Check 103                         7.50\r\n"
                            "  ATM withdrawal                   40.00\r\n"
                            "\r\n";

Tree monthTree(const Tree &current, const Tree &kept, const std::string &history) {
  Tree tree = current;
  for (const auto &[name, bytes] : kept)
    tree[std::string(kPreviousFolder) + "/" + name] = bytes;
  tree[kHistoryFile] = history;
  return tree;
}

const Tree kBefore = monthTree(kMonth, kMonthBefore, kEarlierRecord);
const Tree kAfter = monthTree(kReconciled, kMonth, kEarlierRecord + kRecord);
// The ticks and the quit box; the Y that saves is typed with the file
// operations under test in place.
constexpr const char *kTicks = "{F4}Y{Down}Y{F5}Y{Esc}";

// From the next key on, the files are reached through `ops`.
void filesFromNextKey(Scenario &s, FileOps &ops) {
  s.backend.pushAction([&s, &ops] { s.ctx.files = &ops; });
}

// The register the session files hold, in words beside what kMonth gives
// (a damaged deposits file reads as the same month).
std::string workBeyondMonth(const std::string &bytes) {
  const ParsedSession session = parseSession(bytes);
  if (session.status != ParsedSession::Status::Valid)
    return "not a whole session file";
  RegisterData month = startRegister();
  readChecksFile(kMonth.at(kChecksFile), month);
  readAtmFile(kMonth.at(kAtmFile), month);
  readDepositFile(kMonth.at(kDepositFile), month);
  readConfigFile(kMonth.at(kConfigFile), month);
  return unsavedWork(session.part, startedFrom(month));
}

// The files of `dir` with the session files taken out and checked: a save
// that took effect keeps the month as it was on screen at Y (the three
// ticks beyond what the files held) beside the month's set, and leaves no
// unsaved work (at most empty files, which the next start removes); without
// the save, the ticks are the unsaved work the next start offers back.
Tree filesAfterQuit(const std::filesystem::path &dir, bool saved) {
  Tree tree = snapshot(dir);
  const auto kept = tree.find(kKeptSessionFile);
  if (saved) {
    EXPECT_TRUE(kept != tree.end());
    if (kept != tree.end()) {
      EXPECT_EQ(workBeyondMonth(kept->second), "3 ticks");
      tree.erase(kept);
    }
  }
  std::string unsaved;
  for (const char *name : {kSessionFile, kSessionLatestFile}) {
    const auto file = tree.find(name);
    if (file == tree.end())
      continue;
    if (!file->second.empty())
      unsaved = file->second;
    tree.erase(file);
  }
  if (saved)
    EXPECT_EQ(unsaved, "") << "the saved month is not offered again";
  else
    EXPECT_EQ(workBeyondMonth(unsaved), "3 ticks");
  return tree;
}

// The same month with its deposits file damaged: an end-of-file byte hides
// the second deposit, so the save that takes effect keeps a copy of it.
const std::string kDamagedDeposits = "\" 1,000.00\"\r\n\x1a\"     5.00\"\r\n";
Tree withDamagedDeposits(Tree tree, bool saved) {
  const std::string kept = std::string(kPreviousFolder) + "/" + kDepositFile;
  if (saved) {
    tree[kept] = kDamagedDeposits;
    tree[".pelkora/damaged/Dep.dta.2026-12-31-093000"] = kDamagedDeposits;
  } else {
    tree[kDepositFile] = kDamagedDeposits;
  }
  return tree;
}

struct Month {
  Tree before, after;
  // Loaded before the start, the keys its panels take (the title's first),
  // and those that tick the month after it and open the quit box.
  std::optional<LoadedStatement> statement = {};
  const char *startKeys = "";
  const char *ticks = kTicks;
};
const Month kPlainMonth{kBefore, kAfter};
const Month kDamagedMonth{withDamagedDeposits(kBefore, false), withDamagedDeposits(kAfter, true)};

// The same month reconciled from the bank's file, which ticks the three
// entries itself: the save also remembers its lines beside those of the
// month before, and keeps what was remembered before beside the kept set.
LoadedStatement decemberStatement() {
  LoadedStatement st;
  st.file = "december.ofx";
  st.statement.lines = {{"2026-12-02", "CHECK 101", -2500, "101", LineType::Check, "D1"},
                        {"2026-12-09", "CHECK 103", -750, "103", LineType::Check, "D2"},
                        {"2026-12-12", "ATM MAIN ST", -4000, "", LineType::Atm, "D3"}};
  st.statement.closingBalance = 42750;
  return st;
}
const ReconciledLines kKnownBefore = {
    "2026-11-30", {{"2026-11", 1, "N1", "2026-11-03", -2000, "", "ATM MAIN ST"}}};
const ReconciledLines kKnownAfter = {
    "2026-12-12",
    {kKnownBefore.lines[0],
     {"2026-12", 1, "D1", "2026-12-02", -2500, "101", "CHECK 101"},
     {"2026-12", 1, "D2", "2026-12-09", -750, "103", "CHECK 103"},
     {"2026-12", 1, "D3", "2026-12-12", -4000, "", "ATM MAIN ST"}}};
const std::string kStatementRecord = "Reconciled 2026-12-31 09:30\r\n"
                                     "  Previous balance                500.00\r\n"
                                     "  Service charge                    0.00\r\n"
                                     "  Miscellaneous charge              0.00\r\n"
                                     "  Automatic withdrawal              0.00\r\n"
                                     "  Statement balance               427.50\r\n"
                                     "  Statement file          december.ofx\r\n"
                                     "  Bank's closing balance          427.50\r\n"
                                     "  Difference                        0.00\r\n"
                                     "  Check 101                        25.00\r\n"
                                     "  Check 103                         7.50\r\n"
                                     "  ATM withdrawal                   40.00\r\n"
                                     "\r\n";
Tree withKnownLines(Tree tree, bool saved) {
  tree[kReconciledLinesFile] = reconciledLinesText(saved ? kKnownAfter : kKnownBefore);
  if (saved)
    tree[kKeptReconciledLinesFile] = reconciledLinesText(kKnownBefore);
  return tree;
}
const Month kStatementMonth{
    withKnownLines(kBefore, false),
    withKnownLines(monthTree(kReconciled, kMonth, kEarlierRecord + kStatementRecord), true),
    decemberStatement(), " {Esc}", "{Esc}"};

void layOut(const Scenario &s, const Month &month) {
  std::filesystem::create_directories(s.dir.path() / kPreviousFolder);
  for (const auto &[name, bytes] : month.before)
    s.dir.write(name, bytes);
}

// The words the box shows inside its frame, its lines read as one text.
std::string boxText(const Scenario &s) {
  std::string text;
  for (int row = 11; row <= 24; ++row)
    for (const char c : s.text(row, 20, 48))
      if (c != ' ' || (!text.empty() && text.back() != ' '))
        text.push_back(c);
  return text;
}

enum class Next { Yes, NoThenEscYes, Kill };

enum class Box { Quit, CannotSave, Saved };

struct Tally {
  int trials = 0, quitAtOnce = 0, cannotSave = 0, savedNotFinished = 0;
};

// One trial: call `failing` of the save fails with `error`, then `next`.
void trial(int failing, int error, Next next, const Month &month, Tally &tally) {
  Scenario s;
  layOut(s, month);
  ScriptedOps ops;
  ops.skipSync = true;
  ops.fault = [&](std::string_view, int call) { return call == failing ? error : 0; };
  s.ctx.statement = month.statement;
  s.keys(month.startKeys);
  s.start();
  Box box = Box::Quit;
  s.keys(month.ticks);
  filesFromNextKey(s, ops);
  s.keys("y");
  s.backend.pushAction([&] {
    const std::string shown = boxText(s);
    const bool cannot = shown.find("Cannot save") != std::string::npos;
    const bool saved = shown.find("The month is saved") != std::string::npos;
    if (s.ctx.quit) {
      box = Box::Quit;
    } else if (cannot && !saved) {
      box = Box::CannotSave;
      // Said before the commit: nothing may have changed.
      EXPECT_EQ(filesAfterQuit(s.dir.path(), false), month.before) << shown;
      EXPECT_NE(shown.find(std::strerror(error)), std::string::npos) << shown;
    } else {
      ASSERT_TRUE(saved && !cannot) << shown;
      box = Box::Saved;
      EXPECT_NE(shown.find(std::strerror(error)), std::string::npos) << shown;
    }
  });
  if (next == Next::Yes)
    s.keys("y");
  else if (next == Next::NoThenEscYes)
    s.keys("n{Esc}y");
  s.run();
  ++tally.trials;
  tally.quitAtOnce += box == Box::Quit;
  tally.cannotSave += box == Box::CannotSave;
  tally.savedNotFinished += box == Box::Saved;

  // The next start finishes whatever is left, as after a kill.
  RegisterData reg;
  ASSERT_EQ(loadAtStart(reg, s.dir.path()), std::nullopt);
  const bool tookEffect = box != Box::CannotSave || next != Next::Kill;
  EXPECT_EQ(filesAfterQuit(s.dir.path(), tookEffect), tookEffect ? month.after : month.before)
      << (tookEffect ? "the save took effect: one record, the month's set kept"
                     : "no save: no record, the older set still kept");
  // The note on a damaged file's copy only once the copy is there.
  const bool damaged = month.before.at(kDepositFile) == kDamagedDeposits;
  int copyNotes = 0;
  for (const std::string &note : s.ctx.notesAtExit)
    copyNotes += note.find("Dep.dta was damaged") != std::string::npos;
  EXPECT_EQ(copyNotes, damaged && tookEffect ? 1 : 0);
  if (box == Box::Saved && next == Next::NoThenEscYes) {
    EXPECT_TRUE(s.ctx.quit) << "N leaves the saved month to the next start";
    EXPECT_EQ(std::count_if(s.ctx.notesAtExit.begin(), s.ctx.notesAtExit.end(),
                            [](const std::string &note) {
                              return note.find("finishing the save failed") != std::string::npos;
                            }),
              1);
  }
}

// Every call of one save failing with each error, then `next`.
void everyCallFailing(Next next, const char *name, const Month &month = kPlainMonth) {
  ScriptedOps dryRun;
  dryRun.skipSync = true;
  {
    Scenario s;
    layOut(s, month);
    s.ctx.statement = month.statement;
    s.keys(month.startKeys);
    s.start();
    s.keys(month.ticks);
    filesFromNextKey(s, dryRun);
    s.play("y");
    ASSERT_TRUE(s.ctx.quit);
    ASSERT_EQ(filesAfterQuit(s.dir.path(), true), month.after);
  }
  Tally tally;
  for (const int error : {ENOSPC, EIO, EACCES, EPERM, EROFS})
    for (int call = 1; call <= dryRun.calls; ++call) {
      SCOPED_TRACE(std::string(name) + ", " + std::strerror(error) + " at call " +
                   std::to_string(call) + ": " + testing::elementAt(dryRun.log, call - 1));
      trial(call, error, next, month, tally);
      if (::testing::Test::HasFatalFailure())
        return;
    }
  std::printf("[ faults   ] then %s: %d trials over %d calls; %d saved despite the failure, "
              "%d said Cannot save, %d said saved but not finished\n",
              name, tally.trials, dryRun.calls, tally.quitAtOnce, tally.cannotSave,
              tally.savedNotFinished);
  EXPECT_GT(tally.cannotSave, 0);
  EXPECT_GT(tally.savedNotFinished, 0);
}

TEST(QuitFaults, EveryCallOfTheSaveFailingThenYesAgain) {
  everyCallFailing(Next::Yes, "Y");
}

TEST(QuitFaults, EveryCallOfTheSaveFailingThenNoEscYes) {
  everyCallFailing(Next::NoThenEscYes, "N, Esc, Y");
}

TEST(QuitFaults, EveryCallOfTheSaveFailingThenKilledAndStarted) {
  everyCallFailing(Next::Kill, "kill, start");
}

// The save that also keeps a damaged file's copy: the copy and its note
// come with the save that took effect, never with one that did not.
TEST(QuitFaults, EveryCallOfASaveKeepingADamagedFileFailingThenYesAgain) {
  everyCallFailing(Next::Yes, "Y, a damaged file", kDamagedMonth);
}

TEST(QuitFaults, EveryCallOfASaveKeepingADamagedFileFailingThenNoEscYes) {
  everyCallFailing(Next::NoThenEscYes, "N, Esc, Y, a damaged file", kDamagedMonth);
}

TEST(QuitFaults, EveryCallOfASaveKeepingADamagedFileFailingThenKilledAndStarted) {
  everyCallFailing(Next::Kill, "kill, start, a damaged file", kDamagedMonth);
}

// The save with a statement, which also changes the lines it remembers: they
// come with the save that took effect and never with one that did not, and
// the kept set keeps what was remembered before.
TEST(QuitFaults, EveryCallOfASaveWithAStatementFailingThenYesAgain) {
  everyCallFailing(Next::Yes, "Y, a statement", kStatementMonth);
}

TEST(QuitFaults, EveryCallOfASaveWithAStatementFailingThenNoEscYes) {
  everyCallFailing(Next::NoThenEscYes, "N, Esc, Y, a statement", kStatementMonth);
}

TEST(QuitFaults, EveryCallOfASaveWithAStatementFailingThenKilledAndStarted) {
  everyCallFailing(Next::Kill, "kill, start, a statement", kStatementMonth);
}

} // namespace
} // namespace pelkora
