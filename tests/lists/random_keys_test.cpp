// Random editing sessions: whatever the keys, the lists stay inside their
// slots, the cursor stands on a field, the lists on screen show what the
// register holds, no counted entry is lost, and what the quit would write
// holds only what was typed or loaded.

#include "core/field_map.h"
#include "core/fields.h"
#include "register/amount.h"
#include "register/check_number.h"
#include "shell/key_loop.h"
#include "storage/data_files.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string_view>

namespace pelkora {
namespace {

using testing::fillRegister;
using testing::Scenario;

// The entries a save must keep: every counted entry that is not ticked, in
// list order.
std::vector<std::string> outstanding(const RegisterData &reg) {
  std::vector<std::string> out;
  for (int i = 0; i < reg.checkCount; ++i)
    if (!isMarked(reg.checks[i].mark))
      out.push_back("check " + reg.checks[i].number.text() + reg.checks[i].amount.text());
  for (int i = 0; i < reg.atmCount; ++i)
    if (!isMarked(reg.atmEntries[i].mark))
      out.push_back("atm " + reg.atmEntries[i].amount.text());
  for (int i = 0; i < reg.depositCount; ++i)
    if (!isMarked(reg.deposits[i].mark))
      out.push_back("deposit " + reg.deposits[i].amount.text());
  // A field never written is saved as blanks, which read back as blanks.
  for (std::string &e : out)
    std::replace(e.begin(), e.end(), '\0', ' ');
  return out;
}

// Blanks, or never written (code 0), as a field on screen reads it.
bool readsBlank(const FixedText<9> &amount) {
  std::string text = amount.text();
  std::replace(text.begin(), text.end(), '\0', ' ');
  return isBlank(text);
}

bool onAField(const RegisterData &reg) {
  const int row = reg.cursorRow, column = reg.cursorColumn;
  if (column == 0)
    return reg.activeFunctionKey == scan::F8 || reg.activeFunctionKey == scan::F9 ||
           reg.activeFunctionKey == scan::F10;
  if (column == 60)
    return reg.activeFunctionKey == scan::F7 && (row == 7 || row == 9 || row == 11 || row == 13);
  for (int c : {18, 20, 25, 37, 39, 44, 56, 66, 69, 79})
    if (c == column)
      return row >= 4 && row <= 23;
  return false;
}

// Keys a user might press while editing; Esc is followed by N so that a quit
// question gets its answer, and F10 by Esc to leave the help.
// The quoted items of each line of a data file.
std::vector<std::vector<std::string>> fileLines(const std::string &bytes) {
  std::vector<std::vector<std::string>> lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find("\r\n", pos);
    if (end == std::string::npos)
      end = bytes.size();
    const std::string_view line(bytes.data() + pos, end - pos);
    std::vector<std::string> items;
    for (std::size_t open = line.find('"'); open != std::string_view::npos;) {
      const std::size_t close = line.find('"', open + 1);
      items.emplace_back(line.substr(open + 1, close - open - 1));
      open = line.find('"', close + 1);
    }
    lines.push_back(items);
    pos = end + 2;
  }
  return lines;
}

int blankAmounts(const std::vector<std::vector<std::string>> &lines, std::size_t from,
                 std::size_t item) {
  int blanks = 0;
  for (std::size_t i = from; i < lines.size(); ++i)
    blanks += lines[i].size() > item && isBlank(lines[i][item]);
  return blanks;
}

int unmarked(const RegisterData &reg, ListId list) {
  int n = 0;
  for (int i = 0; i < listCount(reg, list); ++i)
    n += !isMarked(list == ListId::Checks ? reg.checks[i].mark : entryList(reg, list)[i].mark);
  return n;
}

// What the quit writes holds only what was typed or loaded: no blank amount
// beyond those the files held, one line per counted entry not ticked (an
// entry opened by Ins and never given an amount is not written), and a next
// number whenever the checks have one to go on from.
void expectOnlyTypedEntriesWritten(const Context &ctx, const std::filesystem::path &dir,
                                   int loadedBlankChecks) {
  const RegisterData &reg = ctx.reg;
  const auto read = [&](const char *name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string checksBytes = read("Checks.dta");
  const auto checks = fileLines(checksBytes);
  const auto atm = fileLines(read("Atm.dta"));
  const auto deposits = fileLines(read("Dep.dta"));
  ASSERT_GE(checks.size(), 2u);
  EXPECT_LE(blankAmounts(checks, 2, 1), loadedBlankChecks) << checksBytes;
  EXPECT_EQ(blankAmounts(atm, 0, 0), 0) << read("Atm.dta");
  EXPECT_EQ(blankAmounts(deposits, 0, 0), 0) << read("Dep.dta");
  auto written = [&](ListId list) {
    int n = unmarked(reg, list);
    for (const InsertedEntry &e : ctx.inserted)
      n -= e.list == list && !isMarked(list == ListId::Checks ? reg.checks[e.slot].mark
                                                              : entryList(reg, list)[e.slot].mark);
    return n;
  };
  EXPECT_EQ(static_cast<int>(checks.size()) - 2, written(ListId::Checks));
  EXPECT_EQ(static_cast<int>(atm.size()), written(ListId::Atm));
  EXPECT_EQ(static_cast<int>(deposits.size()), written(ListId::Deposits));
  int lastNumber = 0;
  for (std::size_t i = 2; i < checks.size(); ++i)
    if (const int n = checkNumberValue(checks[i][0]); n > 0)
      lastNumber = n;
  if (lastNumber > 0) {
    EXPECT_GT(checkNumberValue(checks[0][0]), 0) << checksBytes;
  }
}

// The files the quit would write at this moment, in a directory of their own.
void expectQuitWouldWriteOnlyTypedEntries(const Context &ctx, int loadedBlankChecks) {
  testing::TempDir dir;
  RegisterData saved = withoutInsertedEntries(ctx.reg, ctx.inserted);
  carryNextNumber(saved);
  ASSERT_FALSE(saveRegister(saved, dir.path()));
  expectOnlyTypedEntriesWritten(ctx, dir.path(), loadedBlankChecks);
}

// The queued keys that answer the panel the last key opened (a question,
// the help), each routed through the loop as the panel takes it.
void answerOpenPanel(Scenario &s) {
  while (s.ctx.panel && !s.backend.keys.empty())
    routeKey(s.ctx, waitForKey(s.console));
}

// Ends the session as the user would: the open panel closed, Esc, Y.
void quitAndCheckFiles(Scenario &s, int loadedBlankChecks) {
  const std::uint8_t open = s.ctx.reg.activeFunctionKey;
  if (open >= scan::F7 && open <= scan::F9)
    routeKey(s.ctx, Key::character(kEsc));
  s.key(Key::character('Y'));
  routeKey(s.ctx, Key::character(kEsc));
  answerOpenPanel(s);
  ASSERT_TRUE(s.ctx.quit) << s.screen();
  expectOnlyTypedEntriesWritten(s.ctx, s.dir.path(), loadedBlankChecks);
}

// The lists as the screen shows them, against the register: each counted
// entry as stored (the field under the cursor may hold digits being typed),
// the first empty check slot with nothing but the proposed number (none, or
// the stored one), nothing below the first empty slot of a list, and the
// highlight on the field under the cursor alone. Empty
// when they agree; what differs otherwise. Not while a panel covers them.
std::string listsDifferFromScreen(const Scenario &s) {
  const RegisterData &reg = s.ctx.reg;
  const std::uint8_t open = reg.activeFunctionKey;
  if (open >= scan::F7 && open <= scan::F9)
    return "";
  auto shown = [&](int row, int column) {
    std::string text = s.text(row, column, fieldWidth(column));
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
  };
  auto stored = [](const auto &field) {
    std::string text = field.text();
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
  };
  auto markText = [](const FixedText<1> &mark) {
    return std::string(1, isMarked(mark) ? kCheckMark : ' ');
  };
  auto underCursor = [&](int row, int column) {
    return reg.cursorRow == row && reg.cursorColumn == column;
  };
  auto where = [](const char *what, int row, int column) {
    return std::string(what) + " at row " + std::to_string(row) + ", column " +
           std::to_string(column);
  };
  // Exactly the field under the cursor shows as the cursor; none without one.
  const int width = reg.cursorColumn == col::None ? 0 : fieldWidth(reg.cursorColumn);
  for (int row = kFirstListRow; row <= kLastListRow; ++row)
    for (int column = col::LeftMark; column <= col::DepositMark; ++column) {
      const Cell &cell = s.cell(row, column);
      const bool highlighted = cell.blink() && cell.background() == reg.colours.cursor;
      const bool cursor =
          row == reg.cursorRow && column >= reg.cursorColumn && column < reg.cursorColumn + width;
      if (highlighted != cursor)
        return where(cursor ? "no highlight" : "a stray highlight", row, column);
    }
  for (CheckSide side : {CheckSide::Left, CheckSide::Right}) {
    const int markColumn = checkColumn(side, FieldKind::Mark);
    const int numberColumn = checkColumn(side, FieldKind::Number);
    const int amountColumn = checkColumn(side, FieldKind::Amount);
    for (int row = kFirstListRow; row <= kLastListRow; ++row) {
      const int slot = slotOfField(reg, row, amountColumn);
      const CheckRecord &check = reg.checks[slot];
      if (slot < reg.checkCount) {
        if (!underCursor(row, numberColumn) && shown(row, numberColumn) != stored(check.number))
          return where("check number", row, numberColumn);
        if (!underCursor(row, amountColumn) && shown(row, amountColumn) != stored(check.amount))
          return where("check amount", row, amountColumn);
        if (shown(row, markColumn) != markText(check.mark))
          return where("check mark", row, markColumn);
      } else if (slot == reg.checkCount) {
        const std::string number = shown(row, numberColumn);
        if (!underCursor(row, numberColumn) && !isBlank(number) && number != stored(check.number))
          return where("proposed number", row, numberColumn);
        if (!underCursor(row, amountColumn) && !isBlank(shown(row, amountColumn)))
          return where("amount on the first empty slot", row, amountColumn);
      } else if (!isBlank(shown(row, markColumn) + shown(row, numberColumn) +
                          shown(row, amountColumn))) {
        return where("check below the first empty slot", row, numberColumn);
      }
    }
  }
  for (ListId list : {ListId::Atm, ListId::Deposits}) {
    const int markColumn = listColumn(list, FieldKind::Mark);
    const int amountColumn = listColumn(list, FieldKind::Amount);
    for (int row = kFirstListRow; row <= kLastListRow; ++row) {
      const int slot = slotOfField(reg, row, amountColumn);
      const EntryRecord &entry = entryList(reg, list)[slot];
      if (slot < listCount(reg, list)) {
        if (!underCursor(row, amountColumn) && shown(row, amountColumn) != stored(entry.amount))
          return where("amount", row, amountColumn);
        if (shown(row, markColumn) != markText(entry.mark))
          return where("mark", row, markColumn);
      } else {
        if (!underCursor(row, amountColumn) && !isBlank(shown(row, amountColumn)))
          return where("amount below the list", row, amountColumn);
        if (!isBlank(shown(row, markColumn)))
          return where("mark below the list", row, markColumn);
      }
    }
  }
  return "";
}

Key randomKey(std::mt19937 &rng, std::vector<Key> &follow) {
  static const Key kKeys[] = {
      Key::scan(scan::Up),     Key::scan(scan::Down),   Key::scan(scan::Left),
      Key::scan(scan::Right),  Key::scan(scan::PgUp),   Key::scan(scan::PgDn),
      Key::scan(scan::Home),   Key::scan(scan::End),    Key::scan(scan::Ins),
      Key::scan(scan::Del),    Key::character(kEnter),  Key::character(kBackspace),
      Key::character('Y'),     Key::character('N'),     Key::scan(scan::F1),
      Key::scan(scan::F2),     Key::scan(scan::F3),     Key::scan(scan::F4),
      Key::scan(scan::F5),     Key::scan(scan::F6),     Key::scan(scan::F7),
      Key::scan(scan::F9),     Key::scan(scan::F8),     Key::scan(scan::CtrlF1),
      Key::scan(scan::CtrlF2), Key::scan(scan::CtrlF3), Key::scan(scan::CtrlF4),
  };
  std::uniform_int_distribution<int> pick(0, 99);
  const int p = pick(rng);
  if (p < 35)
    return Key::character(static_cast<std::uint8_t>('0' + p % 10));
  if (p == 99) {
    follow.push_back(Key::character('N'));
    return Key::character(kEsc);
  }
  if (p == 98) {
    follow.push_back(Key::character(kEsc));
    return Key::scan(scan::F10);
  }
  return kKeys[static_cast<std::size_t>(p) % std::size(kKeys)];
}

TEST(RandomKeysTest, ListsStayConsistentWhateverIsPressed) {
  const char *env = std::getenv("PELKORA_RANDOM_KEYS");
  const int sessions = 40;
  const int keysPerSession = env ? std::atoi(env) : 400;
  for (int seed = 1; seed <= sessions; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
    const int checks = std::uniform_int_distribution<int>(0, 200)(rng);
    const int atm = std::uniform_int_distribution<int>(0, 20)(rng);
    const int deposits = std::uniform_int_distribution<int>(0, 20)(rng);
    // Now and then a check whose amount the files held blank, which the
    // save must keep as it was loaded.
    const int blankCheck =
        checks > 0 && seed % 4 == 0 ? std::uniform_int_distribution<int>(0, checks - 1)(rng) : -1;
    Scenario s;
    s.startWith([&](RegisterData &r) {
      fillRegister(r, checks, atm, deposits);
      if (blankCheck >= 0)
        r.checks[blankCheck].amount.store("");
    });

    std::string history; // the keys so far, for the failure message
    for (int i = 0; i < keysPerSession; ++i) {
      std::vector<Key> follow;
      const Key key = randomKey(rng, follow);
      history += (key.extended ? "{" + std::to_string(key.code) + "}"
                               : std::string(1, static_cast<char>(key.code)));
      SCOPED_TRACE(history.substr(history.size() > 200 ? history.size() - 200 : 0));
      const std::uint8_t open = s.ctx.reg.activeFunctionKey;
      if (key == Key::character(kEsc) && open >= scan::F7 && open <= scan::F9)
        follow.clear(); // Esc only closes the open panel
      for (Key k : follow)
        s.key(k);
      routeKey(s.ctx, key);
      answerOpenPanel(s);
      const RegisterData &reg = s.ctx.reg;
      ASSERT_GE(reg.checkCount, 0);
      ASSERT_LE(reg.checkCount, kMaxChecks);
      ASSERT_GE(reg.atmCount, 0);
      ASSERT_LE(reg.atmCount, kMaxEntries);
      ASSERT_GE(reg.depositCount, 0);
      ASSERT_LE(reg.depositCount, kMaxEntries);
      ASSERT_TRUE(reg.checkPageStart % 40 == 0 && reg.checkPageStart >= 0 &&
                  reg.checkPageStart <= 160);
      ASSERT_TRUE(onAField(reg)) << "key " << i << " row " << reg.cursorRow << " column "
                                 << reg.cursorColumn;
      ASSERT_TRUE(s.backend.keys.empty()) << "a modal wait left keys unread";
      ASSERT_EQ(s.ctx.panel, nullptr) << "the keys after it left a panel open";
      // Nothing with an amount hides past the end of a list.
      for (int k = reg.checkCount; k < kMaxChecks; ++k)
        ASSERT_EQ(amountValue(reg.checks[k].amount.view()), 0) << "check slot " << k << "\n"
                                                               << s.screen();
      for (int k = reg.atmCount; k < kMaxEntries; ++k)
        ASSERT_EQ(amountValue(reg.atmEntries[k].amount.view()), 0) << "ATM slot " << k;
      for (int k = reg.depositCount; k < kMaxEntries; ++k)
        ASSERT_EQ(amountValue(reg.deposits[k].amount.view()), 0) << "deposit slot " << k;

      // Every counted entry has an amount, except the one loaded without; an
      // entry opened by Ins waits for one outside what is saved.
      int blankChecks = 0;
      for (int k = 0; k < reg.checkCount; ++k)
        blankChecks +=
            !isInsertedEntry(s.ctx, ListId::Checks, k) && isBlank(reg.checks[k].amount.text());
      ASSERT_LE(blankChecks, blankCheck >= 0 ? 1 : 0) << s.screen();
      for (ListId list : {ListId::Atm, ListId::Deposits})
        for (int k = 0; k < listCount(reg, list); ++k)
          ASSERT_TRUE(isInsertedEntry(s.ctx, list, k) ||
                      !readsBlank(entryList(reg, list)[k].amount))
              << "slot " << k << "\n"
              << s.screen();
      const std::string differs = listsDifferFromScreen(s);
      ASSERT_EQ(differs, "") << s.screen();

      if (i % 100 == 99 || i == keysPerSession - 1) {
        ASSERT_FALSE(saveRegister(reg, s.dir.path()));
        RegisterData back = startRegister();
        ASSERT_FALSE(readRegisterFiles(back, s.dir.path()));
        ASSERT_EQ(outstanding(back), outstanding(reg)) << "after key " << i;
        expectQuitWouldWriteOnlyTypedEntries(s.ctx, blankCheck >= 0 ? 1 : 0);
      }
    }
    SCOPED_TRACE(history.substr(history.size() > 200 ? history.size() - 200 : 0));
    quitAndCheckFiles(s, blankCheck >= 0 ? 1 : 0);
  }
}

} // namespace
} // namespace pelkora
