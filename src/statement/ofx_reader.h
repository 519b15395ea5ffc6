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
//
// What libofx is given is the copy ofx_scan.h makes, kept in memory; the
// temporary copy libofx makes of it goes into a directory of the program's
// own, removed after the read however it ends, and by the next read where
// the program was killed outright (ofx_directory.h). The reader dies with the
// program, and a request to end the program while it reads (Ctrl+C, kill,
// a closed terminal) ends it once the reader and the copies are gone.
//
// Here the file is scanned and the reader found; the child is run in
// ofx_child.h and its answer read into the statement in ofx_answer_read.h.

#include "statement/statement.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelkora {

// How long the reader may take: long enough for the largest file allowed on
// a slow machine; a parser that takes longer is stuck.
inline constexpr std::chrono::milliseconds kOfxTimeLimit = std::chrono::seconds(20);
// A read that takes longer than this is said to be going on, so that the
// terminal is not left blank without a word.
inline constexpr std::chrono::milliseconds kOfxSlowRead = std::chrono::milliseconds(500);

struct OfxReadOptions {
  // The account to read, by its number (ACCTID), in a file that holds
  // several; empty for a file of one.
  std::string account;
  std::chrono::milliseconds timeLimit = kOfxTimeLimit;
  std::chrono::milliseconds slowAfter = kOfxSlowRead;
  // Called once when the read has taken `slowAfter`; may be empty.
  std::function<void()> onSlowRead;
};

// True for bytes that start like an OFX or QFX file (after any blanks and
// byte order mark): an OFX header, an XML declaration or an <OFX> tag.
bool looksLikeOfx(std::string_view bytes);

// The directory holding libofx's DTDs (with a slash at the end), where the
// build found them, OFX_DTD_PATH names them, or libofx installs them; empty
// when none has them.
std::string ofxDtdDirectory();

// The statement's lines and its ledger balance (or why there is none, in
// out.noClosingBalance). The reason in words when the file is refused: it
// lacks its closing </OFX> tag (it was cut short), holds more transactions
// than kMaxStatementLines, an amount or a date that is none (these three
// seen before libofx runs), holds no statement or no transactions, is an
// investment statement, holds several accounts and none is chosen (or not
// the one chosen), the reader cannot run, fails or takes longer than the
// time limit, or the read was interrupted by a request to end.
std::optional<std::string> readOfxStatement(std::string_view bytes, Statement &out,
                                            const OfxReadOptions &options = {});

} // namespace pelkora
