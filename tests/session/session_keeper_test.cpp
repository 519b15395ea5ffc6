// Keeping the session file as the register changes: the flush put off by
// every change until the typing pauses, a write or a flush that fails tried
// again with the whole file, a file that grows written anew, and no link
// followed.

#include "session/session_keeper.h"
#include "storage/file_test_support.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace pelkora {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedOps;
using testing::TempDir;

// The register after `step` changes: one check more each time.
SessionRegister stepOf(int step) {
  RegisterData reg = startRegister();
  for (int i = 0; i < step; ++i)
    testing::putCheck(reg, i % kMaxChecks, " " + std::to_string(100 + i), "    12.50", i % 3 == 0);
  reg.checkCount = std::min(step, kMaxChecks);
  return sessionPart(reg);
}

const SessionClock::time_point kStart = SessionClock::time_point{} + 1000h;

SessionPlace placeAt(const TempDir &dir, FileOps &ops, SessionClock::time_point now) {
  return {dir.path(), &ops, testing::fixedMoment(), now};
}

SessionRegister found(const TempDir &dir) {
  FileOps ops;
  const FoundSession session = findSession(dir.path(), ops);
  EXPECT_EQ(session.kind, FoundSession::Kind::Valid);
  return session.session.part;
}

// The moment a record names, each part in its digits with zeros in front:
// a year of fewer than four digits padded, one of more kept whole.
TEST(SessionKeeperTest, TheMomentOfARecordIsItsDateAndMinute) {
  const auto at = [](int year, int month, int day, int hour, int minute) {
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    return when;
  };
  const struct {
    std::tm when;
    const char *text;
  } cases[] = {
      {at(2026, 12, 31, 9, 30), "2026-12-31 09:30"},
      {at(2027, 1, 4, 0, 5), "2027-01-04 00:05"},
      {at(999, 1, 1, 23, 59), "0999-01-01 23:59"},
      {at(12026, 10, 10, 10, 10), "12026-10-10 10:10"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(sessionMoment(c.when), c.text);
}

TEST(SessionKeeperTest, TheFlushWaitsForAPauseAfterTheLastChange) {
  TempDir dir;
  FileOps ops;
  SessionState s;
  beginSession(s, stepOf(0));
  EXPECT_EQ(sessionDeadline(s), std::nullopt) << "nothing to flush before a change";
  keepChange(s, stepOf(1), {}, placeAt(dir, ops, kStart));
  EXPECT_EQ(sessionDeadline(s), kStart + kSessionFlushDelay);
  // Typing goes on: each change puts the flush off to a pause after it.
  keepChange(s, stepOf(2), {}, placeAt(dir, ops, kStart + 1500ms));
  EXPECT_EQ(sessionDeadline(s), kStart + 1500ms + kSessionFlushDelay);
  EXPECT_FALSE(sessionFlushOverdue(s, kStart + 3s));
  EXPECT_TRUE(sessionFlushOverdue(s, kStart + 3500ms));
  flushSession(s, stepOf(2), {}, placeAt(dir, ops, kStart + 3500ms));
  EXPECT_EQ(sessionDeadline(s), std::nullopt) << "nothing due once flushed";
  EXPECT_EQ(found(dir), stepOf(2));
  EXPECT_EQ(testing::modeOf(dir.path() / kSessionFile), 0600u);
  EXPECT_EQ(testing::modeOf(dir.path() / ".pelkora"), 0700u);
}

// A write that stops half-way, as a full disk stops it: what the file holds
// reads back as the change before, and the next change writes the file anew
// with the whole register.
class HalfWrites : public FileOps {
public:
  int failing = 0; // the writes still to stop half-way
  ssize_t write(int fd, const void *bytes, std::size_t size) override {
    if (failing == 0)
      return FileOps::write(fd, bytes, size);
    --failing;
    FileOps::write(fd, bytes, size / 2);
    errno = ENOSPC;
    return -1;
  }
};

TEST(SessionKeeperTest, AWriteThatFailsLeavesTheChangeBeforeAndIsTriedAgainWhole) {
  TempDir dir;
  HalfWrites ops;
  SessionState s;
  beginSession(s, stepOf(0));
  keepChange(s, stepOf(1), {}, placeAt(dir, ops, kStart));
  ops.failing = 1;
  keepChange(s, stepOf(2), {}, placeAt(dir, ops, kStart));
  ASSERT_TRUE(s.failure);
  EXPECT_NE(s.failure->find("No space left on device"), std::string::npos) << *s.failure;
  EXPECT_TRUE(sessionBehind(s, stepOf(1))) << "the next key tries again";
  EXPECT_EQ(found(dir), stepOf(1));
  keepChange(s, stepOf(3), {}, placeAt(dir, ops, kStart));
  EXPECT_EQ(s.failure, std::nullopt);
  EXPECT_EQ(found(dir), stepOf(3));
  const ParsedSession parsed = parseSession(dir.read(kSessionFile));
  EXPECT_EQ(parsed.stamp.sequence, 0u) << "written anew, its first record alone";
  keepChange(s, stepOf(4), {}, placeAt(dir, ops, kStart));
  EXPECT_EQ(found(dir), stepOf(4));
}

TEST(SessionKeeperTest, AFlushThatFailsIsTriedAgainAfterTheDelayWithTheWholeFile) {
  TempDir dir;
  ScriptedOps ops;
  SessionState s;
  beginSession(s, stepOf(0));
  keepChange(s, stepOf(1), {}, placeAt(dir, ops, kStart));
  ops.fault = [](std::string_view op, int) { return op == "fdatasync" ? EIO : 0; };
  flushSession(s, stepOf(1), {}, placeAt(dir, ops, kStart + 2s));
  ASSERT_TRUE(s.failure);
  EXPECT_EQ(sessionDeadline(s), kStart + 4s);
  ops.fault = nullptr;
  ops.log.clear();
  flushSession(s, stepOf(1), {}, placeAt(dir, ops, kStart + 4s));
  EXPECT_EQ(s.failure, std::nullopt);
  EXPECT_EQ(sessionDeadline(s), std::nullopt);
  EXPECT_NE(std::find(ops.log.begin(), ops.log.end(), "renameAt session"), ops.log.end())
      << "what the disk has of the file is not known: it is written anew";
  EXPECT_EQ(found(dir), stepOf(1));
}

// However long a run types without a pause, the file stays within what a
// start reads; once it has grown, a flush writes it anew with its last
// record alone.
TEST(SessionKeeperTest, AFileThatGrowsIsWrittenAnew) {
  TempDir dir;
  FileOps ops;
  SessionState s;
  beginSession(s, stepOf(0));
  // Each change a whole list taken out and put back: records as large as
  // a change makes them.
  std::uintmax_t largest = 0;
  for (int i = 1; i <= 400; ++i) {
    keepChange(s, stepOf(i % 2 == 0 ? kMaxChecks : 1), {}, placeAt(dir, ops, kStart));
    ASSERT_EQ(s.failure, std::nullopt);
    largest = std::max(largest, std::filesystem::file_size(dir.path() / kSessionFile));
  }
  EXPECT_GT(largest, kSessionCompactBytes);
  EXPECT_LT(largest, kSessionMostBytes + 64 * 1024);
  EXPECT_LT(largest, kMaxSessionBytes);
  for (int i = 0; std::filesystem::file_size(dir.path() / kSessionFile) <= kSessionCompactBytes;
       ++i)
    keepChange(s, stepOf(i % 2 == 0 ? kMaxChecks : 1), {}, placeAt(dir, ops, kStart));
  keepChange(s, stepOf(7), {}, placeAt(dir, ops, kStart));
  flushSession(s, stepOf(7), {}, placeAt(dir, ops, kStart + 2s));
  EXPECT_LT(std::filesystem::file_size(dir.path() / kSessionFile), 4096u);
  EXPECT_EQ(found(dir), stepOf(7));
}

// The program's own folder is never reached through a link: a .pelkora that
// is a link elsewhere takes no session file and loses none there, and a
// link planted at the session file's name is replaced, not written through.
TEST(SessionKeeperTest, NoLinkIsFollowedToWriteOrRemoveASessionFile) {
  TempDir dir, elsewhere;
  FileOps ops;
  elsewhere.write("session", "someone else's file");
  std::filesystem::create_directory_symlink(elsewhere.path(), dir.path() / ".pelkora");
  SessionState s;
  beginSession(s, stepOf(0));
  keepChange(s, stepOf(1), {}, placeAt(dir, ops, kStart));
  EXPECT_TRUE(s.failure);
  EXPECT_EQ(findSession(dir.path(), ops).kind, FoundSession::Kind::Unreadable);
  endSession(s, dir.path(), ops, false);
  EXPECT_EQ(elsewhere.read("session"), "someone else's file");

  std::filesystem::remove(dir.path() / ".pelkora");
  std::filesystem::create_directory(dir.path() / ".pelkora");
  std::filesystem::create_symlink(elsewhere.path() / "session", dir.path() / kSessionFile);
  beginSession(s, stepOf(0));
  keepChange(s, stepOf(1), {}, placeAt(dir, ops, kStart));
  keepChange(s, stepOf(2), {}, placeAt(dir, ops, kStart));
  EXPECT_EQ(s.failure, std::nullopt);
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / kSessionFile));
  EXPECT_EQ(found(dir), stepOf(2));
  EXPECT_EQ(elsewhere.read("session"), "someone else's file");
  endSession(s, dir.path(), ops, false);
  EXPECT_FALSE(dir.exists(kSessionFile));
}

} // namespace
} // namespace pelkora
