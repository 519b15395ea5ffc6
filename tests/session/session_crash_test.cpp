// A session write killed at any moment: the real writes run in a child
// process killed with SIGKILL right after each of their system calls, and at
// random moments of a run of changes; what the next start finds must be the
// session of the last change shown or of the one being answered, read back
// whole, with the data files untouched.

#include "session/session_keeper.h"
#include "storage/data_files.h"
#include "storage/file_test_support.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pelkora {
namespace {

using testing::ScriptedOps;
using testing::snapshot;
using testing::TempDir;
using testing::Tree;

// The register after `step` changes: one check more each time, every third
// one ticked, the service charge changed on the way.
SessionRegister stepOf(int step) {
  RegisterData reg = startRegister();
  for (int i = 0; i < step; ++i)
    testing::putCheck(reg, i, " " + std::to_string(100 + i), "    12.50", i % 3 == 0);
  reg.checkCount = step;
  reg.checks[static_cast<std::size_t>(step)].number.store(" " + std::to_string(100 + step));
  if (step > 5)
    reg.serviceCharge = "     4.50";
  return sessionPart(reg);
}

void writeMonth(const TempDir &dir) {
  dir.write(kChecksFile, "\" 101\"\r\n\"   500.00\"\r\n\" 100\",\"    25.00\"\r\n");
  dir.write(kAtmFile, "");
  dir.write(kDepositFile, "");
  dir.write(kConfigFile, "7,0,3,11\r\n");
}

Tree dataFilesOf(const TempDir &dir) {
  Tree files;
  for (const std::string &name : registerFileNames())
    files[name] = dir.read(name);
  return files;
}

SessionPlace placeOf(const TempDir &dir, FileOps &ops) {
  return {dir.path(), &ops, testing::fixedMoment(), SessionClock::now()};
}

void change(SessionState &s, int step, const TempDir &dir, FileOps &ops) {
  keepChange(s, stepOf(step), {0, 4 + step % 20, 25}, placeOf(dir, ops));
}

void flush(SessionState &s, int step, const TempDir &dir, FileOps &ops) {
  flushSession(s, stepOf(step), {0, 4 + step % 20, 25}, placeOf(dir, ops));
}

// The step the session found holds, 0 for none yet (the run starts from the
// files), -1 when what is found is no whole session of the steps.
int stepFound(const TempDir &dir, int steps) {
  FileOps ops;
  const FoundSession found = findSession(dir.path(), ops);
  if (found.kind == FoundSession::Kind::None)
    return 0;
  if (found.kind != FoundSession::Kind::Valid)
    return -1;
  for (int step = 0; step <= steps; ++step)
    if (found.session.part == stepOf(step))
      return step;
  return -1;
}

// The session file there reads back as a session, whatever part of a
// record a kill left at its end; the temporary a kill leaves while the
// file is made anew is not read.
void expectNoDamagedSessionFile(const TempDir &dir) {
  for (const auto &[name, bytes] : snapshot(dir.path())) {
    if (name == kSessionFile && !bytes.empty()) {
      EXPECT_EQ(parseSession(bytes).status, ParsedSession::Status::Valid) << name << " is damaged";
    }
  }
}

pid_t forkRunning(const std::function<void()> &work) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    work();
    ::_exit(0);
  }
  return child;
}

