#pragma once
// The list of what may explain the difference from the bank, over the
// summary: each cause names the entry (list, place, number, amount), the
// value of the Other panel or the statement's line to look at, most likely
// first. It changes nothing: the user ticks and types as always.

#include "core/context.h"
#include "core/panel.h"

namespace pelkora {

// E on the summary, with a difference. Up and Down move the list by one
// cause, PgUp and PgDn by a page; Esc shows the summary again; any other
// key beeps.
extern const Panel kDifferenceCausesPanel;

} // namespace pelkora
