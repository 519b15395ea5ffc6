// `pelkora --undo` after real runs of the program on the memory backend.

#include "shell/undo.h"
#include "storage/data_files.h"
#include "storage/file_test_support.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace pelkora {
namespace {

using testing::fixedMoment;
using testing::Scenario;
using testing::snapshot;
using testing::Tree;

struct UndoRun {
  int status = -1;
  std::string out, err;
};

std::string contentOf(std::FILE *file) {
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;)
    text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

UndoRun undo(const std::filesystem::path &dir, const std::string &answer) {
  std::FILE *in = std::tmpfile();
  std::FILE *out = std::tmpfile();
  std::FILE *err = std::tmpfile();
  std::fputs(answer.c_str(), in);
  std::rewind(in);
  FileOps ops;
  UndoRun run;
  run.status = runUndo(dir, in, out, err, fixedMoment(), ops);
  std::fclose(in);
  run.out = contentOf(out);
  run.err = contentOf(err);
  return run;
}

// The four data files of a tree, or those kept under the previous folder.
Tree dataFiles(const Tree &tree, const std::string &folder = "") {
  Tree files;
  for (const std::string &name : registerFileNames())
    files[name] = tree.at(folder.empty() ? name : folder + "/" + name);
  return files;
}

// A month of three checks, an ATM withdrawal and a deposit, 500.00 carried.
void writeMonth(const testing::TempDir &dir) {
  dir.write(kChecksFile, "\" 104\"\r\n\"   500.00\"\r\n\" 101\",\"    25.00\"\r\n"
                         "\" 102\",\"   100.00\"\r\n\" 103\",\"     7.50\"\r\n");
  dir.write(kAtmFile, "\"    40.00\"\r\n");
  dir.write(kDepositFile, "\" 1,000.00\"\r\n");
  dir.write(kConfigFile, "7,0,3,11\r\n");
}

// Ticks checks 101 and 103 and the ATM withdrawal, then quits with Y.
void reconcile(Scenario &s) {
  s.start();
  s.play("{F4}Y{Down}Y{F5}Y{Esc}y");
  ASSERT_TRUE(s.ctx.quit);
}

TEST(UndoTest, AReconciledMonthIsUndoneByteForByteAndASecondUndoRedoesIt) {
  Scenario s;
  writeMonth(s.dir);
  const Tree before = snapshot(s.dir.path());
  reconcile(s);
  const Tree reconciled = snapshot(s.dir.path());
  ASSERT_EQ(dataFiles(reconciled, kPreviousFolder), dataFiles(before));
  EXPECT_EQ(reconciled.at(kChecksFile), "\" 104\"\r\n\"   427.50\"\r\n\" 102\",\"   100.00\"\r\n");

  const UndoRun first = undo(s.dir.path(), "y\n");
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out,
            "This puts back the data files as they were before the last save or undo.\n\n"
            "                                  Now   After the undo\n"
            "  Statement balance            427.50           500.00\n"
            "  Checks                            1                3\n"
            "  ATM withdrawals                   0                1\n"
            "  Deposits                          1                1\n"
            "\nIt also brings back what was on screen when that save was confirmed:\n"
            "  3 ticks not saved then.\n"
            "The next start offers to carry on with it.\n"
            "\nUndo the last save? (y/n) "
            "Undone. The files it replaced are kept: pelkora --undo again puts them "
            "back.\n");
  const Tree undone = snapshot(s.dir.path());
  EXPECT_EQ(dataFiles(undone), dataFiles(before));
  EXPECT_EQ(dataFiles(undone, kPreviousFolder), dataFiles(reconciled));

  // Blanks around the answer are no part of it.
  const UndoRun second = undo(s.dir.path(), " \tYES \n");
  EXPECT_EQ(second.status, 0) << second.err;
  const Tree redone = snapshot(s.dir.path());
  EXPECT_EQ(dataFiles(redone), dataFiles(reconciled));
  EXPECT_EQ(dataFiles(redone, kPreviousFolder), dataFiles(before));

