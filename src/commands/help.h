#pragma once
// The help viewer: the help file page by page on the whole screen.

#include "core/context.h"
#include "core/panel.h"
#include "register/slots.h"

#include <string>
#include <string_view>

namespace pelkora {

inline constexpr std::string_view kHelpFileName = "PelkDoc.hlp";
// Slots 1..136 hold the lines of the help file; slot 0 stays empty.
inline constexpr int kHelpSlots = 137;
using HelpLines = Slots<std::string, kHelpSlots>;

// F10: the help file on the whole screen, page by page, until Esc brings
// the main screen back with the cursor where it was. The file is read afresh
// from ctx.dataDir each time it opens; when it is missing or cannot be read,
// the built-in text is shown instead. Enter and PgDn turn to the next page,
// PgUp to the one before (from the last to the first and back); any other
// key draws the page again.
extern const Panel kHelpPanel;

// The help text built into the program: the repository's help file as it
// was when the program was built.
std::string builtInHelpText();

// Splits help text into the viewer's slots. CR LF, LF and a lone CR each end
// a line; lines past the 136th are dropped, and each line is cut to the 79
// characters that fit between column 2 and the screen's edge.
HelpLines splitHelpText(std::string_view text);

} // namespace pelkora
