// A run's unsaved work offered back at the next start, through the real key
// loop on the memory backend: carried on with, set aside, refused when
// damaged, unprotected where it cannot be written, and brought back by an
// undo of the save that followed it.

#include "core/field_map.h"
#include "screen/memory_backend.h"
#include "session/session_file.h"
#include "session/signed_lines.h"
#include "shell/key_loop.h"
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
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
  EXPECT_EQ(testing::modeOf(evening.run.dir.path() / kSessionFile), 0600u);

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
  const std::string session = evening.run.dir.read(kSessionFile);

  Scenario next;
  next.dir.copyFrom(evening.run.dir);
  next.keys(" n");
  next.start();
  EXPECT_EQ(next.ctx.reg.checkCount, 2);
  EXPECT_FALSE(isMarked(next.ctx.reg.atmEntries[0].mark));
  EXPECT_EQ(next.dir.read(kSessionSetAsideFile), session);
  EXPECT_FALSE(next.dir.exists(kSessionFile));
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
  ASSERT_NE(run.dir.read(kSessionFile).find("\ncheck \" \" \" 101\""), std::string::npos)
      << run.dir.read(kSessionFile);

  Scenario next;
  next.dir.copyFrom(run.dir);
  next.start();
  EXPECT_EQ(next.text(3, 23, 6), "Checks") << "nothing asked\n" << next.screen();
  EXPECT_FALSE(next.dir.exists(kSessionFile));
}

// A session as the first version of the format wrote it, beside this
// month: a tick on check 101, its two files as a run before the upgrade
// left them. `replace` puts a line in the place of the one with its tag;
// `extra` adds lines at the end.
std::string firstVersionSession(const std::string &sequence = "sequence 12",
                                const std::vector<std::string> &replace = {},
                                const std::vector<std::string> &extra = {}) {
  std::vector<std::string> lines = {"pelkora session 1",
                                    "written \"2026-12-30 21:05\"",
                                    sequence,
                                    "next \" 103\"",
                                    "previous \"   500.00\"",
                                    "charges \"\" \"\" \"\"",
                                    "colours 7 0 3 11",
                                    "marked 1 0 0",
                                    "check \"%FB\" \" 101\" \"    25.00\"",
                                    "check \"%00\" \" 102\" \"   100.00\"",
                                    "atm \"%00\" \"    40.00\""};
  for (const std::string &line : replace) {
    const std::string tag = line.substr(0, line.find(' ') + 1);
    for (std::string &l : lines)
      if (l.starts_with(tag)) {
        l = line;
        break;
      }
  }
  lines.insert(lines.end(), extra.begin(), extra.end());
  return testing::signedLines(lines);
}

void writeSession(const testing::TempDir &dir, const char *name, const std::string &bytes) {
  std::filesystem::create_directories(dir.path() / ".pelkora");
  dir.write(name, bytes);
}

// A run before the upgrade left both of its files, the newer one in the
// latest file: it is offered, flushed to disk before the question waits,
// and carried on with in a file of this version, the earlier version's
// files gone.
TEST(RecoveryTest, AnEarlierVersionsSessionIsOfferedAndCarriedOnInThisVersionsFile) {
  Scenario s;
  writeMonth(s.dir);
  writeSession(s.dir, kSessionFile,
               firstVersionSession("sequence 11", {"marked 0 0 0", "check \"%00\" \" 101\" "
                                                                   "\"    25.00\""}));
  writeSession(s.dir, kSessionLatestFile, firstVersionSession());
  testing::ScriptedOps ops;
  s.ctx.files = &ops;
  std::vector<std::string> atTheQuestion;
  std::string question;
  s.keys(" ");
  s.backend.pushAction([&] {
    atTheQuestion = ops.log;
    question = s.text(10, 10, 35) + " " + s.text(11, 10, 17);
  });
  s.keys("y");
  s.start();
  EXPECT_EQ(question, "Unsaved work from 2026-12-30 21:05: 1 tick not saved.");
  const auto synced = std::find(atTheQuestion.begin(), atTheQuestion.end(), "fdatasync");
  EXPECT_NE(synced, atTheQuestion.end()) << "the session found is flushed before the question";
  EXPECT_TRUE(isMarked(s.ctx.reg.checks[0].mark));
  EXPECT_FALSE(s.dir.exists(kSessionLatestFile));
  const ParsedSession now = parseSession(s.dir.read(kSessionFile));
  ASSERT_EQ(now.status, ParsedSession::Status::Valid);
  EXPECT_EQ(now.version, 5);
  EXPECT_EQ(now.part, sessionNow(s.ctx));
  // Carrying on writes the file anew flushed to disk, its folder too.
  const auto made = std::find(ops.log.begin(), ops.log.end(), "renameAt session");
  ASSERT_NE(made, ops.log.end());
  EXPECT_NE(std::find(ops.log.begin(), made, "fdatasync"), made);
  EXPECT_NE(std::find(made, ops.log.end(), "fsync"), ops.log.end());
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
    EXPECT_TRUE(s.dir.exists(kSessionFile));
  }
}

