#pragma once
// A whole program run on the memory backend: scripted keys in, screen cells,
// tones, register and files out. Every scenario gets its own data directory.

#include "core/context.h"
#include "mainscreen/main_screen.h"
#include "screen/console.h"
#include "screen/memory_backend.h"
#include "support/temp_dir.h"

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace pelkora::testing {

using support::TempDir;

// Element `index` of a list the test counts in ints (expected rows, logged
// calls); checked, so a list shorter than the test thinks fails the test
// instead of reading past its end.
template <class List> const auto &elementAt(const List &list, int index) {
  return list.at(static_cast<std::size_t>(index));
}

// 31 December 2026, 09:30 local time: the moment every scenario's saves
// record, so that a history can be compared whole.
std::tm fixedMoment();

struct Scenario {
  Scenario();

  // Queue keys: characters of a text, or extended keys by scan code.
  Scenario &type(std::string_view text);
  Scenario &press(std::uint8_t scanCode, int times = 1);
  Scenario &key(Key k);

  // A key script: characters as typed, named keys in braces: {Up} {Down}
  // {Left} {Right} {PgUp} {PgDn} {Home} {End} {Ins} {Del} {Esc} {Enter} {BS}
  // {F1}..{F10} {CF1}..{CF4} (Ctrl+F1..F4), {Scan:N} for any scan code.
  Scenario &keys(std::string_view script);
  // keys() then run().
  Scenario &play(std::string_view script);

  // Builds the register with `fill`, then draws the main screen from it as
  // start-up does after loading (no files, no title).
  template <typename F> void startWith(F fill) {
    ctx.reg = startRegister();
    fill(ctx.reg);
    drawMainScreen(ctx);
  }
  // Puts the cursor on a field as if the user had moved there.
  void placeCursor(int row, int column);

  // Runs start-up (title, first key, main screen) and the keys of its panels
  // (the offer of unsaved work, the statement's panel) until the last of them
  // has closed, without queued keys of its own: the caller queues the key
  // that dismisses the title first.
  void start();
  // Routes every queued key through the main loop until the script ends or
  // the quit is confirmed.
  void run();

  // Text of the cells of one row from a column, code 0 kept as code 0.
  std::string text(int row, int column, int length) const;
  const Cell &cell(int row, int column) const;
  // The whole screen as 25 lines, code 0 shown as '@' and other codes outside
  // printable ASCII as '#', for failure messages and golden texts.
  std::string screen() const;
  int beeps() const { return backend.beepCount(); }
  void clearTones() { backend.tones.clear(); }

  TempDir dir;
  MemoryBackend backend;
  Console console;
  Context ctx;
};

// A register fixture with `checks` checks numbered from `firstNumber` with
// amounts of 1.00, 2.00, ... and `atm` and `deposits` entries of 10.00, 20.00...
void fillRegister(RegisterData &reg, int checks, int atm = 0, int deposits = 0,
                  int firstNumber = 101);

} // namespace pelkora::testing
