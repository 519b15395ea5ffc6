// A save killed at any moment: the real save runs in a child process that is
// killed with SIGKILL, once right after each of its system calls and then at
// random moments; the next start's recovery must find either the complete
// old files or the complete new ones, byte for byte, with nothing left over.

#include "storage/data_files.h"
#include "storage/durable_files.h"
#include "storage/file_test_support.h"
#include "storage/generations.h"
#include "storage/reconciled_lines.h"
#include "support/scenario.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pelkora {
namespace {

namespace fs = std::filesystem;
using testing::elementAt;
using testing::putCheck;
using testing::ScriptedOps;
using testing::snapshot;
using testing::TempDir;
using testing::Tree;

RegisterData oldRegister() {
  RegisterData reg = startRegister();
  for (int i = 0; i < 30; ++i)
    putCheck(reg, i, std::to_string(1100 + i), "    12.50");
  reg.checkCount = 30;
  reg.checks[30].number.store("1130");
  reg.atmEntries[0].amount.store("    20.00");
  reg.atmCount = 1;
  reg.statementBalance = "   500.00";
  return reg;
}

RegisterData newRegister() {
  RegisterData reg = oldRegister();
  for (int i = 0; i < 10; ++i)
    reg.checks[i].mark.store(std::string(1, kCheckMark));
  reg.atmEntries[0].mark.store(std::string(1, kCheckMark));
  reg.deposits[0].amount.store(" 2,000.00");
  reg.depositCount = 1;
  reg.statementBalance = " 1,765.50";
  reg.colours = ColourSettings{1, 14, 2, 12};
  return reg;
}

RegisterData registerOf(bool newFiles) {
  return newFiles ? newRegister() : oldRegister();
}

const std::vector<std::string> kNames = {kChecksFile, kAtmFile, kDepositFile, kConfigFile};

// A directory laid out for one trial, and the two trees it may end as.
struct Layout {
  const char *name;
  // Lays out the old files in the data directory and, for links, another.
  std::function<void(const TempDir &data, const TempDir &other)> setUp;
  // Both directories' trees holding the old files, or the new ones.
  std::function<Tree(const TempDir &other, bool newFiles)> expect;
};

Tree plainFiles(const RegisterData &reg) {
  return {{kChecksFile, checksFileText(reg)},
          {kAtmFile, atmFileText(reg)},
          {kDepositFile, depositFileText(reg)},
          {kConfigFile, configFileText(reg)}};
}

void writeTree(const fs::path &root, const Tree &tree) {
  for (const auto &[name, bytes] : tree)
    testing::writeBytes(root / name, bytes);
}

// Both directories' trees in one, the other's entries under "other/".
Tree bothTrees(const TempDir &data, const TempDir &other) {
  Tree tree = snapshot(data.path());
  for (const auto &[name, bytes] : snapshot(other.path()))
    tree["other/" + name] = bytes;
  return tree;
}

const Layout kLayouts[] = {
    {"four plain files",
     [](const TempDir &data, const TempDir &) {
       writeTree(data.path(), plainFiles(oldRegister()));
     },
     [](const TempDir &, bool newFiles) { return plainFiles(registerOf(newFiles)); }},
    {"two files behind links",
     [](const TempDir &data, const TempDir &other) {
       Tree old = plainFiles(oldRegister());
       testing::writeBytes(other.path() / "checks.txt", old[kChecksFile]);
       fs::create_directory(data.path() / "store");
       testing::writeBytes(data.path() / "store/atm.txt", old[kAtmFile]);
       fs::create_symlink(other.path() / "checks.txt", data.path() / kChecksFile);
       fs::create_symlink("store/atm.txt", data.path() / kAtmFile);
       testing::writeBytes(data.path() / kDepositFile, old[kDepositFile]);
       testing::writeBytes(data.path() / kConfigFile, old[kConfigFile]);
     },
     [](const TempDir &other, bool newFiles) {
       Tree files = plainFiles(registerOf(newFiles));
       return Tree{{kChecksFile, "link to " + (other.path() / "checks.txt").string()},
                   {kAtmFile, "link to store/atm.txt"},
                   {kDepositFile, files[kDepositFile]},
                   {kConfigFile, files[kConfigFile]},
                   {"store/atm.txt", files[kAtmFile]},
                   {"other/checks.txt", files[kChecksFile]}};
     }},
    {"two of the files missing",
     [](const TempDir &data, const TempDir &) {
       Tree old = plainFiles(oldRegister());
       old.erase(kAtmFile);
       old.erase(kDepositFile);
       writeTree(data.path(), old);
     },
     [](const TempDir &, bool newFiles) {
       Tree files = plainFiles(registerOf(newFiles));
       if (!newFiles) {
         files.erase(kAtmFile);
         files.erase(kDepositFile);
       }
       return files;
     }},
};

enum class Outcome { Old, New, Neither };

// What the next start finds once it has recovered.
Outcome recoverAndCompare(const Layout &layout, const TempDir &data, const TempDir &other) {
  FileOps ops;
  if (finishInterruptedSave(data.path(), kNames, ops))
    return Outcome::Neither;
  const Tree found = bothTrees(data, other);
  if (found == layout.expect(other, false))
    return Outcome::Old;
  if (found == layout.expect(other, true))
    return Outcome::New;
  ADD_FAILURE() << "neither the old nor the new files:\n" << testing::describeTree(found);
  return Outcome::Neither;
}

// Runs `change` in a child, killed after call `killAfterCall` (0: never) or
// by `whileRunning`. True when the child was killed.
bool runInChild(const std::function<bool(FileOps &)> &change,
                const std::function<void(pid_t)> &whileRunning, int killAfterCall) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ScriptedOps ops;
    ops.killAfterCall = killAfterCall;
    ::_exit(change(ops) ? 0 : 1);
  }
  whileRunning(child);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) {
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the change itself failed";
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

bool saveInChild(const TempDir &data, const std::function<void(pid_t)> &whileRunning,
                 int killAfterCall) {
  return runInChild([&](FileOps &ops) { return !saveRegister(newRegister(), data.path(), ops); },
                    whileRunning, killAfterCall);
}

TEST(SaveCrash, KilledAfterEachSystemCall) {
  int trials = 0, oldFound = 0, newFound = 0;
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    ScriptedOps dryRun;
    {
      TempDir data, other;
      layout.setUp(data, other);
      ASSERT_EQ(saveRegister(newRegister(), data.path(), dryRun), std::nullopt);
      ASSERT_EQ(recoverAndCompare(layout, data, other), Outcome::New);
    }
    for (int call = 1; call <= dryRun.calls; ++call) {
      SCOPED_TRACE("killed after call " + std::to_string(call) + ": " +
                   elementAt(dryRun.log, call - 1));
      TempDir data, other;
      layout.setUp(data, other);
      const bool killed = saveInChild(
          data, [](pid_t) {}, call);
      EXPECT_TRUE(killed);
      const Outcome outcome = recoverAndCompare(layout, data, other);
      ++trials;
      oldFound += outcome == Outcome::Old;
      newFound += outcome == Outcome::New;
      // A recovered directory loads like any other.
      RegisterData reg = startRegister();
      EXPECT_EQ(readRegisterFiles(reg, data.path()), std::nullopt);
    }
  }
  std::printf("[ crashes  ] killed after each call: %d trials, %d found the old files, "
              "%d the new ones\n",
              trials, oldFound, newFound);
  EXPECT_EQ(oldFound + newFound, trials);
  EXPECT_GT(oldFound, 0);
  EXPECT_GT(newFound, 0);
}

