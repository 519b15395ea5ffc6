// The journal reads back exactly what was written, and only whole: a torn,
// changed or forged journal is taken for one that never reached its name,
// so that the change it lists is rolled back, not applied half.

#include "storage/checksum.h"
#include "storage/journal.h"

#include <cinttypes>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pelkora {
namespace {

JournalEntry appendEntry(std::string path, std::uint64_t at, std::string bytes) {
  JournalEntry entry;
  entry.step = JournalStep::Append;
  entry.path = std::move(path);
  entry.appendAt = at;
  entry.bytes = std::move(bytes);
  return entry;
}

JournalEntry removeEntry(std::string path) {
  JournalEntry entry;
  entry.step = JournalStep::Remove;
  entry.path = std::move(path);
  return entry;
}

const std::vector<JournalEntry> kEntries = {
    putEntry("Checks.dta", "\" 100\"\r\n\"\"\r\n"),
    putEntry(".pelkora/previous/Atm.dta", ""),
    // A link's target may hold any byte a file name can.
    putEntry("/home/an account/money\n\xe9t\xe9/Dep.dta", "x"),
    // A record may hold any byte too, line ends and zeros included.
    appendEntry("Reconciled.txt", std::uint64_t{1} << 40, std::string("Reconciled\r\n\0\xff", 14)),
    appendEntry("../shared/Reconciled.txt", 0, "\r\n"),
    removeEntry(".pelkora/session.latest"),
};

TEST(Journal, WhatIsWrittenReadsBackExactly) {
  EXPECT_EQ(parseJournal(journalText(kEntries)), kEntries);
  EXPECT_EQ(parseJournal(journalText({})), std::vector<JournalEntry>{});
}

TEST(Journal, AFileReplacedIsListedWithTheLengthAndChecksumOfItsNewBytes) {
  const JournalEntry entry = putEntry("Checks.dta", "abc");
  EXPECT_EQ(entry.step, JournalStep::Put);
  EXPECT_EQ(entry.size, 3u);
  EXPECT_EQ(entry.sum, checksum("abc"));
  EXPECT_NE(putEntry("Checks.dta", "abd").sum, entry.sum);
}

TEST(Journal, ATornOrChangedJournalDoesNotReadBackWhole) {
  const std::string text = journalText(kEntries);
  for (std::size_t size = 0; size < text.size(); ++size)
    EXPECT_EQ(parseJournal(text.substr(0, size)), std::nullopt) << "cut to " << size << " bytes";
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string changed = text;
    changed[at] = changed[at] == '0' ? '1' : '0';
    EXPECT_EQ(parseJournal(changed), std::nullopt) << "byte " << at << " changed";
  }
}

// `body` after the header of `version`, closed with `count` and the
// checksum of all before the closing line, as the program signs its journal.
std::string signedJournal(const std::string &body, std::size_t count, int version = 2) {
  const std::string text = "pelkora journal " + std::to_string(version) + "\n" + body;
  char end[48];
  std::snprintf(end, sizeof end, "end %zu %016" PRIx64 "\n", count, checksum(text));
  return text + end;
}

TEST(Journal, ASignedJournalIsTakenOnlyInItsForm) {
  // "Checks.dta", and "." and ".." in hexadecimal.
  const std::string checks = "436865636b732e647461";
  const std::string sum = "0123456789abcdef";
  JournalEntry put;
  put.path = "Checks.dta";
  put.size = 3;
  put.sum = 0x0123456789abcdef;
  ASSERT_EQ(parseJournal(signedJournal("put 3 " + sum + " " + checks + "\n", 1)),
            std::vector<JournalEntry>{put})
      << "the test signs as the program does";
  struct Case {
    const char *what;
    std::string text;
  } cases[] = {
      {"another count of files", signedJournal("remove " + checks + "\n", 2)},
      {"a path that names a folder", signedJournal("remove 2e2e\n", 1)},
      {"a path ending in a slash", signedJournal("remove " + checks + "2f\n", 1)},
      {"an empty path", signedJournal("remove \n", 1)},
      {"an odd number of digits", signedJournal("remove " + checks + "6\n", 1)},
      {"a path not in hexadecimal", signedJournal("remove Checks.dta\n", 1)},
      {"a line of no known step", signedJournal("rename " + checks + "\n", 1)},
      {"a bare path, as only version 1 writes it", signedJournal(checks + "\n", 1)},
      {"a file replaced without its length", signedJournal("put " + sum + " " + checks + "\n", 1)},
      {"a length that is no number", signedJournal("put 3x " + sum + " " + checks + "\n", 1)},
      {"a checksum of 15 digits", signedJournal("put 3 " + sum.substr(1) + " " + checks + "\n", 1)},
      {"a checksum in capitals", signedJournal("put 3 0123456789ABCDEF " + checks + "\n", 1)},
      {"a checksum that is no number", signedJournal("put 3 0123456789abcdeg " + checks + "\n", 1)},
      {"an append without its length", signedJournal("append 0d0a " + checks + "\n", 1)},
      {"an append length that is no number", signedJournal("append 12x 0d0a " + checks + "\n", 1)},
      {"an append length of no digits", signedJournal("append  0d0a " + checks + "\n", 1)},
      {"an append whose bytes are no hexadecimal",
       signedJournal("append 12 0d0x " + checks + "\n", 1)},
      {"an append without its bytes", signedJournal("append 12 " + checks + "\n", 1)},
      {"a line after the closing one", signedJournal("remove " + checks + "\n", 1) + checks + "\n"},
      {"another version", signedJournal("remove " + checks + "\n", 1, 3)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(parseJournal(c.text), std::nullopt) << c.what;
}

// A save of an earlier Pelkora cut short is finished by its own journal's
// rules: a bare path for a file replaced by whatever its temporary holds,
// and an append whose bytes are in its temporary.
TEST(Journal, AJournalOfTheEarlierVersionReadsBackInItsOwnForm) {
  const std::string checks = "436865636b732e647461";
  const std::string history = "5265636f6e63696c65642e747874";
  JournalEntry put;
  put.step = JournalStep::PutTemp;
  put.path = "Checks.dta";
  JournalEntry append;
  append.step = JournalStep::AppendTemp;
  append.path = "Reconciled.txt";
  append.appendAt = 2048;
  EXPECT_EQ(parseJournal(signedJournal(checks + "\nappend 2048 " + history + "\n", 2, 1)),
            (std::vector<JournalEntry>{put, append}));
  // Its form only: none of the lines of the later version.
  EXPECT_EQ(parseJournal(signedJournal("remove " + checks + "\n", 1, 1)), std::nullopt);
  EXPECT_EQ(parseJournal(signedJournal("append " + checks + "\n", 1, 1)), std::nullopt);
  EXPECT_EQ(parseJournal(signedJournal("append 12x " + checks + "\n", 1, 1)), std::nullopt);
}

} // namespace
} // namespace pelkora
