#pragma once
// Ins opens a blank entry before the one under the cursor, Del removes the
// entry under the cursor; discarding throws an inserted blank entry away.

#include "core/context.h"

namespace pelkora {

void insertEntry(Context &ctx);
void deleteEntry(Context &ctx);
// Removes a blank entry the cursor leaves, leaving the count as it was.
void discardBlankEntry(Context &ctx);

// True when the slot is an entry opened by Ins and not yet given an amount.
bool isInsertedEntry(const Context &ctx, ListId list, int slot);
// An amount went into the inserted entry: it is an ordinary entry now.
void forgetInsertedEntry(Context &ctx, ListId list, int slot);
// The register without the entries opened by Ins and never given an amount:
// what the quit saves, so that none of them is written.
RegisterData withoutInsertedEntries(const Context &ctx);

} // namespace pelkora
