#pragma once
// The value rows of the Other panel: service charge, miscellaneous charge,
// automatic withdrawal and previous balance, each a label and a value.
//
// Each value has a 9-column field at column 60. A stored value wider than
// that (a negative previous balance "<···123.45>", or one of 100,000.00 or
// more) is shown whole, its digits in the columns a 9-character amount uses:
// it reaches into the columns beside the field, 57..59 and 69, and when
// wider still over the label's dot leader, which gives way.

#include "core/context.h"

#include <string>
#include <string_view>

namespace pelkora {

// Where each row's label starts.
inline constexpr int kChargeLabelColumn = 25;

// First column from which the panel shows a stored value on that row.
int chargeValueColumn(int row, std::string_view value);
// The row from its label's first column to the frame, showing `value`;
// empty for a row that holds no value.
std::string chargeRowText(int row, std::string_view value);

// True while the row still shows its stored value exactly as the panel drew
// it (only colours may differ): nothing was typed over it. Storing the field
// must then keep the stored value as it is, whatever its width.
bool chargeValueShown(const Context &ctx, int row, std::string_view stored);
// The same for the row's own stored value when it is wider than the field:
// it is kept whole, and its digits cannot be taken back one by one.
bool wideChargeValueShown(const Context &ctx, int row);
// Puts the row's label back and blanks the columns around the field, so
// that no character of a wider stored value stays beside a value typed into
// the field. Leaves the text colours set.
void clearChargeValueRoom(Context &ctx, int row);

} // namespace pelkora
