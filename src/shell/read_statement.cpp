#include "shell/read_statement.h"

#include "statement/load.h"
#include "statement/statement.h"
#include "statement/statement_table.h"

#include <cstdio>

namespace pelkora {

std::string statementRefusal(const std::string &file, const std::string &reason) {
  // The name too may come from outside (a download): its control
  // characters are shown, not sent to the terminal.
  return "pelkora: " + messageText(file, charsetOf(file), kWholeText) + ": " + reason + "\n";
}

StatementOptions statementOptions(const Options &options) {
  StatementOptions read{options.columns, options.closing, options.account, {}};
  const std::string file = options.statement ? options.statement->string() : std::string();
  read.onSlowRead = [shown = messageText(file, charsetOf(file), kWholeText)] {
    std::fprintf(stderr, "pelkora: reading %s (a long OFX file takes a while)...\n", shown.c_str());
  };
  return read;
}

StatementReading readStatementOnly(const Options &options) {
  Statement statement;
  const std::string file = options.statement ? options.statement->string() : std::string();
  if (auto error = loadStatement(file, statementOptions(options), statement))
    return {1, "", statementRefusal(file, *error)};
  return {0, statementTable(statement), ""};
}

} // namespace pelkora
