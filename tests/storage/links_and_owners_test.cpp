// Whose files a save writes and through which links: the program's own
// folder is never followed out of, a user's file is followed only where the
// link and what it leads to are the account owner's, a run as root leaves
// everything it makes to the directory's owner, a strict umask cannot lock
// the program out of its own folders, and a history that cannot take a
// record stops the save before anything is changed.

#include "storage/data_files.h"
#include "storage/durable_files.h"
#include "storage/file_test_support.h"
#include "storage/generations.h"
#include "support/scenario.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace pelkora {
namespace {

namespace fs = std::filesystem;
using testing::fixedMoment;
using testing::snapshot;
using testing::TempDir;
using testing::Tree;

// Someone else on the machine, and the owner of an account directory that
// a run as root is started in.
constexpr uid_t kOther = 4321;
constexpr uid_t kOwner = 4322;

bool runningAsRoot() {
  return ::geteuid() == 0;
}

// The month being saved: one check ticked off a first-run register.
RegisterData monthToSave() {
  RegisterData reg = startRegister();
  testing::putCheck(reg, 0, " 100", "    12.00", true);
  testing::putCheck(reg, 1, " 101", "    30.00");
  reg.checkCount = 2;
  reg.statementBalance = "   -12.00";
  return reg;
}

std::string refusal(const std::string &words) {
  return "every save here would fail: " + words + "; move it out of the way and start again";
}

void giveTo(const fs::path &path, uid_t uid) {
  ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path;
}

struct Ownership {
  uid_t uid;
  gid_t gid;
  mode_t mode;
};

Ownership ownershipOf(const fs::path &path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return {info.st_uid, info.st_gid, info.st_mode & 07777};
}

// Runs `work` in a child process as `uid`; its result is what the child
// reports, "" for success.
std::string asUser(uid_t uid, const std::function<std::string()> &work) {
  int report[2];
  if (::pipe(report) != 0)
    return "no pipe";
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    std::string result = ::setgid(uid) == 0 && ::setuid(uid) == 0 ? work() : "cannot become user";
    (void)!::write(report[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string result;
  char chunk[256];
  for (ssize_t n; (n = ::read(report[0], chunk, sizeof chunk)) > 0;)
    result.append(chunk, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return result;
}

// A link where the account's file goes, something in its way or a file of
// someone else: the save says so and writes nothing, and the start refuses
// with the same words.
TEST(LinksAndOwners, LinksThatLeadAstrayAreRefusedAndNothingIsWritten) {
  const struct {
    const char *name;
    bool needsRoot; // arranges files of another user
    void (*arrange)(const fs::path &dir, const fs::path &elsewhere);
    const char *words;
  } cases[] = {
      {".pelkora a link to a folder elsewhere", false,
       [](const fs::path &dir, const fs::path &elsewhere) {
         fs::create_directory(elsewhere / "mine");
         fs::create_directory_symlink(elsewhere / "mine", dir / ".pelkora");
       },
       ".pelkora: a symbolic link, which is never followed here"},
      {".pelkora/previous a link to a folder inside the directory", false,
       [](const fs::path &dir, const fs::path &) {
         fs::create_directories(dir / ".pelkora");
         fs::create_directory(dir / "kept");
         fs::create_directory_symlink("../kept", dir / kPreviousFolder);
       },
       ".pelkora/previous: a symbolic link, which is never followed here"},
      {"a kept file a link to a file elsewhere", false,
       [](const fs::path &dir, const fs::path &elsewhere) {
         fs::create_directories(dir / kPreviousFolder);
         testing::writeBytes(elsewhere / "passwd", "root:x:0:0\n");
         fs::create_symlink(elsewhere / "passwd", dir / kPreviousFolder / kAtmFile);
       },
       ".pelkora/previous/Atm.dta: a symbolic link, which is never followed here"},
      {"a kept file a link to a file inside the directory", false,
       [](const fs::path &dir, const fs::path &) {
         fs::create_directories(dir / kPreviousFolder);
         fs::create_symlink("../../Dep.dta", dir / kPreviousFolder / kConfigFile);
       },
       ".pelkora/previous/Pelk.cfg: a symbolic link, which is never followed here"},
      {"a data file linked to another user's file", true,
       [](const fs::path &dir, const fs::path &elsewhere) {
         testing::writeBytes(elsewhere / "checks.txt", "\" 500\"\r\n\"\"\r\n");
         giveTo(elsewhere / "checks.txt", kOther);
         fs::remove(dir / kChecksFile);
         fs::create_symlink(elsewhere / "checks.txt", dir / kChecksFile);
       },
       "Checks.dta: a link to a file of another user, not followed"},
      {"a data file that is another user's link", true,
       [](const fs::path &dir, const fs::path &elsewhere) {
         testing::writeBytes(elsewhere / "atm.txt", "");
         fs::remove(dir / kAtmFile);
         fs::create_symlink(elsewhere / "atm.txt", dir / kAtmFile);
         giveTo(dir / kAtmFile, kOther);
       },
       "Atm.dta: a link that belongs to another user, not followed"},
      {"the history linked to another user's file", true,
       [](const fs::path &dir, const fs::path &elsewhere) {
         testing::writeBytes(elsewhere / "log", "theirs\n");
         giveTo(elsewhere / "log", kOther);
         fs::create_symlink(elsewhere / "log", dir / kHistoryFile);
       },
       "Reconciled.txt: a link to a file of another user, not followed"},
      {"the history linked into another user's folder, where it is still missing", true,
       [](const fs::path &dir, const fs::path &elsewhere) {
         fs::create_directory(elsewhere / "theirs");
         giveTo(elsewhere / "theirs", kOther);
         fs::create_symlink(elsewhere / "theirs" / "log", dir / kHistoryFile);
       },
       "Reconciled.txt: a link into a folder of another user, not followed"},
      {"a chain of links, the second another user's", true,
       [](const fs::path &dir, const fs::path &elsewhere) {
         testing::writeBytes(elsewhere / "dep.txt", "");
         fs::create_symlink(elsewhere / "dep.txt", elsewhere / "hop");
         giveTo(elsewhere / "hop", kOther);
         fs::remove(dir / kDepositFile);
         fs::create_symlink(elsewhere / "hop", dir / kDepositFile);
       },
       "Dep.dta: a link that belongs to another user, not followed"},
  };
  const RegisterData reg = monthToSave();
  FileOps ops;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !runningAsRoot()) {
      std::printf("[ skipped  ] %s: files of another user need root\n", c.name);
      continue;
    }
    TempDir dir, elsewhere;
    ASSERT_EQ(createMissingFiles(startRegister(), dir.path()), std::nullopt);
    c.arrange(dir.path(), elsewhere.path());
    const Tree before = snapshot(dir.path()), beforeElsewhere = snapshot(elsewhere.path());

    EXPECT_EQ(findSaveObstacle(dir.path(), ops), refusal(c.words));
    const auto failure = saveAtQuit(reg, dir.path(), fixedMoment(), ops);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->words, c.words);
    EXPECT_FALSE(failure->committed);
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_EQ(snapshot(elsewhere.path()), beforeElsewhere);
  }
}

// A run as root in a directory that belongs to someone else (a sudo in the
// user's own account): every file and folder it makes is the owner's, and
// so are the links it follows; root's own link there is not followed.
TEST(LinksAndOwners, ARunAsRootLeavesWhatItMakesToTheDirectorysOwner) {
  if (!runningAsRoot())
    GTEST_SKIP() << "only root can start in a directory of another user";
  TempDir dir, elsewhere;
  giveTo(dir.path(), kOwner);
  ASSERT_EQ(createMissingFiles(startRegister(), dir.path()), std::nullopt);
  // A damaged file, so that the damaged copies' folder is made too.
  testing::writeBytes(dir.path() / kDepositFile, "\"    5.00\"\r\n\x1a\"    6.00\"\r\n");
  giveTo(dir.path() / kDepositFile, kOwner);
  ASSERT_EQ(::chmod((dir.path() / kDepositFile).c_str(), 0600), 0);
  std::vector<DamagedFile> damaged = {
      {kDepositFile, 2, "\"    5.00\"\r\n\x1a\"    6.00\"\r\n", {}}};
  FileOps ops;
  ASSERT_EQ(saveAtQuit(monthToSave(), dir.path(), fixedMoment(), ops, &damaged), std::nullopt);
  ASSERT_FALSE(damaged[0].keptAs.empty());

  for (const auto &entry : fs::recursive_directory_iterator(dir.path())) {
    const Ownership made = ownershipOf(entry.path());
    SCOPED_TRACE(entry.path().lexically_relative(dir.path()).string());
    EXPECT_EQ(made.uid, kOwner);
    EXPECT_EQ(made.gid, kOwner);
    EXPECT_EQ(made.mode, entry.is_directory() ? 0700u : 0600u);
  }
  EXPECT_TRUE(fs::is_directory(dir.path() / ".pelkora/damaged"));
  EXPECT_TRUE(fs::exists(dir.path() / kHistoryFile));

  // The owner's next run replaces and appends to all of it.
  EXPECT_EQ(asUser(kOwner,
                   [&] {
                     RegisterData next = monthToSave();
                     next.checks[1].mark.store(std::string(1, kCheckMark));
                     next.statementBalance = "   -42.00";
                     FileOps userOps;
                     if (auto failure = saveAtQuit(next, dir.path(), fixedMoment(), userOps))
                       return failure->words;
                     return std::string();
                   }),
            "");
  EXPECT_EQ(testing::readBytes(dir.path() / kHistoryFile).find("Reconciled"), 0u);

  // Links: the owner's followed, root's own refused as another user's.
  testing::writeBytes(elsewhere.path() / "atm.txt", "\"     3.00\"\r\n");
  giveTo(elsewhere.path(), kOwner);
  giveTo(elsewhere.path() / "atm.txt", kOwner);
  fs::remove(dir.path() / kAtmFile);
  fs::create_symlink(elsewhere.path() / "atm.txt", dir.path() / kAtmFile);
  giveTo(dir.path() / kAtmFile, kOwner);
  RegisterData withAtm = monthToSave();
  withAtm.atmEntries[0].amount.store("     9.00");
  withAtm.atmCount = 1;
  ASSERT_EQ(saveAtQuit(withAtm, dir.path(), fixedMoment(), ops), std::nullopt);
  EXPECT_EQ(testing::readBytes(elsewhere.path() / "atm.txt"), atmFileText(withAtm));
  EXPECT_TRUE(fs::is_symlink(dir.path() / kAtmFile));
  EXPECT_EQ(ownershipOf(elsewhere.path() / "atm.txt").uid, kOwner);

  giveTo(dir.path() / kAtmFile, 0);
  const Tree before = snapshot(dir.path());
  const auto refused = saveAtQuit(monthToSave(), dir.path(), fixedMoment(), ops);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->words, "Atm.dta: a link that belongs to another user, not followed");
  EXPECT_EQ(snapshot(dir.path()), before);
}

