// One run per data directory.

#include "storage/directory_lock.h"
#include "support/scenario.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelkora {
namespace {

using testing::TempDir;

constexpr const char *kRefusal = "another Pelkora is already running in this directory";

TEST(DirectoryLock, ASecondLockOnTheSameDirectoryIsRefused) {
  TempDir dir;
  TempDir otherDir;
  {
    DirectoryLock first(dir.path());
    ASSERT_TRUE(first.held()) << first.error();
    // Both locks are in one process, so a kind of lock that conflicts only between processes would
    // fail here.
    DirectoryLock second(dir.path());
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.error(), kRefusal);
    DirectoryLock elsewhere(otherDir.path());
    EXPECT_TRUE(elsewhere.held()) << "another directory is another register";
    // The moved-from object lives on to the end of the block, so both it and the new holder are
    // destroyed before the last check.
    DirectoryLock moved(std::move(first));
    EXPECT_TRUE(moved.held());
    EXPECT_FALSE(DirectoryLock(dir.path()).held()) << "a moved lock is still held";
  }
  EXPECT_TRUE(DirectoryLock(dir.path()).held()) << "released when the holder ends";
}

// The real case: another process holds the directory while this one starts.
TEST(DirectoryLock, AnotherProcessHoldingTheDirectoryRefusesThisOne) {
  TempDir dir;
  // The child reports through the first pipe and waits on the second, so the order of steps needs
  // no sleeping.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // Taken after the fork, so the lock is the child's own and not inherited.
    DirectoryLock lock(dir.path());
    // The result travels as a byte because a test failure recorded in the child would not reach
    // the parent.
    const char held = lock.held() ? 'y' : 'n';
    (void)!::write(ready[1], &held, 1);
    // Blocks with the lock held until the parent has been refused; _exit then skips the
    // destructor, so the lock ends with the process.
    char c;
    (void)!::read(release[0], &c, 1);
    ::_exit(0);
  }
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ASSERT_EQ(held, 'y');
  {
    DirectoryLock mine(dir.path());
    EXPECT_FALSE(mine.held());
    EXPECT_EQ(mine.error(), kRefusal);
  }
  (void)!::write(release[1], "x", 1);
  // Without this wait the child might still hold the directory at the next check.
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(DirectoryLock(dir.path()).held()) << "free again once the other run ended";
  for (int fd : {ready[0], ready[1], release[0], release[1]})
    ::close(fd);
}

TEST(DirectoryLock, ADirectoryThatCannotBeOpenedIsReported) {
  TempDir dir;
  DirectoryLock lock(dir.path() / "missing");
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(lock.error(), "cannot open the data directory: No such file or directory");
}

} // namespace
} // namespace pelkora