TEST(SaveCrash, KilledAtRandomMoments) {
  const Layout &layout = kLayouts[0];
  // How long a save takes here, so the kills spread over the whole of it.
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) {
    TempDir data, other;
    layout.setUp(data, other);
    saveInChild(
        data, [](pid_t) {}, 0);
  }
  const auto span = (std::chrono::steady_clock::now() - started) / 5;

  std::mt19937 random(1234);
  std::uniform_int_distribution<long> delay(
      0, std::chrono::duration_cast<std::chrono::microseconds>(span).count());
  constexpr int kTrials = 200;
  int oldFound = 0, newFound = 0, finished = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    TempDir data, other;
    layout.setUp(data, other);
    const auto wait = std::chrono::microseconds(delay(random));
    const bool killed = saveInChild(
        data,
        [&](pid_t child) {
          std::this_thread::sleep_for(wait);
          ::kill(child, SIGKILL);
        },
        0);
    finished += !killed;
    const Outcome outcome = recoverAndCompare(layout, data, other);
    oldFound += outcome == Outcome::Old;
    newFound += outcome == Outcome::New;
  }
  std::printf("[ crashes  ] killed at random moments: %d trials (%d finished first), "
              "%d found the old files, %d the new ones\n",
              kTrials, finished, oldFound, newFound);
  EXPECT_EQ(oldFound + newFound, kTrials);
}

