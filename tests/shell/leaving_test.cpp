// Ending from outside and suspending, through the real key loop on the
// memory backend: the run ends wherever it waits, the device is given back,
// and the four data files stay as they were.

#include "shell/leaving.h"

#include "shell/key_loop.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <csignal>

namespace pelkora {
namespace {

using testing::Scenario;

struct DataFiles {
  std::string checks, atm, deposits, config;
  friend bool operator==(const DataFiles &, const DataFiles &) = default;
};

DataFiles dataFiles(const Scenario &s) {
  return {s.dir.read("Checks.dta"), s.dir.read("Atm.dta"), s.dir.read("Dep.dta"),
          s.dir.read("Pelk.cfg")};
}

// In the main loop, inside the quit question, and with the terminal gone:
// the loop returns the status, nothing is saved, the device is released.
TEST(LeavingTest, EndFromOutsideWritesNothingWhereverTheRunWaits) {
  struct Case {
    const char *name;
    const char *keysBefore;
    KeyEvent why;
    int status;
  };
  const Case cases[] = {
      {"terminated in the main loop",
       "12345",
       {WaitEnd::TerminationRequested, {}, SIGTERM},
       128 + SIGTERM},
      {"hung up in the quit question",
       "12345{Esc}",
       {WaitEnd::TerminationRequested, {}, SIGHUP},
       128 + SIGHUP},
      {"terminal gone in a panel", "12345{F9}", {WaitEnd::TerminalGone, {}, 0}, 128 + SIGHUP},
      {"terminated in the help",
       "12345{F10}{PgDn}",
       {WaitEnd::TerminationRequested, {}, SIGTERM},
       128 + SIGTERM},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.start();
    const DataFiles before = dataFiles(s);
    s.keys(c.keysBefore);
    s.backend.pushEvent(c.why);
    s.keys("Y{Esc}Y"); // would save, were they read
    EXPECT_EQ(mainKeyLoop(s.ctx), c.status);
    EXPECT_TRUE(s.backend.released);
    EXPECT_FALSE(s.ctx.quit);
    EXPECT_EQ(dataFiles(s), before);
  }
}

// Ctrl+Z in the main loop and in a modal wait: the device is suspended and
// the run goes on where it was, with the screen as it was.
TEST(LeavingTest, SuspendGoesOnWhereTheRunWas) {
  Scenario s;
  s.start();
  s.keys("12");
  s.backend.pushSuspend();
  s.keys("3{Esc}");
  s.backend.pushSuspend();
  s.run();
  EXPECT_EQ(s.backend.suspendCount, 2);
  EXPECT_EQ(s.text(4, 25, 9), "     1.23");
  EXPECT_NE(s.screen().find("Are you sure you want to QUIT"), std::string::npos) << s.screen();
  EXPECT_FALSE(s.backend.released);
}

} // namespace
} // namespace pelkora