// Under a umask that takes the owner's own bits the program's folders are
// still made 0700 and its files 0600, and the next save works.
TEST(LinksAndOwners, AStrictUmaskLeavesFoldersTheProgramCanUse) {
  for (const mode_t mask : {mode_t{0277}, mode_t{0777}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    TempDir dir;
    const mode_t previous = ::umask(mask);
    ASSERT_EQ(createMissingFiles(startRegister(), dir.path()), std::nullopt);
    std::vector<DamagedFile> damaged = {{kAtmFile, 1, "\"  1.0\x1a", {}}};
    FileOps ops;
    const auto first = saveAtQuit(monthToSave(), dir.path(), fixedMoment(), ops, &damaged);
    RegisterData next = monthToSave();
    next.statementBalance = "   -30.00";
    const auto second = saveAtQuit(next, dir.path(), fixedMoment(), ops);
    ::umask(previous);
    EXPECT_EQ(first, std::nullopt);
    EXPECT_EQ(second, std::nullopt);
    for (const char *folder : {".pelkora", kPreviousFolder, ".pelkora/damaged"})
      EXPECT_EQ(ownershipOf(dir.path() / folder).mode, 0700u) << folder;
    for (const auto &entry : fs::recursive_directory_iterator(dir.path())) {
      if (entry.is_regular_file()) {
        EXPECT_EQ(ownershipOf(entry.path()).mode, 0600u) << entry.path();
      }
    }
  }
}

// Sets inode flags (chattr) for as long as it lives.
class InodeFlags {
public:
  InodeFlags(const fs::path &file, int flags) : file_(file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
    int old = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &old) == 0) {
      int set = old | flags;
      set_ = ::ioctl(fd, FS_IOC_SETFLAGS, &set) == 0;
    }
    old_ = old;
    if (fd >= 0)
      ::close(fd);
  }
  ~InodeFlags() {
    if (!set_)
      return;
    const int fd = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK);
    ::ioctl(fd, FS_IOC_SETFLAGS, &old_);
    ::close(fd);
  }
  bool set() const { return set_; }

