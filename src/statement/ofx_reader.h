#pragma once
// OFX 1.x (SGML), OFX 2.x (XML) and QFX statements read through libofx.
//
// libofx is linked only into a small program of its own, pelkora-ofx
// (ofx/), which the program runs as a child process and which hands back
// only the lines on a pipe. So libofx and the SGML parser under it, several
// megabytes, are kept out of every start that reads no such file; and a
// damaged or hostile file that makes them crash or loop can neither crash
// nor hang the program: the child is killed at a time limit, and a child
// that is missing or fails in any way is a refusal.

#include "statement/statement.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace pelkora {

// How long the reader may take: long enough for the largest file allowed on
// a slow machine; a parser that takes longer is stuck.
inline constexpr std::chrono::milliseconds kOfxTimeLimit = std::chrono::seconds(20);

// True for bytes that start like an OFX or QFX file (after any blanks and
// byte order mark): an OFX header, an XML declaration or an <OFX> tag.
bool looksLikeOfx(std::string_view bytes);

// The directory holding libofx's DTDs (with a slash at the end), where the
// build found them, OFX_DTD_PATH names them, or libofx installs them; empty
// when none has them.
std::string ofxDtdDirectory();

// The statement's lines and its ledger balance; the reason in words when
// there are none, the file cannot be read, the reader takes longer than
// `timeLimit`, or the file lacks its closing </OFX> tag (it was cut short),
// which is looked for before libofx is run.
std::optional<std::string> readOfxStatement(std::string_view bytes, Statement &out,
                                            std::chrono::milliseconds timeLimit = kOfxTimeLimit);

} // namespace pelkora
