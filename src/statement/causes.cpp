#include "statement/causes.h"

#include "register/amount.h"
#include "register/month.h"
#include "statement/matcher.h"

#include <algorithm>
#include <array>
#include <string>

namespace pelkora {

namespace {

// How an entry moves a balance: a deposit raises it, a check or an ATM
// withdrawal lowers it.
std::int64_t sideOf(ListId list) {
  return list == ListId::Deposits ? 1 : -1;
}

// What the statement file says of an entry.
enum class OnFile { NoFile, Listed, Differs, Unlisted };

struct Entry {
  CausePlace place;
  std::int64_t cents; // as typed, above zero
  bool ticked;
  OnFile onFile;
  // As the statement balance counts it once ticked.
  std::int64_t counted() const { return sideOf(place.list) * cents; }
};

// A ticked entry may be a slip only where the file does not show it right:
// an entry a line ticked with its own amount is on the statement as typed.
bool mayBeWronglyTicked(const Entry &e) {
  return e.ticked && (e.onFile == OnFile::NoFile || e.onFile == OnFile::Unlisted);
}
// An entry not ticked may belong on the statement only where the file, if
// any, has a line for it.
bool mayBelongTicked(const Entry &e) {
  return !e.ticked && (e.onFile == OnFile::NoFile || e.onFile == OnFile::Listed);
}

std::vector<Entry> entriesOf(const RegisterData &reg, const Reconciliation *matched) {
  // Where each entry stands on the file: by list, by slot.
  const OnFile start = matched ? OnFile::Unlisted : OnFile::NoFile;
  std::array<std::vector<OnFile>, 3> onFile;
  for (const ListId list : {ListId::Checks, ListId::Atm, ListId::Deposits})
    onFile[static_cast<std::size_t>(list)].assign(static_cast<std::size_t>(listCapacity(list)),
                                                  start);
  if (matched)
    for (const LineResult &line : matched->lines)
      // An older line lists the entry it would tick once it is taken.
      if (line.outcome == Outcome::Ticked || line.outcome == Outcome::Mismatch ||
          (line.outcome == Outcome::Older && line.slot >= 0))
        onFile[static_cast<std::size_t>(line.list)][static_cast<std::size_t>(line.slot)] =
            line.outcome == Outcome::Mismatch ? OnFile::Differs : OnFile::Listed;

  std::vector<Entry> entries;
  for (const ListId list : {ListId::Checks, ListId::Atm, ListId::Deposits}) {
    // A damaged count must not reach past the slots.
    const int count = std::clamp<int>(listCount(reg, list), 0, listCapacity(list));
    for (int slot = 0; slot < count; ++slot) {
      const bool ticked = list == ListId::Checks
                              ? isMarked(reg.checks[static_cast<std::size_t>(slot)].mark)
                              : isMarked(entryList(reg, list)[static_cast<std::size_t>(slot)].mark);
      const std::int64_t cents = amountValue(entryAmount(reg, list, slot).view());
      // A blank entry (one Ins opened) explains nothing.
      if (cents > 0)
        entries.push_back({{CausePlace::Kind::Entry, list, slot},
                           cents,
                           ticked,
                           onFile[static_cast<std::size_t>(list)][static_cast<std::size_t>(slot)]});
    }
  }
  return entries;
}

// A value of the Other panel that may have been typed wrong, with how the
// statement balance counts it.
struct PanelValue {
  CausePlace::Kind kind;
  std::int64_t cents;
  std::int64_t side; // +1 the previous balance, -1 a charge
};

std::vector<PanelValue> panelValuesOf(const RegisterData &reg, bool previousBalanceKnown) {
  std::vector<PanelValue> values;
  const std::pair<CausePlace::Kind, const std::string *> charges[] = {
      {CausePlace::Kind::ServiceCharge, &reg.serviceCharge},
      {CausePlace::Kind::MiscellaneousCharge, &reg.miscellaneousCharge},
      {CausePlace::Kind::AutomaticWithdrawal, &reg.automaticWithdrawal},
  };
  // Only a charge above zero counts in the summary.
  for (const auto &[kind, text] : charges)
    if (const std::int64_t cents = amountValue(*text); cents > 0)
      values.push_back({kind, cents, -1});
  // The history, where it can be read, says what the previous balance is.
  if (const std::int64_t cents = amountValue(reg.previousBalance);
      !previousBalanceKnown && cents > 0)
    values.push_back({CausePlace::Kind::PreviousBalance, cents, 1});
  return values;
}

// The amounts `cents` becomes with two neighbouring digits swapped; none
// that begins with a zero, which no one types.
std::vector<std::int64_t> swappedAmounts(std::int64_t cents) {
  std::vector<std::int64_t> out;
  const std::string digits = std::to_string(cents);
  for (std::size_t i = 0; i + 1 < digits.size(); ++i) {
    if (digits[i] == digits[i + 1] || (i == 0 && digits[1] == '0'))
      continue;
    std::string swapped = digits;
    std::swap(swapped[i], swapped[i + 1]);
    out.push_back(std::stoll(swapped));
  }
  return out;
}

// The amounts `cents` would be had it been typed ten or a hundred times too
// large or too small, as far as a field could hold them.
std::vector<std::int64_t> scaledAmounts(std::int64_t cents) {
  std::vector<std::int64_t> out;
  for (const std::int64_t factor : {10, 100}) {
    if (cents % factor == 0)
      out.push_back(cents / factor);
    if (cents <= kLargestLineCents / factor)
      out.push_back(cents * factor);
  }
  return out;
}

struct Search {
  const RegisterData &reg;
  std::int64_t difference;
  std::vector<Entry> entries;
  std::vector<Cause> causes;

