#pragma once
// Matching a statement's lines with the register's entries. Each line
// matches one entry at most and each entry one line at most:
//   - a debit with a check number matches the check with that number: a tick
//     when the amounts are equal, a mismatch (nothing changed) when not;
//   - another debit matches an ATM withdrawal of the same amount, else a
//     check of that amount whose number the statement does not list;
//   - a credit matches a deposit of the same amount;
//   - where several entries would do, one ticked already (in an earlier run
//     whose work was carried on with) comes first;
//   - service charges and fees add up into the service charge, those
//     refunded (credits) are deposits.
// Lines with check numbers are matched first, so that a check the
// statement names is never taken by an amount alone.

#include "register/register_data.h"
#include "statement/statement.h"

#include <array>
#include <cstdint>
#include <vector>

namespace pelkora {

// What a line is matched as: a debit with a check number as a check, another
// debit as an ATM withdrawal (or else a check of its amount whose number the
// statement does not list), a credit as a deposit, a service charge or fee
// into the service charge. A service charge or fee that is a credit (a fee
// refunded) is a deposit. A line of no amount matches nothing.
enum class LineKind { Check, Atm, Deposit, Charge, Nothing };

LineKind lineKind(const StatementLine &line);

// Added and ChargeAdded are the panel's: a line the user put into a list,
// or into the Other panel's miscellaneous charge. ReconciledBefore and
// Older are those of the lines that so stand (Standing below).
enum class Outcome {
  Unmatched,
  Ticked,
  Mismatch,
  Charge,
  Added,
  ChargeAdded,
  ReconciledBefore,
  Older
};

// How a line stands with the lines the account reconciled before (in the
// saves of earlier months). One of them is matched with nothing and counts
// for nothing, not even as a charge: it was counted when it was reconciled.
// One dated no later than the last reconciled statement's last date that is
// not one of them is older than that reconcile: it ticks nothing itself,
// counts as no charge, and is matched after this month's lines only to
// find the entry it would tick (its LineResult's slot, -1 for none), unless
// that entry is ticked already, in an earlier run's work carried on with,
// where the user took the line then, and the line counts as ticked.
enum class Standing { New, ReconciledBefore, Older };

// What found a line its entry: the check number it names (a tick, or a
// mismatch of the amounts), or its amount alone (any other debit, a credit).
enum class MatchRule { None, CheckNumber, Amount };

struct LineResult {
  Outcome outcome = Outcome::Unmatched;
  ListId list = ListId::Checks;     // for Ticked, Mismatch, Added and Older
  int slot = -1;                    // the entry's slot, following it through Ins and Del
  std::int64_t registerCents = 0;   // for Mismatch: the register's amount
  MatchRule rule = MatchRule::None; // for Ticked, Mismatch and Older
  friend bool operator==(const LineResult &, const LineResult &) = default;
};

struct Reconciliation {
  std::vector<LineResult> lines; // one per statement line, in its order
  std::array<int, 3> ticked{};   // per list, in ListId order
  std::int64_t charges = 0;      // of the charge lines, as a charge (money out > 0)
  int chargeLines = 0;
};

// `standing` holds one for each line, or none for a statement of this
// month's lines alone.
Reconciliation matchStatement(const Statement &statement, const RegisterData &reg,
                              const std::vector<Standing> &standing = {});

// Sets the marks of the ticked entries as Y does (with the marked counts)
// and, when the charge lines charged anything, the service charge where
// none was there yet. True when one was there and was kept in their place.
bool applyTicks(RegisterData &reg, const Reconciliation &result);

int countOutcome(const Reconciliation &result, Outcome outcome);

} // namespace pelkora