private:
  fs::path file_;
  int old_ = 0;
  bool set_ = false;
};

// A history or data file that cannot take the save (immutable, append-only
// where it must be replaced, another user's, read-only): "Cannot save"
// before anything changed, never a save that took effect and failed.
TEST(LinksAndOwners, FilesThatCannotTakeTheSaveStopItBeforeTheCommit) {
  const RegisterData reg = monthToSave();
  FileOps ops;
  const auto refusedUnchanged = [&](const TempDir &dir, const std::string &words) {
    const Tree before = snapshot(dir.path());
    EXPECT_EQ(findSaveObstacle(dir.path(), ops), refusal(words));
    const auto failure = saveAtQuit(reg, dir.path(), fixedMoment(), ops);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->words, words);
    EXPECT_FALSE(failure->committed);
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_FALSE(fs::exists(dir.path() / ".pelkora")) << "not even a folder made";
  };
  const auto freshDir = [](const TempDir &dir) {
    ASSERT_EQ(createMissingFiles(startRegister(), dir.path()), std::nullopt);
    testing::writeBytes(dir.path() / kHistoryFile, "Reconciled 2026-11-30 18:00\r\n\r\n");
  };

  if (!runningAsRoot()) {
    std::printf("[ skipped  ] chattr +i and +a: setting inode flags needs root\n");
  } else {
    {
      SCOPED_TRACE("the history immutable");
      TempDir dir;
      freshDir(dir);
      InodeFlags flags(dir.path() / kHistoryFile, FS_IMMUTABLE_FL);
      if (!flags.set())
        GTEST_SKIP() << "this file system keeps no inode flags";
      refusedUnchanged(dir, "Reconciled.txt: immutable (chattr +i), it cannot be changed");
    }
    {
      SCOPED_TRACE("a data file append-only");
      TempDir dir;
      freshDir(dir);
      InodeFlags flags(dir.path() / kConfigFile, FS_APPEND_FL);
      ASSERT_TRUE(flags.set());
      refusedUnchanged(dir, "Pelk.cfg: append-only (chattr +a), it cannot be replaced");
    }
    {
      SCOPED_TRACE("the history append-only takes its record");
      TempDir dir;
      freshDir(dir);
      InodeFlags flags(dir.path() / kHistoryFile, FS_APPEND_FL);
      ASSERT_TRUE(flags.set());
      EXPECT_EQ(saveAtQuit(reg, dir.path(), fixedMoment(), ops), std::nullopt);
      EXPECT_NE(testing::readBytes(dir.path() / kHistoryFile).find("Reconciled 2026-12-31"),
                std::string::npos);
    }
  }

  if (!runningAsRoot()) {
    SCOPED_TRACE("a read-only history");
    TempDir dir;
    freshDir(dir);
    ASSERT_EQ(::chmod((dir.path() / kHistoryFile).c_str(), 0400), 0);
    refusedUnchanged(dir, "Reconciled.txt: Permission denied");
    return;
  }
  // As the user: a history left read-only, or left root's by a run of old.
  for (const bool rootsHistory : {false, true}) {
    SCOPED_TRACE(rootsHistory ? "a history of root's" : "a read-only history");
    TempDir dir;
    freshDir(dir);
    for (const auto &entry : fs::recursive_directory_iterator(dir.path()))
      giveTo(entry.path(), kOwner);
    giveTo(dir.path(), kOwner);
    if (rootsHistory)
      giveTo(dir.path() / kHistoryFile, 0);
    else
      ASSERT_EQ(::chmod((dir.path() / kHistoryFile).c_str(), 0400), 0);
    const Tree before = snapshot(dir.path());
    EXPECT_EQ(asUser(kOwner,
                     [&] {
                       FileOps userOps;
                       const auto obstacle = findSaveObstacle(dir.path(), userOps);
                       const auto failure = saveAtQuit(reg, dir.path(), fixedMoment(), userOps);
                       if (!failure)
                         return std::string("saved");
                       return (failure->committed ? "committed: " : "") + failure->words + "|" +
                              obstacle.value_or("no obstacle");
                     }),
              "Reconciled.txt: Permission denied|" + refusal("Reconciled.txt: Permission denied"));
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_FALSE(fs::exists(dir.path() / ".pelkora")) << "not even a folder made";
  }
}

