#include "shell/session_hooks.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

namespace pelkora {
namespace {

using testing::fillRegister;
using testing::Scenario;

TEST(KeyLoopTest, KeysTheLoopDropsSilently) {
  // F11, F12, Shift+F1, Alt+X, Ctrl+F5 and a few other scan codes.
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 3, 2, 2); });
  const std::string before = s.screen();
  const RegisterData reg = s.ctx.reg;
  s.play("{Scan:133}{Scan:134}{Scan:84}{Scan:45}{Scan:98}{Scan:0}{Scan:255}");
  EXPECT_EQ(s.screen(), before);
  EXPECT_EQ(s.beeps(), 0);
  EXPECT_EQ(s.ctx.reg.cursorRow, reg.cursorRow);
  EXPECT_EQ(s.ctx.reg.activeFunctionKey, reg.activeFunctionKey);
}

TEST(KeyLoopTest, LowerCaseLettersReachFieldEntryUpperCased) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 3); });
  s.play("{F4}y");
  EXPECT_EQ(s.ctx.reg.checks[0].mark.text(), std::string(1, kCheckMark));
}

TEST(KeyLoopTest, ControlCharactersGoToFieldEntry) {
  // Ctrl+C, Ctrl+Z, Ctrl+S, Ctrl+Q, Ctrl+\ and Tab only clear the entry buffer.
  Scenario s;
  s.startWith([](RegisterData &) {});
  s.play("12\x03"
         "3\x1a\x13\x11\x1c\t4");
  EXPECT_EQ(s.text(4, 25, 9), "      .04");
  EXPECT_FALSE(s.ctx.quit);
  EXPECT_EQ(s.beeps(), 0);
}

// The run ends with the key script, so each test queues every key of the
// question with the Esc that opens it.
struct QuitBox : Scenario {
  QuitBox() {
    startWith([](RegisterData &r) { fillRegister(r, 3, 2); });
    under = screen();
  }
  std::string under;
};

TEST(KeyLoopTest, QuitQuestionBox) {
  QuitBox s;
  s.play("{Esc}");
  EXPECT_EQ(s.text(12, 25, 38), "Are you sure you want to QUIT    (Y/N)");
  // The frame: half blocks above and below, full blocks at the sides, black
  // margins in columns 18 and 69.
  EXPECT_EQ(s.cell(10, 19).ch, 220);
  EXPECT_EQ(s.cell(10, 68).ch, 220);
  EXPECT_EQ(s.cell(11, 19).ch, 219);
  EXPECT_EQ(s.cell(13, 68).ch, 219);
  EXPECT_EQ(s.cell(14, 40).ch, 223);
  EXPECT_EQ(s.cell(12, 18).background(), 0);
  EXPECT_EQ(s.cell(12, 69).background(), 0);
  EXPECT_EQ(s.cell(12, 19).foreground(), 11);
}

TEST(KeyLoopTest, QuitQuestionRefusesEverythingButYAndN) {
  QuitBox s;
  s.play("{Esc}{Esc}X{F1}{Down}7");
  EXPECT_EQ(s.beeps(), 5);
  EXPECT_EQ(s.text(12, 25, 38), "Are you sure you want to QUIT    (Y/N)");
  QuitBox t;
  t.play("{Esc}{Esc}X{F1}{Down}7n");
  EXPECT_EQ(t.screen(), t.under);
  EXPECT_FALSE(t.ctx.quit);
  EXPECT_TRUE(t.cell(t.ctx.reg.cursorRow, t.ctx.reg.cursorColumn).blink());
}

TEST(KeyLoopTest, NoReturnsToTheLists) {
  QuitBox s;
  s.play("{Esc}n");
  EXPECT_EQ(s.screen(), s.under);
  EXPECT_FALSE(s.ctx.quit);
  EXPECT_TRUE(s.cell(s.ctx.reg.cursorRow, s.ctx.reg.cursorColumn).blink());
}

TEST(KeyLoopTest, YesEndsTheLoop) {
  QuitBox s;
  s.play("{Esc}y1234");
  EXPECT_TRUE(s.ctx.quit);
  EXPECT_EQ(s.backend.keys.size(), 4u) << "no key is read after the quit";
}

// While a panel takes the keys none of them reaches the lists: the keys that
// would type, insert, delete, move, change a colour or open another panel
// leave the register, the cursor and the recorded key as they were, and
// closing the panel brings back the screen it covered.
TEST(KeyLoopTest, APanelThatTakesTheKeysKeepsThemFromTheLists) {
  struct Case {
    const char *name;
    const char *open, *close;
  } const kCases[] = {
      {"the help", "{F10}", "{Esc}"},
      {"the quit box", "{Esc}", "n"},
      {"the statement's panel", "{Scan:134}", "{Esc}"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.dir.write("PelkDoc.hlp", "first line\r\n");
    LoadedStatement st;
    st.file = "december.csv";
    st.statement.lines.push_back({"2026-12-03", "CASH", -1234, "", LineType::Atm});
    s.ctx.statement = std::move(st);
    s.startWith([](RegisterData &r) { fillRegister(r, 3, 2, 2); });
    s.placeCursor(5, 56);
    const std::string before = s.screen();
    const SessionRegister lists = sessionNow(s.ctx);
    const RegisterData reg = s.ctx.reg;
    s.play(c.open);
    s.play("12{Enter}{Ins}{Del}{CF1}{CF4}{Up}{F2}{F7}{F9}");
    EXPECT_EQ(sessionNow(s.ctx), lists);
    EXPECT_EQ(s.ctx.reg.colours, reg.colours);
    EXPECT_EQ(s.ctx.reg.cursorRow, 5);
    EXPECT_EQ(s.ctx.reg.cursorColumn, 56);
    EXPECT_EQ(s.ctx.entryBuffer, "");
    s.play(c.close);
    EXPECT_EQ(s.ctx.panel, nullptr);
    EXPECT_EQ(s.screen(), before);
    EXPECT_EQ(sessionNow(s.ctx), lists);
  }
}

} // namespace
} // namespace pelkora
