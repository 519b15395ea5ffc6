#include "commands/charges.h"

#include "core/charge_rows.h"
#include "core/primitives.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace pelkora {
namespace {

using testing::Scenario;

constexpr std::uint8_t kFullBlock = 219;

const char *const kLabels[] = {
    "Service Charge . . . . . . . . .",
    "Miscellaneous Charge . . . . . .",
    "Automatic Withdrawal . . . . . .",
    "Previous Balance . . . . . . . .",
};
constexpr int kValueRows[] = {7, 9, 11, 13};

// The panel as F7 opens it.
void openPanel(Context &ctx) {
  clearRect(ctx, 21, 71, 5, 15);
  drawBox(ctx, 21, 71, 5, 15);
  ctx.reg.cursorRow = 0;
  showChargesPanel(ctx);
}

TEST(ChargesPanelTest, FirstRunShowsLabelsAndBlankFields) {
  Scenario s;
  openPanel(s.ctx);
  EXPECT_EQ(s.ctx.reg.cursorRow, 7);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(kLabels[i]);
    const int row = kValueRows[i];
    EXPECT_EQ(s.text(row, 23, 48), "  " + std::string(kLabels[i]) + std::string(14, ' '));
    EXPECT_EQ(s.cell(row, 22).ch, kFullBlock);
    EXPECT_EQ(s.cell(row, 71).ch, kFullBlock);
  }
  for (int row : {6, 8, 10, 12, 14})
    EXPECT_EQ(s.text(row, 23, 48), std::string(48, ' '));
}

TEST(ChargesPanelTest, ValuesStandInTheirFieldsAsStored) {
  Scenario s;
  RegisterData &reg = s.ctx.reg;
  reg.serviceCharge = "     5.00";
  reg.miscellaneousCharge = "      .00";
  reg.automaticWithdrawal = "    12.34";
  reg.previousBalance = " 1,000.00";
  openPanel(s.ctx);
  EXPECT_EQ(s.text(7, 57, 14), "   " + std::string("     5.00") + "  ");
  EXPECT_EQ(s.text(9, 60, 9), "      .00");
  EXPECT_EQ(s.text(11, 60, 9), "    12.34");
  EXPECT_EQ(s.text(13, 60, 9), " 1,000.00");
  // The text colours drawBox left.
  EXPECT_EQ(s.cell(13, 60).foreground(), reg.colours.foreground);
  EXPECT_EQ(s.cell(13, 60).background(), reg.colours.background);
}

// A previous balance carried over from a negative or a large statement
// balance is shown whole, digits in the field's columns 60..68.
TEST(ChargesPanelTest, NegativeAndWidePreviousBalanceShowWhole) {
  struct Case {
    const char *value;
    int firstColumn;
  } const kCases[] = {
      {"<   123.45>", 59},  {"<12,345.67>", 59},    {"100,000.00", 59},    {"<100,000.00>", 58},
      {"1,000,000.00", 57}, {"<1,000,000.00>", 56}, {"12,345,678.90", 56},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value);
    Scenario s;
    s.ctx.reg.previousBalance = c.value;
    openPanel(s.ctx);
    const std::string value = c.value;
    const int length = static_cast<int>(value.size());
    EXPECT_EQ(s.text(13, c.firstColumn, length), value);
    EXPECT_EQ(chargeValueColumn(13, value), c.firstColumn);
    // The label stays up to one blank before the value.
    const int labelKept = std::min(32, c.firstColumn - 1 - 25);
    EXPECT_EQ(s.text(13, 25, labelKept), leading(kLabels[3], labelKept));
    for (int column = 25 + labelKept; column < c.firstColumn; ++column)
      EXPECT_EQ(s.cell(13, column).ch, ' ');
    for (int column = c.firstColumn + length; column <= 70; ++column)
      EXPECT_EQ(s.cell(13, column).ch, ' ');
    EXPECT_EQ(s.cell(13, 71).ch, kFullBlock);
  }
}

// Far wider than the room beside the field: the leader gives way, the
// label's words stay, and only a text too long for the whole row is cut at
// the frame.
TEST(ChargesPanelTest, ValueWiderThanTheRoomTakesTheLeader) {
  Scenario s;
  s.ctx.reg.previousBalance = "9,223,372,036,854,775.80";
  openPanel(s.ctx);
  EXPECT_EQ(s.text(13, 25, 46), "Previous Balance .  9,223,372,036,854,775.80  ");

  s.ctx.reg.previousBalance = std::string(40, '9');
  openPanel(s.ctx);
  EXPECT_EQ(s.text(13, 25, 46), "Previous Balance " + std::string(29, '9'));
  EXPECT_EQ(s.cell(13, 71).ch, kFullBlock);
}

