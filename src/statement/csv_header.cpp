#include "statement/csv_header.h"

#include "statement/csv_columns.h"
#include "statement/csv_dates.h"
#include "statement/csv_file.h"
#include "statement/csv_suggest.h"
#include "statement/csv_words.h"
#include "statement/statement.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelkora::csv {

namespace {

// Header wordings per role, as they read once lower-cased, with words
// written together parted ("CheckNumber" and "check_number" read "check
// number") and every run of other characters made one blank ("Check or
// Slip #" reads "check or slip"). Earlier wordings win, and a column serves
// one role only; descriptions come last so that their loosest wordings take
// only what is left.
struct Wordings {
  Role role;
  std::initializer_list<std::string_view> names;
};
const Wordings kWordings[] = {
    {Date,
     {"date",
      "posting date",
      "posted date",
      "post date",
      "transaction date",
      "trans date",
      "booking date",
      "value date",
      "journal date",
      "datum",
      "buchungstag",
      "buchungsdatum",
      "valuta",
      "valutadatum",
      "date operation",
      "date de l operation",
      "date valeur",
      "date de valeur",
      "fecha",
      "datetime",
      "date time",
      "created utc",
      "created"}},
    {Check,
     {"check number", "check no", "check num", "check", "checknum", "check or slip",
      "cheque number", "cheque no", "cheque", "chk no", "chk", "num"}},
    {Balance,
     {"balance", "running balance", "running bal", "available balance", "final balance",
      "closing balance", "saldo", "solde", "kontostand"}},
    {Debit,
     {"debit", "debits", "debit amount", "withdrawal", "withdrawals", "withdrawal amount",
      "money out", "paid out", "amount debit", "soll", "debet", "af", "debit eur", "debit euros"}},
    {Credit,
     {"credit", "credits", "credit amount", "deposit", "deposits", "deposit amount", "money in",
      "paid in", "amount credit", "haben", "bij", "credit eur", "credit euros"}},
    {Amount,
     {"amount", "transaction amount", "amt", "betrag", "umsatz", "bedrag", "montant", "importe",
      "value", "net amount", "net", "gross amount", "gross"}},
    {Type,
     {"type", "transaction type", "trans type", "trntype", "trn type", "debit credit", "af bij",
      "soll haben", "s h"}},
    {Description,
     {"description",
      "payee",
      "name",
      "transaction description",
      "merchant",
      "merchant name",
      "partner name",
      "narrative",
      "memo",
      "details",
      "verwendungszweck",
      "buchungstext",
      "beschreibung",
      "omschrijving",
      "naam omschrijving",
      "libelle",
      "concepto",
      "text",
      "reference",
      "note",
      "notes",
      "remarque",
      "desc"}},
};

// Words in a heading that say its column holds check numbers or balances:
// such a column the wordings do not take would be passed over without a
// word, and with it what matches checks by number or gives the closing
// balance.
constexpr std::string_view kCheckWords[] = {"check", "cheque", "chk", "scheck"};
constexpr std::string_view kBalanceWords[] = {"balance", "saldo", "solde", "kontostand"};

// The columns a header row gives, the chosen ones first. False when a
// chosen name is not in this row.
bool mapColumns(const Record &header, Charset charset, const std::vector<Choice> &choices,
                Columns &columns) {
  columns.fill(-1);
  std::vector<bool> taken(header.size(), false);
  std::vector<std::string> names;
  for (const std::string &cell : header)
    names.push_back(normalized(cell, charset));
  for (const Choice &choice : choices) {
    int index = -1;
    if (isNumber(choice.column)) {
      index = std::stoi(choice.column) - 1;
      if (index < 0)
        return false;
    } else {
      const std::string wanted = normalized(choice.column, charsetOf(choice.column));
      for (std::size_t i = 0; i < names.size() && index < 0; ++i)
        if (names[i] == wanted)
          index = static_cast<int>(i);
      if (index < 0)
        return false;
    }
    columns[choice.role] = index;
    if (static_cast<std::size_t>(index) < taken.size())
      taken[static_cast<std::size_t>(index)] = true;
  }
  for (const Wordings &w : kWordings) {
    if (columns[w.role] >= 0)
      continue;
    for (std::string_view name : w.names) {
      for (std::size_t i = 0; i < names.size() && columns[w.role] < 0; ++i)
        if (!taken[i] && names[i] == name) {
          columns[w.role] = static_cast<int>(i);
          taken[i] = true;
        }
      if (columns[w.role] >= 0)
        break;
    }
  }
  return true;
}

// The roles whose columns give a line its amount.
constexpr Role kAmountRoles[] = {Amount, Debit, Credit};

bool complete(const Columns &c) {
  return c[Date] >= 0 && (c[Amount] >= 0 || c[Debit] >= 0 || c[Credit] >= 0);
}

std::string columnList(const CsvFile &file, const Record &header) {
  std::string list;
  for (const std::string &name : header) {
    if (!list.empty())
      list += ", ";
    list += quoted(file, name);
  }
  return list.empty() ? "none" : list;
}

// The widest of the first `count` rows, the first of those as wide; none
// for no rows.
const Record *widestRow(const std::vector<Record> &records, std::size_t count) {
  const Record *widest = nullptr;
  for (std::size_t i = 0; i < count; ++i)
    if (!widest || records[i].size() > widest->size())
      widest = &records[i];
  return widest;
}

// A column number --columns chose that no row reaches, in words: it would
// be passed over without a word, the role taken from the header's wordings
// or left out.
std::optional<std::string> unreachableColumn(const CsvFile &file,
                                             const std::vector<Choice> &choices) {
  const Record *widest = widestRow(file.records, file.records.size());
  for (const Choice &choice : choices)
    if (widest && isNumber(choice.column) &&
        (std::stoul(choice.column) == 0 || std::stoul(choice.column) > widest->size()))
      return "column " + choice.column + ", named by --columns, is not among its " +
             std::to_string(widest->size()) + " columns " + columnList(file, *widest);
  return std::nullopt;
}

// The first header name --columns chose that this row does not have.
const Choice *absentChoice(const CsvFile &file, const Record &header,
                           const std::vector<Choice> &choices) {
  for (const Choice &choice : choices) {
    if (isNumber(choice.column))
      continue;
    const std::string wanted = normalized(choice.column, charsetOf(choice.column));
    if (std::none_of(header.begin(), header.end(), [&](const std::string &name) {
          return normalized(name, file.charset) == wanted;
        }))
      return &choice;
  }
  return nullptr;
}

// What a header row lacks, in words.
std::string missingRoles(const Columns &c) {
  std::string missing;
  if (c[Date] < 0)
    missing = "no date column";
  if (c[Amount] < 0 && c[Debit] < 0 && c[Credit] < 0)
    missing += std::string(missing.empty() ? "" : " and ") + "no amount column";
  return missing;
}

// Whether a column's cells from row `from` on hold anything of a role:
// dates for the dates, amounts for the others.
bool holdsRole(const CsvFile &file, std::size_t from, int column, Role role) {
  for (std::size_t r = from; r < file.records.size(); ++r) {
    const std::string_view text = cell(file.records[r], column);
    if (!text.empty() &&
        (role == Date ? looksLikeDate(text, file.charset) : readWrittenAmount(text).has_value()))
      return true;
  }
  return false;
}

// The column that holds what a role wants, for a column named for it that
// holds none: the one the headings name for it, else the first of those no
// role takes; -1 for none.
int columnHolding(const CsvFile &file, std::size_t from, const Columns &columns, int named,
                  Role role) {
  if (named >= 0 && named != columns[role] && holdsRole(file, from, named, role))
    return named;
  const auto width = static_cast<int>(widestRow(file.records, file.records.size())->size());
  for (int c = 0; c < width; ++c)
    if (std::find(columns.begin(), columns.end(), c) == columns.end() &&
        holdsRole(file, from, c, role))
      return c;
  return -1;
}

// A column --columns names for dates or amounts that holds none, in words
// with the column that does: a refusal of the rows would blame the file
// ("it holds no transactions").
std::optional<std::string> misnamedColumn(const CsvFile &file, std::size_t from,
                                          std::optional<std::size_t> header,
                                          const std::vector<Choice> &choices,
                                          const Columns &columns) {
  Columns named;
  named.fill(-1);
  if (header)
    mapColumns(file.records[*header], file.charset, {}, named);
  for (const Choice &choice : choices) {
    const Role role = choice.role;
    const char *what = role == Date      ? "dates"
                       : role == Balance ? "balances"
                       : role == Debit   ? "debits"
                       : role == Credit  ? "credits"
                       : role == Amount  ? "amounts"
                                         : nullptr;
    const int column = columns[role];
    if (!what || column < 0 || holdsRole(file, from, column, role))
      continue;
    const std::string holds = role == Date ? "dates" : "amounts";
    const int other = columnHolding(file, from, columns, named[role], role);
    return columnName(file, header, column) + ", named by --columns for the " + what +
           ", holds no " + holds + "; " +
           (other >= 0 ? columnName(file, header, other) + " holds " + holds
                       : "no other column holds " + holds);
  }
  return std::nullopt;
}

// Why no row will do as the header, in words, shown on the widest row
// looked at, with the --columns that would read the file where one does.
std::string headerRefusal(const CsvFile &file, std::size_t searched,
                          const std::vector<Choice> &choices) {
  const Record &widest = *widestRow(file.records, searched);
  const auto index = static_cast<std::size_t>(&widest - file.records.data());
  if (const Choice *absent = absentChoice(file, widest, choices))
    return shownChoice(absent->column) + ", named by --columns, is not among the columns " +
           columnList(file, widest);
  Columns chosen;
  mapColumns(widest, file.charset, choices, chosen);
  if (auto misnamed = misnamedColumn(file, index + 1, index, choices, chosen))
    return *misnamed;
  Columns named;
  mapColumns(widest, file.charset, {}, named);
  const std::string missing = missingRoles(named);
  std::string refusal = "it has " +
                        (missing.empty() ? std::string("no header row it can use") : missing) +
                        " among the columns " + columnList(file, widest);
  const std::string choice = choices.empty() ? columnsThatRead(file, index) : "";
  if (!choice.empty())
    return refusal + "; --columns " + choice +
           " would read it (see what it gives with --read-statement)";
  return refusal + " (name them with --columns, for example --columns date=1,amount=3)";
}

// A column the header names that would be passed over although its heading
// says it holds check numbers or balances, in words.
std::optional<std::string> droppedColumn(const CsvFile &file, const Record &header,
                                         const Columns &columns) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (std::find(columns.begin(), columns.end(), static_cast<int>(i)) != columns.end())
      continue;
    const std::string words = normalized(header[i], file.charset);
    const char *role = columns[Check] < 0 && hasWord(words, kCheckWords)       ? "check"
                       : columns[Balance] < 0 && hasWord(words, kBalanceWords) ? "balance"
                                                                               : nullptr;
    if (role)
      return "its column " + std::to_string(i + 1) + " " + quoted(file, header[i]) +
             " looks like " + (role[0] == 'c' ? "check numbers" : "running balances") +
             " but its heading is not one Pelkora knows; name it with --columns " + role + "=" +
             std::to_string(i + 1);
  }
  return std::nullopt;
}

