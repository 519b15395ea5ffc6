#pragma once
// The reconciliation screen: frame, banner, function-key menu, notice line,
// the check page and the ATM and deposit lists, drawn from the register.

#include "core/context.h"

#include <string>

namespace pelkora {

// Clears the screen, draws frame, banner, menu and notice line, then blanks
// the list area. Hides the text cursor for good.
void drawMainFrame(Context &ctx);
// Column headers, the checks of the page on screen, the page indicator. Only
// rows that hold checks are drawn; clearing the others is the caller's task.
void drawCheckColumns(Context &ctx);
// "Page " and the page digit, the digit blinking.
void drawPageIndicator(Context &ctx);
// Blanks the check page, rows 4 to 23 of both check columns.
void clearCheckColumns(Context &ctx);
// The same as drawCheckColumns, drawn as for a different number of checks, so that rows past the
// count (an entry pushed down, the proposed number) show too.
void drawCheckColumnsAsIf(Context &ctx, int checkCount);
// Entries of the ATM or deposit list on rows 4 to count + 3 (23 at most).
void drawEntriesAsIf(Context &ctx, ListId list, int count);
// The rows of the ATM list, in the colours the caller left set.
void drawAtmList(Context &ctx);
// The rows of the deposit list, in the colours the caller left set.
void drawDepositList(Context &ctx);
// "1" to "5" for the page start on screen; empty for any other value.
std::string pageDigit(const RegisterData &reg);
// The page and cursor column of the first empty check slot, from the count.
void selectStartPage(Context &ctx);
// Puts the proposed next number beside the first empty slot and highlights it.
void placeStartCursor(Context &ctx);
// The whole screen from the register as start-up shows it: frame, the page of
// the first empty check slot with the cursor there, the ATM and deposit lists.
void drawMainScreen(Context &ctx);

} // namespace pelkora
