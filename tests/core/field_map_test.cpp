#include "core/field_map.h"

#include "screen/screen_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace pelkora {
namespace {

std::string columnName(int column) {
  return "column " + std::to_string(column);
}

// A twin is the same field in the other check column, both ways round: the
// rules that step between the check columns rely on it.
TEST(FieldMapTest, TwinsAreTheSameFieldInTheOtherCheckColumn) {
  for (const FieldSpec &field : kFields) {
    SCOPED_TRACE(columnName(field.column));
    if (field.side == CheckSide::None) {
      EXPECT_EQ(field.twin, col::None);
      continue;
    }
    const FieldSpec *twin = fieldAt(field.twin);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->twin, field.column);
    EXPECT_NE(twin->side, field.side);
    EXPECT_EQ(twin->kind, field.kind);
    EXPECT_EQ(twin->list, field.list);
    EXPECT_EQ(twin->width, field.width);
    EXPECT_EQ(twin->digitWidth, field.digitWidth);
  }
}

// The fields of a list row stand side by side without overlapping and inside
// the screen, and the check page's columns hold exactly both check columns.
TEST(FieldMapTest, FieldsOfARowDoNotOverlap) {
  bool taken[kColumns + 2] = {};
  int checkPageFirst = kColumns + 1, checkPagePast = 0;
  for (const FieldSpec &field : kFields) {
    if (!field.list)
      continue; // the Other panel's column stands on rows of its own
    SCOPED_TRACE(columnName(field.column));
    ASSERT_GE(field.column, 1);
    ASSERT_LE(field.column + field.width - 1, kColumns);
    for (int c = field.column; c < field.column + field.width; ++c) {
      EXPECT_FALSE(taken[c]) << "column " << c << " belongs to two fields";
      taken[c] = true;
    }
    if (field.side != CheckSide::None) {
      checkPageFirst = std::min(checkPageFirst, field.column);
      checkPagePast = std::max(checkPagePast, field.column + field.width);
    }
  }
  EXPECT_EQ(kCheckPageLeft, checkPageFirst);
  EXPECT_EQ(kCheckPageEnd, checkPagePast);
}

// Row to slot and back, for every list column on every page, and the field
// in which a page shows each of its 40 checks.
TEST(FieldMapTest, SlotArithmeticRoundTrips) {
  for (int pageStart = 0; pageStart <= kLastPageStart; pageStart += kChecksPerPage) {
    for (const FieldSpec &field : kFields) {
      if (!field.list)
        continue;
      SCOPED_TRACE(columnName(field.column) + ", page start " + std::to_string(pageStart));
      const int first = slotOfField(pageStart, kFirstListRow, field.column);
      for (int row = kFirstListRow; row <= kLastListRow; ++row) {
        const int slot = slotOfField(pageStart, row, field.column);
        EXPECT_EQ(slot, first + row - kFirstListRow);
        EXPECT_EQ(rowOfSlot(pageStart, field.column, slot), row);
      }
    }
    for (int slot = pageStart; slot < pageStart + kChecksPerPage; ++slot) {
      SCOPED_TRACE("slot " + std::to_string(slot));
      for (FieldKind kind : {FieldKind::Mark, FieldKind::Number, FieldKind::Amount}) {
        const FieldPosition at = checkFieldOfSlot(pageStart, slot, kind);
        EXPECT_TRUE(isKind(at.column, kind));
        EXPECT_EQ(slotOfField(pageStart, at.row, at.column), slot);
      }
    }
  }
}

// The left check column shows the first 20 checks of a page, the right one
// the next 20; the ATM and deposit lists show their slots from row 4.
TEST(FieldMapTest, SlotsShownOnTheTopAndBottomRows) {
  struct Case {
    int pageStart, column, top, bottom;
  } cases[] = {
      {0, col::LeftMark, 0, 19},     {0, col::RightAmount, 20, 39},
      {80, col::LeftNumber, 80, 99}, {160, col::RightNumber, 180, 199},
      {120, col::AtmAmount, 0, 19},  {40, col::DepositMark, 0, 19},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(columnName(c.column) + ", page start " + std::to_string(c.pageStart));
    EXPECT_EQ(slotOfField(c.pageStart, kFirstListRow, c.column), c.top);
    EXPECT_EQ(slotOfField(c.pageStart, kLastListRow, c.column), c.bottom);
  }
}

TEST(FieldMapTest, PageOfASlot) {
  struct Case {
    int slot, pageStart;
  } cases[] = {{0, 0},     {39, 0},    {40, 40},   {79, 40},  {80, 80},
               {159, 120}, {160, 160}, {199, 160}, {200, 160}};
  for (const Case &c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot));
    EXPECT_EQ(pageStartOf(c.slot), c.pageStart);
    EXPECT_TRUE(isPageStart(c.pageStart));
  }
  for (int notAStart : {-40, 1, 39, 41, 200})
    EXPECT_FALSE(isPageStart(notAStart)) << notAStart;
}

// Up and Down in the Other panel go round its four rows, each row once.
TEST(FieldMapTest, LastRowsOfThePage) {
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

TEST(FieldMapTest, ChargeRowsGoRound) {
  int down = kFirstChargeRow, up = kFirstChargeRow;
  for (std::size_t i = 0; i < std::size(kChargeFields); ++i) {
    EXPECT_EQ(down, kChargeFields[i].row);
    EXPECT_EQ(up, kChargeFields[(std::size(kChargeFields) - i) % std::size(kChargeFields)].row);
    down = chargeRowBelow(down);
    up = chargeRowAbove(up);
  }
  EXPECT_EQ(down, kFirstChargeRow);
  EXPECT_EQ(up, kFirstChargeRow);
}

} // namespace
} // namespace pelkora
