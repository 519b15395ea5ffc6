#pragma once
// The unsaved work of an earlier run, offered back at the next start.

#include "core/context.h"

namespace pelkora {

// Between the title and the main screen: when .pelkora/ holds a session that
// differs from what the data files give, asks whether to carry on with it.
// Y puts it into the register; N sets it aside. A damaged or foreign
// session is set aside with a one-line message. Then the session of this
// run is begun. Shows nothing and changes nothing when there is no session.
void recoverSession(Context &ctx);

// The register as start-up makes it from the data files' content: the
// proposed number placed, as the main screen would.
SessionRegister startedFrom(RegisterData reg);

} // namespace pelkora
