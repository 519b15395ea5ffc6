// Saving, creating and reading the data files on disk: private modes, links,
// failures that must leave the old files whole, and refused files.

#include "storage/data_files.h"
#include "storage/durable_files.h"
#include "storage/file_test_support.h"
#include "storage/whole_files.h"
#include "support/scenario.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// The order matters: the tests below use the index as a bit in a mask of present files and to pair
// each file with an entry in a list of modes.
const char *const kNames[] = {kChecksFile, kAtmFile, kDepositFile, kConfigFile};

// Two checks, one ATM entry and a balance. The fixed contents let a test rebuild the expected
// bytes at any time by calling this again.
RegisterData oldRegister() {
  RegisterData reg = startRegister();
  putCheck(reg, 0, " 101", "    12.50");
  putCheck(reg, 1, " 102", " 1,234.56");
  reg.checkCount = 2;
  // The slot just past the counted checks holds the number the next check will get. It is not
  // itself a check, so checkCount stays at 2.
  reg.checks[2].number.store(" 103");
  reg.atmEntries[0].amount.store("    20.00");
  reg.atmCount = 1;
  reg.statementBalance = "   500.00";
  return reg;
}

// The same register a month on: a check ticked off, a deposit, new colours.
RegisterData newRegister() {
  RegisterData reg = oldRegister();
  reg.checks[0].mark.store(std::string(1, kCheckMark));
  reg.deposits[0].amount.store(" 2,000.00");
  reg.depositCount = 1;
  reg.statementBalance = " 1,765.50";
  reg.colours = ColourSettings{1, 14, 2, 12};
  return reg;
}

// The directory a complete save of `reg` should leave. Tests compare it with a snapshot of the
// whole directory, so a leftover temporary file or journal fails the comparison just as a wrong
// byte does.
Tree filesOf(const RegisterData &reg) {
  return {{kChecksFile, checksFileText(reg)},
          {kAtmFile, atmFileText(reg)},
          {kDepositFile, depositFileText(reg)},
          {kConfigFile, configFileText(reg)}};
}

void writeTree(const TempDir &dir, const Tree &tree) {
  for (const auto &[name, bytes] : tree)
    dir.write(name, bytes);
}

// Root is not held back by permission bits but may mount file systems, so one test below skips
// itself as root and another skips itself for everyone else.
bool runningAsRoot() {
  return ::geteuid() == 0;
}

TEST(Saving, WritesTheFourFilesPrivatelyAndNothingElse) {
  TempDir dir;
  // Under this umask a file created with the usual 0666 would come out as 0644. Finding 0600
  // therefore shows that the save asks for private modes itself and does not lean on the user's
  // umask.
  const mode_t previous = ::umask(022);
  const auto error = saveRegister(newRegister(), dir.path());
  ::umask(previous);
  // Checked only after the umask is restored, because a failed ASSERT returns at once and would
  // leave the changed umask to the tests that follow.
  ASSERT_EQ(error, std::nullopt);
  EXPECT_EQ(snapshot(dir.path()), filesOf(newRegister()));
  for (const char *name : kNames)
    EXPECT_EQ(testing::modeOf(dir.path() / name), 0600u) << name;
}

TEST(Saving, ReplacedFilesKeepTheirModes) {
  TempDir dir;
  writeTree(dir, filesOf(oldRegister()));
  // None of these is the 0600 a new file gets, so a mode that was not carried over shows up. The
  // 0444 file must be replaced too: renaming a new file over it needs write permission on the
  // directory, not on the file.
  const mode_t modes[] = {0640, 0604, 0444, 0660};
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(::chmod((dir.path() / kNames[i]).c_str(), modes[i]), 0);
  ASSERT_EQ(saveRegister(newRegister(), dir.path()), std::nullopt);
  EXPECT_EQ(snapshot(dir.path()), filesOf(newRegister()));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(testing::modeOf(dir.path() / kNames[i]), modes[i]) << kNames[i];
}