// A session file that cannot be read at all (a folder stands at its name)
// is neither trusted nor set aside: the box says why in full and what to do,
// the start goes on from the data files, and this run keeps no session
// beside it, which the quit box says.
TEST(RecoveryTest, ASessionFileThatCannotBeReadIsLeftAloneAndTheReasonShownWhole) {
  Scenario s;
  writeMonth(s.dir);
  std::filesystem::create_directories(s.dir.path() / kSessionLatestFile);
  s.keys(" ");
  startUntilAsked(s);
  const auto row = [&](int r, const std::string &text) {
    EXPECT_EQ(s.text(r, 10, 62), text + std::string(62 - text.size(), ' ')) << r;
  };
  row(10, "Session file left alone: .pelkora/session.latest: not a");
  row(11, "regular file. Until it is moved out of the way, the work is");
  row(12, "not protected from a crash.");
  EXPECT_EQ(s.text(14, 10, 42), "Press a key to start from the saved files.");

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

// What stands at the session's name and is too large to read, or no
// regular file at all: a regular file that large is no session this
// program wrote, and is set aside unread, as a damaged one is, so that the
// run keeps its own; a pipe, a folder or a link is left alone, and the
// line says to move it.
TEST(RecoveryTest, ASessionFileTooLargeToReadIsSetAsideAndAnythingElseLeftAlone) {
  const auto tooLarge = [](const std::filesystem::path &at) {
    std::ofstream(at) << "pelkora session 3\n";
    std::filesystem::resize_file(at, kMaxSessionBytes + 1);
  };
  const auto pipe = [](const std::filesystem::path &at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); };
  const auto link = [](const std::filesystem::path &at) {
    std::filesystem::create_symlink("session.elsewhere", at);
  };
  const struct {
    const char *what;
    std::function<void(const std::filesystem::path &)> make;
    bool setAside;
    const char *line;
  } kCases[] = {
      {"a regular file too large", tooLarge, true,
       "Session file unreadable; set aside as .pelkora/session.damaged"},
      {"a pipe", pipe, false, "Session file left alone: .pelkora/session: not a regular file."},
      {"a link", link, false, "Session file left alone: .pelkora/session: a symbolic link,"},
  };
  for (const auto &c : kCases) {
    Scenario s;
    writeMonth(s.dir);
    std::filesystem::create_directories(s.dir.path() / ".pelkora");
    c.make(s.dir.path() / kSessionFile);
    s.keys(" x");
    s.start();
    EXPECT_EQ(s.ctx.reg.checkCount, 2) << c.what;
    const auto damaged = std::filesystem::symlink_status(s.dir.path() / kSessionDamagedFile);
    if (c.setAside) {
      // Renamed as it stood, not read and written anew.
      std::error_code error;
      EXPECT_EQ(std::filesystem::file_size(s.dir.path() / kSessionDamagedFile, error),
                kMaxSessionBytes + 1)
          << c.what;
      EXPECT_FALSE(s.dir.exists(kSessionFile)) << c.what;
    } else {
      EXPECT_EQ(damaged.type(), std::filesystem::file_type::not_found) << c.what;
    }
    s.play("{F1}500{Enter}");
    EXPECT_EQ(s.dir.exists(kSessionFile) &&
                  std::filesystem::is_regular_file(
                      std::filesystem::symlink_status(s.dir.path() / kSessionFile)) &&
                  parseSession(s.dir.read(kSessionFile)).status == ParsedSession::Status::Valid,
              c.setAside)
        << c.what << ": this run keeps its session only where nothing is in its way";

    Scenario told;
    writeMonth(told.dir);
    std::filesystem::create_directories(told.dir.path() / ".pelkora");
    c.make(told.dir.path() / kSessionFile);
    told.keys(" ");
    startUntilAsked(told);
    EXPECT_EQ(told.text(10, 10, static_cast<int>(std::string_view(c.line).size())), c.line)
        << c.what;
  }
}

