#pragma once
// The unsaved work of an earlier run, offered back at the next start.

#include "core/context.h"

#include <string>
#include <string_view>

namespace pelkora {

// Between the title and the main screen: when .pelkora/ holds a session that
// differs from what the data files give, opens a box that asks whether to
// carry on with it. Y puts it into the register; N sets it aside. A damaged
// or foreign session is set aside with a one-line message that waits for a
// key. Once the box is answered (at once when there is none to show) the
// main screen is drawn, with the cursor where the work carried on with
// stood, and the session of this run begun. Shows nothing and changes
// nothing when there is no session.
void recoverSession(Context &ctx);
// On the main screen as start-up drew it: the check page and the field
// under the cursor put where `at` says, where the lists have that field;
// otherwise nothing changes.
void resumeWhereWorkStood(Context &ctx, const SessionCursor &at);

// The register as start-up makes it from the data files' content: the
// proposed number placed, as the main screen would.
SessionRegister startedFrom(RegisterData reg);
// The same for a session carried on with beside the data files' register
// `files`: what the main screen would show of it and a save would write,
// and the statement the work was begun with.
SessionRegister offeredFrom(const SessionRegister &part, const RegisterData &files);
// The work `offered` holds beyond `files`, in the one wording every place
// that names it uses: unsavedWork's words, `ending` after them, then, where
// the work was begun with a statement file the run is not given, the file
// (kept by its end where it is long), so that it can be given.
std::string workInWords(const SessionRegister &offered, const SessionRegister &files,
                        std::string_view ending, bool statementGiven);

} // namespace pelkora
