// The change of a set of files as one, on a small set of its own: what it
// waits for and in which order, the files on two file systems, and the
// journals that recovery meets (one that comes back after its change, one
// of the earlier version, one whose files are not there).

#include "storage/checksum.h"
#include "storage/durable_files.h"
#include "storage/file_test_support.h"
#include "storage/journal.h"
#include "support/scenario.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelkora {
namespace {

namespace fs = std::filesystem;
using testing::elementAt;
using testing::ScriptedOps;
using testing::snapshot;
using testing::TempDir;
using testing::Tree;

// Two files replaced, a log appended to, one of the program's own files
// removed.
const std::vector<FileBytes> kChange = {
    {"a.txt", "A, new\n", FileChange::Replace, Links::FollowedWhenOwned},
    {"b.txt", "B, new\n", FileChange::Replace, Links::FollowedWhenOwned},
    {"log.txt", "line 2\n", FileChange::Append, Links::FollowedWhenOwned},
    {".pelkora/gone", "", FileChange::Remove},
};
const std::vector<std::string> kNames = {"a.txt", "b.txt", "log.txt", ".pelkora/gone"};

const Tree kBefore = {{"a.txt", "A, old\n"},
                      {"b.txt", "B, old\n"},
                      {"log.txt", "line 1\n"},
                      {".pelkora/gone", "to go"}};
const Tree kAfter = {{"a.txt", "A, new\n"}, {"b.txt", "B, new\n"}, {"log.txt", "line 1\nline 2\n"}};

void layOut(const fs::path &dir, const Tree &tree) {
  fs::create_directories(dir / ".pelkora");
  for (const auto &[name, bytes] : tree)
    testing::writeBytes(dir / name, bytes);
}

// The calls of a log that wait for the disk, put a file in place or remove
// one, in their order.
std::vector<std::string> protocolOf(const std::vector<std::string> &log) {
  std::vector<std::string> steps;
  for (const std::string &op : log)
    if (op == "syncfs" || op == "fsync" || op == "fdatasync" || op.starts_with("renameAt ") ||
        op.starts_with("renameNoReplace ") || op.starts_with("unlinkAt "))
      steps.push_back(op);
  return steps;
}

TEST(DurableFiles, TheChangeWaitsForTheDiskThreeTimesAndTouchesNoNameItHasNotMade) {
  TempDir dir;
  layOut(dir.path(), kBefore);
  ScriptedOps ops;
  ASSERT_EQ(replaceFiles(dir.path(), kChange, ops), std::nullopt);
  EXPECT_EQ(snapshot(dir.path()), kAfter);
  // Everything new on disk at once, then the commit and its folder, then
  // the files in place and on disk at once, then the journal goes.
  EXPECT_EQ(protocolOf(ops.log),
            (std::vector<std::string>{"syncfs", "renameNoReplace .pelkora-journal", "fsync",
                                      "renameAt a.txt", "renameAt b.txt", "unlinkAt gone", "syncfs",
                                      "unlinkAt .pelkora-journal"}));
  for (const std::string &op : ops.log)
    EXPECT_FALSE(op.starts_with("fstatAt") && op.find("journal") != std::string::npos) << op;
}

ino_t inodeOf(const fs::path &file) {
  struct stat info {};
  ::lstat(file.c_str(), &info);
  return info.st_ino;
}

// A kept copy of a file the change replaces is that very file under a
// second name; where it may not be linked, the copy is written, and where
// linking fails otherwise, nothing changes.
TEST(DurableFiles, AKeptCopyIsTheReplacedFileUnderASecondName) {
  const std::vector<FileBytes> change = {
      {"a.txt", "A, new\n", FileChange::Replace, Links::FollowedWhenOwned},
      {".pelkora/kept-a", "A, old\n", FileChange::Replace, Links::NeverFollowed, "a.txt"},
  };
  const Tree after = {{"a.txt", "A, new\n"}, {".pelkora/kept-a", "A, old\n"}};
  const struct {
    const char *name;
    int linkError;
    bool sameFile, saved;
  } cases[] = {
      {"linked", 0, true, true},
      {"another file system", EXDEV, false, true},
      {"no right to link it", EPERM, false, true},
      {"a file system without links", EOPNOTSUPP, false, true},
      {"too many links already", EMLINK, false, true},
      {"the disk failing", EIO, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    layOut(dir.path(), {{"a.txt", "A, old\n"}, {".pelkora/kept-a", "A, older\n"}});
    const ino_t old = inodeOf(dir.path() / "a.txt");
    const Tree before = snapshot(dir.path());
    ScriptedOps ops;
    ops.fault = [&](std::string_view op, int) {
      return op.starts_with("linkAt") ? c.linkError : 0;
    };
    const auto error = replaceFiles(dir.path(), change, ops);
    if (!c.saved) {
      ASSERT_TRUE(error);
      EXPECT_FALSE(error->committed);
      EXPECT_EQ(describe(*error), ".pelkora/kept-a: Input/output error");
      EXPECT_EQ(snapshot(dir.path()), before);
      continue;
    }
    ASSERT_EQ(error, std::nullopt);
    EXPECT_EQ(snapshot(dir.path()), after);
    EXPECT_EQ(inodeOf(dir.path() / ".pelkora/kept-a") == old, c.sameFile);
  }
}

// A directory of its own on another file system than the scratch
// directory's (tmpfs at /dev/shm), removed with everything in it.
class OtherFileSystem {
public:
  explicit OtherFileSystem(const fs::path &besides) {
    char name[] = "/dev/shm/pelkora-test-XXXXXX";
    struct stat here {
    }, there{};
    if (::stat(besides.c_str(), &here) != 0 || !::mkdtemp(name))
      return;
    path_ = name;
    if (::stat(name, &there) != 0 || there.st_dev == here.st_dev)
      path_.clear();
  }
  ~OtherFileSystem() {
    if (!path_.empty())
      fs::remove_all(path_);
  }
  bool there() const { return !path_.empty(); }
  const fs::path &path() const { return path_; }

private:
  fs::path path_;
};

// `b.txt` a link to a file on the other file system.
void layOutAcross(const fs::path &dir, const fs::path &other, const Tree &tree) {
  Tree here = tree;
  testing::writeBytes(other / "b.txt", here.at("b.txt"));
  here.erase("b.txt");
  layOut(dir, here);
  fs::create_symlink(other / "b.txt", dir / "b.txt");
}

Tree bothTrees(const fs::path &dir, const fs::path &other) {
  Tree tree = snapshot(dir);
  for (const auto &[name, bytes] : snapshot(other))
    tree["other/" + name] = bytes;
  return tree;
}

Tree acrossTree(const fs::path &other, const Tree &tree) {
  Tree both = tree;
  both["other/b.txt"] = both.at("b.txt");
  both["b.txt"] = "link to " + (other / "b.txt").string();
  return both;
}

enum class Outcome { Before, After, Neither };

Outcome recovered(const fs::path &dir, const fs::path &other) {
  FileOps plain;
  if (finishInterruptedSave(dir, kNames, plain))
    return Outcome::Neither;
  const Tree found = bothTrees(dir, other);
  if (found == acrossTree(other, kBefore))
    return Outcome::Before;
  if (found == acrossTree(other, kAfter))
    return Outcome::After;
  ADD_FAILURE() << "neither before nor after:\n" << testing::describeTree(found);
  return Outcome::Neither;
}

// Where the change leaves the data directory's file system, one flush
// cannot answer for it: each file and each folder waits on its own, and a
// failure or a kill at any of those calls still leaves all or nothing.
TEST(DurableFiles, OnTwoFileSystemsEachFileAndFolderIsFlushedOnItsOwn) {
  TempDir probe;
  const OtherFileSystem other(probe.path());
  if (!other.there())
    GTEST_SKIP() << "no second file system at /dev/shm";
  ScriptedOps dryRun;
  {
    TempDir dir;
    const OtherFileSystem there(dir.path());
    layOutAcross(dir.path(), there.path(), kBefore);
    ASSERT_EQ(replaceFiles(dir.path(), kChange, dryRun), std::nullopt);
    EXPECT_EQ(bothTrees(dir.path(), there.path()), acrossTree(there.path(), kAfter));
  }
  const std::vector<std::string> steps = protocolOf(dryRun.log);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "syncfs"), 0);
  // The two temporaries and the journal's, then their folders; after the
  // commit, the data directory; the log's bytes and the folders again.
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "fsync"), 3 + 2 + 1 + 3);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "fdatasync"), 1);

  int before = 0, after = 0;
  for (int call = 1; call <= dryRun.calls; ++call) {
    SCOPED_TRACE("call " + std::to_string(call) + ": " + elementAt(dryRun.log, call - 1));
    {
      TempDir dir;
      const OtherFileSystem there(dir.path());
      layOutAcross(dir.path(), there.path(), kBefore);
      ScriptedOps failing;
      failing.fault = [&](std::string_view, int n) { return n == call ? EIO : 0; };
      const auto error = replaceFiles(dir.path(), kChange, failing);
      if (error && !error->committed) {
        EXPECT_EQ(bothTrees(dir.path(), there.path()), acrossTree(there.path(), kBefore))
            << "refused before the commit: nothing changed";
      }
      EXPECT_NE(recovered(dir.path(), there.path()), Outcome::Neither);
    }
    TempDir dir;
    const OtherFileSystem there(dir.path());
    layOutAcross(dir.path(), there.path(), kBefore);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      ScriptedOps killing;
      killing.killAfterCall = call;
      ::_exit(replaceFiles(dir.path(), kChange, killing) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    const Outcome outcome = recovered(dir.path(), there.path());
    before += outcome == Outcome::Before;
    after += outcome == Outcome::After;
  }
  EXPECT_EQ(before + after, dryRun.calls);
  EXPECT_GT(before, 0);
  EXPECT_GT(after, 0);
}

