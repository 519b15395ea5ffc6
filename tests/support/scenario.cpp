/*
 * Drives the program from queued keys: the key methods add to the backend's queue, start() and
 * run() use it up through the context's console, and screen(), text() and cell() read the result
 * from the console's model. Rows and columns count from 1.
 */
#include "support/scenario.h"

#include "core/fields.h"
#include "mainscreen/main_screen.h"
#include "register/amount.h"
#include "screen/key_script.h"
#include "shell/key_loop.h"
#include "shell/startup.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdlib.h>

namespace pelkora::testing {

// tm_year counts from 1900 and tm_mon from 0, so 11 is December.
std::tm fixedMoment() {
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 31;
  when.tm_hour = 9;
  when.tm_min = 30;
  return when;
}

// Members are built in the header's order, dir, backend, console, ctx, so each exists before
// another is given it.
Scenario::Scenario() : console(backend), ctx(console) {
  ctx.dataDir = dir.path();
  ctx.clock = fixedMoment;
}

Scenario &Scenario::type(std::string_view text) {
  backend.pushCharacters(text);
  return *this;
}

Scenario &Scenario::press(std::uint8_t scanCode, int times) {
  for (int i = 0; i < times; ++i)
    backend.pushKey(Key::scan(scanCode));
  return *this;
}

Scenario &Scenario::key(Key k) {
  backend.pushKey(k);
  return *this;
}

Scenario &Scenario::keys(std::string_view script) {
  for (Key k : parseKeyScript(script))
    backend.pushKey(k);
  return *this;
}

Scenario &Scenario::play(std::string_view script) {
  keys(script);
  run();
  return *this;
}

void Scenario::placeCursor(int row, int column) {
  // The old field is redrawn plain first, while the register still holds its position.
  showFieldPlain(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
  ctx.reg.cursorRow = row;
  ctx.reg.cursorColumn = column;
  highlightField(ctx, row, column);
}

std::string Scenario::screen() const {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const unsigned char ch = console.model().at(r, c).ch;
      out.push_back(ch == 0 ? '@' : (ch < 32 || ch > 126) ? '#' : static_cast<char>(ch));
    }
    out.push_back('\n');
  }
  return out;
}

void Scenario::start() {
  // An empty queue gets a space to dismiss the title; keys already queued are left alone.
  if (backend.keys.empty())
    backend.pushKey(Key::character(' '));
  if (auto error = startUp(ctx))
    throw std::runtime_error(*error);
  // The panels of the start take their keys through the main loop.
  while (ctx.panel)
    answerKey(ctx, waitForKey(console));
}

// Running out of keys is a normal end, so ScriptEnded stops here; other exceptions reach the test.
void Scenario::run() {
  try {
    mainKeyLoop(ctx);
  } catch (const ScriptEnded &) {
  }
}

// Cut at the right edge: 10 cells from column 78 of 80 give 3 characters.
std::string Scenario::text(int row, int column, int length) const {
  std::string out;
  for (int c = column; c < column + length && c <= kColumns; ++c)
    out.push_back(static_cast<char>(console.model().at(row, c).ch));
  return out;
}

const Cell &Scenario::cell(int row, int column) const {
  return console.model().at(row, column);
}

void fillRegister(RegisterData &reg, int checks, int atm, int deposits, int firstNumber) {
  auto amountOf = [](int i) { return formatCents(static_cast<std::int64_t>(i + 1) * 100); };
  for (int i = 0; i < checks; ++i) {
    std::string number = std::to_string(firstNumber + i);
    // Right-aligned in four characters: 101 becomes " 101". The min keeps the unsigned subtraction
    // from wrapping for longer numbers.
    reg.checks[i].number.store(std::string(4 - std::min<std::size_t>(4, number.size()), ' ') +
                               number);
    reg.checks[i].amount.store(amountOf(i));
  }
  reg.checkCount = checks;
  for (int i = 0; i < atm; ++i)
    reg.atmEntries[i].amount.store(formatCents((i + 1) * 1000));
  reg.atmCount = atm;
  for (int i = 0; i < deposits; ++i)
    reg.deposits[i].amount.store(formatCents((i + 1) * 1000));
  reg.depositCount = deposits;
  // What the load leaves for placeStartCursor: the saved proposed number.
  std::string next = std::to_string(firstNumber + checks);
  // Three checks from 101 leave " 104".
  reg.savedNextNumber = std::string(4 - std::min<std::size_t>(4, next.size()), ' ') + next;
}

} // namespace pelkora::testing
