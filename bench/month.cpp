#include "month.h"

#include "mainscreen/main_screen.h"
#include "screen/key_script.h"
#include "storage/data_files.h"

#include <fstream>
#include <stdexcept>

namespace pelkora::bench {
namespace {

// Forty-two checks written this month, each typed as its digits and Enter;
// two with a slip put right with Backspace, one from another book with its
// number typed over the proposed one. The 37th fills the last slot of the
// first page, so its Enter turns to page 2.
constexpr const char *kChecks[] = {
    "4599",
    "12000",
    "3250",
    "87515",
    "1999",
    "6420",
    "25000",
    "1500",
    "9875",
    "30000",
    "4210",
    "15075",
    "2200",
    "5649",
    "110000",
    "3399",
    "7500",
    "2495",
    "18000",
    "6300",
    "4125",
    "9905{BS}{BS}50",
    "2850",
    "13400",
    "5000",
    "7788",
    "1675",
    "42000",
    "3615",
    "8800",
    "2199",
    "5430",
    "16500",
    "4000",
    "2750",
    "6999",
    "1250",
    "35500",
    "4480",
    "9100",
    "2700{BS}{BS}600",
    "14725",
};
constexpr int kNumberEditAt = 9; // this check's number is typed: {Left}205{Right}

constexpr const char *kAtm[] = {"6000", "4000", "10000", "2000", "6000", "8000"};
constexpr const char *kDeposits[] = {"215000", "215000", "4500"};

// Ticking the statement: page 1's left and right check columns, page 2's
// five checks, the ATM list, the deposits.
constexpr const char *kPage1Left = "YYYYNYYYYYYNYYYYYYYY";
constexpr const char *kPage1Right = "YYYYYYYYNYYYYYYYNYYY";
constexpr const char *kPage2 = "YYNNN";
constexpr const char *kAtmMarks = "YYYYYNY";
constexpr const char *kDepositMarks = "YYN";

int countOf(const char *marks, char c) {
  int n = 0;
  for (const char *p = marks; *p != '\0'; ++p)
    n += *p == c ? 1 : 0;
  return n;
}

std::string monthScript() {
  std::string s;
  for (int i = 0; i < static_cast<int>(std::size(kChecks)); ++i) {
    if (i == kNumberEditAt)
      s += "{Left}205{Right}";
    s += kChecks[i];
    s += "{Enter}";
  }
  s += "{F2}";
  for (const char *a : kAtm)
    s += std::string(a) + "{Enter}";
  s += "{F3}";
  for (const char *d : kDeposits)
    s += std::string(d) + "{Enter}";
  // Back to the checks, first page, and down the mark columns.
  s += "{F1}{PgUp}{F4}";
  s += kPage1Left;
  s += kPage1Right;
  s += "{PgDn}{F4}";
  s += kPage2;
  s += "{F5}";
  s += kAtmMarks;
  s += "{F6}";
  s += kDepositMarks;
  // The statement's charges: service charge 4.50, no miscellaneous charge,
  // an automatic withdrawal of 25.00; the previous balance as loaded.
  s += "{F7}450{Down}{Down}2500{Down}";
  s += "{F9}{Esc}";
  // A look back over the month.
  s += "{Up}{Up}{Up}{F1}{Home}{End}{PgUp}{PgDn}{F9}{Esc}";
  return s;
}

} // namespace

std::string tmuxKeyName(Key key) {
  if (const NamedKey *named = findNamedKey(key))
    return std::string(named->tmux);
  if (!key.extended && key.code > 0x20 && key.code < 0x7F)
    return std::string(1, static_cast<char>(key.code));
  throw std::invalid_argument("no tmux name for key " + std::to_string(key.code));
}

std::vector<Key> monthOfTyping() {
  return parseKeyScript(monthScript());
}

std::vector<DataFile> lastMonthFiles() {
  return {
      {kChecksFile, "\" 100\"\r\n\" 1,843.27\"\r\n"
                    "\"  97\",\"    62.40\"\r\n"
                    "\"  98\",\"   125.00\"\r\n"
                    "\"  99\",\"    18.75\"\r\n"},
      {kAtmFile, "\"    60.00\"\r\n"},
      {kDepositFile, ""},
      {kConfigFile, "7,0,3,11\r\n"},
  };
}

void writeLastMonth(const std::string &directory) {
  for (const DataFile &f : lastMonthFiles()) {
    std::ofstream out(directory + "/" + f.name, std::ios::binary | std::ios::trunc);
    out << f.bytes;
    if (!out)
      throw std::runtime_error(std::string("cannot write ") + f.name);
  }
}

void startLastMonth(Context &ctx) {
  ctx.reg = startRegister();
  ctx.entryBuffer.clear();
  ctx.inserted.clear();
  for (const DataFile &f : lastMonthFiles()) {
    const std::string_view name = f.name;
    if (name == kChecksFile)
      readChecksFile(f.bytes, ctx.reg);
    else if (name == kAtmFile)
      readAtmFile(f.bytes, ctx.reg);
    else if (name == kDepositFile)
      readDepositFile(f.bytes, ctx.reg);
    else
      readConfigFile(f.bytes, ctx.reg);
  }
  ctx.console.clearScreen();
  drawMainScreen(ctx);
}

std::string monthResultProblem(const RegisterData &reg) {
  struct Expect {
    const char *what;
    int got, want;
  } const kExpected[] = {
      {"checks", reg.checkCount, 3 + static_cast<int>(std::size(kChecks))},
      {"ATM entries", reg.atmCount, 1 + static_cast<int>(std::size(kAtm))},
      {"deposits", reg.depositCount, static_cast<int>(std::size(kDeposits))},
      {"ticked checks", reg.markedCheckCount,
       countOf(kPage1Left, 'Y') + countOf(kPage1Right, 'Y') + countOf(kPage2, 'Y')},
      {"ticked ATM entries", reg.markedAtmCount, countOf(kAtmMarks, 'Y')},
      {"ticked deposits", reg.markedDepositCount, countOf(kDepositMarks, 'Y')},
  };
  std::string problem;
  for (const Expect &e : kExpected)
    if (e.got != e.want)
      problem += std::string(e.what) + " " + std::to_string(e.got) + " (meant " +
                 std::to_string(e.want) + "); ";
  if (reg.serviceCharge != "     4.50" || reg.automaticWithdrawal != "    25.00")
    problem += "charges '" + reg.serviceCharge + "', '" + reg.automaticWithdrawal + "'; ";
  return problem;
}

} // namespace pelkora::bench
