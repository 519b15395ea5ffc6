#pragma once
// The command line: the options, each one row of a table, and the account
// directory.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace pelkora {

// What the command line asks for.
struct Options {
  bool help = false;
  bool version = false;
  bool undo = false;
  // The account's directory; without one, the current directory.
  std::optional<std::filesystem::path> directory;
  // The bank's statement file to reconcile against, how to read its CSV
  // columns, the closing balance given in place of the file's, and the
  // account to read in an OFX file of several.
  std::optional<std::filesystem::path> statement;
  // --read-statement: the statement file is only read and what it gives
  // printed, without a terminal or an account directory.
  bool readStatement = false;
  std::string columns;
  std::optional<std::int64_t> closing;
  std::string account;
};

// One option: its long name, its letter ('\0' for none), the name of its
// argument in the help (nullptr for an option that takes none), the help
// line, and what it sets. A refused argument gives the reason in words.
struct OptionRow {
  const char *name;
  char letter;
  const char *argument;
  const char *help;
  std::optional<std::string> (*apply)(Options &options, const char *argument);
};

// Reads argv into `options`. On bad arguments, the one line to print after
// "pelkora: " (an unknown option is named as it was typed).
std::optional<std::string> parseOptions(int argc, char **argv, Options &options);

// The line that follows a refusal of the arguments.
inline constexpr const char *kUsageLine =
    "Usage: pelkora [OPTION]... [DIR]   (pelkora --help says more)\n";

// The text of --help, made from the option table.
std::string helpText();

} // namespace pelkora
