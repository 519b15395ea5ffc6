// A save killed at any moment: the real save runs in a child process that is
// killed with SIGKILL, once right after each of its system calls and then at
// random moments; the next start's recovery must find either the complete
// old files or the complete new ones, byte for byte, with nothing left over.

#include "register/data_files.h"
#include "register/durable_files.h"
#include "register/file_test_support.h"
#include "support/scenario.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pelkora {
namespace {

namespace fs = std::filesystem;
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

// Runs the save in a child, killed after call `killAfterCall` (0: never) or
// by `whileRunning`. True when the child was killed.
bool saveInChild(const TempDir &data, const std::function<void(pid_t)> &whileRunning,
                 int killAfterCall) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ScriptedOps ops;
    ops.killAfterCall = killAfterCall;
    const bool saved = !saveRegister(newRegister(), data.path(), ops);
    ::_exit(saved ? 0 : 1);
  }
  whileRunning(child);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) {
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save itself failed";
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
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
      SCOPED_TRACE("killed after call " + std::to_string(call) + ": " + dryRun.log[call - 1]);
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

} // namespace
} // namespace pelkora
