#pragma once
// Keeping the session file of a run up to date as the register changes.

#include "core/context.h"
#include "storage/generations.h"

#include <chrono>
#include <optional>
#include <string>

namespace pelkora {

// How long a change may stay in the latest file before it is flushed to
// disk: what a power cut may lose.
inline constexpr std::chrono::seconds kSessionFlushDelay{2};

// Starts keeping the session of a run from the register now on screen. A
// recovered session goes on from the `sequence` of the file it came from.
void beginSession(Context &ctx, std::optional<std::uint64_t> sequence = std::nullopt);
// After each answered key: a change of the register goes into the latest
// file at once, once the key's answer is on screen; a flush that is due is
// made.
void keepSession(Context &ctx);
// Brings the flushed session file up to date now: before a suspend, a
// hang-up or a termination, and when the flush is due.
void flushSession(Context &ctx);
// When the next flush is due; nothing while the files are up to date, so
// that an idle run waits for keys alone.
std::optional<std::chrono::steady_clock::time_point> sessionDeadline(const Context &ctx);
// What the save at quit does with the session: the register as it stands
// kept beside the set the save replaces, the session files emptied (only
// this run's own: a file it left alone stays alone).
SessionAtSave sessionAtSave(Context &ctx);
// After the save at quit: the emptied session files removed; nothing more
// is kept.
void endSession(Context &ctx);
// "2026-12-31 09:30", the moment a session write records.
std::string sessionMoment(const std::tm &when);

} // namespace pelkora