// What storing the field relies on: the row reads as drawn until something
// is typed over it, whatever colours the highlight gave it.
TEST(ChargesPanelTest, StoredValueIsRecognisedUntilTypedOver) {
  Scenario s;
  RegisterData &reg = s.ctx.reg;
  reg.previousBalance = "<   123.45>";
  openPanel(s.ctx);
  EXPECT_TRUE(chargeValueShown(s.ctx, 13, reg.previousBalance));
  EXPECT_TRUE(chargeValueShown(s.ctx, 7, reg.serviceCharge));
  EXPECT_FALSE(chargeValueShown(s.ctx, 13, "   123.45"));

  // The highlight reprints the field's nine characters in other colours.
  s.console.setColours(reg.colours.foreground + 16, reg.colours.cursor);
  s.console.placeCursor(13, 60);
  s.console.printText(s.text(13, 60, 9), false);
  EXPECT_TRUE(chargeValueShown(s.ctx, 13, reg.previousBalance));

  // Typing 1 2 3 4 5 shows the same nine characters, but with nothing left
  // of the wider value beside them.
  clearChargeValueRoom(s.ctx, 13);
  EXPECT_EQ(s.text(13, 25, 46), std::string(kLabels[3]) + std::string(14, ' '));
  EXPECT_EQ(s.cell(13, 59).foreground(), reg.colours.foreground);
  printAt(s.ctx, 13, 60, "   123.45");
  EXPECT_FALSE(chargeValueShown(s.ctx, 13, reg.previousBalance));
  EXPECT_TRUE(chargeValueShown(s.ctx, 13, "   123.45"));

  EXPECT_FALSE(chargeValueShown(s.ctx, 8, ""));
}

} // namespace
} // namespace pelkora

namespace pelkora {
namespace {

struct EmptyRegister : testing::Scenario {
  EmptyRegister() {
    startWith([](RegisterData &) {});
  }
};

TEST(ChargesPanelScenarioTest, TypingAndMovingStoresTheValues) {
  EmptyRegister s;
  s.play("{F7}");
  EXPECT_EQ(s.ctx.reg.cursorRow, 7);
  EXPECT_EQ(s.ctx.reg.cursorColumn, 60);
  EXPECT_TRUE(s.cell(7, 60).blink());
  s.play("500");
  EXPECT_EQ(s.text(7, 60, 9), "     5.00");
  s.play("{Down}");
  EXPECT_EQ(s.ctx.reg.serviceCharge, "     5.00");
  EXPECT_TRUE(s.cell(9, 68).blink());
  s.play("{Down}1250{Enter}");
  EXPECT_EQ(s.ctx.reg.automaticWithdrawal, "    12.50");
  EXPECT_EQ(s.ctx.reg.cursorRow, 13);
  s.play("{Up}{Up}{Up}{Up}");
  EXPECT_EQ(s.ctx.reg.cursorRow, 13);
  EXPECT_EQ(s.beeps(), 0);
}

// Moving over a wider previous balance, closing the panel and opening it
// again keep it exactly; typing replaces it like any value, leaving nothing
// of the old text beside the new one.
TEST(ChargesPanelScenarioTest, WidePreviousBalanceSurvivesUntilTypedOver) {
  for (const char *value : {"<   123.45>", "100,000.00", "<100,000.00>", "1,000,000.00"}) {
    SCOPED_TRACE(value);
    EmptyRegister s;
    s.ctx.reg.previousBalance = value;
    s.play("{F7}{Up}{Down}{Up}{Enter}{F7}{Up}{F1}");
    EXPECT_EQ(s.ctx.reg.previousBalance, value);
    s.play("{F7}{Up}");
    EXPECT_EQ(s.text(13, chargeValueColumn(13, value), static_cast<int>(std::strlen(value))),
              value);
    s.play("12345{Down}");
    EXPECT_EQ(s.ctx.reg.previousBalance, "   123.45");
    EXPECT_EQ(s.text(13, 57, 14), "   " + std::string("   123.45") + "  ");
  }
}

} // namespace
} // namespace pelkora