// A save at quit and an undo, which also move the kept set and the history.
// Each starts from a month with an older kept set and an earlier record.
const std::string kEarlierRecord = "Reconciled 2026-11-30 18:00\r\n  Nothing was ticked\r\n\r\n";

Tree keptAs(const Tree &files) {
  Tree kept;
  for (const auto &[name, bytes] : files)
    kept[std::string(kPreviousFolder) + "/" + name] = bytes;
  return kept;
}

Tree monthTree(const Tree &current, const Tree &kept, const std::string &history) {
  Tree tree = current;
  tree.merge(keptAs(kept));
  tree[kHistoryFile] = history;
  return tree;
}

RegisterData olderRegister() {
  RegisterData reg = startRegister();
  putCheck(reg, 0, "1099", "    99.00");
  reg.checkCount = 1;
  return reg;
}

const std::string kSaveRecord = reconcileRecord(newRegister(), testing::fixedMoment());
const std::string kUndoRecord =
    undoRecord(summarizeSet(registerFiles(newRegister())),
               summarizeSet(registerFiles(oldRegister())), testing::fixedMoment());

struct Change {
  const char *name;
  Tree before, after;
  std::function<bool(const fs::path &dir, FileOps &ops)> run;
};

// The lines reconciled before: what an older save remembered, what the save
// under test found, and what it remembers after.
const ReconciledLines kKnownOlder = {
    "2026-10-31", {{"2026-10", 1, "O1", "2026-10-05", -9900, "1099", "CHECK 1099"}}};
const ReconciledLines kKnownBefore = {
    "2026-11-30", {kKnownOlder.lines[0], {"2026-11", 1, "N1", "2026-11-04", -2000, "", "ATM"}}};
const ReconciledLines kKnownAfter = {"2026-12-31",
                                     {kKnownBefore.lines[0],
                                      kKnownBefore.lines[1],
                                      {"2026-12", 10, "", "2026-12-02", -1250, "", "CHECK"},
                                      {"2026-12", 1, "D2", "2026-12-03", -2000, "", "ATM"}}};

// `tree` with the reconciled lines `now` and the copy `kept` of the save
// that changed them (none for nullopt).
Tree withKnown(Tree tree, const ReconciledLines &now, const std::optional<ReconciledLines> &kept) {
  tree[kReconciledLinesFile] = reconciledLinesText(now);
  if (kept)
    tree[kKeptReconciledLinesFile] = reconciledLinesText(*kept);
  return tree;
}

const Tree kSavedWithStatement = withKnown(
    monthTree(plainFiles(newRegister()), plainFiles(oldRegister()), kEarlierRecord + kSaveRecord),
    kKnownAfter, kKnownBefore);

bool saveWithStatement(const fs::path &dir, FileOps &ops) {
  return !saveAtQuit(
      newRegister(), dir, testing::fixedMoment(), ops, nullptr,
      reconciledLinesAtSave(dir, ops, reconciledLinesText(kKnownBefore), kKnownAfter));
}

bool undoWithStatement(const fs::path &dir, FileOps &ops) {
  const UndoPlan plan = planUndo(dir, ops);
  const ReconciledUndo lines = planReconciledLinesUndo(dir, ops);
  return plan.status == UndoPlan::Status::Ready && !lines.refusal &&
         !undoLastSave(plan, dir, testing::fixedMoment(), ops, lines.companions);
}

