#pragma once
// The help viewer: the help file page by page on the whole screen.

#include "core/context.h"
#include "register/slots.h"

#include <string>
#include <string_view>

namespace pelkora {

inline constexpr std::string_view kHelpFileName = "PelkDoc.hlp";
// Slots 1..136 hold the lines of the help file; slot 0 stays empty.
inline constexpr int kHelpSlots = 137;
using HelpLines = Slots<std::string, kHelpSlots>;

// Pages through the help file until Esc; the caller redraws the main screen.
// The file is read afresh from ctx.dataDir at every call; when it is missing
// or cannot be read, the built-in text is shown instead.
void showHelp(Context &ctx);

// The help text built into the program: the repository's help file as it
// was when the program was built.
std::string builtInHelpText();

// Splits help text into the viewer's slots. CR LF, LF and a lone CR each end
// a line; lines past the 136th are dropped, and each line is cut to the 79
// characters that fit between column 2 and the screen's edge.
HelpLines splitHelpText(std::string_view text);

} // namespace pelkora