// The journal a completed change removed comes back (its removal never
// reached the disk before a power cut), while a later change that never
// committed has left its temporaries: finishing the old journal again
// changes nothing, and never puts the later temporaries in place.
TEST(DurableFiles, AJournalThatComesBackAfterItsChangeLeavesLaterTemporariesAlone) {
  TempDir dir;
  layOut(dir.path(), kBefore);
  std::string journal;
  ScriptedOps ops;
  ops.fault = [&](std::string_view op, int) {
    if (op == "unlinkAt .pelkora-journal")
      journal = testing::readBytes(dir.path() / kJournal);
    return 0;
  };
  ASSERT_EQ(replaceFiles(dir.path(), kChange, ops), std::nullopt);
  ASSERT_FALSE(journal.empty());
  testing::writeBytes(dir.path() / kJournal, journal);
  testing::writeBytes(dir.path() / ".a.txt.pelkora-new", "A, later\n");
  testing::writeBytes(dir.path() / ".b.txt.pelkora-new", "B, lat");
  FileOps plain;
  bool completed = false;
  ASSERT_EQ(finishInterruptedSave(dir.path(), kNames, plain, &completed), std::nullopt);
  EXPECT_TRUE(completed);
  Tree found = snapshot(dir.path());
  EXPECT_EQ(found.at("a.txt"), "A, new\n");
  EXPECT_EQ(found.at("b.txt"), "B, new\n");
  EXPECT_EQ(found.at("log.txt"), "line 1\nline 2\n") << "the record once";
  EXPECT_FALSE(found.contains(kJournal));
  // What the later change left is removed by the next finishing, as any
  // leftover of a change that never committed.
  ASSERT_EQ(finishInterruptedSave(dir.path(), kNames, plain), std::nullopt);
  EXPECT_EQ(snapshot(dir.path()), kAfter);
}