bool killedBySigkill(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Each way a run writes its session, to step 2.
struct SessionWrite {
  const char *what;
  std::function<void(SessionState &, const TempDir &, FileOps &)> setUp, write;
};

// Step 1 on disk, flushed.
void atStepOne(SessionState &s, const TempDir &dir, FileOps &ops) {
  change(s, 1, dir, ops);
  flush(s, 1, dir, ops);
}

const SessionWrite kWrites[] = {
    {"the first change of a run, which makes the file",
     [](SessionState &, const TempDir &, FileOps &) {},
     [](SessionState &s, const TempDir &dir, FileOps &ops) { change(s, 2, dir, ops); }},
    {"a change added to the file and its flush", atStepOne,
     [](SessionState &s, const TempDir &dir, FileOps &ops) {
       change(s, 2, dir, ops);
       flush(s, 2, dir, ops);
     }},
    {"a change and the flush that writes a long file anew", atStepOne,
     [](SessionState &s, const TempDir &dir, FileOps &ops) {
       change(s, 2, dir, ops);
       s.length = kSessionCompactBytes + 1;
       flush(s, 2, dir, ops);
     }},
    {"a change once the file has grown to its bound", atStepOne,
     [](SessionState &s, const TempDir &dir, FileOps &ops) {
       s.length = kSessionMostBytes;
       change(s, 2, dir, ops);
     }},
    // What an earlier run left: step 2 on disk, its file made and added to.
    {"carrying on at a start with the work found",
     [](SessionState &, const TempDir &dir, FileOps &ops) {
       SessionState earlier;
       beginSession(earlier, stepOf(0));
       change(earlier, 1, dir, ops);
       change(earlier, 2, dir, ops);
       flush(earlier, 2, dir, ops);
     },
     [](SessionState &s, const TempDir &dir, FileOps &ops) {
       carryOnSession(s, stepOf(2), {0, 5, 25}, placeOf(dir, ops));
     }},
};

TEST(SessionCrash, KilledAfterEachSystemCallOfASessionWrite) {
  // The session's file, once made, closes through the calls that made it:
  // they outlive the session.
  FileOps plain;
  const auto setUp = [&](const SessionWrite &w, SessionState &s, const TempDir &dir) {
    writeMonth(dir);
    beginSession(s, stepOf(0));
    w.setUp(s, dir, plain);
  };
  for (const SessionWrite &w : kWrites) {
    SCOPED_TRACE(w.what);
    ScriptedOps dryRun;
    int calls = 0;
    {
      TempDir dir;
      SessionState s;
      setUp(w, s, dir);
      w.write(s, dir, dryRun);
      // Not the closing of the file the session keeps open.
      calls = dryRun.calls;
      ASSERT_EQ(s.failure, std::nullopt);
      ASSERT_EQ(stepFound(dir, 2), 2);
    }
    int before = 0, after = 0;
    for (int call = 1; call <= calls; ++call) {
      SCOPED_TRACE("killed after call " + std::to_string(call) + ": " +
                   dryRun.log[static_cast<std::size_t>(call - 1)]);
      TempDir dir;
      SessionState s;
      setUp(w, s, dir);
      const int was = stepFound(dir, 2);
      const Tree files = dataFilesOf(dir);
      const pid_t child = forkRunning([&] {
        ScriptedOps ops;
        ops.killAfterCall = call;
        w.write(s, dir, ops);
      });
      EXPECT_TRUE(killedBySigkill(child));
      const int step = stepFound(dir, 2);
      EXPECT_TRUE(step == was || step == 2) << "found step " << step;
      before += step == was && was != 2;
      after += step == 2;
      expectNoDamagedSessionFile(dir);
      EXPECT_EQ(dataFilesOf(dir), files);
    }
    std::printf("[ crashes  ] %s, killed after each of its %d calls: %d found the session "
                "before, %d the new one\n",
                w.what, calls, before, after);
    EXPECT_GT(after, 0);
  }
}

TEST(SessionCrash, KilledAtRandomMomentsOfARunOfChanges) {
  constexpr int kSteps = 40, kTrials = 150;
  std::mt19937 random(4321);
  int exact = 0, oneAfter = 0, finished = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    TempDir dir;
    writeMonth(dir);
    const Tree files = dataFilesOf(dir);
    int answered[2];
    ASSERT_EQ(::pipe(answered), 0);
    const pid_t child = forkRunning([&] {
      ::close(answered[0]);
      FileOps ops;
      SessionState s;
      beginSession(s, stepOf(0));
      for (int step = 1; step <= kSteps; ++step) {
        // The change is written before the key's answer is shown.
        change(s, step, dir, ops);
        if (step % 10 == 0)
          flush(s, step, dir, ops);
        const unsigned char shown = static_cast<unsigned char>(step);
        if (::write(answered[1], &shown, 1) != 1)
          ::_exit(1);
      }
    });
    ::close(answered[1]);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
    ::kill(child, SIGKILL);
    finished += !killedBySigkill(child);
    int last = 0;
    unsigned char shown;
    while (::read(answered[0], &shown, 1) == 1)
      last = shown;
    ::close(answered[0]);
    const int step = stepFound(dir, kSteps);
    // The last change shown, or the one after it, written but not yet shown.
    EXPECT_TRUE(step == last || step == last + 1)
        << "trial " << trial << ": shown " << last << ", found " << step;
    exact += step == last;
    oneAfter += step == last + 1;
    expectNoDamagedSessionFile(dir);
    EXPECT_EQ(dataFilesOf(dir), files);
  }
  std::printf("[ crashes  ] run of changes killed at random moments: %d trials (%d finished "
              "first), %d found the last change shown, %d the one after it, written before it "
              "was shown\n",
              kTrials, finished, exact, oneAfter);
  EXPECT_EQ(exact + oneAfter, kTrials);
}