TEST(Saving, CreatesOnlyTheMissingFiles) {
  const Tree start = filesOf(startRegister());
  // Tries all sixteen combinations of present and missing files. Mask 5 is binary 0101, so
  // Checks.dta and Dep.dta are there already while Atm.dta and Pelk.cfg have to be created.
  for (int present = 0; present < 16; ++present) {
    SCOPED_TRACE("files present: mask " + std::to_string(present));
    TempDir dir;
    Tree expected = start;
    for (int i = 0; i < 4; ++i)
      if (present & (1 << i)) {
        // This text differs from what createMissingFiles would write, so an existing file that was
        // rewritten could not pass unnoticed.
        expected[kNames[i]] = "kept as it was\r\n";
        dir.write(kNames[i], expected[kNames[i]]);
      }
    ASSERT_EQ(createMissingFiles(startRegister(), dir.path()), std::nullopt);
    EXPECT_EQ(snapshot(dir.path()), expected);
    for (int i = 0; i < 4; ++i) {
      // Only the created files must be private; those already present keep the mode the test's own
      // write gave them.
      if (!(present & (1 << i))) {
        EXPECT_EQ(testing::modeOf(dir.path() / kNames[i]), 0600u) << kNames[i];
      }
    }
  }
}

TEST(Saving, FirstRunFilesHaveTheExactStartBytes) {
  TempDir dir;
  ASSERT_EQ(createMissingFiles(startRegister(), dir.path()), std::nullopt);
  // Spelled out instead of taken from filesOf, which uses the same text functions as the save and
  // would change along with them. The first line of Checks.dta is the next check number and the
  // second the previous balance, still empty, as the reading below confirms.
  EXPECT_EQ(snapshot(dir.path()), (Tree{{kChecksFile, "\" 100\"\r\n\"\"\r\n"},
                                        {kAtmFile, ""},
                                        {kDepositFile, ""},
                                        {kConfigFile, "7,0,3,11\r\n"}}));
  RegisterData reg = startRegister();
  ASSERT_EQ(readRegisterFiles(reg, dir.path()), std::nullopt);
  EXPECT_EQ(reg.savedNextNumber, " 100");
  EXPECT_EQ(reg.previousBalance, "");
  EXPECT_EQ(reg.checkCount, 0);
  EXPECT_EQ(reg.colours, (ColourSettings{7, 0, 3, 11}));
}

TEST(Saving, FilesThatAreLinksAreReplacedAtTheirTargets) {
  TempDir dir;
  TempDir elsewhere;
  // Sets up four kinds of link: a relative one within the directory, an absolute one into another
  // directory, a chain of two, and one whose target is missing. The relative ones are resolved
  // from the directory holding the link.
  fs::create_directory(dir.path() / "store");
  dir.write("store/checks.txt", "old checks\r\n");
  elsewhere.write("atm.txt", "old atm\r\n");
  elsewhere.write("dep.txt", "old dep\r\n");
  fs::create_symlink("store/checks.txt", dir.path() / kChecksFile);
  fs::create_symlink(elsewhere.path() / "atm.txt", dir.path() / kAtmFile);
  // A chain of two links, the first pointing at the second.
  fs::create_symlink(elsewhere.path() / "dep.txt", elsewhere.path() / "dep-link");
  fs::create_symlink(elsewhere.path() / "dep-link", dir.path() / kDepositFile);
  // A link to a file that does not exist yet is created through.
  fs::create_symlink("store/colours.cfg", dir.path() / kConfigFile);

  // Only the target of Pelk.cfg is missing, so only that file is created, at the place its link
  // points to. The existing checks file behind its link must keep its old text.
  ASSERT_EQ(createMissingFiles(startRegister(), dir.path()), std::nullopt);
  EXPECT_EQ(dir.read("store/colours.cfg"), "7,0,3,11\r\n");
  EXPECT_EQ(dir.read("store/checks.txt"), "old checks\r\n");

  const RegisterData reg = newRegister();
  ASSERT_EQ(saveRegister(reg, dir.path()), std::nullopt);
  // The data directory still holds the same four links, and the new bytes are at their targets. A
  // save that renamed over the link itself would leave a plain file here and old contents at the
  // target.
  EXPECT_EQ(snapshot(dir.path()),
            (Tree{{kChecksFile, "link to store/checks.txt"},
                  {kAtmFile, "link to " + (elsewhere.path() / "atm.txt").string()},
                  {kDepositFile, "link to " + (elsewhere.path() / "dep-link").string()},
                  {kConfigFile, "link to store/colours.cfg"},
                  {"store/checks.txt", checksFileText(reg)},
                  {"store/colours.cfg", configFileText(reg)}}));
  // The middle link of the chain must survive as well, and no temporary file may stay behind in
  // this second directory.
  EXPECT_EQ(snapshot(elsewhere.path()),
            (Tree{{"atm.txt", atmFileText(reg)},
                  {"dep.txt", depositFileText(reg)},
                  {"dep-link", "link to " + (elsewhere.path() / "dep.txt").string()}}));
}

