#pragma once
// The fields of the main screen and of the Other panel, read back from the
// screen; the highlight that shows the field under the cursor; the arrow keys.

#include "core/context.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pelkora {

// Width of the field starting in this column: 4 for check numbers, 9 for
// amounts and the Other panel, 1 for anything else.
int fieldWidth(int column);
// Blanks only, or empty. Code 0 characters are not blanks.
bool isBlank(std::string_view text);
// The field's text as the screen shows it; empty for column 0. A list's
// number or amount never written (code 0) reads as blanks.
std::string readField(const Context &ctx, int row, int column);
// Shows the field as the cursor: blinking text on the cursor colour.
void highlightField(Context &ctx, int row, int column);
// Shows the field in the text colours again, its text unchanged.
void showFieldPlain(Context &ctx, int row, int column);

// Which list a field column belongs to, and the slot the field at that row
// shows; false for the Other panel and the no-field state.
bool listOfColumn(int column, ListId &list);
int slotOfField(const RegisterData &reg, int row, int column);

// The arrow keys: commit or discard the field left, move, highlight.
void moveCursor(Context &ctx, std::uint8_t scanCode);
// Up and Down by the movement tables; no highlight drawn.
void moveVertically(Context &ctx, std::uint8_t scanCode);
// Left and Right by the movement table; no highlight drawn.
void moveHorizontally(Context &ctx, std::uint8_t scanCode);

} // namespace pelkora
