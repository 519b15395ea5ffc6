#pragma once
// pelkora --read-statement FILE [DIR]: the statement file read as a run
// would read it and printed as a table, without a terminal, for a user to
// see what a new bank's file gives; with the account's directory, which of
// its lines the account reconciled before and which are older than the
// last reconcile. Nothing is written.

#include "shell/options.h"
#include "statement/load.h"

#include <string>

namespace pelkora {

// What the run prints and the exit status it ends with: the table on
// standard output and 0, or the refusal a --statement run gives the file
// (or of a directory that is none), one line for standard error, and 1.
struct StatementReading {
  int status = 0;
  std::string output;
  std::string error;
};

StatementReading readStatementOnly(const Options &options);

// How the command line asks the statement file to be read, for --statement
// and --read-statement alike: a long read of an OFX file is said on
// standard error, the terminal not being the program's yet.
StatementOptions statementOptions(const Options &options);

// The line that refuses a statement file, for --statement and
// --read-statement alike, the file's name with its control characters
// shown by their codes.
std::string statementRefusal(const std::string &file, const std::string &reason);

} // namespace pelkora
