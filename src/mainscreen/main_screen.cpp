#include "mainscreen/main_screen.h"

#include "editing/fields.h"
#include "lists/numbering.h"

#include <algorithm>
#include <array>

namespace pelkora {

namespace {

constexpr char kFullBlock = static_cast<char>(219);
constexpr char kLeftHalf = static_cast<char>(221);
constexpr char kRightHalf = static_cast<char>(222);
constexpr char kUpperHalf = static_cast<char>(223);
constexpr char kMediumShade = static_cast<char>(177);

const std::string kSeparator = " " + std::string(14, kUpperHalf) + kLeftHalf;
const std::string kShade = " " + std::string(14, kMediumShade);

// The function-key menu, rows 3 to 23 from column 1.
const std::array<std::string, 21> kMenu = {
    std::string(15, ' '),
    " ESC> Quit     ",
    kSeparator,
    " Checkbook     ",
    "  F1> Check    ",
    "  F2> ATM      ",
    "  F3> Deposit  ",
    kSeparator,
    " Statement     ",
    "  F4> Check    ",
    "  F5> ATM      ",
    "  F6> Deposit  ",
    "  F7> Other   ",
    kSeparator,
    "  F8> Color   ",
    "  F9> Summary ",
    "  F10> Help   ",
    kShade,
    kShade,
    kShade,
    kShade,
};

const std::string kBanner = std::string(10, ' ') + "P E L K O R A" + std::string(11, ' ');
// At most 63 characters, on row 24 from column 17.
const std::string kNotice = "Y/N tick statement items  Ins/Del add/remove  PgUp/PgDn pages";

} // namespace

void drawMainFrame(Context &ctx) {
  Console &con = ctx.console;
  const ColourSettings &col = ctx.reg.colours;
  con.clearScreen();

  con.setColours(col.foreground, 0);
  con.placeCursor(1, 1);
  con.printText(std::string(15, ' '), false);
  setFrameColours(ctx);
  con.printText(std::string(16, kFullBlock) + kBanner + std::string(15, kFullBlock), false);

  con.placeCursor(2, 1);
  con.printText(std::string(15, kFullBlock) + kLeftHalf, false);
  setTextColours(ctx);
  con.printText(std::string(63, ' '), false);
  setFrameColours(ctx);
  con.printText(std::string(1, kRightHalf), false);

  const std::string body = std::string(15, ' ') + kLeftHalf + std::string(63, ' ') + kRightHalf;
  for (int row = 3; row <= 24; ++row) {
    con.placeCursor(row, 1);
    con.printText(body, false);
  }
  // Row 25 goes without a line end so that the screen never scrolls.
  con.placeCursor(25, 1);
  con.printText(std::string(80, kFullBlock), false);

  for (int i = 0; i < static_cast<int>(kMenu.size()); ++i) {
    con.placeCursor(3 + i, 1);
    con.printText(kMenu[i], false);
  }

  con.hideCursor();
  con.placeCursor(24, 17);
  con.printText(kNotice, false);

  setTextColours(ctx);
  clearRect(ctx, 17, 80, 3, 23);
}

void drawCheckColumns(Context &ctx) {
  drawCheckColumnsAsIf(ctx, ctx.reg.checkCount);
}

void drawCheckColumnsAsIf(Context &ctx, int checkCount) {
  const RegisterData &reg = ctx.reg;
  // Slot 200 holds only the spare number; nothing lies beyond it.
  checkCount = std::min(checkCount, kMaxChecks + 1);
  printAt(ctx, 3, 23, "Checks");
  printAt(ctx, 3, 60, "Atm");
  printAt(ctx, 3, 70, "Deposits");
  for (int row = 4; row <= lastLeftRowFor(checkCount, reg.checkPageStart); ++row) {
    const CheckRecord &check = reg.checks[reg.checkPageStart + row - 4];
    printAt(ctx, row, 18, check.mark.view());
    printAt(ctx, row, 20, check.number.view());
    printAt(ctx, row, 25, check.amount.view());
  }
  for (int row = 4; row <= lastRightRowFor(checkCount, reg.checkPageStart); ++row) {
    const CheckRecord &check = reg.checks[reg.checkPageStart + 20 + row - 4];
    printAt(ctx, row, 37, check.mark.view());
    printAt(ctx, row, 39, check.number.view());
    printAt(ctx, row, 44, check.amount.view());
  }
  printAt(ctx, 2, 22, "Page ");
  setBlinkColours(ctx);
  ctx.console.placeCursor(2, 28);
  ctx.console.printText(pageDigit(reg), false);
  setTextColours(ctx);
}

void drawEntriesAsIf(Context &ctx, ListId list, int count) {
  Console &con = ctx.console;
  const bool atm = list == ListId::Atm;
  const EntryList &entries = entryList(ctx.reg, list);
  const int amountColumn = atm ? 56 : 69;
  const int markColumn = atm ? 66 : 79;
  for (int row = 4; row <= count + 3 && row <= 23; ++row) {
    const EntryRecord &entry = entries[row - 4];
    con.placeCursor(row, markColumn);
    con.printText(entry.mark.view(), false);
    con.placeCursor(row, amountColumn);
    con.printText(entry.amount.view(), false);
  }
}

void drawAtmList(Context &ctx) {
  drawEntriesAsIf(ctx, ListId::Atm, ctx.reg.atmCount);
}

void drawDepositList(Context &ctx) {
  drawEntriesAsIf(ctx, ListId::Deposits, ctx.reg.depositCount);
}

std::string pageDigit(const RegisterData &reg) {
  switch (reg.checkPageStart) {
  case 0:
    return "1";
  case 40:
    return "2";
  case 80:
    return "3";
  case 120:
    return "4";
  case 160:
    return "5";
  }
  return "";
}

void selectStartPage(Context &ctx) {
  RegisterData &reg = ctx.reg;
  // Each page holds 40 checks, 20 per column; a full list stays on page 5.
  const int count = reg.checkCount;
  reg.checkPageStart = count >= 160 ? 160 : (count / 40) * 40;
  const int onPage = count - reg.checkPageStart;
  reg.cursorColumn = onPage >= 20 ? 44 : 25;
}

void drawMainScreen(Context &ctx) {
  drawMainFrame(ctx);
  selectStartPage(ctx);
  drawCheckColumns(ctx);
  placeStartCursor(ctx);
  drawAtmList(ctx);
  drawDepositList(ctx);
}

void placeSavedNextNumber(RegisterData &reg) {
  if (checkNumberValue(reg.savedNextNumber) == 0) {
    reg.savedNextNumber = reg.checks[0].number.text();
  } else {
    nextNumberSlot(reg).store(reg.savedNextNumber);
    // Shown as stored: a damaged file's over-long text must not spill into
    // the amount field, which is read back from the screen.
    reg.savedNextNumber = nextNumberSlot(reg).text();
  }
}

void placeStartCursor(Context &ctx) {
  RegisterData &reg = ctx.reg;
  placeSavedNextNumber(reg);

  if (reg.cursorColumn == 25) {
    const int r = lastLeftRow(reg);
    const int row = r == 3 ? 4 : r + 1;
    printAt(ctx, row, 20, reg.savedNextNumber);
    highlightField(ctx, row, 25);
    reg.cursorRow = row;
  } else if (reg.cursorColumn == 44) {
    const int r = lastRightRow(reg);
    if (reg.checkCount == kMaxChecks) {
      highlightField(ctx, 23, 44);
      reg.cursorRow = 23;
      return;
    }
    const int row = r == 0 ? 4 : r + 1;
    printAt(ctx, row, 39, reg.savedNextNumber);
    highlightField(ctx, row, 44);
    reg.cursorRow = row;
  }
}

} // namespace pelkora