  // One record for the save and one for each undo, in order.
  const std::string history = redone.at(kHistoryFile);
  EXPECT_EQ(history.rfind("Reconciled 2026-12-31 09:30\r\n", 0), 0u) << history;
  const auto firstUndo = history.find("Undone 2026-12-31 09:30\r\n"
                                      "  Taken away: statement balance 427.50, 1 check, "
                                      "0 ATM withdrawals, 1 deposit\r\n"
                                      "  Put back:   statement balance 500.00, 3 checks, "
                                      "1 ATM withdrawal, 1 deposit\r\n\r\n");
  ASSERT_NE(firstUndo, std::string::npos) << history;
  EXPECT_NE(history.find("\r\nUndone 2026-12-31 09:30\r\n", firstUndo + 1), std::string::npos)
      << "the second undo has its record too";
  EXPECT_EQ(history.substr(0, firstUndo), reconciled.at(kHistoryFile));

  // The next run starts from the undone set again.
  Scenario next;
  next.dir.copyFrom(s.dir);
  next.start();
  EXPECT_EQ(next.ctx.reg.checkCount, 1);
  EXPECT_EQ(next.ctx.reg.previousBalance, "   427.50");
}

TEST(UndoTest, TheHistoryHoldsTheMonthThatWasReconciled) {
  Scenario s;
  writeMonth(s.dir);
  s.start();
  s.play("{F4}Y{Down}Y{F5}Y{F7}450{Down}{Down}1200{F1}{Esc}y");
  ASSERT_TRUE(s.ctx.quit);
  EXPECT_EQ(s.dir.read(kHistoryFile), "Reconciled 2026-12-31 09:30\r\n"
                                      "  Previous balance                500.00\r\n"
                                      "  Service charge                    4.50\r\n"
                                      "  Miscellaneous charge              0.00\r\n"
                                      "  Automatic withdrawal             12.00\r\n"
                                      "  Statement balance               411.00\r\n"
                                      "  Check 101                        25.00\r\n"
                                      "  Check 103                         7.50\r\n"
                                      "  ATM withdrawal                   40.00\r\n"
                                      "\r\n");
  EXPECT_EQ(testing::modeOf(s.dir.path() / kHistoryFile), 0600u);
  EXPECT_EQ(testing::modeOf(s.dir.path() / ".pelkora"), 0700u);
}

TEST(UndoTest, QuittingAgainWithoutChangesKeepsTheUndoOfTheReconciliation) {
  Scenario s;
  writeMonth(s.dir);
  const Tree before = snapshot(s.dir.path());
  reconcile(s);
  Scenario again;
  again.dir.copyFrom(s.dir);
  const Tree reconciled = snapshot(again.dir.path());
  again.start();
  again.play("{Esc}y");
  ASSERT_TRUE(again.ctx.quit);
  const Tree lookedAt = snapshot(again.dir.path());
  EXPECT_EQ(dataFiles(lookedAt), dataFiles(reconciled));
  EXPECT_EQ(dataFiles(lookedAt, kPreviousFolder), dataFiles(before));
  EXPECT_EQ(undo(again.dir.path(), "y\n").status, 0);
  EXPECT_EQ(dataFiles(snapshot(again.dir.path())), dataFiles(before));
}

