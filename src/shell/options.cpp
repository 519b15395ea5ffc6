#include "shell/options.h"

#include "register/amount.h"
#include "statement/csv_reader.h"
#include "statement/statement.h"

#include <getopt.h>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

namespace pelkora {
namespace {

constexpr const char *kOneStatement = "--statement and --read-statement: one or the other";

// Adding an option is a field in Options and a row here; the getopt tables,
// the help and the error messages follow from it.
const OptionRow kOptionRows[] = {
    {"undo", '\0', nullptr,
     "put back the data files as they were before the last save\n"
     "(asks first; a second --undo puts them back again)",
     [](Options &o, const char *) -> std::optional<std::string> {
       o.undo = true;
       return std::nullopt;
     }},
    {"statement", 's', "FILE",
     "reconcile against the bank's statement file:\n"
     "OFX, QFX or CSV; its lines are ticked off",
     [](Options &o, const char *file) -> std::optional<std::string> {
       if (o.readStatement)
         return kOneStatement;
       if (file[0] == '\0')
         return "the statement file is an empty name";
       o.statement = file;
       return std::nullopt;
     }},
    {"read-statement", '\0', "FILE",
     "only print what the statement file gives, as a\n"
     "table: try a new bank's file with it first; with\n"
     "DIR, the lines the account reconciled before",
     [](Options &o, const char *file) -> std::optional<std::string> {
       if (o.statement && !o.readStatement)
         return kOneStatement;
       if (file[0] == '\0')
         return "the statement file is an empty name";
       o.statement = file;
       o.readStatement = true;
       return std::nullopt;
     }},
    {"columns", '\0', "LIST",
     "the CSV columns the header does not make\n"
     "clear, as date=1,amount=Value, and the order\n"
     "of its dates: dates=day-first or month-first",
     [](Options &o, const char *list) -> std::optional<std::string> {
       // A second list would be dropped without a word, and an empty one
       // may be a word the shell took.
       if (!o.columns.empty())
         return "--columns is given twice: give every column in one list";
       if (std::string_view(list).find_first_not_of(' ') == std::string_view::npos)
         return "--columns names nothing: give role=column pairs, such as date=1,amount=3";
       // Its form is known without the file; whether the file has the
       // columns it names is seen when the file is read.
       if (auto refused = checkColumnsForm(list))
         return refused;
       o.columns = list;
       return std::nullopt;
     }},
    {"closing", '\0', "AMOUNT",
     "the bank's closing balance: in place of the\n"
     "file's, or of a paper statement without one",
     [](Options &o, const char *amount) -> std::optional<std::string> {
       // A second one would take the first one's place without a word.
       if (o.closing)
         return "--closing is given twice: give the one closing balance";
       // By the rules of a file's amounts, alone: "12.345" tells nothing of
       // its separator, and an amount beyond the summary's columns is none
       // a checkbook's bank gives.
       o.closing = parseAmount(amount);
       if (!o.closing) {
         const std::string_view text(amount);
         const auto written = readWrittenAmount(text);
         return "--closing: cannot read the amount '" + messageText(text, charsetOf(text), 40) +
                "'" +
                (written && (written->eitherWay || written->decimals.size() > 2)
                     ? ": write it with a point and two decimals, as 1234.56"
                     : "");
       }
       if (*o.closing > kMaxBalanceCents || *o.closing < -kMaxBalanceCents)
         return "--closing: " + plainAmount(*o.closing) + " is more than a balance can be here (" +
                plainAmount(kMaxBalanceCents) + " either way)";
       return std::nullopt;
     }},
    {"account", '\0', "ID",
     "the account to reconcile, by its number, in an\n"
     "OFX file that holds several",
     [](Options &o, const char *id) -> std::optional<std::string> {
       if (id[0] == '\0')
         return "--account: the account is an empty name";
       o.account = id;
       return std::nullopt;
     }},
    {"help", 'h', nullptr, "show this help",
     [](Options &o, const char *) -> std::optional<std::string> {
       o.help = true;
       return std::nullopt;
     }},
    {"version", 'V', nullptr, "show the version",
     [](Options &o, const char *) -> std::optional<std::string> {
       o.version = true;
       return std::nullopt;
     }},
};

// getopt_long gives back a row's letter, or for a row without one a value
// past every character.
constexpr int kFirstLongOnly = 256;

int valueOf(std::size_t row) {
  const char letter = kOptionRows[row].letter;
  return letter != '\0' ? static_cast<unsigned char>(letter)
                        : kFirstLongOnly + static_cast<int>(row);
}

const OptionRow *rowOfValue(int value) {
  for (std::size_t row = 0; row < std::size(kOptionRows); ++row)
    if (valueOf(row) == value)
      return &kOptionRows[row];
  return nullptr;
}

// The option as the user wrote it, for a message: a long one by its full
// name, a letter as "-x".
std::string named(const OptionRow &row, const char *word) {
  if (word != nullptr && std::string_view(word).starts_with("--"))
    return std::string("--") + row.name;
  return std::string("-") + row.letter;
}

// getopt_long's tables, made from the rows.
struct GetoptTables {
  std::vector<option> longOptions;
  std::string letters;
};

GetoptTables getoptTables() {
  GetoptTables tables;
  // A leading ':' makes a missing argument ':' rather than '?'.
  tables.letters = ":";
  for (std::size_t row = 0; row < std::size(kOptionRows); ++row) {
    const OptionRow &r = kOptionRows[row];
    tables.longOptions.push_back(
        {r.name, r.argument != nullptr ? required_argument : no_argument, nullptr, valueOf(row)});
    if (r.letter != '\0')
      tables.letters += std::string(1, r.letter) + (r.argument != nullptr ? ":" : "");
  }
  tables.longOptions.push_back({nullptr, 0, nullptr, 0});
  return tables;
}

// The refusal of what getopt gave back as '?', `word` the word it took last.
std::string refusalOfUnknown(const char *word) {
  if (optopt == 0) { // a long name no row has, or the start of several
    const std::string typed(word != nullptr ? word : "");
    const std::string name = typed.substr(0, typed.find('='));
    std::string candidates;
    if (name.size() > 2)
      for (const OptionRow &r : kOptionRows)
        if (std::string_view(r.name).starts_with(std::string_view(name).substr(2)))
          candidates += (candidates.empty() ? "--" : ", --") + std::string(r.name);
    if (candidates.find(',') != std::string::npos)
      return "option '" + name + "' is ambiguous (" + candidates + ")";
    return "unknown option '" + name + "'";
  }
  // A known option here is a long one given "=value" it does not take.
  if (const OptionRow *row = rowOfValue(optopt); row != nullptr)
    return "option '--" + std::string(row->name) + "' takes no argument";
  return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
}

// The options that do not go together, once every one is read.
std::optional<std::string> refusalOfTogether(const Options &options) {
  // --closing alone gives the bank's balance of a paper statement.
  if (!options.statement && (!options.columns.empty() || !options.account.empty()))
    return "--columns and --account go with --statement or --read-statement";
  if (options.statement && options.undo)
    return options.readStatement ? "--read-statement is not for --undo"
                                 : "--statement is for a run, not for --undo";
  if (options.closing && options.undo)
    return "--closing is for a run, not for --undo";
  return std::nullopt;
}

// Operands come after the options (getopt moves them there): at most the
// one directory.
std::optional<std::string> readOperands(int argc, char **argv, Options &options) {
  if (argc - optind > 1)
    return "too many arguments: one account directory at most";
  if (optind < argc) {
    if (argv[optind][0] == '\0')
      return "the account directory is an empty name";
    options.directory = argv[optind];
  }
  return std::nullopt;
}

} // namespace

std::optional<std::string> parseOptions(int argc, char **argv, Options &options) {
  const GetoptTables tables = getoptTables();
  // getopt's own messages are off: the refusal is worded here, in one line.
  opterr = 0;
  optind = 0; // 0, not 1: a full restart of GNU getopt, for a second parse
  for (;;) {
    const int value =
        getopt_long(argc, argv, tables.letters.c_str(), tables.longOptions.data(), nullptr);
    if (value == -1)
      break;
    // The word getopt took last; for a letter inside a bundle ("-xV") it can
    // be the word before, so letters are named from optopt alone.
    const char *word = optind > 0 && optind <= argc ? argv[optind - 1] : nullptr;
    if (value == '?')
      return refusalOfUnknown(word);
    const OptionRow *row = rowOfValue(value == ':' ? optopt : value);
    if (row == nullptr) // not given back by getopt for the tables above
      return "unknown option";
    if (value == ':')
      return "option '" + named(*row, word) + "' needs an argument (" + row->argument + ")";
    if (auto refused = row->apply(options, optarg))
      return refused;
  }
  if (auto refused = refusalOfTogether(options))
    return refused;
  return readOperands(argc, argv, options);
}

std::string helpText() {
  std::string text =
      "Usage: pelkora [OPTION]... [DIR]\n"
      "  or:  pelkora --read-statement FILE [--columns LIST] [--closing AMOUNT] [--account ID]\n"
      "               [DIR]\n"
      "Reconciles the checkbook of the account kept in DIR (without DIR, the\n"
      "current directory; a missing DIR is made) with the bank statement.\n"
      "The keys are shown on screen; F10 shows the help.\n\n";
  for (const OptionRow &row : kOptionRows) {
    std::string left = row.letter != '\0' ? std::string("  -") + row.letter + ", " : "      ";
    left += std::string("--") + row.name;
    if (row.argument != nullptr)
      left += std::string(" ") + row.argument;
    // The help lines stand in one column; a long option pushes its first line
    // to the next.
    constexpr std::size_t kHelpColumn = 22;
    std::string help = row.help;
    std::size_t start = 0;
    bool first = true;
    while (start <= help.size()) {
      const std::size_t end = std::min(help.find('\n', start), help.size());
      if (first && left.size() < kHelpColumn)
        text += left + std::string(kHelpColumn - left.size(), ' ');
      else if (first)
        text += left + "\n" + std::string(kHelpColumn, ' ');
      else
        text += std::string(kHelpColumn, ' ');
      text += help.substr(start, end - start) + "\n";
      first = false;
      start = end + 1;
    }
  }
  text += "\nman pelkora has the whole story.\n";
  return text;
}

} // namespace pelkora