// A disk that takes no session file (full here), and nothing else wrong.
struct FullForSessions {
  testing::ScriptedOps ops;
  explicit FullForSessions(Scenario &s) {
    // The temporary the session file is made under: without it, no change
    // is kept.
    ops.fault = [](std::string_view op, int) {
      return op.starts_with("openAt .session.pelkora-new") ? ENOSPC : 0;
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
  EXPECT_FALSE(s.dir.exists(kSessionFile));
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
  // The save's own files are made as the session's is: from the Y on,
  // the disk takes them.
  quit.keys("{F1}1250{Enter}{Esc}");
  quit.backend.pushAction([&] { alsoFull.ops.fault = nullptr; });
  quit.play("y");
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

// Only what would make the saved files or the screen differ is unsaved
// work: a panel opened and closed, an entry opened by Ins with a number
// typed into it and left, a blank charge typed and taken back to .00,
// leave nothing that the next start offers.
// Work typed after a save and cut short goes with the files an undo takes
// away; the undo of that undo brings it back, and names it as what it is.
TEST(RecoveryTest, TheUndoOfAnUndoNamesTheWorkItBringsBackAsThatUndosOwn) {
  Evening evening;
  evening.run.play("{Esc}y");
  ASSERT_TRUE(evening.run.ctx.quit);
  Scenario later;
  later.dir.copyFrom(evening.run.dir);
  later.start();
  later.play("{F1}200{Enter}");
  ASSERT_TRUE(later.dir.exists(kSessionFile)) << "the later run cut short";

  const UndoRun first = undo(later.dir.path());
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_NE(first.out.find("The unsaved work of the last run goes with the files it takes away:\n"
                           "  1 check."),
            std::string::npos)
      << first.out;
  const UndoRun second = undo(later.dir.path());
  ASSERT_EQ(second.status, 0) << second.out;
  EXPECT_NE(second.out.find("It also brings back the unsaved work the last undo took away:\n"
                            "  1 check.\n"),
            std::string::npos)
      << second.out;
  EXPECT_EQ(second.out.find("when that save was confirmed"), std::string::npos) << second.out;
}

TEST(RecoveryTest, LookingIsNoWork) {
  for (const char *looking :
       {"{F7}{F1}", "{F7}{Esc}", "{F7}{Down}{Down}{Down}{Esc}", "{F8}{Esc}", "{F9}{Esc}",
        "{F9}b{Enter}{Esc}", "{F1}{Up}{Ins}5", "{F1}{Up}{Up}{Left}{Ins}57", "{F2}{Ins}4",
        "{F7}1{BS}{Enter}{F1}", "{F7}{Down}0{Down}{F1}"}) {
    SCOPED_TRACE(looking);
    Scenario run;
    writeMonth(run.dir);
    run.start();
    run.play(looking);
    Scenario next;
    next.dir.copyFrom(run.dir);
    next.start();
    EXPECT_EQ(next.text(3, 23, 6), "Checks") << "nothing asked\n" << next.screen();
    EXPECT_FALSE(next.dir.exists(kSessionFile));
  }
}

// The next start carries on where the work stood: the check page and the
// field of the last change, not the start's page and first free check.
TEST(RecoveryTest, YCarriesOnAtThePageAndTheFieldOfTheLastChange) {
  Scenario run;
  std::string checks = "\" 146\"\r\n\"   500.00\"\r\n";
  for (int i = 0; i < 45; ++i)
    checks += "\" " + std::to_string(101 + i) + "\",\"    10.00\"\r\n";
  run.dir.write(kChecksFile, checks);
  run.dir.write(kAtmFile, "\"    40.00\"\r\n");
  run.dir.write(kDepositFile, "");
  run.dir.write(kConfigFile, "7,0,3,11\r\n");
  run.start();
  ASSERT_EQ(run.ctx.reg.checkPageStart, 40) << "the page of the first free check";
  const SessionCursor firstFree = cursorOf(run.ctx.reg);
  // Back to the first page, a tick of its sixth check, then a look at the
  // ATM list, which is no change.
  run.play("{PgUp}{F4}{Down}{Down}{Down}{Down}{Down}Y");
  const std::string screen = run.screen();
  const std::uint8_t highlight = run.cell(10, col::LeftMark).attr;
  run.play("{F2}");
  Scenario next;
  next.dir.copyFrom(run.dir);
  next.keys(" y");
  next.start();
  EXPECT_EQ(next.ctx.reg.checkPageStart, 0);
  EXPECT_EQ(next.ctx.reg.cursorColumn, col::LeftMark);
  EXPECT_EQ(next.ctx.reg.cursorRow, 10) << "below the tick on row 9";
  EXPECT_TRUE(isMarked(next.ctx.reg.checks[5].mark));
  EXPECT_EQ(next.screen(), screen);
  EXPECT_EQ(next.cell(10, col::LeftMark).attr, highlight) << "the field highlighted";
  // A tick more goes where the cursor stands.
  next.play("Y");
  EXPECT_TRUE(isMarked(next.ctx.reg.checks[6].mark));

  // A last change made in F7 resumes on the main screen, at the first free
  // check, as any start does.
  next.play("{F7}450{Down}");
  Scenario afterPanel;
  afterPanel.dir.copyFrom(next.dir);
  afterPanel.keys(" y");
  afterPanel.start();
  EXPECT_EQ(afterPanel.ctx.reg.serviceCharge, "     4.50");
  EXPECT_EQ(cursorOf(afterPanel.ctx.reg), firstFree);
  EXPECT_EQ(afterPanel.text(3, 23, 6), "Checks") << afterPanel.screen();
}

// The bank's closing balance typed on the summary is work of its own: a run
// killed with nothing else typed offers it, and Y brings it back, the
// summary showing the same difference from the bank.
TEST(RecoveryTest, TheClosingBalanceTypedOnTheSummaryIsCarriedOn) {
  Scenario killed;
  writeMonth(killed.dir);
  killed.start();
  killed.play("{F9}b30000{Enter}");
  const auto bankRows = [](const Scenario &s) { return s.text(19, 24, 42) + s.text(22, 24, 42); };
  const std::string shown = bankRows(killed);
  ASSERT_EQ(killed.text(19, 24, 22), "Bank's closing balance") << killed.screen();
  ASSERT_NE(killed.text(19, 24, 42).find("300.00"), std::string::npos) << killed.screen();
  ASSERT_EQ(killed.text(22, 24, 24), "Difference from the bank") << killed.screen();

  Scenario asked;
  asked.dir.copyFrom(killed.dir);
  asked.keys(" ");
  startUntilAsked(asked);
  EXPECT_EQ(asked.text(11, 10, 37), "The bank's closing balance not saved.") << asked.screen();

  Scenario next;
  next.dir.copyFrom(killed.dir);
  next.keys(" y");
  next.start();
  EXPECT_EQ(next.ctx.reg.closingBalance, killed.ctx.reg.closingBalance);
  next.play("{F9}");
  EXPECT_EQ(bankRows(next), shown) << next.screen();

  // Taken back, it is no work any more.
  next.play("b{BS}{BS}{BS}{BS}{BS}{Enter}");
  ASSERT_EQ(next.ctx.reg.closingBalance, "");
  Scenario after;
  after.dir.copyFrom(next.dir);
  after.start();
  EXPECT_EQ(after.text(3, 23, 6), "Checks") << "nothing asked\n" << after.screen();
}

// The box names the previous balance apart from the other charges, and its
// sentence begins with a capital whichever item comes first.
TEST(RecoveryTest, TheBoxNamesThePreviousBalanceApartFromTheCharges) {
  const struct {
    const char *keys;
    const char *line;
  } kCases[] = {
      {"{F7}{Down}{Down}{Down}5000000{F1}", "The previous balance not saved."},
      {"{F7}450{Down}{Down}{Down}5000000{F1}", "The other charges and the previous balance not"},
      {"{F1}{Left}1500{Enter}", "The next check number not saved."},
  };
  for (const auto &c : kCases) {
    Scenario killed;
    writeMonth(killed.dir);
    killed.start();
    killed.play(c.keys);
    Scenario asked;
    asked.dir.copyFrom(killed.dir);
    asked.keys(" ");
    startUntilAsked(asked);
    EXPECT_EQ(asked.text(11, 10, static_cast<int>(std::string_view(c.line).size())), c.line)
        << c.keys << "\n"
        << asked.screen();
  }
}

// A session within its checksum but outside what the data files it stands
// for can hold is set aside as a damaged one is, with its one line.
TEST(RecoveryTest, ASessionOutsideTheLimitsOfTheDataFilesIsSetAside) {
  const struct {
    const char *what;
    std::string session;
  } cases[] = {
      {"a text colour past the sixteen",
       firstVersionSession("sequence 12", {"colours 7 2147483647 3 11"})},
      {"a sequence past any run", firstVersionSession("sequence 999999999999999999")},
      {"a line end in a check number",
       firstVersionSession("sequence 12", {"check \"%FB\" \"1%0D%0A1\" \"    25.00\""})},
      {"the end-of-file byte in an amount",
       firstVersionSession("sequence 12", {"atm \"%00\" \"   4%1A.00\""})},
      {"a mark of another byte", firstVersionSession("sequence 12", {"atm \"Y\" \"    40.00\""})},
      {"a word for an amount",
       firstVersionSession("sequence 12", {"check \"%FB\" \" 101\" \"ABCDEFGHI\""})},
      {"a negative amount",
       firstVersionSession("sequence 12", {"check \"%FB\" \" 101\" \"  -500.00\""})},
      {"an amount of 100,000.00 or more",
       firstVersionSession("sequence 12", {"check \"%FB\" \" 101\" \"999999.99\""})},
      {"a previous balance of 4,000 digits",
       firstVersionSession("sequence 12", {"previous \"" + std::string(4000, '9') + "\""})},
      {"a quote in a check number",
       firstVersionSession("sequence 12", {"check \"%FB\" \"11%221\" \"    25.00\""})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Scenario told;
    writeMonth(told.dir);
    writeSession(told.dir, kSessionFile, c.session);
    told.keys(" ");
    startUntilAsked(told);
    EXPECT_EQ(told.text(10, 10, 62),
              "Session file unreadable; set aside as .pelkora/session.damaged");
    Scenario s;
    s.dir.copyFrom(told.dir);
    s.keys(" x");
    s.start();
    EXPECT_EQ(s.ctx.reg.colours, (ColourSettings{7, 0, 3, 11}));
    EXPECT_FALSE(isMarked(s.ctx.reg.checks[0].mark));
    EXPECT_EQ(s.ctx.reg.checks[0].amount.view(), "    25.00");
    EXPECT_EQ(s.ctx.reg.previousBalance, "   500.00");
    EXPECT_EQ(s.dir.read(kSessionDamagedFile), c.session);
  }
}

// The records a data file holds beyond its list are the file's: whatever a
// session says of them, carrying on and saving writes the file's own, so
// the saved files stay what the next start reads and hold nothing the box
// did not name.
TEST(RecoveryTest, RecordsBeyondTheListsComeFromTheFilesNeverFromTheSession) {
  const std::vector<std::string> huge(1900, "extra check \"" + std::string(4000, '7') + "\"");
  const std::vector<std::string> hostile = {"extra atm \"%22  5.00%22%0D%0A%22  6.00%22\"",
                                            "extra deposit \"%22  9.00%22%1A\""};
  for (const auto *extra : {&huge, &hostile}) {
    Scenario s;
    writeMonth(s.dir);
    writeSession(s.dir, kSessionFile, firstVersionSession("sequence 12", {}, *extra));
    s.keys(" ");
    startUntilAsked(s);
    EXPECT_EQ(s.text(11, 10, 20), "1 tick not saved.   ");
    Scenario carried;
    carried.dir.copyFrom(s.dir);
    carried.keys(" y");
    carried.start();
    carried.play("{Esc}y");
    ASSERT_TRUE(carried.ctx.quit);
    EXPECT_EQ(carried.dir.read(kChecksFile),
              "\" 103\"\r\n\"   475.00\"\r\n\" 102\",\"   100.00\"\r\n");
    EXPECT_EQ(carried.dir.read(kAtmFile), "\"    40.00\"\r\n");
    EXPECT_EQ(carried.dir.read(kDepositFile), "");
    Scenario after;
    after.dir.copyFrom(carried.dir);
    EXPECT_NO_THROW(after.start());
    EXPECT_EQ(after.ctx.reg.checkCount, 1);
  }
}

// Run as root in a directory of another user, the program gives that user
// every file it makes, the session's included: the owner's next start can
// read the work and replace it.
TEST(RecoveryTest, ARunAsRootLeavesTheSessionFilesToTheDirectorysOwner) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root can give a file away";
  constexpr uid_t kOwner = 1000;
  constexpr gid_t kGroup = 1000;
  Scenario run;
  writeMonth(run.dir);
  for (const auto &entry : std::filesystem::directory_iterator(run.dir.path()))
    ASSERT_EQ(::lchown(entry.path().c_str(), kOwner, kGroup), 0);
  ASSERT_EQ(::chown(run.dir.path().c_str(), kOwner, kGroup), 0);
  run.start();
  run.play("{F1}1250{Enter}");
  run.backend.pushPause();
  run.run();
  // A session the next run sets aside, damaged, is the owner's too.
  Scenario damaged;
  damaged.dir.copyFrom(run.dir);
  damaged.dir.write(kSessionFile, "pelkora session 2\ntorn");
  ASSERT_EQ(::chown(damaged.dir.path().c_str(), kOwner, kGroup), 0);
  damaged.keys(" x");
  damaged.start();
  for (const Scenario *s : {&run, &damaged})
    for (const auto &entry :
         std::filesystem::recursive_directory_iterator(s->dir.path() / ".pelkora")) {
      struct stat info {};
      ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
      EXPECT_EQ(info.st_uid, kOwner) << entry.path();
      EXPECT_EQ(info.st_gid, kGroup) << entry.path();
    }
  EXPECT_TRUE(damaged.dir.exists(kSessionDamagedFile));

  // The owner finds the work.
  const pid_t child = ::fork();
  if (child == 0) {
    FileOps ops;
    const bool found = ::setgid(kGroup) == 0 && ::setuid(kOwner) == 0 &&
                       findSession(run.dir.path(), ops).kind == FoundSession::Kind::Valid;
    ::_exit(found ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the owner's start reads it";
}

// Whatever the screen shows of the register, the session file has: the
// change is written before the key's answer is presented, so that a kill
// at any moment after the answer is seen finds it.
TEST(RecoveryTest, AChangeIsWrittenBeforeTheScreenShowsIt) {
  struct WatchedWrites : FileOps {
    const MemoryBackend *backend = nullptr;
    std::vector<bool> tickShown;
    ssize_t write(int fd, const void *bytes, std::size_t size) override {
      tickShown.push_back(backend->shown.at(4, col::LeftMark).ch == 251);
      return FileOps::write(fd, bytes, size);
    }
  };
  for (const char *before : {"", "{F1}1250{Enter}"}) {
    SCOPED_TRACE(*before ? "a change after the first" : "the first change");
    Scenario s;
    writeMonth(s.dir);
    WatchedWrites watched;
    watched.backend = &s.backend;
    s.ctx.files = &watched;
    s.start();
    s.play(std::string(before) + "{F4}");
    watched.tickShown.clear();
    s.play("Y");
    ASSERT_EQ(s.backend.shown.at(4, col::LeftMark).ch, 251);
    ASSERT_FALSE(watched.tickShown.empty());
    EXPECT_FALSE(watched.tickShown.front()) << "the tick was on screen before it was written";
  }
}

// A change is one write into the file kept open; the flush waits for a
// pause in the typing and is one flush to disk however many changes came
// before it (and, the first time, the folder the file was made in).
TEST(RecoveryTest, AChangeIsOneWriteAndAPauseInTheTypingOneFlush) {
  Scenario s;
  writeMonth(s.dir);
  testing::ScriptedOps ops;
  s.ctx.files = &ops;
  s.start();
  s.play("{F1}1250{Enter}");
  ops.log.clear();
  s.backend.pushPause();
  s.run();
  // The file looked at (still at its name?), flushed, and its folder the
  // first time.
  EXPECT_EQ(ops.log, (std::vector<std::string>{"fstat", "fdatasync", "fsync"}));
  ops.log.clear();
  s.play("7500{Enter}");
  EXPECT_EQ(ops.log, (std::vector<std::string>{"write"}));
  s.play("{F4}Y{Down}{Down}{F7}450{F1}");
  EXPECT_EQ(ops.log, (std::vector<std::string>{"write", "write", "write"}));
  s.backend.pushPause();
  s.run();
  EXPECT_EQ(ops.log, (std::vector<std::string>{"write", "write", "write", "fstat", "fdatasync"}));
  // Nothing is due once it is done: a pause, or a key that changes nothing,
  // makes no call.
  s.backend.pushPause();
  s.run();
  s.play("{Up}{Down}");
  EXPECT_EQ(ops.log.size(), 5u);
  EXPECT_EQ(parseSession(s.dir.read(kSessionFile)).part, sessionNow(s.ctx));
}

// A save that went through took the session file away in its change; the
// quit box may still be up after it, asking whether to finish what the disk
// failed at. Nothing that comes while it waits (the pause the flush waits
// for, Ctrl+Z, a hang-up) writes a session file again, which the next start
// would offer as work not saved.
TEST(RecoveryTest, NoSessionIsWrittenOnceTheSaveHasGoneThrough) {
  struct Case {
    const char *what;
    void (*happen)(Scenario &);
  } cases[] = {
      {"a pause in the typing",
       [](Scenario &s) {
         s.backend.pushPause();
         s.run();
       }},
      {"a key that answers nothing", [](Scenario &s) { s.play("x"); }},
      {"Ctrl+Z",
       [](Scenario &s) {
         s.backend.pushSuspend();
         s.run();
       }},
      {"a hang-up",
       [](Scenario &s) {
         s.backend.pushEvent({WaitEnd::TerminationRequested, {}, SIGHUP});
         EXPECT_EQ(mainKeyLoop(s.ctx), 128 + SIGHUP);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    writeMonth(s.dir);
    // The disk fails once the session is gone with the rest of the change:
    // at the flush of the history.
    testing::ScriptedOps failing;
    bool failed = false;
    failing.fault = [&failed, removed = false](std::string_view op, int) mutable {
      removed |= op == "unlinkAt session";
      if (!removed || failed || op != "syncfs")
        return 0;
      failed = true;
      return EIO;
    };
    s.ctx.files = &failing;
    s.start();
    s.play("{F4}Y{F1}1250{Enter}{Esc}y");
    ASSERT_TRUE(failed);
    ASSERT_EQ(s.text(12, 25, 38), "The month is saved. Finish now?  (Y/N)") << s.screen();
    ASSERT_FALSE(s.dir.exists(kSessionFile));
    c.happen(s);
    EXPECT_FALSE(s.dir.exists(kSessionFile));

    // The next start finishes the save and has nothing to offer.
    Scenario next;
    next.dir.copyFrom(s.dir);
    next.start();
    EXPECT_EQ(next.text(3, 23, 6), "Checks") << "nothing asked\n" << next.screen();
    EXPECT_EQ(next.dir.read(kChecksFile).substr(0, 8), "\" 104\"\r\n");
  }
}

// Where the session could not be written, the quit box says the work was
// not protected; once the save has gone through there is no such work, and
// the question whether to finish it says nothing of it.
TEST(RecoveryTest, OnceTheSaveHasGoneThroughNoWorkIsLeftUnprotected) {
  Scenario s;
  writeMonth(s.dir);
  testing::ScriptedOps failing;
  // The session cannot be made; the disk fails after the commit, at the
  // flush of the history.
  failing.fault = [saving = false, committed = false](std::string_view op, int) mutable {
    saving |= op == "openAt .Checks.dta.pelkora-new";
    committed |= op == "renameNoReplace .pelkora-journal";
    if (!saving && op == "openAt .session.pelkora-new")
      return EACCES;
    return committed && op == "syncfs" ? EIO : 0;
  };
  s.ctx.files = &failing;
  s.start();
  s.play("{F4}Y{Esc}");
  const auto unprotected = [&] {
    return s.text(11, 21, 46).find("Unsaved work was not protected from a crash") !=
           std::string::npos;
  };
  ASSERT_TRUE(unprotected()) << s.screen();
  s.play("y");
  ASSERT_EQ(s.text(12, 25, 38), "The month is saved. Finish now?  (Y/N)") << s.screen();
  EXPECT_FALSE(unprotected()) << s.screen();
  EXPECT_FALSE(s.dir.exists(kSessionFile));
}

} // namespace
} // namespace pelkora
