#include "statement/matcher.h"

#include "register/amount.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace pelkora {

namespace {

// One entry of the register as the matcher sees it.
struct Candidate {
  std::int64_t cents;
  std::string number; // checks only
  bool marked;
  bool used = false;
};

std::vector<Candidate> candidates(const RegisterData &reg, ListId list) {
  std::vector<Candidate> out;
  const int count = std::clamp<int>(listCount(reg, list), 0, listCapacity(list));
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (list == ListId::Checks) {
      const CheckRecord &c = reg.checks[static_cast<std::size_t>(i)];
      out.push_back({amountValue(c.amount.view()), checkDigits(c.number.view()), isMarked(c.mark)});
    } else {
      const EntryRecord &e = entryList(reg, list)[static_cast<std::size_t>(i)];
      out.push_back({amountValue(e.amount.view()), {}, isMarked(e.mark)});
    }
  }
  return out;
}

// One matching under way: how each line stands, the register's entries as
// the matcher sees them, the check numbers this month's lines name, and
// what the lines found so far.
struct Matching {
  const std::vector<Standing> &standing;
  std::array<std::vector<Candidate>, 3> lists;
  std::unordered_set<std::string> listedNumbers;
  Reconciliation result;
};

Standing standingOf(const Matching &m, std::size_t line) {
  return line < m.standing.size() ? m.standing[line] : Standing::New;
}

std::vector<Candidate> &entriesOf(Matching &m, ListId list) {
  return m.lists[static_cast<std::size_t>(list)];
}

// An entry found for a line: ticked; for an older line, ticked only where
// an earlier run's work carried on with ticked it already (the user took
// the line then), otherwise only proposed, for the user to take.
void found(Matching &m, std::size_t line, ListId list, std::size_t slot, MatchRule rule) {
  Candidate &entry = entriesOf(m, list)[slot];
  entry.used = true;
  if (standingOf(m, line) == Standing::Older && !entry.marked) {
    m.result.lines[line] = {Outcome::Older, list, static_cast<int>(slot), 0, rule};
    return;
  }
  m.result.lines[line] = {Outcome::Ticked, list, static_cast<int>(slot), 0, rule};
  ++m.result.ticked[static_cast<std::size_t>(list)];
}

// The first unused entry of a list with this amount, a ticked one before
// an unticked one. Ticks at the start come from an earlier run's work
// carried on with, made for this month's statement: an entry ticked then
// is this line's, and taking an unticked one instead would tick a second
// entry for one line, or call a line missing that the register holds.
template <typename Allowed>
int byAmount(Matching &m, ListId list, std::int64_t cents, const Allowed &allowed) {
  const std::vector<Candidate> &entries = entriesOf(m, list);
  for (const bool marked : {true, false})
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (!entries[i].used && entries[i].marked == marked && entries[i].cents == cents &&
          allowed(i))
        return static_cast<int>(i);
  return -1;
}

// A line reconciled before is done with: it takes nothing, and the check
// number it names is no longer one the statement lists.
void markStandings(Matching &m, const Statement &statement) {
  for (std::size_t l = 0; l < statement.lines.size(); ++l) {
    if (standingOf(m, l) == Standing::ReconciledBefore)
      m.result.lines[l].outcome = Outcome::ReconciledBefore;
    else if (standingOf(m, l) == Standing::Older)
      m.result.lines[l].outcome = Outcome::Older;
    if (standingOf(m, l) != Standing::ReconciledBefore &&
        lineKind(statement.lines[l]) == LineKind::Check)
      m.listedNumbers.insert(checkDigits(statement.lines[l].checkNumber));
  }
}

// A check by the number a line names. An older line takes a check of its
// number and amount only, one ticked already first; it leaves a check of
// another amount to this month's lines.
void matchByNumber(Matching &m, std::size_t l, const StatementLine &line) {
  std::vector<Candidate> &checks = entriesOf(m, ListId::Checks);
  const std::string number = checkDigits(line.checkNumber);
  const bool older = standingOf(m, l) == Standing::Older;
  int same = -1, other = -1;
  for (const bool marked : {true, false}) {
    for (std::size_t i = 0; i < checks.size() && same < 0; ++i) {
      if (checks[i].used || checks[i].number != number || (older && checks[i].marked != marked))
        continue;
      if (checks[i].cents == -line.cents)
        same = static_cast<int>(i);
      else if (other < 0)
        other = static_cast<int>(i);
    }
    if (!older)
      break;
  }
  if (same >= 0) {
    found(m, l, ListId::Checks, static_cast<std::size_t>(same), MatchRule::CheckNumber);
  } else if (other >= 0 && !older) {
    checks[static_cast<std::size_t>(other)].used = true;
    m.result.lines[l] = {Outcome::Mismatch, ListId::Checks, other,
                         checks[static_cast<std::size_t>(other)].cents, MatchRule::CheckNumber};
  }
}

