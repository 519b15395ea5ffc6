#pragma once
// The bank's statement in the program: its lines matched and ticked at
// start, the panel that shows why each entry was ticked, what differs and
// what the register lacks (and adds a missing line with Y or C), and the
// closing balance beside the summary's balances.

// The closing balance's words, which the summary and the quit show, are
// those of the panel too.
#include "commands/statement_panel_balance.h"
#include "core/context.h"
#include "core/panel.h"

#include <string>
#include <string_view>

namespace pelkora {

// A statement text (UTF-8, as cleanText makes it) in the code page the
// screen shows; characters it lacks become "?".
std::string screenText(std::string_view utf8);

// Matches the loaded statement with the register just read and sets its
// ticks and service charge; before the main screen is drawn. Where the
// work carried on with was begun with a statement, its ticks stand and
// none is made afresh: with the same file, what the user decided about its
// lines is as it was; with another, the panel says so first.
void tickFromStatement(Context &ctx);

// The panel, until Esc: the lines whose amounts differ, those the register
// lacks and those older than the last reconcile, then per list the entries
// the file ticked with the line and the rule that matched (and those
// unticked or added since), the charges as F7 holds them, the lines
// reconciled before by the month they were, the file's period, the CSV
// columns it was read by, and the bank's closing balance beside the
// statement balance, or why the file gives none. Y adds the highlighted
// line the register lacks as a ticked entry (a debit with a check number as
// a check, another debit as an ATM withdrawal, a credit as a deposit); C
// adds a debit without a check number to F7's miscellaneous charge; a full
// list, or an amount or number the register cannot hold, beeps. On an older
// line the first Y or C only asks and the same key again takes it, Y
// ticking the entry it would tick where that is there unticked. Up, Down
// and N move the highlight, PgUp and PgDn a page. Opened only while a
// statement is loaded.
extern const Panel kBankStatementPanel;
// Opens it; nothing without a statement.
void showStatementPanel(Context &ctx);

// F12: closes an open F7, F8 or F9 panel as Esc would, commits the field
// under the cursor as a function key does, matches the file again with the
// lists as they stand (ticking nothing) and shows the panel; without a
// statement it does nothing at all.
void reopenStatementPanel(Context &ctx);

} // namespace pelkora
