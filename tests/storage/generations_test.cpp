/*
 * Saves a small register into temporary directories and checks when saveAtQuit refuses, which
 * words it gives and what is left on disk. Each run starts from the files createMissingFiles
 * makes, so that the obstacle or change added next is what decides the outcome. For changes made
 * by another program, stampsOf first reads the files as a start would, and SaveTerms carries those
 * stamps into the save. The order matters: stamps come before the change, and snapshots after it
 * but before the save.
 */
#include "storage/generations.h"

#include "storage/data_files.h"
#include "storage/file_test_support.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pelkora {
namespace {

namespace fs = std::filesystem;
using testing::fixedMoment;
using testing::snapshot;
using testing::TempDir;

// Something standing where the kept set or the history must go stops the
// save before anything is written, and says what is in the way.
TEST(GenerationsTest, SomethingInTheWayRefusesTheSaveAndChangesNothing) {
  const struct {
    const char *name;
    // A plain function pointer, so the lambdas can capture nothing and reach the disk through dir
    // alone.
    void (*block)(const fs::path &dir);
    const char *words;
  } cases[] = {
      {"a file named .pelkora",
       [](const fs::path &dir) { testing::writeBytes(dir / ".pelkora", "mine"); },
       ".pelkora: Not a directory"},
      {"a file named .pelkora/previous",
       [](const fs::path &dir) {
         fs::create_directory(dir / ".pelkora");
         testing::writeBytes(dir / ".pelkora/previous", "mine");
       },
       ".pelkora/previous: Not a directory"},
      {"a folder named Reconciled.txt",
       [](const fs::path &dir) { fs::create_directory(dir / kHistoryFile); },
       "Reconciled.txt: not a regular file"},
      {"a folder where a kept file goes",
       [](const fs::path &dir) { fs::create_directories(dir / kPreviousFolder / kAtmFile); },
       ".pelkora/previous/Atm.dta: not a regular file"},
  };
  RegisterData reg = startRegister();
  testing::putCheck(reg, 0, " 100", "    12.00", true);
  // Filling a slot is not enough: only slots below this count belong to the month.
  reg.checkCount = 1;
  reg.statementBalance = "   -12.00";
  FileOps ops;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(createMissingFiles(startRegister(), dir.path()), std::nullopt);
    c.block(dir.path());
    // Taken after the obstacle is placed, so the comparison below also proves that the save left
    // the obstacle itself alone.
    const testing::Tree before = snapshot(dir.path());
    const auto failure = saveAtQuit(reg, dir.path(), fixedMoment(), ops);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->words, c.words);
    EXPECT_FALSE(failure->committed);
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// What the start read of each file, as a run keeps it.
std::vector<FileStamp> stampsOf(const fs::path &dir) {
  RegisterData reg = startRegister();
  std::vector<FileStamp> stamps;
  FileOps ops;
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function has
  // one to return.
  EXPECT_EQ(readRegisterFiles(reg, dir, ops, nullptr, &stamps), std::nullopt);
  return stamps;
}

// A data file another program changed after the run read it is not written
// over unasked: the save stops before it writes anything and names the
// files; told to go ahead, it saves, and the changed copy is the one kept.
TEST(GenerationsTest, AFileChangedSinceTheStartIsReplacedOnlyWhenAllowed) {
  const struct {
    const char *name;
    void (*change)(const fs::path &dir);
    // The names the refusal must list, in this order, since whole vectors are compared. Empty
    // means the save must go through without permission.
    std::vector<std::string> changed;
  } cases[] = {
      {"the checks rewritten",
       [](const fs::path &dir) {
         testing::writeBytes(dir / kChecksFile, "\" 300\"\r\n\"\"\r\n\" 299\",\"    50.00\"\r\n");
       },
       {kChecksFile}},
      {"two files rewritten",
       [](const fs::path &dir) {
         testing::writeBytes(dir / kAtmFile, "\"    60.00\"\r\n");
         testing::writeBytes(dir / kConfigFile, "1,14,2,12\r\n");
       },
       {kAtmFile, kConfigFile}},
      {"replaced by a file of the same length",
       [](const fs::path &dir) {
         // The 13 bytes written for the deposit have their middle at index 6, the last digit
         // before the point, so 700.00 becomes 709.00. The length stays 13 and cannot give the
         // change away.
         std::string bytes = testing::readBytes(dir / kDepositFile);
         bytes[bytes.size() / 2] = '9';
         testing::writeBytes(dir / "new", bytes);
         fs::rename(dir / "new", dir / kDepositFile);
       },
       {kDepositFile}},
      {"written again with the same bytes",
       [](const fs::path &dir) {
         // The file is written anew but holds what the start read, so a newer modification time
         // alone must not count as a change.
         const std::string bytes = testing::readBytes(dir / kChecksFile);
         testing::writeBytes(dir / kChecksFile, bytes);
       },
       {}},
      // Nothing of another program's is lost: the save makes it again.
      {"removed", [](const fs::path &dir) { fs::remove(dir / kAtmFile); }, {}},
  };
  RegisterData reg = startRegister();
  testing::putCheck(reg, 0, " 100", "    12.00", true);
  reg.checkCount = 1;
  reg.statementBalance = "   -12.00";
  FileOps ops;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(createMissingFiles(startRegister(), dir.path()), std::nullopt);
    testing::writeBytes(dir.path() / kAtmFile, "\"    20.00\"\r\n");
    // Both files get contents before the stamps are taken, so these amounts count as what the
    // start read. The same-length case also needs a deposit file that is not empty, as it
    // overwrites a byte in the middle.
    testing::writeBytes(dir.path() / kDepositFile, "\"   700.00\"\r\n");
    const std::vector<FileStamp> atStart = stampsOf(dir.path());
    c.change(dir.path());
    const testing::Tree changed = snapshot(dir.path());

    // The terms hold a pointer to the stamps, so atStart must outlive both saves. The flag is the
    // permission to replace changed files; wrote is read back after the call.
    SaveTerms terms{&atStart, false};
    const auto failure =
        saveAtQuit(reg, dir.path(), fixedMoment(), ops, nullptr, {}, nullptr, &terms);
    if (c.changed.empty()) {
      EXPECT_EQ(failure, std::nullopt);
      EXPECT_TRUE(terms.wrote);
      continue;
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->changedOutside, c.changed);
    EXPECT_FALSE(failure->committed);
    EXPECT_FALSE(terms.wrote);
    EXPECT_EQ(snapshot(dir.path()), changed) << "nothing written";

    // The stamps are the same and still do not match the disk. Only the permission differs from
    // the refused save.
    SaveTerms allowed{&atStart, true};
    ASSERT_EQ(saveAtQuit(reg, dir.path(), fixedMoment(), ops, nullptr, {}, nullptr, &allowed),
              std::nullopt);
    EXPECT_TRUE(allowed.wrote);
    // The register's checks must be on disk in each of these cases, also where the other program
    // had rewritten that very file.
    EXPECT_EQ(testing::readBytes(dir.path() / kChecksFile), checksFileText(reg));
    for (const std::string &name : c.changed)
      EXPECT_EQ(testing::readBytes(dir.path() / kPreviousFolder / name), changed.at(name))
          << "the other program's copy is the one kept";
  }
}