// The number of fields most rows from `from` on have.
std::size_t commonWidth(const CsvFile &file, std::size_t from) {
  std::vector<std::size_t> rows;
  for (std::size_t r = from; r < file.records.size(); ++r) {
    const std::size_t width = file.records[r].size();
    if (width >= rows.size())
      rows.resize(width + 1);
    ++rows[width];
  }
  return static_cast<std::size_t>(std::max_element(rows.begin(), rows.end()) - rows.begin());
}

// Whether a row is one of data, not a header: it holds a date or an amount
// where the columns have them.
bool startsData(const CsvFile &file, const Record &record, const Columns &c) {
  return looksLikeDate(cell(record, c[Date]), file.charset) ||
         std::any_of(std::begin(kAmountRoles), std::end(kAmountRoles),
                     [&](Role role) { return readWrittenAmount(cell(record, c[role])); });
}

// Whether a row reaches every column chosen by its number: a line before
// the header (an account's name) that does not is none.
bool reachesChosen(const Record &record, const std::vector<Choice> &choices) {
  return std::none_of(choices.begin(), choices.end(), [&](const Choice &choice) {
    return isNumber(choice.column) && std::stoul(choice.column) > record.size();
  });
}

// The header row: the first of the first few rows whose names give a date
// and an amount. Where only column numbers were chosen a file may have no
// header at all: the data then starts at the first row with an amount.
std::optional<std::string> findHeader(const CsvFile &file, const std::vector<Choice> &choices,
                                      Layout &layout) {
  if (auto error = unreachableColumn(file, choices))
    return error;
  const std::size_t searched = std::min<std::size_t>(file.records.size(), 30);
  for (std::size_t i = 0; i < searched; ++i) {
    Columns c;
    if (!mapColumns(file.records[i], file.charset, choices, c) || !complete(c))
      continue;
    if (startsData(file, file.records[i], c))
      layout = {c, i, std::nullopt, commonWidth(file, i)};
    else if (reachesChosen(file.records[i], choices))
      layout = {c, i + 1, i, file.records[i].size()};
    else
      continue;
    if (auto misnamed = misnamedColumn(file, layout.first, layout.header, choices, c))
      return misnamed;
    if (layout.header)
      return droppedColumn(file, file.records[i], c);
    return std::nullopt;
  }
  if (file.records.empty())
    return "it holds no lines";
  return headerRefusal(file, searched, choices);
}

} // namespace

std::string columnName(const CsvFile &file, std::optional<std::size_t> header, int column) {
  std::string name = "column " + std::to_string(column + 1);
  if (header && !cell(file.records[*header], column).empty())
    name += " " + quoted(file, cell(file.records[*header], column));
  return name;
}

std::optional<std::string> readFileLayout(std::string_view bytes,
                                          const std::vector<Choice> &choices, CsvFile &file,
                                          Layout &layout) {
  std::optional<std::string> first;
  for (unsigned char delimiter : delimitersByUse(bytes)) {
    CsvFile tried;
    Layout found;
    auto error = readRecords(bytes, delimiter, tried);
    if (!error)
      error = findHeader(tried, choices, found);
    if (!error) {
      file = std::move(tried);
      layout = found;
      return std::nullopt;
    }
    if (!first)
      first = error;
  }
  return first;
}

} // namespace pelkora::csv
