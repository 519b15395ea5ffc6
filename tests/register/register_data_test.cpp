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

TEST(RegisterDataTest, LastRowsOfThePage) {
  struct Case {
    int checks, pageStart;
    int left, right;
  } cases[] = {{0, 0, 3, 0},   {5, 0, 8, 0},     {20, 0, 23, 0},
               {21, 0, 23, 4}, {40, 0, 23, 23},  {45, 0, 23, 23},
               {40, 40, 3, 0}, {79, 40, 23, 22}, {200, 160, 23, 23}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.checks) + " checks, page start " + std::to_string(c.pageStart));
    RegisterData reg;
    reg.checkCount = c.checks;
    reg.checkPageStart = c.pageStart;
    EXPECT_EQ(lastLeftRow(reg), c.left);
    EXPECT_EQ(lastRightRow(reg), c.right);
  }
}

TEST(RegisterDataTest, StartValuesAndTheNextNumberSlot) {
  RegisterData reg = startRegister();
  EXPECT_EQ(reg.colours, (ColourSettings{7, 0, 3, 11}));
  EXPECT_EQ(reg.cursorRow, 4);
  EXPECT_EQ(reg.cursorColumn, 25);
  EXPECT_EQ(reg.activeFunctionKey, 59);
  EXPECT_EQ(nextNumberSlot(reg).text(), " 100");
  EXPECT_TRUE(reg.checks[0].mark.neverWritten());
  reg.checkCount = kMaxChecks;
  nextNumberSlot(reg).store(" 301");
  EXPECT_EQ(reg.checks[kMaxChecks].number.text(), " 301") << "the spare number field";
}

} // namespace
} // namespace pelkora
