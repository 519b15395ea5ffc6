#include "pictures.h"

#include "core/context.h"
#include "screen/console.h"
#include "screen/key_script.h"
#include "screen/memory_backend.h"
#include "shell/key_loop.h"
#include "shell/startup.h"
#include "statement/load.h"
#include "storage/data_files.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <stdlib.h>
#include <system_error>

namespace pelkora::tools {

namespace {

constexpr Picture kPictures[] = {
    {"title.svg", "Pelkora: the title screen", false, "", false},
    {"main.svg", "Pelkora: the main screen with a month of checks, withdrawals and deposits", true,
     "{F1}", false},
    {"summary.svg", "Pelkora: the summary of the month (F9)", true, "{F9}", false},
    {"lcd.svg", "Pelkora: the LCD colour scheme (F8, then F2)", true, "{F8}{F2}", false},
    {"statement.svg", "Pelkora: the bank's statement file ticked off against the register", false,
     " ", true},
    {"balanced.svg",
     "Pelkora: the summary balanced with the bank, once the missing withdrawal is added", false,
     " y{Esc}{F9}", true},
    // The bank's paper statement says 4,271.60, 45.00 less than the month's
    // statement balance: two of the outstanding items are on it.
    {"causes.svg", "Pelkora: what explains a difference from the bank (F9, B, E)", true,
     "{F9}b427160{Enter}e", false},
};

// The November register: checks 101 to 105 (102 and 104 still outstanding),
// a withdrawal, the pay, and October's balance; the bank's file has one
// withdrawal more and two charges.
constexpr std::string_view kNovemberChecks = "\" 106\"\r\n\" 2,000.00\"\r\n"
                                             "\" 101\",\"   250.00\"\r\n"
                                             "\" 102\",\"    75.00\"\r\n"
                                             "\" 103\",\" 1,210.00\"\r\n"
                                             "\" 104\",\"    30.00\"\r\n"
                                             "\" 105\",\"    45.00\"\r\n";
constexpr std::string_view kNovemberAtm = "\"   100.00\"\r\n";
constexpr std::string_view kNovemberDeposits = "\" 1,850.00\"\r\n";
constexpr std::string_view kNovemberFile = "november.ofx";
constexpr std::string_view kNovemberOfx = R"(OFXHEADER:100
DATA:OFXSGML
VERSION:102
SECURITY:NONE
ENCODING:USASCII
CHARSET:1252
COMPRESSION:NONE
OLDFILEUID:NONE
NEWFILEUID:NONE

<OFX>
<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS>
<DTSERVER>20261201083000<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1>
<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS>
<STMTRS><CURDEF>USD
<BANKACCTFROM><BANKID>021000000<ACCTID>4455667788<ACCTTYPE>CHECKING</BANKACCTFROM>
<BANKTRANLIST><DTSTART>20261101<DTEND>20261130
<STMTTRN><TRNTYPE>CHECK<DTPOSTED>20261102<TRNAMT>-250.00<FITID>N1<CHECKNUM>101<NAME>CHECK 101</STMTTRN>
<STMTTRN><TRNTYPE>CHECK<DTPOSTED>20261104<TRNAMT>-1210.00<FITID>N2<CHECKNUM>103<NAME>CHECK 103</STMTTRN>
<STMTTRN><TRNTYPE>ATM<DTPOSTED>20261106<TRNAMT>-100.00<FITID>N3<NAME>ATM 5TH AVENUE</STMTTRN>
<STMTTRN><TRNTYPE>ATM<DTPOSTED>20261109<TRNAMT>-60.00<FITID>N4<NAME>ATM STATION RD</STMTTRN>
<STMTTRN><TRNTYPE>DIRECTDEP<DTPOSTED>20261115<TRNAMT>1850.00<FITID>N5<NAME>PAYROLL</STMTTRN>
<STMTTRN><TRNTYPE>CHECK<DTPOSTED>20261120<TRNAMT>-45.00<FITID>N6<CHECKNUM>105<NAME>CHECK 105</STMTTRN>
<STMTTRN><TRNTYPE>SRVCHG<DTPOSTED>20261130<TRNAMT>-6.00<FITID>N7<NAME>MONTHLY SERVICE CHARGE</STMTTRN>
<STMTTRN><TRNTYPE>FEE<DTPOSTED>20261130<TRNAMT>-2.50<FITID>N8<NAME>PAPER STATEMENT FEE</STMTTRN>
</BANKTRANLIST>
<LEDGERBAL><BALAMT>2176.50<DTASOF>20261130</LEDGERBAL>
</STMTRS></STMTTRNRS></BANKMSGSRSV1>
</OFX>
)";

void writeFile(const std::filesystem::path &path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out)
    throw std::runtime_error("cannot write " + path.string());
}

// The November register in `dir` and the bank's file read into `ctx`, as
// the command line does it before the terminal.
void loadNovember(Context &ctx, const std::filesystem::path &dir) {
  writeFile(dir / kChecksFile, kNovemberChecks);
  writeFile(dir / kAtmFile, kNovemberAtm);
  writeFile(dir / kDepositFile, kNovemberDeposits);
  LoadedStatement st;
  st.file = kNovemberFile;
  if (auto error = readStatement(kNovemberOfx, {}, st.statement))
    throw std::runtime_error("the November statement: " + *error);
  ctx.statement = std::move(st);
}

} // namespace

std::string_view monthKeys() {
  // A month as a user types it: last month's statement balance and this
  // month's charge, a dozen checks from 1041 on, ATM withdrawals and
  // deposits, then the items the statement lists are ticked off (check 1048
  // and the last three checks, one withdrawal and a refund are still
  // outstanding).
  return " "
         "{Left}1041{Enter}95000{Enter}8437{Enter}4599{Enter}13218{Enter}11800{Enter}3642{Enter}"
         "7500{Enter}41265{Enter}5000{Enter}9723{Enter}5999{Enter}2500{Enter}"
         "{F2}6000{Enter}4000{Enter}10000{Enter}2000{Enter}"
         "{F3}185000{Enter}185000{Enter}12540{Enter}"
         "{F7}600{Down}{Down}{Down}231456{Enter}"
         "{F4}YYYYYYYNY{F5}YYY{F6}YY";
}

std::span<const Picture> pictures() {
  return kPictures;
}

ScreenModel playPicture(const Picture &picture) {
  support::TempDir dir("picture");
  MemoryBackend backend;
  if (picture.afterMonth)
    for (Key k : parseKeyScript(monthKeys()))
      backend.pushKey(k);
  for (Key k : parseKeyScript(picture.keys))
    backend.pushKey(k);
  Console console(backend);
  Context ctx(console);
  ctx.dataDir = dir.path();
  if (picture.withStatement)
    loadNovember(ctx, dir.path());
  // The memory backend ends the never-ending key loop when its script runs
  // out, right after it has shown the screen the last key left.
  try {
    if (auto error = startUp(ctx))
      throw std::runtime_error("start-up failed: " + *error);
    mainKeyLoop(ctx);
  } catch (const ScriptEnded &) {
  }
  return backend.shown;
}

} // namespace pelkora::tools