// One name takes "was"; several are joined by commas and a final "and", and take "were".
TEST(GenerationsTest, TheWordsNameEveryFileChanged) {
  RegisterData reg = startRegister();
  reg.statementBalance = "     1.00";
  FileOps ops;
  TempDir dir;
  ASSERT_EQ(createMissingFiles(startRegister(), dir.path()), std::nullopt);
  const std::vector<FileStamp> atStart = stampsOf(dir.path());
  testing::writeBytes(dir.path() / kChecksFile, "\" 200\"\r\n\"\"\r\n");
  SaveTerms terms{&atStart, false};
  auto failure = saveAtQuit(reg, dir.path(), fixedMoment(), ops, nullptr, {}, nullptr, &terms);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->words, "Checks.dta was changed by another program since the start");
  // Checks.dta still differs from its stamp, because the refused save wrote nothing. These two
  // changes therefore add to it, and the next refusal names three files.
  testing::writeBytes(dir.path() / kAtmFile, "\"     1.00\"\r\n");
  testing::writeBytes(dir.path() / kConfigFile, "1,2,3,4\r\n");
  failure = saveAtQuit(reg, dir.path(), fixedMoment(), ops, nullptr, {}, nullptr, &terms);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->words,
            "Checks.dta, Atm.dta and Pelk.cfg were changed by another program since the start");
}

} // namespace
} // namespace pelkora
