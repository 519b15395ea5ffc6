// Fuzzes the reading of the four data files. One input holds the bytes of
// Checks.dta, Atm.dta and Dep.dta, each ended by a backslash and one more
// byte (a doubled backslash stands for one), and then Pelk.cfg to the end.
//
// Beyond not crashing, every input must load within the lists (counts in
// range, marks and the spare number field untouched, colours in range), the
// saved list entries must hold no code 0 byte, and saving what was loaded
// and loading it again must give the same files: nothing drifts from one
// run to the next.

#include "register/amount.h"
#include "require.h"
#include "storage/data_files.h"
#include "storage/generations.h"
#include "storage/history.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

namespace {

using namespace pelkora;

using fuzzing::require;

void loadAll(RegisterData &reg, const std::string &checks, const std::string &atm,
             const std::string &deposits, const std::string &config) {
  readChecksFile(checks, reg);
  readAtmFile(atm, reg);
  readDepositFile(deposits, reg);
  readConfigFile(config, reg);
}

// What a run changes when nothing is typed before quitting: the proposed
// number goes back into its slot, the previous balance becomes the
// statement balance.
void runUnchanged(RegisterData &reg) {
  nextNumberSlot(reg).store(reg.savedNextNumber);
  reg.statementBalance = reg.previousBalance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string checks = input.ConsumeRandomLengthString();
  const std::string atm = input.ConsumeRandomLengthString();
  const std::string deposits = input.ConsumeRandomLengthString();
  const std::string config = input.ConsumeRemainingBytesAsString();

  RegisterData reg = startRegister();
  reg.checks[kMaxChecks].number.store("SPAR");
  reg.checks[7].mark.store(std::string(1, kCheckMark));
  reg.deposits[3].mark.store(std::string(1, kCheckMark));
  loadAll(reg, checks, atm, deposits, config);

  require(reg.checkCount >= 0 && reg.checkCount <= kMaxChecks, "check count out of range");
  require(reg.atmCount >= 0 && reg.atmCount <= kMaxEntries, "ATM count out of range");
  require(reg.depositCount >= 0 && reg.depositCount <= kMaxEntries, "deposit count out of range");
  require(reg.checks[kMaxChecks].number.text() == "SPAR", "spare number field written");
  require(isMarked(reg.checks[7].mark) && isMarked(reg.deposits[3].mark), "a mark was touched");
  const ColourSettings &c = reg.colours;
  require(c.background >= 0 && c.background <= 7 && c.foreground >= 0 && c.foreground <= 15 &&
              c.cursor >= 0 && c.cursor <= 15 && c.border >= 0 && c.border <= 15,
          "colour out of range");
  // What a field shows is what the summary counts: every amount loaded is
  // blank (or never reached) or in the display form, the previous balance
  // blank or an amount in its display form.
  auto shownAsCounted = [](const FixedText<9> &amount) {
    return amount.neverWritten() || withoutBlankEnds(amount.view()).empty() ||
           isDisplayForm(amount.view());
  };
  for (int i = 0; i < reg.checkCount; ++i)
    require(shownAsCounted(reg.checks[i].amount), "a check's amount in no display form");
  for (int i = 0; i < reg.atmCount; ++i)
    require(shownAsCounted(reg.atmEntries[i].amount), "an ATM amount in no display form");
  for (int i = 0; i < reg.depositCount; ++i)
    require(shownAsCounted(reg.deposits[i].amount), "a deposit in no display form");
  require(withoutBlankEnds(reg.previousBalance).empty() || isDisplayForm(reg.previousBalance) ||
              writtenAmount(reg.previousBalance) == reg.previousBalance,
          "a previous balance that is no amount");

  reg.checks[7].mark.reset();
  reg.deposits[3].mark.reset();
  runUnchanged(reg);
  const std::string savedChecks = checksFileText(reg);
  const std::string savedAtm = atmFileText(reg);
  const std::string savedDeposits = depositFileText(reg);
  const std::string savedConfig = configFileText(reg);

  RegisterData ownEntriesOnly = reg;
  ownEntriesOnly.extraCheckLines.clear();
  ownEntriesOnly.extraAtmLines.clear();
  ownEntriesOnly.extraDepositLines.clear();
  for (const std::string &text : {checksFileText(ownEntriesOnly), atmFileText(ownEntriesOnly),
                                  depositFileText(ownEntriesOnly)})
    require(text.find('\0') == std::string::npos, "a code 0 byte written");

  RegisterData again = startRegister();
  loadAll(again, savedChecks, savedAtm, savedDeposits, savedConfig);
  runUnchanged(again);
  require(checksFileText(again) == savedChecks, "Checks.dta changes on a second save");
  require(atmFileText(again) == savedAtm, "Atm.dta changes on a second save");
  require(depositFileText(again) == savedDeposits, "Dep.dta changes on a second save");
  require(configFileText(again) == savedConfig, "Pelk.cfg changes on a second save");

  // The history's record of whatever was loaded, every entry ticked, keeps
  // to its lines: a damaged file cannot add or break one.
  for (int i = 0; i < reg.checkCount; ++i)
    reg.checks[i].mark.store(std::string(1, kCheckMark));
  const std::string record = reconcileRecord(reg, std::tm{});
  std::size_t lines = 0;
  for (std::size_t at = 0; at < record.size(); ++at) {
    if (record[at] == '\n')
      require(at > 0 && record[at - 1] == '\r', "a lone line feed in a record");
    else if (record[at] == '\r')
      require(at + 1 < record.size() && record[at + 1] == '\n', "a lone carriage return");
    lines += record[at] == '\n';
  }
  require(lines == 7 + static_cast<std::size_t>(reg.checkCount) + (reg.checkCount == 0),
          "a record with lines of its own");
  const SetSummary summary = summarizeSet({{"", checks}, {"", atm}, {"", deposits}, {"", config}});
  require(summary.checks >= 0 && summary.atmEntries >= 0 && summary.deposits >= 0,
          "a negative count");
  return 0;
}