const Change kChanges[] = {
    {"a save at quit",
     monthTree(plainFiles(oldRegister()), plainFiles(olderRegister()), kEarlierRecord),
     monthTree(plainFiles(newRegister()), plainFiles(oldRegister()), kEarlierRecord + kSaveRecord),
     [](const fs::path &dir, FileOps &ops) {
       return !saveAtQuit(newRegister(), dir, testing::fixedMoment(), ops);
     }},
    {"an undo",
     monthTree(plainFiles(newRegister()), plainFiles(oldRegister()), kEarlierRecord + kSaveRecord),
     monthTree(plainFiles(oldRegister()), plainFiles(newRegister()),
               kEarlierRecord + kSaveRecord + kUndoRecord),
     [](const fs::path &dir, FileOps &ops) {
       const UndoPlan plan = planUndo(dir, ops);
       return plan.status == UndoPlan::Status::Ready &&
              !undoLastSave(plan, dir, testing::fixedMoment(), ops);
     }},
    // With a statement the save also replaces the reconciled lines and keeps
    // what it found beside the kept set, in place of an older save's copy.
    {"a save at quit with a statement",
     withKnown(monthTree(plainFiles(oldRegister()), plainFiles(olderRegister()), kEarlierRecord),
               kKnownBefore, kKnownOlder),
     kSavedWithStatement, saveWithStatement},
    {"an undo of a save with a statement", kSavedWithStatement,
     withKnown(monthTree(plainFiles(oldRegister()), plainFiles(newRegister()),
                         kEarlierRecord + kSaveRecord + kUndoRecord),
               kKnownBefore, kKnownAfter),
     undoWithStatement},
    // Without one it leaves them, and removes the copy the save before kept,
    // whose undo it no longer is.
    {"a save at quit without a statement after one with",
     withKnown(monthTree(plainFiles(oldRegister()), plainFiles(olderRegister()), kEarlierRecord),
               kKnownBefore, kKnownOlder),
     withKnown(monthTree(plainFiles(newRegister()), plainFiles(oldRegister()),
                         kEarlierRecord + kSaveRecord),
               kKnownBefore, std::nullopt),
     [](const fs::path &dir, FileOps &ops) {
       return !saveAtQuit(newRegister(), dir, testing::fixedMoment(), ops, nullptr,
                          reconciledLinesAtSave(dir, ops, "", std::nullopt));
     }},
};

void layOut(const TempDir &data, const Tree &tree) {
  fs::create_directories(data.path() / kPreviousFolder);
  writeTree(data.path(), tree);
}

// What the next start finds once it has recovered: all of before or all of after.
Outcome recoverChange(const Change &change, const TempDir &data) {
  FileOps ops;
  if (finishInterruptedSave(data.path(), savedFileNames(), ops))
    return Outcome::Neither;
  const Tree found = snapshot(data.path());
  if (found == change.before)
    return Outcome::Old;
  if (found == change.after)
    return Outcome::New;
  ADD_FAILURE() << "neither before nor after:\n" << testing::describeTree(found);
  return Outcome::Neither;
}

// `data` laid out as before `change`, then the change killed after call `call`.
void killedAfter(const Change &change, const TempDir &data, int call) {
  layOut(data, change.before);
  EXPECT_TRUE(
      runInChild([&](FileOps &ops) { return change.run(data.path(), ops); }, [](pid_t) {}, call));
}

// The number of the last call named `op` in a run of `change` left to finish.
int lastCallNamed(const Change &change, std::string_view op) {
  ScriptedOps dryRun;
  TempDir data;
  layOut(data, change.before);
  EXPECT_TRUE(change.run(data.path(), dryRun));
  int found = 0;
  for (int call = 1; call <= dryRun.calls; ++call)
    if (elementAt(dryRun.log, call - 1) == op)
      found = call;
  return found;
}

