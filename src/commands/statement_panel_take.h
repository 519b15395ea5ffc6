#pragma once
// A line of the statement the register lacks taken into it from the
// statement's panel: as a ticked entry of its list, or into F7's
// miscellaneous charge.

#include "core/context.h"

#include <cstddef>

namespace pelkora {

// Y: the line into the register as a ticked entry. False when the register
// cannot take it.
bool addLine(Context &ctx, std::size_t index);

// C: a debit that names no check into F7's miscellaneous charge, for a
// charge the file does not mark as one. False for a credit, a check, or a
// total the field cannot hold.
bool addAsCharge(Context &ctx, std::size_t index);

// Y on an older line, the second time: the entry it would tick is ticked
// where it is there unticked; otherwise the line is added as Y adds one the
// register lacks, and a charge's goes into F7's miscellaneous charge, this
// month's charges being the service charge already.
bool takeOlderLine(Context &ctx, std::size_t index);

} // namespace pelkora
