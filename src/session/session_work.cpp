// What is work in a session: the part of the register a session keeps and
// the register started again from it, whether two parts hold the same work,
// and the words that name what a session holds that the data files do not,
// as the offer to carry on with it shows them. The file it is kept in is
// session_text.cpp's and session_read.cpp's.

#include "session/session_file.h"

#include "register/amount.h"
#include "register/check_number.h"
#include "text/wrap.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace pelkora {

namespace {

std::string plural(int count, const char *one, const char *many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Those of `ours` that have no equal in `theirs`, each of theirs matching
// once; with `matched`, those that have one, in their order.
template <typename Record, typename Key>
std::vector<Record> unmatched(const std::vector<Record> &ours, const std::vector<Record> &theirs,
                              Key key, std::vector<std::string> *matched = nullptr) {
  std::map<std::string, int> left;
  for (const Record &record : theirs)
    ++left[key(record)];
  std::vector<Record> alone;
  for (const Record &record : ours) {
    auto found = left.find(key(record));
    if (found == left.end() || found->second == 0) {
      alone.push_back(record);
    } else {
      --found->second;
      if (matched)
        matched->push_back(key(record));
    }
  }
  return alone;
}

// Whether the entries the two lists have in common stand in another order.
template <typename Record, typename Key>
bool reordered(const std::vector<Record> &ours, const std::vector<Record> &theirs, Key key) {
  std::vector<std::string> inOurs, inTheirs;
  unmatched(ours, theirs, key, &inOurs);
  unmatched(theirs, ours, key, &inTheirs);
  return inOurs != inTheirs;
}

// How many of the checks the files have and the session lacks are one the
// session has changed: a check that kept its number, or else its amount,
// each paired once. The others were deleted.
int changedChecks(std::vector<CheckRecord> gone, std::vector<CheckRecord> added) {
  int changed = 0;
  const auto pairOff = [&](auto field) {
    for (auto g = gone.begin(); g != gone.end();) {
      const auto a = std::find_if(added.begin(), added.end(),
                                  [&](const CheckRecord &r) { return r.*field == (*g).*field; });
      if (a == added.end()) {
        ++g;
        continue;
      }
      added.erase(a);
      g = gone.erase(g);
      ++changed;
    }
  };
  pairOff(&CheckRecord::number);
  pairOff(&CheckRecord::amount);
  return changed;
}

int ticks(const SessionRegister &part) {
  int count = 0;
  for (const CheckRecord &check : part.checks)
    count += isMarked(check.mark);
  for (const auto *list : {&part.atmEntries, &part.deposits})
    for (const EntryRecord &entry : *list)
      count += isMarked(entry.mark);
  return count;
}

// Whether the session's next number is one of its own: neither the files'
// nor the one after its last numbered check, which each check typed in
// proposes, so that it would go unnamed among the checks.
bool nextNumberOfItsOwn(const SessionRegister &session, const SessionRegister &files) {
  if (session.nextNumber == files.nextNumber)
    return false;
  const int next = checkNumberValue(session.nextNumber.view());
  for (auto check = session.checks.rbegin(); check != session.checks.rend(); ++check)
    if (const int last = checkNumberValue(check->number.view()); last > 0)
      return next != numberAfter(last);
  return true;
}

bool isBlankText(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// The part as sameWork compares it: every unticked mark a space, every
// value of the Other panel that is blank or worth nothing none (a save
// counts them by their value alone, and writes the same files for .00 as
// for a blank), and a blank closing balance none (.00 typed there is a
// balance to compare with).
SessionRegister workForm(SessionRegister part) {
  const auto blank = [](auto &records) {
    for (auto &record : records)
      if (record.mark[0] == '\0')
        record.mark.store(" ");
  };
  blank(part.checks);
  blank(part.atmEntries);
  blank(part.deposits);
  for (std::string *value : {&part.previousBalance, &part.serviceCharge, &part.miscellaneousCharge,
                             &part.automaticWithdrawal})
    if (amountValue(*value) == 0)
      value->clear();
  if (isBlankText(part.closingBalance))
    part.closingBalance.clear();
  // The file alone is no work: what was decided about its lines is.
  const SessionStatement &st = part.statement;
  if (st.added.empty() && st.charged.empty() && st.unticked.empty())
    part.statement = {};
  return part;
}

std::string checkKey(const CheckRecord &r) {
  return r.number.text() + r.amount.text();
}
std::string entryKey(const EntryRecord &r) {
  return r.amount.text();
}

// The entries of one list the session adds and deletes, and its words.
struct Counted {
  int added, deleted;
  const char *one, *many;
};

Counted countedChecks(const SessionRegister &session, const SessionRegister &files) {
  const std::vector<CheckRecord> added = unmatched(session.checks, files.checks, checkKey),
                                 gone = unmatched(files.checks, session.checks, checkKey);
  return {static_cast<int>(added.size()),
          static_cast<int>(gone.size()) - changedChecks(gone, added), "check", "checks"};
}

// A withdrawal or a deposit is its amount alone: one whose amount changed
// and one deleted beside one added look the same, and count as the entry
// it now is.
Counted countedEntries(const std::vector<EntryRecord> &now, const std::vector<EntryRecord> &was,
                       const char *one, const char *many) {
  const int added = static_cast<int>(unmatched(now, was, entryKey).size());
  const int gone = static_cast<int>(unmatched(was, now, entryKey).size());
  return Counted{added, std::max(0, gone - added), one, many};
}

// The entries each list adds, the deletions of all of them together, and
// the entries that stand in a new order.
void appendListItems(std::vector<std::string> &items, const SessionRegister &session,
                     const SessionRegister &files) {
  const Counted lists[] = {
      countedChecks(session, files),
      countedEntries(session.atmEntries, files.atmEntries, "ATM withdrawal", "ATM withdrawals"),
      countedEntries(session.deposits, files.deposits, "deposit", "deposits"),
  };
  int deletions = 0;
  for (const Counted &list : lists) {
    if (list.added > 0)
      items.push_back(plural(list.added, list.one, list.many));
    deletions += list.deleted;
  }
  if (deletions > 0)
    items.push_back(plural(deletions, "deletion", "deletions"));
  if (reordered(session.checks, files.checks, checkKey) ||
      reordered(session.atmEntries, files.atmEntries, entryKey) ||
      reordered(session.deposits, files.deposits, entryKey))
    items.push_back("entries in a new order");
}

// The ticks, and each value the session holds otherwise than the files.
void appendValueItems(std::vector<std::string> &items, const SessionRegister &session,
                      const SessionRegister &files) {
  if (const int ticked = ticks(session); ticked > 0)
    items.push_back(plural(ticked, "tick", "ticks"));
  if (nextNumberOfItsOwn(session, files))
    items.push_back("the next check number");
  const SessionRegister s = workForm(session), f = workForm(files);
  if (s.serviceCharge != f.serviceCharge || s.miscellaneousCharge != f.miscellaneousCharge ||
      s.automaticWithdrawal != f.automaticWithdrawal)
    items.push_back("the other charges");
  if (s.previousBalance != f.previousBalance)
    items.push_back("the previous balance");
  if (!(session.colours == files.colours))
    items.push_back("new colours");
  if (s.closingBalance != f.closingBalance)
    items.push_back("the bank's closing balance");
  // Taken off a line the file ticked, the user's word against the file's.
  if (const auto unticked = session.statement.unticked.size(); unticked > 0)
    items.push_back(
        plural(static_cast<int>(unticked), "statement line unticked", "statement lines unticked"));
}

template <typename Record> std::int32_t markedIn(const std::vector<Record> &records) {
  return static_cast<std::int32_t>(std::count_if(records.begin(), records.end(),
                                                 [](const Record &r) { return isMarked(r.mark); }));
}

} // namespace

SessionRegister sessionPart(const RegisterData &reg) {
  SessionRegister part;
  const int checks = std::clamp(reg.checkCount, 0, kMaxChecks);
  part.checks.assign(reg.checks.begin(), reg.checks.begin() + checks);
  part.atmEntries.assign(reg.atmEntries.begin(),
                         reg.atmEntries.begin() + std::clamp(reg.atmCount, 0, kMaxEntries));
  part.deposits.assign(reg.deposits.begin(),
                       reg.deposits.begin() + std::clamp(reg.depositCount, 0, kMaxEntries));
  part.nextNumber = reg.checks[static_cast<std::size_t>(checks)].number;
  part.previousBalance = reg.previousBalance;
  part.serviceCharge = reg.serviceCharge;
  part.miscellaneousCharge = reg.miscellaneousCharge;
  part.automaticWithdrawal = reg.automaticWithdrawal;
  part.colours = reg.colours;
  part.closingBalance = reg.closingBalance;
  return part;
}

bool sameWork(const SessionRegister &a, const SessionRegister &b) {
  // Compared whole, as ==, so that a field added to the part is compared
  // here too without being named.
  return a == b || workForm(a) == workForm(b);
}

RegisterData registerFromSession(const SessionRegister &part, const RegisterData &files) {
  RegisterData reg = startRegister();
  std::copy(part.checks.begin(), part.checks.end(), reg.checks.begin());
  reg.checkCount = static_cast<std::int32_t>(part.checks.size());
  std::copy(part.atmEntries.begin(), part.atmEntries.end(), reg.atmEntries.begin());
  reg.atmCount = static_cast<std::int32_t>(part.atmEntries.size());
  std::copy(part.deposits.begin(), part.deposits.end(), reg.deposits.begin());
  reg.depositCount = static_cast<std::int32_t>(part.deposits.size());
  reg.checks[part.checks.size()].number = part.nextNumber;
  reg.savedNextNumber = part.nextNumber.text();
  reg.previousBalance = part.previousBalance;
  reg.serviceCharge = part.serviceCharge;
  reg.miscellaneousCharge = part.miscellaneousCharge;
  reg.automaticWithdrawal = part.automaticWithdrawal;
  reg.colours = part.colours;
  reg.closingBalance = part.closingBalance;
  reg.markedCheckCount = markedIn(part.checks);
  reg.markedAtmCount = markedIn(part.atmEntries);
  reg.markedDepositCount = markedIn(part.deposits);
  reg.extraCheckLines = files.extraCheckLines;
  reg.extraAtmLines = files.extraAtmLines;
  reg.extraDepositLines = files.extraDepositLines;
  return reg;
}

SessionCursor cursorOf(const RegisterData &reg) {
  return {reg.checkPageStart, reg.cursorRow, reg.cursorColumn};
}

std::string unsavedWork(const SessionRegister &session, const SessionRegister &files) {
  std::vector<std::string> items;
  appendListItems(items, session, files);
  appendValueItems(items, session, files);
  // A line added as a charge shows in the other charges, unless they were
  // taken back since: the line is still the work's, for the save to
  // remember.
  if (const auto charged = session.statement.charged.size(); items.empty() && charged > 0)
    items.push_back(plural(static_cast<int>(charged), "statement line added as a charge",
                           "statement lines added as a charge"));
  if (items.empty())
    return "Changes";
  // The words begin a sentence, whichever item comes first.
  std::string words = inWords(items);
  words[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(words[0])));
  return words;
}

} // namespace pelkora
