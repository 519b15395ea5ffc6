#include "statement/csv_types.h"

#include "statement/csv_words.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

namespace pelkora::csv {

namespace {

// The kinds of line a type names, each by whole words ("COFFEE" holds no
// FEE): a charge's words before a deposit's ("ATM FEE"), a deposit's before
// a check's or an ATM's ("CHECK DEPOSIT", "DEPOSITED CHECK"). Returned or
// reversed, a line goes the other way and is none of these, but for a
// check: a deposited check returned unpaid is money out.
struct TypeWords {
  std::initializer_list<std::string_view> words;
  LineType type;
  int way, reversedWay;
};
const TypeWords kTypeWords[] = {
    {{"srvchg", "service charge"}, LineType::ServiceCharge, -1, 1},
    {{"fee", "fees"}, LineType::Fee, -1, 1},
    {{"dep", "deposit", "deposits", "deposited", "directdep"}, LineType::Deposit, 1, -1},
    {{"check", "checks", "cheque", "cheques"}, LineType::Check, -1, -1},
    {{"atm"}, LineType::Atm, -1, 1},
};

// Which way money goes by a type column's words, for amounts written
// without a sign, in the languages of the headings.
struct Direction {
  std::string_view word;
  int way;
};
constexpr Direction kDirections[] = {
    {"debit", -1},     {"dr", -1},       {"withdrawal", -1},  {"withdrawals", -1}, {"debito", -1},
    {"debet", -1},     {"soll", -1},     {"s", -1},           {"af", -1},          {"debe", -1},
    {"money out", -1}, {"paid out", -1}, {"lastschrift", -1}, {"retrait", -1},     {"cargo", -1},
    {"addebito", -1},  {"uscita", -1},   {"uscite", -1},      {"directdebit", -1}, {"credit", 1},
    {"cr", 1},         {"deposit", 1},   {"deposits", 1},     {"credito", 1},      {"haben", 1},
    {"h", 1},          {"bij", 1},       {"haber", 1},        {"money in", 1},     {"paid in", 1},
    {"gutschrift", 1}, {"versement", 1}, {"depot", 1},        {"abono", 1},        {"accredito", 1},
    {"entrata", 1},    {"entrate", 1},
};

// Words that say a line takes back another.
constexpr std::string_view kReversalWords[] = {"return",   "returned",  "returns", "reversal",
                                               "reversed", "reverse",   "refund",  "refunded",
                                               "storno",   "chargeback"};

// The way of a direction's words: alone, or last as in "ACH DEBIT" and
// "POS_CREDIT" (a word of three letters or more).
int directionOf(std::string_view words) {
  for (const Direction &d : kDirections)
    if (words == d.word ||
        (d.word.size() > 2 && words.ends_with(d.word) && words.size() > d.word.size() &&
         words[words.size() - d.word.size() - 1] == ' '))
      return d.way;
  return 0;
}

} // namespace

TypeMeaning meaningOf(std::string_view type, Charset charset) {
  const std::string all = normalized(type, charset);
  std::string words;
  bool reversed = false;
  for (std::string_view word : wordsOf(all)) {
    if (std::find(std::begin(kReversalWords), std::end(kReversalWords), word) !=
        std::end(kReversalWords))
      reversed = true;
    else
      words += (words.empty() ? "" : " ") + std::string(word);
  }
  const TypeWords *kind = nullptr;
  for (const TypeWords &t : kTypeWords)
    for (std::string_view word : t.words)
      if (!kind && hasPhrase(words, word))
        kind = &t;
  // A charge named last is one, whatever it is for: "RETURNED CHECK FEE".
  if (kind && isCharge(kind->type) &&
      std::any_of(kind->words.begin(), kind->words.end(), [&](std::string_view word) {
        return (" " + all).ends_with(" " + std::string(word));
      }))
    reversed = false;
  int way = reversed ? -directionOf(words) : directionOf(words);
  if (way == 0 && kind)
    way = reversed ? kind->reversedWay : kind->way;
  return {reversed || !kind ? LineType::Other : kind->type, way};
}

} // namespace pelkora::csv