  // A fact is kept whatever part of the difference it accounts for, a guess
  // only when it accounts for all of it.
  void keep(bool isFact, CauseKind kind, CausePlace place, std::int64_t accounts,
            std::int64_t right = 0) {
    if (accounts != 0 && (isFact || accounts == difference))
      causes.push_back({kind, place, std::nullopt, accounts, right});
  }
  void fact(CauseKind kind, CausePlace place, std::int64_t accounts, std::int64_t right = 0) {
    keep(true, kind, place, accounts, right);
  }
  void guess(CauseKind kind, CausePlace place, std::int64_t accounts, std::int64_t right = 0) {
    keep(false, kind, place, accounts, right);
  }
};

// The facts of the file: lines whose check differs, lines the register
// lacks, charges the Other panel does not have.
void compareWithFile(Search &s, const Statement &statement, const Reconciliation &matched,
                     const std::vector<std::size_t> &linesInCharges) {
  for (std::size_t i = 0; i < statement.lines.size(); ++i) {
    const StatementLine &line = statement.lines[i];
    const LineResult &result = matched.lines[i];
    if (result.outcome == Outcome::Mismatch) {
      const CheckRecord &check = s.reg.checks[static_cast<std::size_t>(result.slot)];
      // A ticked check counts with the register's amount, the bank's line
      // with its own; one not ticked does not count at all.
      const std::int64_t counted = isMarked(check.mark) ? -result.registerCents : 0;
      s.fact(CauseKind::LineDiffers, {CausePlace::Kind::Entry, ListId::Checks, result.slot},
             line.cents - counted, -line.cents);
    }
  }
  // An older line that would tick no entry is one the register lacks, as
  // the panel offers it.
  const auto lacked = [&](const LineResult &result) {
    return result.outcome == Outcome::Unmatched ||
           (result.outcome == Outcome::Older && result.slot < 0);
  };
  for (std::size_t i = 0; i < statement.lines.size(); ++i)
    if (lacked(matched.lines[i]) &&
        std::find(linesInCharges.begin(), linesInCharges.end(), i) == linesInCharges.end())
      s.fact(CauseKind::LineMissing, {CausePlace::Kind::Line, ListId::Checks, static_cast<int>(i)},
             statement.lines[i].cents);
  if (matched.chargeLines == 0)
    return;
  // The file's charges are the service charge start sets; moved to another
  // row of the Other panel they are still there.
  const std::int64_t charges = matched.charges;
  const std::int64_t service = std::max<std::int64_t>(0, amountValue(s.reg.serviceCharge));
  if (service != charges && amountValue(s.reg.miscellaneousCharge) != charges &&
      amountValue(s.reg.automaticWithdrawal) != charges)
    s.fact(CauseKind::ServiceCharge, {CausePlace::Kind::ServiceCharge}, service - charges, charges);
}

// The guesses about one entry or one value at a time. A tick missed or one
// too many is a fact where the file shows it: a line for an entry not
// ticked, none for one ticked.
void guessSlips(Search &s, const std::vector<PanelValue> &values) {
  for (const Entry &e : s.entries)
    if (mayBelongTicked(e))
      s.keep(e.onFile == OnFile::Listed, CauseKind::NotTicked, e.place, e.counted());
  for (const Entry &e : s.entries)
    if (mayBeWronglyTicked(e))
      s.keep(e.onFile == OnFile::Unlisted, CauseKind::TickedNotListed, e.place, -e.counted());
  // In the other list it would count the other way: twice its amount.
  for (const Entry &e : s.entries)
    if (mayBeWronglyTicked(e) && e.place.list != ListId::Checks)
      s.guess(CauseKind::WrongList, e.place, -2 * e.counted());

  // A typed amount `cents` that should be `right`, counted with `side`.
  const auto retyped = [&](CauseKind kind, const CausePlace &place, std::int64_t cents,
                           std::int64_t side, std::int64_t right) {
    s.guess(kind, place, side * (right - cents), right);
  };
  const auto eachTypedAmount = [&](auto &&visit) {
    for (const Entry &e : s.entries)
      if (mayBeWronglyTicked(e))
        visit(e.place, e.cents, sideOf(e.place.list));
    for (const PanelValue &v : values)
      visit(CausePlace{v.kind}, v.cents, v.side);
  };
  // Two digits swapped change an amount by a multiple of 9.
  if (s.difference % 9 == 0)
    eachTypedAmount([&](const CausePlace &place, std::int64_t cents, std::int64_t side) {
      for (const std::int64_t right : swappedAmounts(cents))
        retyped(CauseKind::Transposed, place, cents, side, right);
    });
  eachTypedAmount([&](const CausePlace &place, std::int64_t cents, std::int64_t side) {
    for (const std::int64_t right : scaledAmounts(cents))
      retyped(CauseKind::Scaled, place, cents, side, right);
  });
}

// Two entries not ticked that together are the difference, as many as can
// be shown. Where many entries have one amount the pairs of the first would
// fill the list: each entry is in two of those listed at most. How many
// there are, listed or not.
std::size_t guessPairs(Search &s) {
  constexpr int kPairsOfAnEntry = 2;
  std::vector<const Entry *> open;
  for (const Entry &e : s.entries)
    if (mayBelongTicked(e))
      open.push_back(&e);
  std::vector<int> listed(open.size(), 0);
  std::size_t pairs = 0, shown = 0;
  for (std::size_t i = 0; i < open.size(); ++i)
    for (std::size_t j = i + 1; j < open.size(); ++j) {
      if (open[i]->counted() + open[j]->counted() != s.difference)
        continue;
      ++pairs;
      if (shown > kMostCauses || listed[i] == kPairsOfAnEntry || listed[j] == kPairsOfAnEntry)
        continue;
      s.causes.push_back(
          {CauseKind::TwoNotTicked, open[i]->place, open[j]->place, s.difference, 0});
      ++listed[i], ++listed[j], ++shown;
    }
  return pairs;
}

// The causes into `found`, at most kMostCauses of them: they came by kind,
// and in a kind by place; the whole of the difference goes first, the facts
// that explain a part of it after. `pairs` is how many pairs of entries
// not ticked were found, of which those left out are counted.
void keepLikeliest(std::vector<Cause> causes, std::size_t pairs, FoundCauses &found) {
  std::stable_sort(causes.begin(), causes.end(), [&](const Cause &a, const Cause &b) {
    const bool aWhole = a.accounts == found.difference, bWhole = b.accounts == found.difference;
    if (aWhole != bWhole)
      return aWhole;
    return a.kind < b.kind;
  });
  found.more = causes.size() > kMostCauses;
  if (found.more)
    causes.resize(kMostCauses);
  found.pairsLeftOut = pairs - static_cast<std::size_t>(
                                   std::count_if(causes.begin(), causes.end(), [](const Cause &c) {
                                     return c.kind == CauseKind::TwoNotTicked;
                                   }));
  found.causes = std::move(causes);
}

} // namespace

FoundCauses findCauses(const RegisterData &reg, const DifferenceSources &sources) {
  FoundCauses found;
  // The statement balance as the summary works it out.
  RegisterData summary = reg;
  computeSummary(summary);
  found.difference = sources.closingBalance - amountValue(summary.statementBalance);
  if (found.difference == 0)
    return found;

  std::optional<Reconciliation> matched;
  if (sources.statement)
    matched = matchStatement(*sources.statement, reg, sources.standing);
  Search s{reg, found.difference, entriesOf(reg, matched ? &*matched : nullptr), {}};

  if (matched)
    compareWithFile(s, *sources.statement, *matched, sources.linesInCharges);
  if (sources.lastSavedBalance)
    s.fact(CauseKind::PreviousBalance, {CausePlace::Kind::PreviousBalance},
           *sources.lastSavedBalance - amountValue(reg.previousBalance), *sources.lastSavedBalance);
  guessSlips(s, panelValuesOf(reg, sources.lastSavedBalance.has_value()));
  const std::size_t pairs = guessPairs(s);
  keepLikeliest(std::move(s.causes), pairs, found);
  return found;
}

} // namespace pelkora
