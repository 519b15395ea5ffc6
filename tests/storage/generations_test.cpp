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
  reg.checkCount = 1;
  reg.statementBalance = "   -12.00";
  FileOps ops;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(createMissingFiles(startRegister(), dir.path()), std::nullopt);
    c.block(dir.path());
    const testing::Tree before = snapshot(dir.path());
    const auto failure = saveAtQuit(reg, dir.path(), fixedMoment(), ops);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->words, c.words);
    EXPECT_FALSE(failure->committed);
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

} // namespace
} // namespace pelkora
