#include "lists/numbering.h"

#include "core/fields.h"
#include "lists/paging.h"
#include "register/check_number.h"

namespace pelkora {

namespace {

// The number an empty last page opens with.
std::string pageOpeningNumber(const RegisterData &reg) {
  if (reg.checkCount == 0) {
    // A register whose checks were all reconciled goes on from the number
    // carried over from last month.
    const FixedText<4> &carried = nextNumberSlot(reg);
    return checkNumberValue(carried.view()) > 0 ? carried.text() : " 100";
  }
  return std::to_string(
      numberAfter(checkNumberValue(reg.checks[reg.checkCount - 1].number.view())));
}

void openEmptyPage(Context &ctx) {
  RegisterData &reg = ctx.reg;
  reg.cursorRow = kFirstListRow;
  printField(ctx, kFirstListRow, col::LeftNumber, pageOpeningNumber(reg));
  reg.checks[reg.checkPageStart].number.store(readField(ctx, kFirstListRow, col::LeftNumber));
}

} // namespace

std::string proposeNextNumber(Context &ctx, int row, int column) {
  RegisterData &reg = ctx.reg;
  if (!isAmountColumn(column) || checkSideOf(column) == CheckSide::None)
    return std::string();
  const int current = slotOfField(reg, row, column);
  if (current < 0 || current >= kMaxChecks)
    return std::string();
  FixedText<4> &next = reg.checks[current + 1].number;
  const int kept = checkNumberValue(next.view());
  const std::string proposal = fourDigits(
      kept > 0 ? kept : numberAfter(checkNumberValue(reg.checks[current].number.view())));
  next.store(proposal);
  return proposal;
}

void proposeInto(Context &ctx, FieldPosition from, FieldPosition into) {
  // Where nothing is proposed the field keeps what it shows.
  const std::string proposal = proposeNextNumber(ctx, from.row, from.column);
  if (!proposal.empty())
    printField(ctx, into.row, into.column, proposal);
}

std::optional<FieldPosition> proposedNumberField(const RegisterData &reg) {
  if (reg.checkCount >= kMaxChecks || reg.checkPageStart != lastPageStart(reg))
    return std::nullopt;
  return checkFieldOfSlot(reg.checkPageStart, reg.checkCount, FieldKind::Number);
}

void showProposedNumber(Context &ctx) {
  const auto field = proposedNumberField(ctx.reg);
  const FixedText<4> &number = nextNumberSlot(ctx.reg);
  if (field && !number.neverWritten())
    printField(ctx, field->row, field->column, number.view());
}

namespace {

// From an amount column: the amount field of the first empty slot, with the
// number after the check before it proposed into its number field. `left`
// and `right` are the rows of the last checks in each column.
void placeFromAmount(Context &ctx, int left, int right) {
  RegisterData &reg = ctx.reg;
  int &row = reg.cursorRow;
  int &column = reg.cursorColumn;
  if (column == col::LeftAmount) {
    if (left == kFirstListRow - 1)
      return openEmptyPage(ctx);
    if (left < kLastListRow) {
      proposeInto(ctx, {left, col::LeftAmount}, {left + 1, col::LeftNumber});
      row = left + 1;
      return;
    }
    if (right == 0) {
      proposeInto(ctx, {kLastListRow, col::LeftAmount}, {kFirstListRow, col::RightNumber});
      column = col::RightAmount;
      row = kFirstListRow;
      return;
    }
    column = col::RightAmount;
  }
  row = right;
  if (reg.checkCount < kMaxChecks) {
    proposeInto(ctx, {right, col::RightAmount}, {right + 1, col::RightNumber});
    row = right + 1;
  }
}

// From a mark or number column: the number field of the first empty slot.
void placeFromNumber(Context &ctx, int left, int right) {
  int &row = ctx.reg.cursorRow;
  int &column = ctx.reg.cursorColumn;
  if (column == col::RightMark || column == col::RightNumber) {
    row = right;
    return;
  }
  if (left == kFirstListRow - 1)
    return openEmptyPage(ctx);
  if (left < kLastListRow) {
    row = left;
    return;
  }
  if (right == 0) { // a full left column: as from its amount column
    column = col::LeftAmount;
    return placeFromAmount(ctx, left, right);
  }
  column = twinColumn(column);
  row = right;
}

} // namespace

void placeAtFirstEmptySlot(Context &ctx) {
  RegisterData &reg = ctx.reg;
  // The first empty slot is on the last page only; on any other page this
  // would propose into a check of the next page and leave the list area.
  if (reg.checkPageStart != lastPageStart(reg))
    return;
  const int left = lastLeftRow(reg);
  const int right = lastRightRow(reg);
  int &column = reg.cursorColumn;
  // The right column's fields need a check in that column; without one the
  // same field of the left column is meant.
  if (isRightCheckColumn(column) && right == 0)
    column = twinColumn(column);
  switch (column) {
  case col::LeftMark:
  case col::LeftNumber:
  case col::RightMark:
  case col::RightNumber:
    return placeFromNumber(ctx, left, right);
  case col::LeftAmount:
  case col::RightAmount:
    return placeFromAmount(ctx, left, right);
  default:
    return;
  }
}

} // namespace pelkora
