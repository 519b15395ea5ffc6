// A session write killed at any moment: the real writes run in a child
// process killed with SIGKILL right after each of their system calls, and at
// random moments of a run of changes; what the next start finds must be the
// session of the last change answered or of the one before, read back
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
  return {dir.path(), &ops, testing::fixedMoment()};
}

// A session kept up to step 1, flushed, then step 2 into the latest file
// and flushed at once: the writes of one change that a power cut needs.
void keptToStepOne(SessionState &s, const TempDir &dir, FileOps &ops) {
  beginSession(s, stepOf(0), 0);
  keepChange(s, stepOf(1), placeOf(dir, ops));
  flushSession(s, stepOf(1), placeOf(dir, ops));
}

void changeToStepTwo(SessionState &s, const TempDir &dir, FileOps &ops) {
  keepChange(s, stepOf(2), placeOf(dir, ops));
  flushSession(s, stepOf(2), placeOf(dir, ops));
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

// Every file of the session layer there is reads back whole, or is one of
// the temporary files the next write replaces.
void expectNoTornSessionFile(const TempDir &dir) {
  for (const auto &[name, bytes] : snapshot(dir.path())) {
    const bool session = name == kSessionFile || name == kSessionLatestFile;
    if (session && !bytes.empty()) {
      EXPECT_EQ(parseSession(bytes).status, ParsedSession::Status::Valid) << name << " is torn";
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

TEST(SessionCrash, KilledAfterEachSystemCallOfASessionWrite) {
  ScriptedOps dryRun;
  {
    TempDir dir;
    writeMonth(dir);
    FileOps plain;
    SessionState s;
    keptToStepOne(s, dir, plain);
    changeToStepTwo(s, dir, dryRun);
    ASSERT_EQ(stepFound(dir, 2), 2);
  }
  ASSERT_GT(dryRun.calls, 8);
  int older = 0, newer = 0;
  for (int call = 1; call <= dryRun.calls; ++call) {
    SCOPED_TRACE("killed after call " + std::to_string(call) + ": " +
                 dryRun.log[static_cast<std::size_t>(call - 1)]);
    TempDir dir;
    writeMonth(dir);
    const Tree files = dataFilesOf(dir);
    FileOps plain;
    SessionState s;
    keptToStepOne(s, dir, plain);
    const pid_t child = forkRunning([&] {
      ScriptedOps ops;
      ops.killAfterCall = call;
      changeToStepTwo(s, dir, ops);
    });
    EXPECT_TRUE(killedBySigkill(child));
    const int step = stepFound(dir, 2);
    EXPECT_TRUE(step == 1 || step == 2) << "found step " << step;
    older += step == 1;
    newer += step == 2;
    expectNoTornSessionFile(dir);
    EXPECT_EQ(dataFilesOf(dir), files);
  }
  std::printf("[ crashes  ] session write killed after each of %d calls: %d found the change "
              "before, %d the new one\n",
              dryRun.calls, older, newer);
  EXPECT_GT(older, 0);
  EXPECT_GT(newer, 0);
}

TEST(SessionCrash, KilledAtRandomMomentsOfARunOfChanges) {
  constexpr int kSteps = 40, kTrials = 150;
  std::mt19937 random(4321);
  int exact = 0, oneBefore = 0, finished = 0;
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
      beginSession(s, stepOf(0), 0);
      for (int step = 1; step <= kSteps; ++step) {
        // The key's answer is on screen before its change is written.
        const unsigned char shown = static_cast<unsigned char>(step);
        if (::write(answered[1], &shown, 1) != 1)
          ::_exit(1);
        keepChange(s, stepOf(step), placeOf(dir, ops));
        if (step % 10 == 0)
          flushSession(s, stepOf(step), placeOf(dir, ops));
      }
    });
    ::close(answered[1]);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 6000)(random)));
    ::kill(child, SIGKILL);
    finished += !killedBySigkill(child);
    int last = 0;
    unsigned char shown;
    while (::read(answered[0], &shown, 1) == 1)
      last = shown;
    ::close(answered[0]);
    const int step = stepFound(dir, kSteps);
    EXPECT_TRUE(step == last || step == last - 1)
        << "trial " << trial << ": answered " << last << ", found " << step;
    exact += step == last;
    oneBefore += step == last - 1;
    expectNoTornSessionFile(dir);
    EXPECT_EQ(dataFilesOf(dir), files);
  }
  std::printf("[ crashes  ] run of changes killed at random moments: %d trials (%d finished "
              "first), %d found the last answered change, %d the one before\n",
              kTrials, finished, exact, oneBefore);
  EXPECT_EQ(exact + oneBefore, kTrials);
}

// The save at quit empties the session files in the same change as the data
// files: a kill anywhere leaves the old files with the session, or the new
// files without it, never the saved work offered again.
TEST(SessionCrash, ASaveAtQuitTakesTheSessionWithItWhereverItIsKilled) {
  const auto setUp = [](const TempDir &dir, SessionState &s) {
    writeMonth(dir);
    FileOps plain;
    beginSession(s, stepOf(0), 0);
    keepChange(s, stepOf(3), placeOf(dir, plain));
    flushSession(s, stepOf(3), placeOf(dir, plain));
    keepChange(s, stepOf(4), placeOf(dir, plain));
  };
  const auto save = [](const TempDir &dir, SessionState &s, FileOps &ops) {
    const RegisterData reg = registerFromSession(stepOf(4));
    return !saveAtQuit(reg, dir.path(), testing::fixedMoment(), ops, nullptr,
                       sessionAtSave(s, stepOf(4), placeOf(dir, ops)));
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

// A folder put at the latest file's name during the run (with a file in
// it) is cleared by the save that removes the session files. Killed after
// any call of that save, or with any one call failing, the next start finds
// the old files and the flushed session, or the saved files and no session.
TEST(SessionCrash, ASaveClearingAFolderAtTheSessionsNameIsWholeWhereverItStops) {
  const auto setUp = [](const TempDir &dir, SessionState &s) {
    writeMonth(dir);
    FileOps plain;
    beginSession(s, stepOf(0), 0);
    keepChange(s, stepOf(3), placeOf(dir, plain));
    flushSession(s, stepOf(3), placeOf(dir, plain));
    std::filesystem::remove(dir.path() / kSessionLatestFile);
    std::filesystem::create_directories(dir.path() / kSessionLatestFile / "inside");
    dir.write(std::string(kSessionLatestFile) + "/inside/file", "someone's");
  };
  const auto save = [](const TempDir &dir, SessionState &s, FileOps &ops) {
    const RegisterData reg = registerFromSession(stepOf(4));
    return saveAtQuit(reg, dir.path(), testing::fixedMoment(), ops, nullptr,
                      sessionAtSave(s, stepOf(4), placeOf(dir, ops)));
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
    EXPECT_EQ(stepFound(dir, 4), 0);
  }
  // What the next start finds: before, the flushed session with the old
  // files (a folder still standing at the latest name is cleared by the
  // next write there); after, the saved files alone.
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
