#pragma once
// The arrow keys: the movement rules of each column, and the steps of them
// that Enter takes as well.

#include "core/context.h"

#include <cstdint>

namespace pelkora {

// The arrow keys: commit or discard the field left, move, highlight.
void moveCursor(Context &ctx, std::uint8_t scanCode);
// Up and Down by the movement tables; no highlight drawn.
void moveVertically(Context &ctx, std::uint8_t scanCode);
// Left and Right by the movement table; no highlight drawn.
void moveHorizontally(Context &ctx, std::uint8_t scanCode);

// Steps of the movement rules that Enter takes as well, on the field under
// the cursor; no highlight drawn.
// A blank field's entry thrown away (discard) or removed (delete) when it is
// in its list, the field then shown plain with what moved up into its row;
// outside the list the key is refused.
void discardOrBeep(Context &ctx);
void deleteOrBeep(Context &ctx);
void deleteAndShowPlain(Context &ctx);
// Commits the field and moves to a column of the same row.
void commitAndGoTo(Context &ctx, int column);
// Commits the field and moves down one row.
void commitAndGoDown(Context &ctx);
// A check amount above the last row: the number of the next check proposed
// into the row below, the amount committed, the cursor down one row.
void completeCheckAndGoDown(Context &ctx);
// A check amount on the last row of the left column: committed, the next
// number proposed at the top of the right column, the cursor to its amount.
void completeLeftColumn(Context &ctx);

} // namespace pelkora