TEST(UndoTest, NothingIsChangedWithoutAYesOrWithNothingToUndo) {
  Scenario s;
  writeMonth(s.dir);
  const Tree fresh = snapshot(s.dir.path());
  const UndoRun none = undo(s.dir.path(), "y\n");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "pelkora: nothing to undo: no earlier set is kept in this directory\n");
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(snapshot(s.dir.path()), fresh);

  reconcile(s);
  const Tree reconciled = snapshot(s.dir.path());
  for (const char *answer : {"n\n", "", "yy\n", "\n", "no"}) {
    SCOPED_TRACE(std::string("answer ") + answer);
    const UndoRun declined = undo(s.dir.path(), answer);
    EXPECT_EQ(declined.status, 1);
    EXPECT_NE(declined.out.find("Nothing was changed.\n"), std::string::npos) << declined.out;
    EXPECT_EQ(snapshot(s.dir.path()), reconciled);
  }

  // A kept set that lost a file is not put back half.
  std::filesystem::remove(s.dir.path() / kPreviousFolder / kAtmFile);
  const Tree damaged = snapshot(s.dir.path());
  const UndoRun refused = undo(s.dir.path(), "y\n");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "pelkora: cannot undo: the set kept in .pelkora/previous is not whole "
                         "(missing: Atm.dta)\n");
  EXPECT_EQ(snapshot(s.dir.path()), damaged);
}

// A balance longer than its column, as a hand-edited file can carry, widens
// the column: every row of the table stays in line with its heading.
TEST(UndoTest, ALongBalanceKeepsTheTableInLine) {
  Scenario s;
  writeMonth(s.dir);
  s.dir.write(kChecksFile, "\" 102\"\r\n\"123456789012345.00\"\r\n\" 101\",\"    25.00\"\r\n");
  reconcile(s);
  const UndoRun shown = undo(s.dir.path(), "n\n");
  ASSERT_EQ(shown.status, 1) << shown.err;
  ASSERT_NE(shown.out.find("123,456,789,012,345.00"), std::string::npos) << shown.out;
  const std::size_t tableAt = shown.out.find("\n\n") + 2;
  const std::string table = shown.out.substr(tableAt, shown.out.find("\n\n", tableAt) - tableAt);
  std::size_t width = std::string::npos;
  for (std::size_t at = 0; at < table.size();) {
    const std::size_t end = std::min(table.find('\n', at), table.size());
    const std::string row = table.substr(at, end - at);
    if (width == std::string::npos)
      width = row.size();
    EXPECT_EQ(row.size(), width) << table;
    at = end + 1;
  }
}

// The disk fails once a save has taken effect: the first rename after the
// journal's, that of Atm.dta. `failed` tells that it came to that.
void failFirstRenameAfterCommit(testing::ScriptedOps &ops, bool &failed) {
  ops.fault = [&failed, committed = false](std::string_view op, int) mutable {
    committed |= op == "renameNoReplace .pelkora-journal";
    if (committed && !failed && op == "renameAt Atm.dta") {
      failed = true;
      return EIO;
    }
    return 0;
  };
}

// A save that took effect but could not be finished (the disk failed after
// the commit) keeps the quit box open with the reason; Y then only finishes
// it, so the month is recorded once and the kept set is the one it replaced.
TEST(UndoTest, AfterASaveThatTookEffectYOnlyFinishesIt) {
  Scenario s;
  writeMonth(s.dir);
  const Tree before = snapshot(s.dir.path());
  testing::ScriptedOps failing;
  bool failed = false;
  failFirstRenameAfterCommit(failing, failed);
  s.ctx.files = &failing;
  s.start();
  s.keys("{F4}Y{Down}Y{F5}Y{Esc}y");
  s.backend.pushAction([&] {
    EXPECT_EQ(s.screen().find("Cannot save"), std::string::npos) << s.screen();
    EXPECT_EQ(s.text(12, 25, 38), "The month is saved. Finish now?  (Y/N)") << s.screen();
    EXPECT_NE((s.text(13, 21, 46) + s.text(14, 21, 46)).find("Atm.dta: Input/output error"),
              std::string::npos)
        << s.screen();
    EXPECT_FALSE(s.ctx.quit);
  });
  s.play("y");
  ASSERT_TRUE(s.ctx.quit);
  const Tree saved = snapshot(s.dir.path());
  EXPECT_EQ(dataFiles(saved, kPreviousFolder), dataFiles(before));
  EXPECT_EQ(saved.at(kChecksFile), "\" 104\"\r\n\"   427.50\"\r\n\" 102\",\"   100.00\"\r\n");
  const std::string history = saved.at(kHistoryFile);
  EXPECT_EQ(history.find("Reconciled"), 0u);
  EXPECT_EQ(history.find("Reconciled", 1), std::string::npos) << history;
}