TEST(SaveCrash, TheKeptSetAndTheHistoryMoveWithTheFilesWhereverTheChangeIsKilled) {
  for (const Change &change : kChanges) {
    SCOPED_TRACE(change.name);
    ScriptedOps dryRun;
    {
      TempDir data;
      layOut(data, change.before);
      ASSERT_TRUE(change.run(data.path(), dryRun));
      ASSERT_EQ(snapshot(data.path()), change.after);
    }
    int oldFound = 0, newFound = 0;
    for (int call = 1; call <= dryRun.calls; ++call) {
      SCOPED_TRACE("killed after call " + std::to_string(call) + ": " +
                   elementAt(dryRun.log, call - 1));
      TempDir data;
      killedAfter(change, data, call);
      const Outcome outcome = recoverChange(change, data);
      oldFound += outcome == Outcome::Old;
      newFound += outcome == Outcome::New;
    }
    std::printf("[ crashes  ] %s killed after each of %d calls: %d found before, %d after\n",
                change.name, dryRun.calls, oldFound, newFound);
    EXPECT_EQ(oldFound + newFound, dryRun.calls);
    EXPECT_GT(oldFound, 0);
    EXPECT_GT(newFound, 0);
  }
}

// A kill in the middle of the append leaves part of the record behind; the
// recovery cuts the history back to the length the journal holds and
// writes the record once, whole.
TEST(SaveCrash, AHalfWrittenRecordIsWrittenAgainWhole) {
  const Change &save = kChanges[0];
  // The history is the last file of the change: its record is the last write.
  const int recordWrite = lastCallNamed(save, "write");
  ASSERT_GT(recordWrite, 0);
  TempDir data;
  // Stopped right before the record is written, then part of it lands.
  killedAfter(save, data, recordWrite - 1);
  {
    std::ofstream history(data.path() / kHistoryFile, std::ios::binary | std::ios::app);
    history << kSaveRecord.substr(0, 20);
  }
  EXPECT_EQ(recoverChange(save, data), Outcome::New);
}

// An undo looks at the files only once an interrupted save is finished, so
// what it offers to take away is the set that save put in force.
TEST(SaveCrash, AnUndoFirstFinishesASaveKilledAfterTakingEffect) {
  const Change &save = kChanges[0];
  const int commitCall = lastCallNamed(save, "renameNoReplace .pelkora-journal");
  ASSERT_GT(commitCall, 0);
  TempDir data;
  killedAfter(save, data, commitCall);
  FileOps ops;
  const UndoPlan plan = planUndo(data.path(), ops);
  ASSERT_EQ(plan.status, UndoPlan::Status::Ready) << plan.why;
  EXPECT_EQ(plan.now.statementBalance, "1,765.50");
  EXPECT_EQ(plan.after.statementBalance, "500.00");
  EXPECT_EQ(snapshot(data.path()), save.after);
}

// A save whose change took effect but could not be finished says so; the
// finishing then completes it with one record, not two.
TEST(SaveCrash, ASaveThatFailsAfterTakingEffectIsFinishedNotRepeated) {
  const Change &save = kChanges[0];
  TempDir data;
  layOut(data, save.before);
  ScriptedOps ops;
  bool journalRenamed = false;
  ops.fault = [&](std::string_view op, int) {
    if (op == "renameNoReplace .pelkora-journal")
      journalRenamed = true;
    else if (journalRenamed && op.rfind("renameAt ", 0) == 0)
      return EIO;
    return 0;
  };
  const auto failure = saveAtQuit(newRegister(), data.path(), testing::fixedMoment(), ops);
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->committed);
  EXPECT_EQ(failure->words, "Checks.dta: Input/output error");
  FileOps plain;
  EXPECT_EQ(finishChange(data.path(), plain), std::nullopt);
  EXPECT_EQ(snapshot(data.path()), save.after);
}

// The file left to finish is named by its path: the kept set holds the
// same names as the account.
TEST(SaveCrash, AFileOfTheKeptSetLeftToFinishIsNamedWithItsFolder) {
  const Change &save = kChanges[0];
  TempDir data;
  layOut(data, save.before);
  ScriptedOps ops;
  bool journalRenamed = false;
  int checksRenames = 0;
  ops.fault = [&](std::string_view op, int) {
    if (op == "renameNoReplace .pelkora-journal")
      journalRenamed = true;
    else if (journalRenamed && op == "renameAt Checks.dta" && ++checksRenames == 2)
      return EIO;
    return 0;
  };
  const auto failure = saveAtQuit(newRegister(), data.path(), testing::fixedMoment(), ops);
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->committed);
  EXPECT_EQ(failure->words, std::string(kPreviousFolder) + "/Checks.dta: Input/output error");
}

} // namespace
} // namespace pelkora
