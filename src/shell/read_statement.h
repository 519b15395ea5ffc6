#pragma once
// pelkora --read-statement FILE: the statement file read as a run would
// read it and printed as a table, with neither a terminal nor an account
// directory, for a user to see what a new bank's file gives.

#include "shell/options.h"
#include "statement/load.h"

#include <string>

namespace pelkora {

// What the run prints and the exit status it ends with: the table on
// standard output and 0, or the refusal a --statement run gives the file,
// one line for standard error, and 1.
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
