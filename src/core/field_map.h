#pragma once
// The field map: every field of the main screen and of the Other panel, named
// by the screen column of its first character, and what the column holds:
// the kind of field, its list, its check column, its width, the digits typed
// into it and its twin in the other check column; then the arithmetic from a
// field's row to the slot it shows. Every rule that asks what a column is
// reads it here.

#include "core/screen_layout.h"
#include "register/register_data.h"
#include "screen/keys.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

namespace pelkora {

// The field columns. `cursorColumn` always holds one of them, or None while
// a panel without fields (the colours, the summary) is open.
namespace col {
inline constexpr int None = 0;
inline constexpr int LeftMark = 18;
inline constexpr int LeftNumber = 20;
inline constexpr int LeftAmount = 25;
inline constexpr int RightMark = 37;
inline constexpr int RightNumber = 39;
inline constexpr int RightAmount = 44;
inline constexpr int AtmAmount = 56;
inline constexpr int AtmMark = 66;
inline constexpr int DepositAmount = 69;
inline constexpr int DepositMark = 79;
inline constexpr int Charge = 60; // the four values of the Other panel
} // namespace col

static_assert(kStartFunctionKey == scan::F1, "a run starts on the check list, as after F1");
static_assert(kStartCursorRow == kFirstListRow && kStartCursorColumn == col::LeftAmount,
              "a run starts on the amount of the first check slot");

enum class FieldKind { Mark, Number, Amount, Charge };
// Which of the two check columns of a page a field belongs to.
enum class CheckSide { None, Left, Right };

struct FieldSpec {
  int column;
  FieldKind kind;
  std::optional<ListId> list; // none for the Other panel
  CheckSide side;
  int width;      // characters read back from the screen and highlighted
  int digitWidth; // digits that may be typed into it; 0 where digits do nothing
  int twin;       // the same field in the other check column; None off the page
};

// clang-format off
inline constexpr FieldSpec kFields[] = {
  // column             kind               list              side              width digits twin
  {col::LeftMark,      FieldKind::Mark,   ListId::Checks,   CheckSide::Left,  1,    0,     col::RightMark},
  {col::LeftNumber,    FieldKind::Number, ListId::Checks,   CheckSide::Left,  4,    4,     col::RightNumber},
  {col::LeftAmount,    FieldKind::Amount, ListId::Checks,   CheckSide::Left,  9,    7,     col::RightAmount},
  {col::RightMark,     FieldKind::Mark,   ListId::Checks,   CheckSide::Right, 1,    0,     col::LeftMark},
  {col::RightNumber,   FieldKind::Number, ListId::Checks,   CheckSide::Right, 4,    4,     col::LeftNumber},
  {col::RightAmount,   FieldKind::Amount, ListId::Checks,   CheckSide::Right, 9,    7,     col::LeftAmount},
  {col::AtmAmount,     FieldKind::Amount, ListId::Atm,      CheckSide::None,  9,    7,     col::None},
  {col::AtmMark,       FieldKind::Mark,   ListId::Atm,      CheckSide::None,  1,    0,     col::None},
  {col::DepositAmount, FieldKind::Amount, ListId::Deposits, CheckSide::None,  9,    7,     col::None},
  {col::DepositMark,   FieldKind::Mark,   ListId::Deposits, CheckSide::None,  1,    0,     col::None},
  {col::Charge,        FieldKind::Charge, std::nullopt,     CheckSide::None,  9,    7,     col::None},
};
// clang-format on

// The field starting in this column; none for column 0 and any other column.
constexpr const FieldSpec *fieldAt(int column) {
  for (const FieldSpec &field : kFields)
    if (field.column == column)
      return &field;
  return nullptr;
}

// Width of the field in this column; any other column counts as width 1.
// (A loop of its own rather than fieldAt: GCC's -fsanitize=undefined makes
// a null test of a pointer into kFields no constant expression, and
// kCheckPageEnd needs one.)
constexpr int fieldWidth(int column) {
  for (const FieldSpec &field : kFields)
    if (field.column == column)
      return field.width;
  return 1;
}
// Digits a field takes; 0 for the marks and where no field starts.
constexpr int digitWidth(int column) {
  const FieldSpec *field = fieldAt(column);
  return field ? field->digitWidth : 0;
}
constexpr bool isKind(int column, FieldKind kind) {
  const FieldSpec *field = fieldAt(column);
  return field && field->kind == kind;
}
constexpr bool isMarkColumn(int column) {
  return isKind(column, FieldKind::Mark);
}
constexpr bool isNumberColumn(int column) {
  return isKind(column, FieldKind::Number);
}
// The amount of a list entry (not the Other panel's values).
constexpr bool isAmountColumn(int column) {
  return isKind(column, FieldKind::Amount);
}
// The list a field column belongs to; none for the Other panel and column 0.
constexpr std::optional<ListId> listOfColumn(int column) {
  const FieldSpec *field = fieldAt(column);
  return field ? field->list : std::nullopt;
}
constexpr CheckSide checkSideOf(int column) {
  const FieldSpec *field = fieldAt(column);
  return field ? field->side : CheckSide::None;
}
constexpr bool isRightCheckColumn(int column) {
  return checkSideOf(column) == CheckSide::Right;
}
// The same field in the other check column; None off the check page.
constexpr int twinColumn(int column) {
  const FieldSpec *field = fieldAt(column);
  return field ? field->twin : col::None;
}
// The column of a kind of field in one check column of the page.
constexpr int checkColumn(CheckSide side, FieldKind kind) {
  for (const FieldSpec &field : kFields)
    if (field.side == side && field.kind == kind && field.list == ListId::Checks)
      return field.column;
  return col::None;
}

// The column of a kind of field of a list; for the checks, the left check
// column's.
constexpr int listColumn(ListId list, FieldKind kind) {
  for (const FieldSpec &field : kFields)
    if (field.list == list && field.kind == kind)
      return field.column;
  return col::None;
}

// The columns the check page takes, 18 to 52, as the end of a cleared
// rectangle (one past its last column).
inline constexpr int kCheckPageLeft = col::LeftMark;
inline constexpr int kCheckPageEnd = col::RightAmount + fieldWidth(col::RightAmount);

// A field on the screen.
struct FieldPosition {
  int row, column;
  friend bool operator==(const FieldPosition &, const FieldPosition &) = default;
};

// The slot of its list that the field at (row, column) shows: the left check
// column shows checks `checkPageStart` + row - 4, the right one 20 further,
// the ATM and deposit lists slot row - 4.
constexpr int slotOfField(int pageStart, int row, int column) {
  const int offset = row - kFirstListRow;
  switch (checkSideOf(column)) {
  case CheckSide::Left:
    return pageStart + offset;
  case CheckSide::Right:
    return pageStart + kRowsPerColumn + offset;
  case CheckSide::None:
    break;
  }
  return offset;
}
inline int slotOfField(const RegisterData &reg, int row, int column) {
  return slotOfField(reg.checkPageStart, row, column);
}
// The row on which a column shows a slot, the inverse of slotOfField; off
// rows 4 to 23 when the column does not show it.
constexpr int rowOfSlot(int pageStart, int column, int slot) {
  return slot - slotOfField(pageStart, kFirstListRow, column) + kFirstListRow;
}
// The field of a kind in which the page starting at `pageStart` shows check
// slot `slot` (one of the 40 on that page).
constexpr FieldPosition checkFieldOfSlot(int pageStart, int slot, FieldKind kind) {
  const int onPage = slot - pageStart;
  const CheckSide side = onPage < kRowsPerColumn ? CheckSide::Left : CheckSide::Right;
  return {kFirstListRow + onPage % kRowsPerColumn, checkColumn(side, kind)};
}

// Row of the last check in the left column of the page starting at
// `pageStart` (the row above the list rows when the column is empty) and in
// the right column (0 when it is empty), for `checkCount` checks.
constexpr int lastLeftRowFor(int checkCount, int pageStart) {
  const int onLeft = checkCount - pageStart;
  return onLeft >= kRowsPerColumn ? kLastListRow : kFirstListRow - 1 + onLeft;
}
constexpr int lastRightRowFor(int checkCount, int pageStart) {
  const int onRight = checkCount - pageStart - kRowsPerColumn;
  if (onRight <= 0)
    return 0;
  return onRight >= kRowsPerColumn ? kLastListRow : kFirstListRow - 1 + onRight;
}
// The same for the register's checks and the page on screen.
constexpr int lastLeftRow(const RegisterData &reg) {
  return lastLeftRowFor(reg.checkCount, reg.checkPageStart);
}
constexpr int lastRightRow(const RegisterData &reg) {
  return lastRightRowFor(reg.checkCount, reg.checkPageStart);
}

// A slot of one of the lists.
struct ListSlot {
  ListId list;
  int slot;
};
// The list and slot a field shows; none for the Other panel and column 0.
inline std::optional<ListSlot> entryOfField(const RegisterData &reg, int row, int column) {
  const std::optional<ListId> list = listOfColumn(column);
  if (!list)
    return std::nullopt;
  return ListSlot{*list, slotOfField(reg, row, column)};
}

// The row of the first empty slot of the ATM or the deposit list; the last
// row when the list is full.
inline int firstEmptyEntryRow(const RegisterData &reg, ListId list) {
  const int column = listColumn(list, FieldKind::Amount);
  return std::min(rowOfSlot(reg.checkPageStart, column, listCount(reg, list)), kLastListRow);
}

// The Other panel's values, one a row in the charge column: rows 7, 9, 11
// and 13, from the top down.
struct ChargeField {
  int row;
  std::string RegisterData::*value;
};
inline constexpr ChargeField kChargeFields[] = {
    {7, &RegisterData::serviceCharge},
    {9, &RegisterData::miscellaneousCharge},
    {11, &RegisterData::automaticWithdrawal},
    {13, &RegisterData::previousBalance},
};
inline constexpr int kFirstChargeRow = kChargeFields[0].row;
inline constexpr int kLastChargeRow = kChargeFields[std::size(kChargeFields) - 1].row;
inline constexpr int kChargeRowStep = kChargeFields[1].row - kChargeFields[0].row;

// The register member a row of the Other panel shows; none on other rows.
std::string *chargeOfRow(RegisterData &reg, int row);
const std::string *chargeOfRow(const RegisterData &reg, int row);
// Up and Down in the Other panel, wrapping from the top row to the bottom
// one and back.
constexpr int chargeRowAbove(int row) {
  return row == kFirstChargeRow ? kLastChargeRow : row - kChargeRowStep;
}
constexpr int chargeRowBelow(int row) {
  return row == kLastChargeRow ? kFirstChargeRow : row + kChargeRowStep;
}

} // namespace pelkora
