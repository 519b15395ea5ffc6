#pragma once
// OFX 1.x (SGML), OFX 2.x (XML) and QFX statements read through libofx.
//
// libofx and the SGML parser under it are large, print to the terminal and
// change the process's environment; a damaged or hostile file must not be
// able to crash or hang the program with the user's register in it, and
// every start would pay for loading them. So the library is linked only into
// a small program of its own, pelkora-ofx, which the program runs as a child
// process with a time limit and which hands back only the lines on a pipe; a
// child that is missing or fails in any way is a refusal.

#include "statement/statement.h"

#include <optional>
#include <string>
#include <string_view>

namespace pelkora {

// True for bytes that start like an OFX or QFX file (after any blanks and
// byte order mark): an OFX header, an XML declaration or an <OFX> tag.
bool looksLikeOfx(std::string_view bytes);

// The directory holding libofx's DTDs (with a slash at the end), where the
// build found them, OFX_DTD_PATH names them, or libofx installs them; empty
// when none has them.
std::string ofxDtdDirectory();

// The statement's lines and its ledger balance; the reason in words when
// there are none, the file cannot be read or it lacks its closing </OFX>
// tag (it was cut short), which is looked for before libofx is run.
std::optional<std::string> readOfxStatement(std::string_view bytes, Statement &out);

} // namespace pelkora
