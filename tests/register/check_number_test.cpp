// The next check number a month carries into the next and starts from.

#include "register/check_number.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelkora {
namespace {

// Checks with these numbers, then `next` in the slot after them.
RegisterData checksNumbered(const std::vector<const char *> &numbers, const char *next) {
  RegisterData reg = startRegister();
  reg.checkCount = static_cast<std::int32_t>(numbers.size());
  for (int i = 0; i < reg.checkCount; ++i) {
    reg.checks[i].number.store(numbers[static_cast<std::size_t>(i)]);
    reg.checks[i].amount.store("    10.00");
  }
  if (next)
    nextNumberSlot(reg).store(next);
  return reg;
}

TEST(CheckNumberTest, AQuitCarriesTheNextNumberWhereItHasNone) {
  struct Case {
    const char *name;
    std::vector<const char *> numbers;
    const char *next;
    const char *carried;
  } const cases[] = {
      {"a proposal stands", {" 101", " 102"}, " 250", " 250"},
      {"blank: after the last check", {" 101", " 102"}, "    ", " 103"},
      {"zero is no number", {" 101", " 102"}, "   0", " 103"},
      {"after the last check that has a number", {" 101", "    ", "    "}, "    ", " 102"},
      {"after 9999 the numbering starts again", {"9999"}, "    ", "   1"},
      {"a number left-aligned by the page opening", {"140 "}, "    ", " 141"},
      {"no check has a number", {"    ", "    "}, "    ", "    "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RegisterData reg = checksNumbered(c.numbers, c.next);
    carryNextNumber(reg);
    EXPECT_EQ(nextNumberSlot(reg).text(), c.carried);
  }
}

// With 200 checks the number is carried into the spare number field, and
// nothing else moves.
TEST(CheckNumberTest, AFullListCarriesIntoTheSpareField) {
  RegisterData reg = checksNumbered(std::vector<const char *>(200, "1099"), nullptr);
  ASSERT_TRUE(reg.checks[kMaxChecks].number.neverWritten());
  carryNextNumber(reg);
  EXPECT_EQ(reg.checks[kMaxChecks].number.text(), "1100");
  EXPECT_EQ(reg.checks[kMaxChecks - 1].number.text(), "1099");
}

// What start-up puts beside the first empty slot from what the files gave:
// the number read from the first line, else the one after the last numbered
// check, else the first slot's.
TEST(CheckNumberTest, TheStartPlacesTheNumberReadFromTheFiles) {
  struct Case {
    const char *name;
    std::vector<const char *> numbers;
    const char *read;
    const char *placed;
  } const cases[] = {
      {"the number read", {" 101"}, " 150", " 150"},
      {"none read: after the last check", {" 101", " 102"}, "", " 103"},
      {"zero read", {" 101"}, "   0", " 102"},
      {"an empty list keeps the start value", {}, "", " 100"},
      // A damaged first line longer than the field is cut to it, so that it
      // cannot run into the amount beside it on screen.
      {"an over-long number", {" 101"}, "123456", "1234"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RegisterData reg = checksNumbered(c.numbers, nullptr);
    reg.savedNextNumber = c.read;
    placeSavedNextNumber(reg);
    EXPECT_EQ(nextNumberSlot(reg).text(), c.placed);
    EXPECT_EQ(reg.savedNextNumber, c.placed);
  }
}

} // namespace
} // namespace pelkora