// The writes of a run: the file made at the first change, two changes
// added, their flush, one more, and the flush that writes the grown file
// anew.
void writesOfARun(SessionState &s, const TempDir &dir, FileOps &ops) {
  for (int step = 1; step <= 3; ++step)
    change(s, step, dir, ops);
  flush(s, 3, dir, ops);
  change(s, 4, dir, ops);
  s.length = kSessionCompactBytes + 1;
  flush(s, 4, dir, ops);
}

// Each call of those writes failing in turn, as a full disk or a failing
// one fails it: the file holds a whole session of a step the run reached,
// the run knows the session is behind (the quit box says so), and the next
// change, the disk well again, brings the file up to date.
TEST(SessionFaults, EachCallThatFailsLeavesAWholeSessionAndTheNextChangeCatchesUp) {
  ScriptedOps dryRun;
  int calls = 0;
  {
    TempDir dir;
    writeMonth(dir);
    SessionState s;
    beginSession(s, stepOf(0));
    writesOfARun(s, dir, dryRun);
    calls = dryRun.calls;
    ASSERT_EQ(s.failure, std::nullopt);
  }
  int trials = 0, noticed = 0, unnoticed = 0;
  for (const int error : {ENOSPC, EIO})
    for (int call = 1; call <= calls; ++call) {
      SCOPED_TRACE("call " + std::to_string(call) + " (" +
                   dryRun.log[static_cast<std::size_t>(call - 1)] + ") fails with " +
                   std::to_string(error));
      ++trials;
      TempDir dir;
      writeMonth(dir);
      ScriptedOps ops;
      ops.fault = [&](std::string_view, int n) { return n == call ? error : 0; };
      SessionState s;
      beginSession(s, stepOf(0));
      bool failed = false;
      const auto watched = [&](auto write) {
        write();
        failed |= s.failure.has_value();
      };
      for (int step = 1; step <= 3; ++step)
        watched([&] { change(s, step, dir, ops); });
      watched([&] { flush(s, 3, dir, ops); });
      watched([&] { change(s, 4, dir, ops); });
      s.length = kSessionCompactBytes + 1;
      watched([&] { flush(s, 4, dir, ops); });
      const int step = stepFound(dir, 4);
      EXPECT_GE(step, 0) << "no whole session";
      expectNoDamagedSessionFile(dir);
      if (failed || s.failure) {
        ++noticed;
        change(s, 5, dir, ops);
        flush(s, 5, dir, ops);
        EXPECT_EQ(s.failure, std::nullopt);
        EXPECT_EQ(stepFound(dir, 5), 5) << "the next change did not catch up";
      } else {
        // A call whose failure changes nothing kept (a stale temporary's
        // removal, say).
        ++unnoticed;
        EXPECT_EQ(step, 4);
      }
    }
  std::printf("[ faults   ] session writes of a run, each of their %d calls failing: %d trials, %d "
              "noticed and caught up at the next change, %d harmless\n",
              calls, trials, noticed, unnoticed);
}

// The save at quit empties the session files in the same change as the data
// files: a kill anywhere leaves the old files with the session, or the new
// files without it, never the saved work offered again.
TEST(SessionCrash, ASaveAtQuitTakesTheSessionWithItWhereverItIsKilled) {
  FileOps plain;
  const auto setUp = [&](const TempDir &dir, SessionState &s) {
    writeMonth(dir);
    beginSession(s, stepOf(0));
    change(s, 3, dir, plain);
    flush(s, 3, dir, plain);
    change(s, 4, dir, plain);
  };
  const auto save = [](const TempDir &dir, SessionState &s, FileOps &ops) {
    const RegisterData reg = registerFromSession(stepOf(4), startRegister());
    return !saveAtQuit(reg, dir.path(), testing::fixedMoment(), ops, nullptr,
                       sessionAtSave(s, stepOf(4), {0, 4, 25}, placeOf(dir, ops)));
  };
  ScriptedOps dryRun;
  Tree savedFiles;
  {
    TempDir dir;
    SessionState s;
    setUp(dir, s);
    ASSERT_TRUE(save(dir, s, dryRun));
    savedFiles = dataFilesOf(dir);
  }
  int before = 0, after = 0;
  for (int call = 1; call <= dryRun.calls; ++call) {
    SCOPED_TRACE("killed after call " + std::to_string(call) + ": " +
                 dryRun.log[static_cast<std::size_t>(call - 1)]);
    TempDir dir;
    SessionState s;
    setUp(dir, s);
    const Tree files = dataFilesOf(dir);
    const pid_t child = forkRunning([&] {
      ScriptedOps ops;
      ops.killAfterCall = call;
      save(dir, s, ops);
    });
    EXPECT_TRUE(killedBySigkill(child));
    FileOps ops;
    ASSERT_EQ(finishInterruptedSave(dir.path(), savedFileNames(), ops), std::nullopt);
    const Tree now = dataFilesOf(dir);
    const int step = stepFound(dir, 4);
    if (now == files) {
      EXPECT_EQ(step, 4);
      ++before;
    } else {
      EXPECT_EQ(now, savedFiles);
      EXPECT_EQ(step, 0) << "the saved work must not be offered again";
      ++after;
    }
  }
  std::printf("[ crashes  ] save at quit with its session killed after each of %d calls: "
              "%d found the files and the session as before, %d the saved files alone\n",
              dryRun.calls, before, after);
  EXPECT_GT(before, 0);
  EXPECT_GT(after, 0);
}

