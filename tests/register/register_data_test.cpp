/*
 * Pins how a fixed-width text field pads, cuts and reports having been written, and what a fresh
 * register holds.
 */
#include "register/register_data.h"

#include <gtest/gtest.h>

namespace pelkora {
namespace {

TEST(RegisterDataTest, FixedFieldsKeepTheirWidth) {
  FixedText<4> number;
  EXPECT_TRUE(number.neverWritten());
  EXPECT_EQ(number.text(), std::string(4, '\0'));
  number.store("12");
  EXPECT_EQ(number.text(), "12  ");
  number.store(" 12345");
  EXPECT_EQ(number.text(), " 123");
  number.store("");
  EXPECT_EQ(number.text(), "    ");
  EXPECT_FALSE(number.neverWritten());
}

TEST(RegisterDataTest, StartValuesAndTheNextNumberSlot) {
  RegisterData reg = startRegister();
  EXPECT_EQ(reg.colours, (ColourSettings{7, 0, 3, 11}));
  EXPECT_EQ(reg.cursorRow, 4);
  EXPECT_EQ(reg.cursorColumn, 25);
  EXPECT_EQ(reg.activeFunctionKey, 59);
  EXPECT_EQ(nextNumberSlot(reg).text(), " 100");
  EXPECT_TRUE(reg.checks[0].mark.neverWritten());
  // With the count at kMaxChecks the next slot is checks[kMaxChecks], one past the last countable
  // check, so the array has to hold kMaxChecks + 1 entries.
  reg.checkCount = kMaxChecks;
  nextNumberSlot(reg).store(" 301");
  EXPECT_EQ(reg.checks[kMaxChecks].number.text(), " 301") << "the spare number field";
}

} // namespace
} // namespace pelkora