// `body` signed as a journal of `version`, as journal_test signs it.
std::string signedJournal(const std::string &body, std::size_t count, int version) {
  const std::string text = "pelkora journal " + std::to_string(version) + "\n" + body;
  char end[48];
  std::snprintf(end, sizeof end, "end %zu %016llx\n", count,
                static_cast<unsigned long long>(checksum(text)));
  return text + end;
}

// A save of an earlier Pelkora cut short after its commit: its temporaries
// hold the new files and the bytes to append, and it is finished by them.
TEST(DurableFiles, AJournalOfTheEarlierVersionIsFinishedByItsOwnRules) {
  TempDir dir;
  layOut(dir.path(), kBefore);
  testing::writeBytes(dir.path() / ".a.txt.pelkora-new", "A, new\n");
  testing::writeBytes(dir.path() / ".log.txt.pelkora-new", "line 2\n");
  // b.txt was put in place already; so was the log's record, in part.
  testing::writeBytes(dir.path() / "b.txt", "B, new\n");
  testing::writeBytes(dir.path() / "log.txt", "line 1\nli");
  testing::writeBytes(dir.path() / kJournal,
                      signedJournal("612e747874\n622e747874\nappend 7 6c6f672e747874\n", 3, 1));
  FileOps plain;
  ASSERT_EQ(finishInterruptedSave(dir.path(), kNames, plain), std::nullopt);
  Tree expected = kAfter;
  expected[".pelkora/gone"] = "to go";
  EXPECT_EQ(snapshot(dir.path()), expected);
}