// A folder at the earlier version's latest name (with a file in it), found
// there at the start, is cleared by the save that removes the session
// files. Killed after any call of that save, or with any one call failing,
// the next start finds the old files and the session, or the saved files
// and no session.
TEST(SessionCrash, ASaveClearingAFolderAtTheSessionsNameIsWholeWhereverItStops) {
  FileOps plain;
  const auto setUp = [&](const TempDir &dir, SessionState &s) {
    writeMonth(dir);
    std::filesystem::create_directories(dir.path() / kSessionLatestFile / "inside");
    dir.write(std::string(kSessionLatestFile) + "/inside/file", "someone's");
    beginSession(s, stepOf(0), {kSessionLatestFile});
    change(s, 3, dir, plain);
    flush(s, 3, dir, plain);
  };
  const auto save = [](const TempDir &dir, SessionState &s, FileOps &ops) {
    const RegisterData reg = registerFromSession(stepOf(4), startRegister());
    return saveAtQuit(reg, dir.path(), testing::fixedMoment(), ops, nullptr,
                      sessionAtSave(s, stepOf(4), {0, 4, 25}, placeOf(dir, ops)));
  };
  ScriptedOps dryRun;
  Tree savedFiles;
  {
    TempDir dir;
    SessionState s;
    setUp(dir, s);
    ASSERT_EQ(save(dir, s, dryRun), std::nullopt);
    savedFiles = dataFilesOf(dir);
    EXPECT_FALSE(dir.exists(kSessionLatestFile));
    EXPECT_FALSE(dir.exists(kSessionFile));
    EXPECT_EQ(stepFound(dir, 4), 0);
  }
  // What the next start finds: before, the session with the old files (a
  // folder still standing at the latest name taken away, as by hand, since
  // a start leaves an unreadable session file alone); after, the saved
  // files alone.
  const auto nextStart = [&](const TempDir &dir, const Tree &files, int &before, int &after) {
    FileOps ops;
    ASSERT_EQ(finishInterruptedSave(dir.path(), savedFileNames(), ops), std::nullopt);
    std::filesystem::remove_all(dir.path() / kSessionLatestFile);
    if (dataFilesOf(dir) == files) {
      EXPECT_EQ(stepFound(dir, 4), 3);
      ++before;
    } else {
      EXPECT_EQ(dataFilesOf(dir), savedFiles);
      EXPECT_EQ(stepFound(dir, 4), 0) << "the saved work must not be offered again";
      ++after;
    }
  };
  int before = 0, after = 0;
  for (int call = 1; call <= dryRun.calls; ++call) {
    SCOPED_TRACE("call " + std::to_string(call) + ": " +
                 dryRun.log[static_cast<std::size_t>(call - 1)]);
    for (const bool kill : {true, false}) {
      TempDir dir;
      SessionState s;
      setUp(dir, s);
      const Tree files = dataFilesOf(dir);
      if (kill) {
        const pid_t child = forkRunning([&] {
          ScriptedOps ops;
          ops.killAfterCall = call;
          save(dir, s, ops);
        });
        EXPECT_TRUE(killedBySigkill(child));
      } else {
        ScriptedOps ops;
        ops.fault = [&](std::string_view, int n) { return n == call ? EIO : 0; };
        save(dir, s, ops);
      }
      nextStart(dir, files, before, after);
    }
  }
  std::printf("[ crashes  ] save clearing a folder at the session's name, killed after or failing "
              "at each of %d calls: %d found the files and the session as before, %d the saved "
              "files alone\n",
              dryRun.calls, before, after);
  EXPECT_GT(before, 0);
  EXPECT_GT(after, 0);
}

} // namespace
} // namespace pelkora
