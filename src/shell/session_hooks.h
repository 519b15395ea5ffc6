#pragma once
// Where the run meets its session file: after each answered key, before the
// run leaves or stops, and at the save at quit.

#include "core/context.h"

#include <string>
#include <vector>

namespace pelkora {

// The part of the register the session keeps, as the save would write it:
// an entry opened by Ins and left blank is not part of it.
SessionRegister sessionNow(const Context &ctx);
// Starts keeping the session of a run from the register now on screen;
// `filesThere` are the session files the start found.
void beginRunSession(Context &ctx, std::vector<std::string> filesThere = {});
// The same for a run that carries on with an earlier run's work, now in the
// register and on screen: the session file written anew with it.
void carryOnRunSession(Context &ctx, std::vector<std::string> filesThere = {});
// After each key, before its answer is shown: a change of the register
// goes into the session file, and its flush is left to the first pause in
// the typing (a flush that is overdue is made now).
void keepSession(Context &ctx);
// The flushed session file brought up to date now: before a suspend, a
// hang-up or a termination, and when the flush is due.
void flushSessionNow(Context &ctx);
// What the save at quit writes of the session in its change.
std::vector<FileBytes> sessionAtQuit(Context &ctx);
// After the quit, or as soon as its save has gone through; `saved` when
// its save took effect.
void endRunSession(Context &ctx, bool saved);

} // namespace pelkora
