#include "commands/charges.h"

#include <algorithm>
#include <string>

namespace pelkora {

namespace {

// Columns 25..70 of a value row: the label and the room its value may take.
constexpr int kLabelColumn = 25;
constexpr int kRowEnd = 70; // the frame stands in column 71
constexpr int kRowWidth = kRowEnd - kLabelColumn + 1;
// A 9-character value ends in column 68; a negative form's ">" in 69.
constexpr int kFieldEnd = kChargeColumn + 8;
// The label ends in column 56; a value reaching further left than column 58
// pushes the leader aside, one blank kept before the value.
constexpr int kRoomStart = 58;

struct ChargeRow {
  int row;
  std::string_view label;
  std::size_t wordsLength; // the label without its dot leader
  std::string RegisterData::*value;
};

constexpr ChargeRow kValueRows[] = {
    {7, "Service Charge . . . . . . . . .", 14, &RegisterData::serviceCharge},
    {9, "Miscellaneous Charge . . . . . .", 20, &RegisterData::miscellaneousCharge},
    {11, "Automatic Withdrawal . . . . . .", 20, &RegisterData::automaticWithdrawal},
    {13, "Previous Balance . . . . . . . .", 16, &RegisterData::previousBalance},
};

const ChargeRow *findRow(int row) {
  for (const ChargeRow &r : kValueRows)
    if (r.row == row)
      return &r;
  return nullptr;
}

int valueColumn(const ChargeRow &r, std::string_view value) {
  const int length = static_cast<int>(value.size());
  if (length <= 9)
    return kChargeColumn;
  const int end = kFieldEnd + (value.back() == '>' ? 1 : 0);
  // Aligned with the field's digits as long as the label's words keep a
  // blank after them; beyond that the text starts there and is cut at the
  // frame.
  return std::max(end - length + 1, kLabelColumn + static_cast<int>(r.wordsLength) + 1);
}

std::string rowText(const ChargeRow &r, std::string_view value) {
  std::string text(r.label);
  text.resize(kRowWidth, ' ');
  const int start = valueColumn(r, value);
  // The leader gives way to a value that needs its columns, with one blank
  // kept between them; a value is cut only at the frame.
  for (int column = start - 1; column < kRoomStart; ++column)
    text[column - kLabelColumn] = ' ';
  const std::size_t shown = std::min<std::size_t>(value.size(), kRowEnd - start + 1);
  text.replace(start - kLabelColumn, shown, value.substr(0, shown));
  return text;
}

} // namespace

std::string chargeRowText(int row, std::string_view value) {
  const ChargeRow *r = findRow(row);
  return r ? rowText(*r, value) : std::string();
}

int chargeValueColumn(int row, std::string_view value) {
  const ChargeRow *r = findRow(row);
  return r ? valueColumn(*r, value) : kChargeColumn;
}

void showChargesPanel(Context &ctx) {
  Console &con = ctx.console;
  for (const ChargeRow &r : kValueRows) {
    con.placeCursor(r.row, kLabelColumn);
    con.printText(rowText(r, ctx.reg.*r.value), true);
  }
  ctx.reg.cursorRow = kValueRows[0].row;
}

bool chargeValueShown(const Context &ctx, int row, std::string_view stored) {
  const ChargeRow *r = findRow(row);
  if (!r)
    return false;
  const std::string expected = rowText(*r, stored);
  for (int i = 0; i < kRowWidth; ++i) {
    const auto ch = ctx.console.readScreenChar(row, kLabelColumn + i);
    if (!ch || static_cast<char>(*ch) != expected[i])
      return false;
  }
  return true;
}

void clearChargeValueRoom(Context &ctx, int row) {
  const ChargeRow *r = findRow(row);
  if (!r)
    return;
  printAt(ctx, row, kLabelColumn, rowText(*r, ""));
}

} // namespace pelkora