TEST(Saving, ALinkPlantedAtATemporaryNameIsNeverFollowed) {
  TempDir dir;
  TempDir victim;
  victim.write("precious", "not yours\r\n");
  writeTree(dir, filesOf(oldRegister()));
  // Both links sit at names the save uses for its own temporary files. Opening either one through
  // the link would write register data into the file in the other directory. The final snapshot
  // also requires the links to be gone.
  fs::create_symlink(victim.path() / "precious", dir.path() / ".Checks.dta.pelkora-new");
  fs::create_symlink(victim.path() / "precious", dir.path() / ".pelkora-journal.new");
  ASSERT_EQ(saveRegister(newRegister(), dir.path()), std::nullopt);
  EXPECT_EQ(victim.read("precious"), "not yours\r\n");
  EXPECT_EQ(snapshot(dir.path()), filesOf(newRegister()));
}

TEST(Saving, TwoNamesForOneFileAreRefused) {
  TempDir dir;
  writeTree(dir, filesOf(oldRegister()));
  fs::remove(dir.path() / kDepositFile);
  // Dep.dta now leads to Atm.dta, so saving both would put two different contents in one place and
  // lose one of them. The save must refuse before it changes anything.
  fs::create_symlink(kAtmFile, dir.path() / kDepositFile);
  const Tree before = snapshot(dir.path());
  EXPECT_EQ(saveRegister(newRegister(), dir.path()), "Dep.dta: the same file as Atm.dta");
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST(Saving, ADataFileThatIsNoRegularFileIsRefused) {
  TempDir dir;
  writeTree(dir, filesOf(oldRegister()));
  fs::remove(dir.path() / kAtmFile);
  fs::create_directory(dir.path() / kAtmFile);
  const Tree before = snapshot(dir.path());
  // Saving and creating both have to refuse, and the one snapshot after them shows that neither
  // touched the directory.
  EXPECT_EQ(saveRegister(newRegister(), dir.path()), "Atm.dta: not a regular file");
  EXPECT_EQ(createMissingFiles(startRegister(), dir.path()), "Atm.dta: not a regular file");
  EXPECT_EQ(snapshot(dir.path()), before);

  // A pipe would block a plain open for reading forever.
  fs::remove(dir.path() / kChecksFile);
  ASSERT_EQ(::mkfifo((dir.path() / kChecksFile).c_str(), 0600), 0);
  RegisterData reg = startRegister();
  // Atm.dta is still a directory at this point, so the message also shows that Checks.dta is the
  // first to be reported.
  EXPECT_EQ(readRegisterFiles(reg, dir.path()), "Checks.dta: not a regular file");
}

// One injected failure. `op` must equal the whole log entry, which for some calls includes a file
// name and for others, such as "write", is the bare call; `occurrence` counts from 1.
struct FailureCase {
  const char *name;
  const char *op; // the call that fails, by its log entry
  int occurrence; // which of the calls so named
  int error;
};

// Each of these strikes no later than the rename that gives the journal its final name. That
// rename is the commit, so in every case the old files must still be in force.
const FailureCase kFailureCases[] = {
    {"no permission to create a file", "openAt .Checks.dta.pelkora-new", 1, EACCES},
    {"read-only file system", "openAt .Atm.dta.pelkora-new", 1, EROFS},
    {"disk full while writing", "write", 1, ENOSPC},
    {"quota exceeded on the third file", "write", 3, EDQUOT},
    {"flushing the new files fails", "syncfs", 1, EIO},
    {"disk full for the journal", "openAt .pelkora-journal.new", 1, ENOSPC},
    {"the commit rename fails", "renameNoReplace .pelkora-journal", 1, EROFS},
};

TEST(Saving, AFailedSaveLeavesTheOldFilesAndCanBeRetried) {
  for (const FailureCase &c : kFailureCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeTree(dir, filesOf(oldRegister()));
    ScriptedOps ops;
    int seen = 0;
    // `seen` goes up only when the name matches, since && stops before it otherwise. For "write"
    // with occurrence 3, the first two writes pass, the third gets EDQUOT and later ones pass
    // again, so the save's clean-up is not disturbed. Returning 0 lets a call through.
    ops.fault = [&](std::string_view op, int) {
      return op == c.op && ++seen == c.occurrence ? c.error : 0;
    };
    EXPECT_EQ(saveRegister(newRegister(), dir.path(), ops), std::string(std::strerror(c.error)));
    EXPECT_EQ(snapshot(dir.path()), filesOf(oldRegister())) << "old files whole, nothing left over";
    ASSERT_EQ(saveRegister(newRegister(), dir.path()), std::nullopt);
    EXPECT_EQ(snapshot(dir.path()), filesOf(newRegister()));
  }
}

// Every single call of a save failing in turn: before the commit the old
// files stay and nothing is left behind; after it the change is finished by
// the next save or start.
TEST(Saving, AFailureAtAnyCallLeavesOldOrNewFiles) {
  // An undisturbed run supplies the number of calls to go through and their names. The later runs
  // make the same calls up to the one that fails, so its name can be looked up here.
  ScriptedOps dryRun;
  {
    TempDir dir;
    writeTree(dir, filesOf(oldRegister()));
    ASSERT_EQ(saveRegister(newRegister(), dir.path(), dryRun), std::nullopt);
  }
  const auto commit =
      std::find(dryRun.log.begin(), dryRun.log.end(), "renameNoReplace .pelkora-journal");
  ASSERT_NE(commit, dryRun.log.end());
  // The log is indexed from 0 while calls are numbered from 1, so an entry at index 24 is call 25.
  const int commitCall = static_cast<int>(commit - dryRun.log.begin()) + 1;

  int oldOutcomes = 0, newOutcomes = 0;
  for (int failing = 1; failing <= dryRun.calls; ++failing) {
    SCOPED_TRACE("call " + std::to_string(failing) + ": " + elementAt(dryRun.log, failing - 1));
    TempDir dir;
    writeTree(dir, filesOf(oldRegister()));
    ScriptedOps ops;
    ops.fault = [&](std::string_view, int call) { return call == failing ? ENOSPC : 0; };
    const auto error = saveRegister(newRegister(), dir.path(), ops);
    // The save may succeed in spite of a failed call if it does not depend on that call's result;
    // the new files must then be complete.
    if (!error) {
      EXPECT_EQ(snapshot(dir.path()), filesOf(newRegister())) << "a failure the save may ignore";
      ++newOutcomes;
    } else if (failing <= commitCall) {
      // The commit rename itself belongs to this branch: when it fails the journal never gets its
      // final name, so nothing has taken effect.
      EXPECT_EQ(*error, "No space left on device");
      EXPECT_EQ(snapshot(dir.path()), filesOf(oldRegister()));
      ++oldOutcomes;
    } else {
      // Stands for the next start. It is given the start register, yet the new register's files
      // must appear, so they come from what the interrupted save left on disk and not from this
      // argument.
      ASSERT_EQ(createMissingFiles(startRegister(), dir.path()), std::nullopt);
      EXPECT_EQ(snapshot(dir.path()), filesOf(newRegister()));
      ++newOutcomes;
    }
  }
  // Guards against a loop that proves nothing: both sides of the commit must really have been
  // reached, many times over.
  EXPECT_GT(oldOutcomes, 20);
  EXPECT_GT(newOutcomes, 5);
}

TEST(Saving, AReadOnlyDirectoryRefusesTheSave) {
  if (runningAsRoot())
    GTEST_SKIP() << "permissions do not stop root; the injected EACCES and EROFS cases cover it";
  TempDir dir;
  writeTree(dir, filesOf(oldRegister()));
  // Without write permission on the directory no temporary file can be created in it, so the save
  // fails before it reaches the old files.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  EXPECT_EQ(saveRegister(newRegister(), dir.path()), "Permission denied");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  EXPECT_EQ(snapshot(dir.path()), filesOf(oldRegister()));
  ASSERT_EQ(saveRegister(newRegister(), dir.path()), std::nullopt);
  EXPECT_EQ(snapshot(dir.path()), filesOf(newRegister()));
}

// On a real small file system that fills up and is then made read-only.
// Needs the right to mount, which a run as root in a private mount namespace
// has; elsewhere the injected failures above stand in for it. The mount
// happens in a child process and vanishes with it.
TEST(Saving, ARealFullOrReadOnlyFileSystemLeavesTheOldFiles) {
  if (!runningAsRoot())
    GTEST_SKIP() << "mounting a file system needs root";
  TempDir dir;
  // Expectations that fail in a forked child do not reach the parent's test result, so the child
  // sends its complaint through this pipe and its verdict as an exit status: 0 for success, 1 for
  // a failure, 77 when mounting is not permitted.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  // fork copies unwritten output buffers, so they are emptied first to keep the child from holding
  // a second copy of them.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    // Leaves by _exit so that the child runs no destructors, which belong to the parent's objects,
    // and does not carry on with the remaining tests.
    const auto fail = [&](const std::string &what) {
      (void)!::write(report[1], what.data(), what.size());
      ::_exit(1);
    };
    // The order counts: first a mount namespace of its own, then every mount in it made private so
    // nothing spreads back to the parent's, and only then the small tmpfs over the test directory.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=64k") != 0)
      ::_exit(77);
    if (saveRegister(oldRegister(), dir.path()))
      fail("the first save failed");
    RegisterData huge = newRegister();
    // 3000 lines of 60 characters come to at least 180,000 bytes, well beyond the 65,536 the file
    // system holds.
    huge.extraCheckLines.assign(3000, std::string(60, 'x'));
    if (saveRegister(huge, dir.path()) != std::string("No space left on device"))
      fail("a full device was not reported");
    if (snapshot(dir.path()) != filesOf(oldRegister()))
      fail("the old files did not survive a full device");
    if (::mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      ::_exit(77);
    if (saveRegister(newRegister(), dir.path()) != std::string("Read-only file system"))
      fail("a read-only file system was not reported");
    if (snapshot(dir.path()) != filesOf(oldRegister()))
      fail("the old files did not survive a read-only file system");
    ::mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT, nullptr);
    if (saveRegister(newRegister(), dir.path()) || snapshot(dir.path()) != filesOf(newRegister()))
      fail("the retry did not save");
    ::_exit(0);
  }
  ::close(report[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Reading one byte less than the zeroed buffer keeps the text terminated. The parent has closed
  // its own writing end by now, so a child that said nothing gives end of file here instead of an
  // endless wait.
  char message[200] = {};
  (void)!::read(report[0], message, sizeof message - 1);
  ::close(report[0]);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77)
    GTEST_SKIP() << "no right to mount a file system here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << message;
}

TEST(Saving, AnInterruptedSaveIsFinishedBeforeTheNextLoad) {
  TempDir dir;
  writeTree(dir, filesOf(oldRegister()));
  ScriptedOps ops;
  int seen = 0;
  // The commit has happened; the second file's rename fails.
  ops.fault = [&](std::string_view op, int) {
    return op == "renameAt Atm.dta" && ++seen == 1 ? EIO : 0;
  };
  EXPECT_EQ(saveRegister(newRegister(), dir.path(), ops), "Input/output error");
  // The journal must stay, because it is what tells the next start that a committed change is
  // still to be finished.
  EXPECT_TRUE(dir.exists(".pelkora-journal"));
  EXPECT_EQ(dir.read(kAtmFile), atmFileText(oldRegister()));

  ASSERT_EQ(createMissingFiles(startRegister(), dir.path()), std::nullopt);
  EXPECT_EQ(snapshot(dir.path()), filesOf(newRegister()));
}

TEST(Saving, LeftoversOfASaveThatNeverCommittedAreRemoved) {
  TempDir dir;
  writeTree(dir, filesOf(oldRegister()));
  // No journal exists under its final name, so these files belong to a change that never took
  // effect, and the next start deletes them whatever they hold.
  dir.write(".Checks.dta.pelkora-new", "half a fi");
  dir.write(".Pelk.cfg.pelkora-new", "");
  dir.write(".pelkora-journal.new", "pelkora journal 1\n");
  ASSERT_EQ(createMissingFiles(startRegister(), dir.path()), std::nullopt);
  EXPECT_EQ(snapshot(dir.path()), filesOf(oldRegister()));

  // A journal that does not read back whole was never committed either.
  dir.write(".Atm.dta.pelkora-new", "half");
  dir.write(".pelkora-journal", "pelkora journal 1\n41746d2e647461\nend 1 00000000");
  ASSERT_EQ(createMissingFiles(startRegister(), dir.path()), std::nullopt);
  EXPECT_EQ(snapshot(dir.path()), filesOf(oldRegister()));
}

TEST(Reading, RefusedFilesLeaveTheRegisterAsItWas) {
  TempDir dir;
  writeTree(dir, filesOf(oldRegister()));
  // One byte above the limit is refused, and the second half of the test shows that exactly the
  // limit is accepted.
  dir.write(kDepositFile, std::string(kMaxDataFileBytes + 1, ','));
  RegisterData reg = startRegister();
  EXPECT_EQ(readRegisterFiles(reg, dir.path()),
            "Dep.dta: larger than 1024 KiB, not a register (left as it is)");
  // The other three files are valid, but their contents must not show up either: a refusal may not
  // leave the register half loaded.
  EXPECT_EQ(reg.checkCount, 0) << "nothing is loaded when one file is refused";
  EXPECT_EQ(reg.savedNextNumber, "");

  dir.write(kDepositFile, std::string(kMaxDataFileBytes, ','));
  EXPECT_EQ(readRegisterFiles(reg, dir.path()), std::nullopt);
  EXPECT_EQ(reg.checkCount, 2);
  // So many commas give far more entries than the register can hold, and the count stops at its
  // maximum instead of running past the array.
  EXPECT_EQ(reg.depositCount, kMaxEntries);

  ScriptedOps ops;
  // Injected rather than set with chmod, so that the case also works when the tests run as root.
  ops.fault = [](std::string_view op, int) { return op == "openAt Pelk.cfg" ? EACCES : 0; };
  EXPECT_EQ(readRegisterFiles(reg, dir.path(), ops), "cannot read Pelk.cfg: Permission denied");
}

TEST(Reading, MissingFilesAreSkipped) {
  TempDir dir;
  dir.write(kConfigFile, "1,14,2,12\r\n");
  RegisterData reg = startRegister();
  EXPECT_EQ(readRegisterFiles(reg, dir.path()), std::nullopt);
  EXPECT_EQ(reg.colours, (ColourSettings{1, 14, 2, 12}));
  EXPECT_EQ(reg.checkCount, 0);
  // With no Checks.dta to read, the first slot keeps the number the start register put there.
  EXPECT_EQ(reg.checks[0].number.text(), " 100");
}

} // namespace
} // namespace pelkora
