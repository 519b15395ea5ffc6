#pragma once
// The fields of the main screen and of the Other panel, read back from the
// screen; the highlight that shows the field under the cursor; the arrow keys.
// What each column is, and which slot a field shows, is in the field map.

#include "core/context.h"
#include "core/field_map.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pelkora {

// Blanks only, or empty. Code 0 characters are not blanks.
bool isBlank(std::string_view text);
// The field's text as the screen shows it; empty for column 0. A list's
// number or amount never written (code 0) reads as blanks.
std::string readField(const Context &ctx, int row, int column);
// Shows the field as the cursor: blinking text on the cursor colour.
void highlightField(Context &ctx, int row, int column);
// Shows the field in the text colours again, its text unchanged.
void showFieldPlain(Context &ctx, int row, int column);

// The field under the cursor reads blank.
bool blankUnderCursor(const Context &ctx);
// The entry under the cursor is one of its list's (its slot is below the
// count); false for the Other panel and the no-field state.
bool inListUnderCursor(const Context &ctx);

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
