#include "mainscreen/main_screen.h"

#include "core/fields.h"
#include "register/check_number.h"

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

// Rows 1 and 2: the banner, and the top edge of the text area.
void drawTopRows(Context &ctx) {
  Console &con = ctx.console;
  con.setColours(ctx.reg.colours.foreground, 0);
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
}

} // namespace

void drawMainFrame(Context &ctx) {
  Console &con = ctx.console;
  con.clearScreen();
  drawTopRows(ctx);

  const std::string body = std::string(15, ' ') + kLeftHalf + std::string(63, ' ') + kRightHalf;
  for (int row = 3; row <= 24; ++row) {
    con.placeCursor(row, 1);
    con.printText(body, false);
  }
  // Row 25 goes without a line end so that the screen never scrolls.
  con.placeCursor(kRows, 1);
  con.printText(std::string(kColumns, kFullBlock), false);

  int menuRow = 3;
  for (const std::string &line : kMenu) {
    con.placeCursor(menuRow++, 1);
    con.printText(line, false);
  }

  con.hideCursor();
  con.placeCursor(24, 17);
  con.printText(kNotice, false);

  setTextColours(ctx);
  clearRect(ctx, kListAreaLeft, kColumns, kHeadingRow, kLastListRow);
}

void drawCheckColumns(Context &ctx) {
  drawCheckColumnsAsIf(ctx, ctx.reg.checkCount);
}

void drawPageIndicator(Context &ctx) {
  printAt(ctx, kPageRow, kPageWordColumn, "Page ");
  setBlinkColours(ctx);
  ctx.console.placeCursor(kPageRow, kPageDigitColumn);
  ctx.console.printText(pageDigit(ctx.reg), false);
  setTextColours(ctx);
}

void clearCheckColumns(Context &ctx) {
  clearRect(ctx, kCheckPageLeft, kCheckPageEnd, kFirstListRow, kLastListRow);
}

namespace {
template <std::size_t Width> FixedText<Width> blankIfNeverWritten(const FixedText<Width> &field) {
  return field.neverWritten() ? FixedText<Width>("") : field;
}

// A slot of the list shows as stored. The first empty slot shows its
// proposed number, with what was never written in it drawn blank; a slot
// beyond it holds nothing of the list and is drawn blank whole.
CheckRecord shownCheck(const RegisterData &reg, int slot) {
  const CheckRecord &check = reg.checks[slot];
  if (slot < reg.checkCount)
    return check;
  if (slot > reg.checkCount)
    return CheckRecord{FixedText<1>(""), FixedText<4>(""), FixedText<9>("")};
  return CheckRecord{blankIfNeverWritten(check.mark), blankIfNeverWritten(check.number),
                     blankIfNeverWritten(check.amount)};
}

// The check that one check column of the page shows on a row.
void drawCheckRow(Context &ctx, CheckSide side, int row) {
  const int markColumn = checkColumn(side, FieldKind::Mark);
  const int numberColumn = checkColumn(side, FieldKind::Number);
  const int amountColumn = checkColumn(side, FieldKind::Amount);
  const CheckRecord check = shownCheck(ctx.reg, slotOfField(ctx.reg, row, markColumn));
  printField(ctx, row, markColumn, check.mark.view());
  printField(ctx, row, numberColumn, check.number.view());
  printField(ctx, row, amountColumn, check.amount.view());
}
} // namespace

void drawCheckColumnsAsIf(Context &ctx, int checkCount) {
  const RegisterData &reg = ctx.reg;
  // Slot 200 holds only the spare number; nothing lies beyond it.
  checkCount = std::min(checkCount, kMaxChecks + 1);
  printAt(ctx, kHeadingRow, kChecksHeadingColumn, "Checks");
  printAt(ctx, kHeadingRow, kAtmHeadingColumn, "Atm");
  printAt(ctx, kHeadingRow, kDepositsHeadingColumn, "Deposits");
  for (int row = kFirstListRow; row <= lastLeftRowFor(checkCount, reg.checkPageStart); ++row)
    drawCheckRow(ctx, CheckSide::Left, row);
  for (int row = kFirstListRow; row <= lastRightRowFor(checkCount, reg.checkPageStart); ++row)
    drawCheckRow(ctx, CheckSide::Right, row);
  drawPageIndicator(ctx);
}

void drawEntriesAsIf(Context &ctx, ListId list, int count) {
  Console &con = ctx.console;
  const EntryList &entries = entryList(ctx.reg, list);
  const int amountColumn = listColumn(list, FieldKind::Amount);
  const int markColumn = listColumn(list, FieldKind::Mark);
  for (int slot = 0; slot < std::min(count, kRowsPerColumn); ++slot) {
    const int row = rowOfSlot(ctx.reg.checkPageStart, markColumn, slot);
    const EntryRecord &entry = entries[slot];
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
  if (!isPageStart(reg.checkPageStart))
    return "";
  return std::to_string(pageNumberOf(reg.checkPageStart));
}

void selectStartPage(Context &ctx) {
  RegisterData &reg = ctx.reg;
  // The page of the first empty slot, a full list staying on the last page;
  // the cursor goes to the check column that slot is in.
  reg.checkPageStart = pageStartOf(reg.checkCount);
  reg.cursorColumn = checkFieldOfSlot(reg.checkPageStart, reg.checkCount, FieldKind::Amount).column;
}

void drawMainScreen(Context &ctx) {
  drawMainFrame(ctx);
  selectStartPage(ctx);
  drawCheckColumns(ctx);
  placeStartCursor(ctx);
  drawAtmList(ctx);
  drawDepositList(ctx);
}

void placeStartCursor(Context &ctx) {
  RegisterData &reg = ctx.reg;
  placeSavedNextNumber(reg);

  // The row below the last check of the cursor's column, row 4 when the
  // column is empty.
  if (reg.cursorColumn == col::LeftAmount) {
    const int r = lastLeftRow(reg);
    const int row = r == kFirstListRow - 1 ? kFirstListRow : r + 1;
    printField(ctx, row, col::LeftNumber, reg.savedNextNumber);
    highlightField(ctx, row, col::LeftAmount);
    reg.cursorRow = row;
  } else if (reg.cursorColumn == col::RightAmount) {
    const int r = lastRightRow(reg);
    if (reg.checkCount == kMaxChecks) {
      highlightField(ctx, kLastListRow, col::RightAmount);
      reg.cursorRow = kLastListRow;
      return;
    }
    const int row = r == 0 ? kFirstListRow : r + 1;
    printField(ctx, row, col::RightNumber, reg.savedNextNumber);
    highlightField(ctx, row, col::RightAmount);
    reg.cursorRow = row;
  }
}

} // namespace pelkora
