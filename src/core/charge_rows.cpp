#include "core/charge_rows.h"

#include "core/field_map.h"
#include "core/primitives.h"
#include "core/screen_layout.h"

#include <algorithm>
#include <string>

namespace pelkora {

namespace {

// Columns 25..70 of a value row: the label and the room its value may take.
constexpr int kRowEnd = kOtherPanel.right - 1; // the frame stands in the panel's right column
constexpr int kRowWidth = kRowEnd - kChargeLabelColumn + 1;
// A 9-character value ends in column 68; a negative form's ">" in 69.
constexpr int kFieldEnd = col::Charge + fieldWidth(col::Charge) - 1;
// The label ends in column 56; a value reaching further left than column 58
// pushes the leader aside, one blank kept before the value.
constexpr int kRoomStart = 58;

// The value rows of the field map, from the top down, with their labels.
struct ChargeRow {
  ChargeField field;
  std::string_view label;
  std::size_t wordsLength; // the label without its dot leader
};

constexpr ChargeRow kValueRows[] = {
    {kChargeFields[0], "Service Charge . . . . . . . . .", 14},
    {kChargeFields[1], "Miscellaneous Charge . . . . . .", 20},
    {kChargeFields[2], "Automatic Withdrawal . . . . . .", 20},
    {kChargeFields[3], "Previous Balance . . . . . . . .", 16},
};
static_assert(std::size(kValueRows) == std::size(kChargeFields));

const ChargeRow *findRow(int row) {
  for (const ChargeRow &r : kValueRows)
    if (r.field.row == row)
      return &r;
  return nullptr;
}

int valueColumn(const ChargeRow &r, std::string_view value) {
  const int length = static_cast<int>(value.size());
  if (length <= fieldWidth(col::Charge))
    return col::Charge;
  const int end = kFieldEnd + (value.back() == '>' ? 1 : 0);
  // Aligned with the field's digits as long as the label's words keep a
  // blank after them; beyond that the text starts there and is cut at the
  // frame.
  return std::max(end - length + 1, kChargeLabelColumn + static_cast<int>(r.wordsLength) + 1);
}

std::string rowText(const ChargeRow &r, std::string_view value) {
  std::string text(r.label);
  text.resize(kRowWidth, ' ');
  const int start = valueColumn(r, value);
  // The leader gives way to a value that needs its columns, with one blank
  // kept between them; a value is cut only at the frame.
  const auto at = [](int column) { return static_cast<std::size_t>(column - kChargeLabelColumn); };
  for (int column = start - 1; column < kRoomStart; ++column)
    text[at(column)] = ' ';
  const std::string_view shown = leading(value, kRowEnd - start + 1);
  text.replace(at(start), shown.size(), shown);
  return text;
}

} // namespace

int chargeValueColumn(int row, std::string_view value) {
  const ChargeRow *r = findRow(row);
  return r ? valueColumn(*r, value) : col::Charge;
}

std::string chargeRowText(int row, std::string_view value) {
  const ChargeRow *r = findRow(row);
  return r ? rowText(*r, value) : std::string();
}

bool chargeValueShown(const Context &ctx, int row, std::string_view stored) {
  const ChargeRow *r = findRow(row);
  if (!r)
    return false;
  int column = kChargeLabelColumn;
  for (const char expected : rowText(*r, stored)) {
    const auto ch = ctx.console.readScreenChar(row, column++);
    if (!ch || static_cast<char>(*ch) != expected)
      return false;
  }
  return true;
}

bool wideChargeValueShown(const Context &ctx, int row) {
  const std::string *value = chargeOfRow(ctx.reg, row);
  return value && value->size() > static_cast<std::size_t>(fieldWidth(col::Charge)) &&
         chargeValueShown(ctx, row, *value);
}

void clearChargeValueRoom(Context &ctx, int row) {
  const ChargeRow *r = findRow(row);
  if (!r)
    return;
  printAt(ctx, row, kChargeLabelColumn, rowText(*r, ""));
}

} // namespace pelkora
