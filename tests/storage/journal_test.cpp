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

const std::vector<JournalEntry> kEntries = {
    {"Checks.dta", std::nullopt},
    {".pelkora/previous/Atm.dta", std::nullopt},
    // A link's target may hold any byte a file name can.
    {"/home/an account/money\n\xe9t\xe9/Dep.dta", std::nullopt},
    {"Reconciled.txt", std::uint64_t{1} << 40},
    {"../shared/Reconciled.txt", 0},
};

TEST(Journal, WhatIsWrittenReadsBackExactly) {
  EXPECT_EQ(parseJournal(journalText(kEntries)), kEntries);
  EXPECT_EQ(parseJournal(journalText({})), std::vector<JournalEntry>{});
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

// `body` after the header, closed with `count` and the checksum of all
// before the closing line, as the program signs its journal.
std::string signedJournal(const std::string &body, std::size_t count) {
  const std::string text = "pelkora journal 1\n" + body;
  char end[48];
  std::snprintf(end, sizeof end, "end %zu %016" PRIx64 "\n", count, checksum(text));
  return text + end;
}

TEST(Journal, ASignedJournalIsTakenOnlyInItsForm) {
  // "Checks.dta", and "." and ".." in hexadecimal.
  const std::string checks = "436865636b732e647461";
  ASSERT_EQ(parseJournal(signedJournal(checks + "\n", 1)),
            (std::vector<JournalEntry>{{"Checks.dta", std::nullopt}}))
      << "the test signs as the program does";
  struct Case {
    const char *what;
    std::string text;
  } cases[] = {
      {"another count of files", signedJournal(checks + "\n", 2)},
      {"a path that names a folder", signedJournal("2e2e\n", 1)},
      {"a path ending in a slash", signedJournal(checks + "2f\n", 1)},
      {"an empty path", signedJournal("\n", 1)},
      {"an odd number of digits", signedJournal(checks + "6\n", 1)},
      {"a path not in hexadecimal", signedJournal("Checks.dta\n", 1)},
      {"an append without its length", signedJournal("append " + checks + "\n", 1)},
      {"an append length that is no number", signedJournal("append 12x " + checks + "\n", 1)},
      {"an append length of no digits", signedJournal("append  " + checks + "\n", 1)},
      {"a line after the closing one", signedJournal(checks + "\n", 1) + checks + "\n"},
      {"another version", "pelkora journal 2\n" + signedJournal(checks + "\n", 1).substr(18)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(parseJournal(c.text), std::nullopt) << c.what;
}

} // namespace
} // namespace pelkora