// The record is appended to the history after the commit, so a history too
// long for the limit on the size of files (ulimit -f) to take it is found
// before: "Cannot save", nothing changed, and no start into a month that
// could never be saved once the history is at the limit.
TEST(LinksAndOwners, AHistoryAtTheFileSizeLimitStopsTheSaveBeforeTheCommit) {
  TempDir dir;
  ASSERT_EQ(createMissingFiles(startRegister(), dir.path()), std::nullopt);
  testing::writeBytes(dir.path() / kHistoryFile, std::string(3000, 'x'));
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // Over the limit a write would raise SIGXFSZ, as the program ignores it.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  const auto limitTo = [&](rlim_t bytes) {
    struct rlimit limit = before;
    limit.rlim_cur = bytes;
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  };
  const RegisterData reg = monthToSave();
  FileOps ops;
  const Tree unchanged = snapshot(dir.path());

  ASSERT_TRUE(limitTo(3072)); // room for 72 bytes, not for the record
  const auto obstacle = findSaveObstacle(dir.path(), ops);
  const auto failure = saveAtQuit(reg, dir.path(), fixedMoment(), ops);
  ASSERT_TRUE(limitTo(3000));
  const auto atTheLimit = findSaveObstacle(dir.path(), ops);
  ASSERT_TRUE(limitTo(before.rlim_cur));
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(obstacle, std::nullopt) << "a shorter record could still fit";
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->words, "Reconciled.txt: File too large");
  EXPECT_FALSE(failure->committed);
  EXPECT_EQ(snapshot(dir.path()), unchanged);
  EXPECT_FALSE(fs::exists(dir.path() / ".pelkora")) << "not even a folder made";
  EXPECT_EQ(atTheLimit, refusal("Reconciled.txt: File too large"));
  EXPECT_EQ(saveAtQuit(reg, dir.path(), fixedMoment(), ops), std::nullopt);
}

} // namespace
} // namespace pelkora