// An undo first finishes a save cut short after it took effect (its quit
// answered N at "Finish now?"), and says so: the directory has changed even
// where the undo itself is declined.
TEST(UndoTest, AnUndoSaysItFinishedASaveCutShort) {
  Scenario s;
  writeMonth(s.dir);
  testing::ScriptedOps failing;
  bool failed = false;
  failFirstRenameAfterCommit(failing, failed);
  s.ctx.files = &failing;
  s.start();
  s.play("{F4}Y{Esc}yn");
  ASSERT_TRUE(failed);
  ASSERT_TRUE(s.ctx.quit) << "N leaves the rest for the next start";

  const UndoRun declined = undo(s.dir.path(), "n\n");
  EXPECT_EQ(declined.status, 1);
  EXPECT_EQ(declined.out.rfind("A save that was cut short here is finished first.\n\n", 0), 0u)
      << declined.out;
  EXPECT_NE(declined.out.find("Nothing else was changed.\n"), std::string::npos) << declined.out;
  EXPECT_EQ(s.dir.read(kHistoryFile).find("Reconciled"), 0u) << "the save's record is there";

  const UndoRun plain = undo(s.dir.path(), "n\n");
  EXPECT_EQ(plain.out.find("cut short"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find(") Nothing was changed.\n"), std::string::npos) << plain.out;
}

// The kept set is the program's own: a link in it, at its folder or at
// .pelkora is never read through nor written through, wherever it leads
// (a run as root once wrote a system file so).
TEST(UndoTest, ALinkInTheKeptSetIsNeverFollowed) {
  namespace fs = std::filesystem;
  const struct {
    const char *name;
    void (*plant)(const fs::path &dir, const fs::path &victim);
    const char *words;
  } cases[] = {
      {"a kept file a link to a file elsewhere",
       [](const fs::path &dir, const fs::path &victim) {
         fs::remove(dir / kPreviousFolder / kChecksFile);
         fs::create_symlink(victim / "passwd", dir / kPreviousFolder / kChecksFile);
       },
       ".pelkora/previous/Checks.dta: a symbolic link, which is never followed here"},
      {"a kept file a link to the current one",
       [](const fs::path &dir, const fs::path &) {
         fs::remove(dir / kPreviousFolder / kConfigFile);
         fs::create_symlink("../../Pelk.cfg", dir / kPreviousFolder / kConfigFile);
       },
       ".pelkora/previous/Pelk.cfg: a symbolic link, which is never followed here"},
      {"the kept folder a link to a folder elsewhere",
       [](const fs::path &dir, const fs::path &victim) {
         fs::rename(dir / kPreviousFolder, victim / "kept");
         fs::create_directory_symlink(victim / "kept", dir / kPreviousFolder);
       },
       ".pelkora/previous: a symbolic link, which is never followed here"},
      {".pelkora a link to a folder elsewhere",
       [](const fs::path &dir, const fs::path &victim) {
         fs::rename(dir / ".pelkora", victim / "own");
         fs::create_directory_symlink(victim / "own", dir / ".pelkora");
       },
       ".pelkora: a symbolic link, which is never followed here"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    testing::TempDir victim;
    writeMonth(s.dir);
    reconcile(s);
    // What the link leads to reads as a register, so only the rule stops it.
    victim.write("passwd", "\" 104\"\r\n\"     1.00\"\r\n");
    c.plant(s.dir.path(), victim.path());
    const Tree before = snapshot(s.dir.path()), beforeVictim = snapshot(victim.path());
    const UndoRun refused = undo(s.dir.path(), "y\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, std::string("pelkora: cannot undo: ") + c.words + "\n");
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(snapshot(s.dir.path()), before);
    EXPECT_EQ(snapshot(victim.path()), beforeVictim);
  }
}

} // namespace
} // namespace pelkora
