#pragma once
// Ins opens a blank entry before the one under the cursor, Del removes the
// entry under the cursor; discarding throws an inserted blank entry away.

#include "core/context.h"

namespace pelkora {

void insertEntry(Context &ctx);
void deleteEntry(Context &ctx);
// Removes a blank entry the cursor leaves, leaving the count as it was.
void discardBlankEntry(Context &ctx);

} // namespace pelkora
