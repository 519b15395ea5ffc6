#pragma once
// The fields of the main screen and of the Other panel: read back from the
// screen, shown with or without the highlight of the cursor, and stored or
// committed into the register. The screen is the working copy of the field
// being typed; the register changes only when a field is stored. What each
// column is, and which slot a field shows, is in the field map.

#include "core/context.h"
#include "core/field_map.h"

#include <string>
#include <string_view>

namespace pelkora {

// Blanks only, or empty. Code 0 characters are not blanks.
bool isBlank(std::string_view text);
// The field's text as the screen shows it; empty for column 0. A list's
// number or amount never written (code 0) reads as blanks.
std::string readField(const Context &ctx, int row, int column);
// Shows `text` in the field at (row, column) in the text colours as the field
// would hold it: cut to the field's width, a shorter text filled out with
// blanks. Fields are read back from the screen, so a shorter text printed
// over one would leave the end of what stood there and be read with it.
void printField(Context &ctx, int row, int column, std::string_view text);
// Shows the field as the cursor: blinking text on the cursor colour.
void highlightField(Context &ctx, int row, int column);
// Shows the field in the text colours again, its text unchanged.
void showFieldPlain(Context &ctx, int row, int column);

// The field under the cursor reads blank.
bool blankUnderCursor(const Context &ctx);
// The entry under the cursor is one of its list's (its slot is below the
// count); false for the Other panel and the no-field state.
bool inListUnderCursor(const Context &ctx);

void clearEntryBuffer(Context &ctx);
// Stores the field's screen text when it is not blank; an amount committed
// into the first empty slot or the inserted entry counts it into its list.
void commitField(Context &ctx, int row, int column);
// Stores the field's screen text unconditionally.
void storeField(Context &ctx, int row, int column);
// The same two for the field under the cursor.
void commitFieldUnderCursor(Context &ctx);
void storeFieldUnderCursor(Context &ctx);
// Commits the field under the cursor unless it is the Other panel's: once
// that panel is closed, its column would read the lists into a charge.
void commitUnlessOtherPanel(Context &ctx);

// True when the slot is an entry opened by Ins and not yet given an amount.
bool isInsertedEntry(const Context &ctx, ListId list, int slot);
// An amount went into the inserted entry: it is an ordinary entry now.
void forgetInsertedEntry(Context &ctx, ListId list, int slot);

} // namespace pelkora
