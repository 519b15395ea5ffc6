// A run's unsaved work offered back at the next start, through the real key
// loop on the memory backend: carried on with, set aside, refused when
// damaged, unprotected where it cannot be written, and brought back by an
// undo of the save that followed it.

#include "screen/memory_backend.h"
#include "session/session_file.h"
#include "shell/session_hooks.h"
#include "shell/undo.h"
#include "storage/data_files.h"
#include "storage/file_test_support.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>

namespace pelkora {
namespace {

using testing::Scenario;
using testing::snapshot;
using testing::Tree;

// A month on disk: two checks, an ATM withdrawal, 500.00 carried.
void writeMonth(const testing::TempDir &dir) {
  dir.write(kChecksFile, "\" 103\"\r\n\"   500.00\"\r\n\" 101\",\"    25.00\"\r\n"
                         "\" 102\",\"   100.00\"\r\n");
  dir.write(kAtmFile, "\"    40.00\"\r\n");
  dir.write(kDepositFile, "");
  dir.write(kConfigFile, "7,0,3,11\r\n");
}

// Three new checks, a deposit, five ticks and two of the Other charges,
// typed and never saved; the run ends without a quit, as a killed one does.
constexpr const char *kEvening = "{F1}1250{Enter}7500{Enter}990{Enter}"
                                 "{F3}20000{Enter}"
                                 "{F4}YYYY{F5}Y"
                                 "{F7}450{Down}{Down}1200{F1}";

// The four data files of a directory.
Tree dataFiles(const testing::TempDir &dir) {
  Tree files;
  for (const std::string &name : registerFileNames())
    files[name] = dir.read(name);
  return files;
}

// The rows of the lists as a terminal shows them (a field never written,
// code 0, is as blank as a space).
std::string lists(const Scenario &s) {
  std::string rows;
  for (int row = 4; row <= 23; ++row)
    rows += s.text(row, 16, 64) + "\n";
  std::replace(rows.begin(), rows.end(), '\0', ' ');
  return rows;
}

// Start-up up to a question that waits for a key the script does not hold.
void startUntilAsked(Scenario &s) {
  try {
    s.start();
  } catch (const ScriptEnded &) {
    return;
  }
  ADD_FAILURE() << "nothing was asked\n" << s.screen();
}

struct Evening {
  Scenario run;
  Tree filesBefore;
  Evening() {
    writeMonth(run.dir);
    filesBefore = dataFiles(run.dir);
    run.start();
    run.play(kEvening);
  }
};

TEST(RecoveryTest, YCarriesOnWithTheRegisterExactlyAsItWas) {
  Evening evening;
  ASSERT_FALSE(evening.run.ctx.quit);
  EXPECT_EQ(dataFiles(evening.run.dir), evening.filesBefore) << "nothing saved yet";
  EXPECT_EQ(testing::modeOf(evening.run.dir.path() / kSessionLatestFile), 0600u);

  Scenario asked;
  asked.dir.copyFrom(evening.run.dir);
  asked.keys(" ");
  startUntilAsked(asked);
  EXPECT_EQ(asked.text(10, 10, 35), "Unsaved work from 2026-12-31 09:30:");
  EXPECT_EQ(asked.text(11, 10, 62),
            "3 checks, 1 deposit, 5 ticks and the other charges not saved. ");
  EXPECT_EQ(asked.text(13, 10, 55), "Carry on with it (Y) or start from the saved files (N)?");
  EXPECT_EQ(asked.text(8, 7, 1), "\xDC") << "framed\n" << asked.screen();

  Scenario next;
  next.dir.copyFrom(evening.run.dir);
  next.keys(" y");
  next.start();
  EXPECT_EQ(sessionNow(next.ctx), sessionNow(evening.run.ctx));
  EXPECT_EQ(lists(next), lists(evening.run));
  EXPECT_EQ(next.ctx.reg.serviceCharge, "     4.50");
  EXPECT_EQ(next.ctx.reg.automaticWithdrawal, "    12.00");

  // The carried-on run keeps its session, and its save removes it.
  next.play("{Esc}y");
  ASSERT_TRUE(next.ctx.quit);
  EXPECT_FALSE(next.dir.exists(kSessionFile));
  EXPECT_FALSE(next.dir.exists(kSessionLatestFile));
  EXPECT_EQ(next.dir.read(kChecksFile).substr(0, 8), "\" 106\"\r\n");
}

// The key that leaves the title is used up there: a Y pressed on the title
// does not answer the question that follows it.
TEST(RecoveryTest, TheKeyThatLeavesTheTitleAnswersNothing) {
  Evening evening;
  Scenario asked;
  asked.dir.copyFrom(evening.run.dir);
  asked.keys("y");
  startUntilAsked(asked);
  EXPECT_EQ(asked.text(13, 10, 55), "Carry on with it (Y) or start from the saved files (N)?");
  EXPECT_EQ(asked.ctx.reg.checkCount, 2) << "the data files' register, not the session's";
  EXPECT_NE(asked.ctx.panel, nullptr);
}

TEST(RecoveryTest, NStartsFromTheFilesAndSetsTheSessionAsideOnce) {
  Evening evening;
  const std::string session = evening.run.dir.read(kSessionLatestFile);

  Scenario next;
  next.dir.copyFrom(evening.run.dir);
  next.keys(" n");
  next.start();
  EXPECT_EQ(next.ctx.reg.checkCount, 2);
  EXPECT_FALSE(isMarked(next.ctx.reg.atmEntries[0].mark));
  EXPECT_EQ(next.dir.read(kSessionSetAsideFile), session);
  EXPECT_FALSE(next.dir.exists(kSessionFile));
  EXPECT_FALSE(next.dir.exists(kSessionLatestFile));
  EXPECT_EQ(dataFiles(next.dir), evening.filesBefore);

  // The start after asks nothing: what is set aside is not offered again.
  Scenario third;
  third.dir.copyFrom(next.dir);
  third.start();
  EXPECT_EQ(third.text(3, 23, 6), "Checks");
  EXPECT_EQ(third.dir.read(kSessionSetAsideFile), session);
}

// A tick made and taken back leaves a space where the data files give a
// mark never written: the same lists, so the next start offers nothing and
// the session files go, as after a quit with nothing to save.
TEST(RecoveryTest, ATickMadeAndTakenBackIsNoUnsavedWork) {
  Scenario run;
  writeMonth(run.dir);
  run.start();
  run.play("{F4}Y{Up}N");
  ASSERT_NE(run.dir.read(kSessionLatestFile).find("\ncheck \" \" \" 101\""), std::string::npos)
      << run.dir.read(kSessionLatestFile);

  Scenario next;
  next.dir.copyFrom(run.dir);
  next.start();
  EXPECT_EQ(next.text(3, 23, 6), "Checks") << "nothing asked\n" << next.screen();
  EXPECT_FALSE(next.dir.exists(kSessionFile));
  EXPECT_FALSE(next.dir.exists(kSessionLatestFile));
}

// Work carried on from a session the flushed file does not hold (the run
// was killed before its flush, so only the latest file has it) is flushed
// to disk as a change would be: at the first pause, or when the run is
// ended from outside, though nothing more is typed.
TEST(RecoveryTest, WorkCarriedOnFromTheLatestFileAloneIsFlushed) {
  Evening evening;
  std::filesystem::remove(evening.run.dir.path() / kSessionFile);
  ASSERT_TRUE(evening.run.dir.exists(kSessionLatestFile));
  const SessionRegister typed = sessionNow(evening.run.ctx);
  for (const bool paused : {true, false}) {
    SCOPED_TRACE(paused ? "a pause" : "a termination");
    Scenario next;
    next.dir.copyFrom(evening.run.dir);
    next.keys(" y");
    if (paused)
      next.backend.pushPause();
    else
      next.backend.pushTermination(SIGTERM);
    next.start();
    EXPECT_FALSE(next.dir.exists(kSessionFile)) << "not before the pause";
    next.run();
    ASSERT_TRUE(next.dir.exists(kSessionFile));
    const ParsedSession flushed = parseSession(next.dir.read(kSessionFile));
    ASSERT_EQ(flushed.status, ParsedSession::Status::Valid);
    EXPECT_EQ(flushed.part, typed);
    EXPECT_EQ(next.dir.read(kSessionFile), next.dir.read(kSessionLatestFile));
  }
}

TEST(RecoveryTest, ADamagedOrForeignSessionFileIsSetAsideWithOneLine) {
  for (const std::string &bytes :
       {std::string("pelkora session 1\nwritten \"2026-12-31 09:30\"\nsequ"),
        std::string("\x7f"
                    "ELF\x02\x01\x01",
                    7)}) {
    Scenario s;
    writeMonth(s.dir);
    std::filesystem::create_directories(s.dir.path() / ".pelkora");
    s.dir.write(kSessionFile, bytes);
    s.keys(" x");
    s.start();
    EXPECT_EQ(s.text(3, 23, 6), "Checks");
    EXPECT_EQ(s.ctx.reg.checkCount, 2);
    EXPECT_EQ(s.dir.read(kSessionDamagedFile), bytes);
    EXPECT_EQ(testing::modeOf(s.dir.path() / kSessionDamagedFile), 0600u);
    EXPECT_FALSE(s.dir.exists(kSessionFile));
    Scenario told;
    told.dir.copyFrom(s.dir);
    std::filesystem::create_directories(told.dir.path() / ".pelkora");
    told.dir.write(kSessionFile, bytes);
    told.keys(" ");
    startUntilAsked(told);
    EXPECT_EQ(told.text(10, 10, 62),
              "Session file unreadable; set aside as .pelkora/session.damaged");
    // This run's own session is kept as usual.
    s.play("{F1}500{Enter}");
    EXPECT_TRUE(s.dir.exists(kSessionLatestFile));
  }
}

// A session file that cannot be read at all (a folder stands at its name)
// is neither trusted nor set aside: the box says why in full, the start goes
// on from the data files, and this run keeps no session beside it, which
// the quit box says.
TEST(RecoveryTest, ASessionFileThatCannotBeReadIsLeftAloneAndTheReasonShownWhole) {
  Scenario s;
  writeMonth(s.dir);
  std::filesystem::create_directories(s.dir.path() / kSessionLatestFile);
  s.keys(" ");
  startUntilAsked(s);
  const std::string line1 = "Session file left alone: .pelkora/session.latest: not a";
  EXPECT_EQ(s.text(10, 10, 62), line1 + std::string(62 - line1.size(), ' '));
  EXPECT_EQ(s.text(11, 10, 13), "regular file ");
  EXPECT_EQ(s.text(13, 10, 42), "Press a key to start from the saved files.");

  Scenario run;
  run.dir.copyFrom(s.dir);
  std::filesystem::create_directories(run.dir.path() / kSessionLatestFile);
  run.keys(" x");
  run.start();
  EXPECT_EQ(run.ctx.reg.checkCount, 2);
  run.play("{F1}500{Enter}{Esc}");
  EXPECT_EQ(run.text(11, 22, 43), "Unsaved work was not protected from a crash");
  EXPECT_TRUE(std::filesystem::is_directory(run.dir.path() / kSessionLatestFile));
}

// A disk that takes no session file (full here), and nothing else wrong.
struct FullForSessions {
  testing::ScriptedOps ops;
  explicit FullForSessions(Scenario &s) {
    // The temporary of the latest file: without it, no change is kept.
    ops.fault = [](std::string_view op, int) {
      return op.starts_with("openAt .session.latest") ? ENOSPC : 0;
    };
    s.ctx.files = &ops;
  }
};

TEST(RecoveryTest, WhereTheSessionCannotBeWrittenTypingGoesOnAndTheQuitBoxSaysSo) {
  Scenario s;
  writeMonth(s.dir);
  FullForSessions full(s);
  s.start();
  s.play("{F1}1250{Enter}");
  EXPECT_EQ(s.text(6, 20, 14), " 103     12.50");
  EXPECT_EQ(s.beeps(), 0);
  EXPECT_FALSE(s.dir.exists(kSessionLatestFile));
  s.play("{Esc}");
  EXPECT_EQ(s.text(11, 22, 43), "Unsaved work was not protected from a crash");
  EXPECT_EQ(s.text(12, 25, 38), "Are you sure you want to QUIT    (Y/N)");

  // The first change is the one the quit itself stores: the box says it
  // was not protected either.
  Scenario atQuit;
  writeMonth(atQuit.dir);
  FullForSessions fullAtQuit(atQuit);
  atQuit.start();
  atQuit.play("{F1}1250{Esc}");
  EXPECT_EQ(atQuit.text(11, 22, 43), "Unsaved work was not protected from a crash");

  Scenario quit;
  writeMonth(quit.dir);
  FullForSessions alsoFull(quit);
  quit.start();
  quit.play("{F1}1250{Enter}{Esc}y");
  EXPECT_TRUE(quit.ctx.quit) << "the save itself still works";
  EXPECT_EQ(quit.dir.read(kChecksFile).substr(0, 8), "\" 104\"\r\n");
}

TEST(RecoveryTest, WhereTheSessionIsWrittenTheQuitBoxIsAsAlways) {
  Scenario s;
  writeMonth(s.dir);
  s.start();
  s.play("{F1}1250{Enter}{Esc}");
  EXPECT_EQ(s.text(11, 20, 48), std::string(48, ' '));
}

struct UndoRun {
  int status = -1;
  std::string out;
};

UndoRun undo(const std::filesystem::path &dir) {
  std::FILE *in = std::tmpfile();
  std::FILE *out = std::tmpfile();
  std::FILE *err = std::tmpfile();
  std::fputs("y\n", in);
  std::rewind(in);
  FileOps ops;
  UndoRun run;
  run.status = runUndo(dir, in, out, err, testing::fixedMoment(), ops);
  std::rewind(out);
  for (int c; (c = std::fgetc(out)) != EOF;)
    run.out.push_back(static_cast<char>(c));
  for (std::FILE *f : {in, out, err})
    std::fclose(f);
  return run;
}

TEST(RecoveryTest, AnUndoBringsBackTheScreenAsItWasWhenYWasPressed) {
  Evening evening;
  const SessionRegister onScreen = sessionNow(evening.run.ctx);
  const std::string screenLists = lists(evening.run);
  evening.run.play("{Esc}y");
  ASSERT_TRUE(evening.run.ctx.quit);
  const Tree saved = dataFiles(evening.run.dir);
  ASSERT_NE(saved, evening.filesBefore);

  const UndoRun first = undo(evening.run.dir.path());
  EXPECT_EQ(first.status, 0) << first.out;
  EXPECT_NE(first.out.find("It also brings back what was on screen when that save was confirmed:\n"
                           "  3 checks, 1 deposit, 5 ticks and the other charges not saved then.\n"
                           "The next start offers to carry on with it.\n"),
            std::string::npos)
      << first.out;
  EXPECT_EQ(dataFiles(evening.run.dir), evening.filesBefore);
  EXPECT_FALSE(evening.run.dir.exists(kKeptSessionFile))
      << "the run after the save left no unsaved work to keep beside the set taken away";

  // The next start offers the screen of the moment before Y, ticks and all.
  Scenario next;
  next.dir.copyFrom(evening.run.dir);
  next.keys(" y");
  next.start();
  EXPECT_EQ(sessionNow(next.ctx), onScreen);
  EXPECT_EQ(lists(next), screenLists);
  EXPECT_EQ(next.ctx.reg.serviceCharge, "     4.50");

  // A second undo redoes the save; the work on screen goes with the set it
  // takes away, and no session is left to offer.
  Scenario beforeRedo;
  beforeRedo.dir.copyFrom(evening.run.dir);
  const UndoRun second = undo(beforeRedo.dir.path());
  EXPECT_EQ(second.status, 0) << second.out;
  EXPECT_EQ(dataFiles(beforeRedo.dir), saved);
  EXPECT_FALSE(beforeRedo.dir.exists(kSessionFile));
  Scenario afterRedo;
  afterRedo.dir.copyFrom(beforeRedo.dir);
  afterRedo.start();
  EXPECT_EQ(afterRedo.text(3, 23, 6), "Checks");
  EXPECT_EQ(afterRedo.ctx.reg.checkCount, 1) << "the four ticked checks reconciled away";
}

} // namespace
} // namespace pelkora