// A whole journal whose new files are neither in their temporaries nor in
// place is no commit of these files: it is rolled back, nothing renamed.
TEST(DurableFiles, AJournalWhoseFilesAreNowhereIsRolledBack) {
  TempDir dir;
  layOut(dir.path(), kBefore);
  const std::string journal = journalText({putEntry("a.txt", "A, new\n")});
  testing::writeBytes(dir.path() / kJournal, journal);
  testing::writeBytes(dir.path() / ".a.txt.pelkora-new", "A, something else\n");
  FileOps plain;
  bool completed = true;
  ASSERT_EQ(finishInterruptedSave(dir.path(), kNames, plain, &completed), std::nullopt);
  EXPECT_EQ(snapshot(dir.path()), kBefore);
}

// A change meets the leftover of one that committed and that no start has
// finished (the caller did not): it finishes that one first and refuses
// itself, since the files it was made from are no longer those in force.
TEST(DurableFiles, ACommittedLeftoverInTheWayIsFinishedAndTheChangeMadeAgain) {
  TempDir dir;
  layOut(dir.path(), kBefore);
  ScriptedOps failing;
  bool committed = false;
  failing.fault = [&](std::string_view op, int) {
    committed |= op == "renameNoReplace .pelkora-journal";
    return committed && op == "renameAt b.txt" ? EIO : 0;
  };
  const auto cut = replaceFiles(dir.path(), kChange, failing);
  ASSERT_TRUE(cut && cut->committed);

  const std::vector<FileBytes> next = {
      {"a.txt", "A, later\n", FileChange::Replace, Links::FollowedWhenOwned}};
  FileOps plain;
  const auto refused = replaceFiles(dir.path(), next, plain);
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->committed);
  EXPECT_EQ(describe(*refused),
            ".pelkora-journal: a save cut short here was finished first; save again");
  EXPECT_EQ(snapshot(dir.path()), kAfter);
  ASSERT_EQ(replaceFiles(dir.path(), next, plain), std::nullopt);
  EXPECT_EQ(testing::readBytes(dir.path() / "a.txt"), "A, later\n");
}

} // namespace
} // namespace pelkora