// A line without a check number: a charge, or an entry by its amount.
void matchByItsAmount(Matching &m, std::size_t l, const StatementLine &line) {
  const LineKind kind = lineKind(line);
  const auto any = [](std::size_t) { return true; };
  if (kind == LineKind::Charge && standingOf(m, l) == Standing::New) {
    m.result.lines[l].outcome = Outcome::Charge;
    m.result.charges -= line.cents;
    ++m.result.chargeLines;
    return;
  }
  if (kind == LineKind::Deposit) {
    if (const int slot = byAmount(m, ListId::Deposits, line.cents, any); slot >= 0)
      found(m, l, ListId::Deposits, static_cast<std::size_t>(slot), MatchRule::Amount);
    return;
  }
  if (kind != LineKind::Atm)
    return;
  if (const int slot = byAmount(m, ListId::Atm, -line.cents, any); slot >= 0) {
    found(m, l, ListId::Atm, static_cast<std::size_t>(slot), MatchRule::Amount);
    return;
  }
  const std::vector<Candidate> &checks = entriesOf(m, ListId::Checks);
  const auto unlisted = [&](std::size_t i) { return !m.listedNumbers.count(checks[i].number); };
  if (const int slot = byAmount(m, ListId::Checks, -line.cents, unlisted); slot >= 0)
    found(m, l, ListId::Checks, static_cast<std::size_t>(slot), MatchRule::Amount);
}

} // namespace

LineKind lineKind(const StatementLine &line) {
  // A charge of the bank's type that brings money in is a fee refunded: a
  // deposit, which the Other panel, whose charges are money out, cannot
  // take.
  if (isCharge(line.type) && line.cents < 0)
    return LineKind::Charge;
  if (line.cents > 0)
    return LineKind::Deposit;
  if (line.cents == 0)
    return LineKind::Nothing;
  // A debit names a check only by a number the register's checks can have:
  // any other (a long reference number in the check number's place) leaves
  // the line to be matched by its amount, as one without a number.
  return checkDigits(line.checkNumber).empty() ? LineKind::Atm : LineKind::Check;
}

Reconciliation matchStatement(const Statement &statement, const RegisterData &reg,
                              const std::vector<Standing> &standing) {
  Matching m{standing,
             {candidates(reg, ListId::Checks), candidates(reg, ListId::Atm),
              candidates(reg, ListId::Deposits)},
             {},
             {}};
  m.result.lines.resize(statement.lines.size());
  markStandings(m, statement);
  // Checks by number first. This month's lines before the older ones, so
  // that an older line never takes the entry one of this month's would.
  for (const Standing pass : {Standing::New, Standing::Older}) {
    for (std::size_t l = 0; l < statement.lines.size(); ++l)
      if (standingOf(m, l) == pass && lineKind(statement.lines[l]) == LineKind::Check)
        matchByNumber(m, l, statement.lines[l]);
    for (std::size_t l = 0; l < statement.lines.size(); ++l)
      if (standingOf(m, l) == pass && lineKind(statement.lines[l]) != LineKind::Check)
        matchByItsAmount(m, l, statement.lines[l]);
  }
  return m.result;
}

bool applyTicks(RegisterData &reg, const Reconciliation &result) {
  for (const LineResult &line : result.lines) {
    if (line.outcome != Outcome::Ticked)
      continue;
    FixedText<1> &mark = entryMark(reg, line.list, line.slot);
    if (isMarked(mark))
      continue;
    mark.store(std::string(1, kCheckMark));
    ++markedCount(reg, line.list);
  }
  // A service charge there already was typed, or set by this statement, in
  // an earlier run whose work was carried on with: it is the user's and is
  // kept.
  if (result.charges <= 0)
    return false;
  if (amountValue(reg.serviceCharge) != 0)
    return true;
  reg.serviceCharge = formatCents(result.charges);
  return false;
}

int countOutcome(const Reconciliation &result, Outcome outcome) {
  return static_cast<int>(std::count_if(result.lines.begin(), result.lines.end(),
                                        [&](const LineResult &l) { return l.outcome == outcome; }));
}

} // namespace pelkora
