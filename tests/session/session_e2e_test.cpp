// The real program in a real terminal, killed with SIGKILL in the middle of
// an evening of typing and started again: the recovery offers the register
// as of the last key whose answer was on screen, or of the key after it,
// whose change is written before its answer is shown, and the data files
// are untouched.

#include "e2e/tmux_session.h"
#include "session/session_file.h"
#include "shell/session_hooks.h"
#include "storage/data_files.h"
#include "storage/file_test_support.h"
#include "support/scenario.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <random>
#include <thread>

namespace pelkora::e2e {
namespace {

const std::vector<std::string> kProgram = {PELKORA_BINARY};

// Each key as tmux names it and as the key script writes it.
struct TypedKey {
  const char *tmux, *script;
};
std::vector<TypedKey> evening() {
  std::vector<TypedKey> keys = {{"F1", "{F1}"}};
  for (const char *amount : {"1250", "7500", "990", "31415", "2000", "660"}) {
    for (const char *c = amount; *c; ++c)
      keys.push_back({*c == '0'   ? "0"
                      : *c == '1' ? "1"
                      : *c == '2' ? "2"
                      : *c == '3' ? "3"
                      : *c == '4' ? "4"
                      : *c == '5' ? "5"
                      : *c == '6' ? "6"
                      : *c == '7' ? "7"
                      : *c == '9' ? "9"
                                  : "8",
                      ""});
    keys.push_back({"Enter", "{Enter}"});
  }
  for (const TypedKey &k : std::vector<TypedKey>{{"F3", "{F3}"},
                                                 {"4", "4"},
                                                 {"0", "0"},
                                                 {"0", "0"},
                                                 {"0", "0"},
                                                 {"Enter", "{Enter}"},
                                                 {"F4", "{F4}"},
                                                 {"y", "y"},
                                                 {"y", "y"},
                                                 {"Down", "{Down}"},
                                                 {"y", "y"},
                                                 {"F6", "{F6}"},
                                                 {"y", "y"}})
    keys.push_back(k);
  return keys;
}

std::string scriptOf(const TypedKey &k) {
  return *k.script ? k.script : k.tmux;
}

void writeMonth(const ScratchDir &dir) {
  dir.write(kChecksFile, "\" 103\"\r\n\"   500.00\"\r\n\" 101\",\"    25.00\"\r\n"
                         "\" 102\",\"   100.00\"\r\n");
  dir.write(kAtmFile, "\"    40.00\"\r\n");
  dir.write(kDepositFile, "");
  dir.write(kConfigFile, "7,0,3,11\r\n");
}

// The lists as text, characters outside ASCII as '?'.
using Lists = std::vector<std::string>;
Lists listsOf(const testing::Scenario &s) {
  Lists rows;
  for (int row = 4; row <= 23; ++row) {
    std::string text = s.text(row, 16, 64);
    for (char &c : text)
      c = c == 0 ? ' ' : static_cast<unsigned char>(c) >= 0x80 ? '?' : c;
    rows.push_back(text);
  }
  return rows;
}
Lists listsOf(const TmuxSession &tmux) {
  const auto cells = tmux.cells();
  Lists rows;
  for (int row = 4; row <= 23; ++row)
    rows.push_back(textAt(cells, row, 16, 64));
  return rows;
}

// What the program shows and keeps after each number of keys, from the
// same keys on the memory backend.
struct Expected {
  std::vector<Lists> screens;
  std::vector<SessionRegister> sessions;
};
Expected expectedSteps(const std::vector<TypedKey> &keys) {
  Expected e;
  testing::Scenario s;
  writeMonth(s.dir);
  s.start();
  e.screens.push_back(listsOf(s));
  e.sessions.push_back(sessionNow(s.ctx));
  for (const TypedKey &k : keys) {
    s.play(scriptOf(k));
    e.screens.push_back(listsOf(s));
    e.sessions.push_back(sessionNow(s.ctx));
  }
  return e;
}

std::string dataFiles(const ScratchDir &dir) {
  std::string all;
  for (const std::string &name : registerFileNames())
    all += name + ":" + dir.read(name) + "\n";
  return all;
}

TEST(SessionE2eTest, KilledAtRandomMomentsTheRegisterOfTheLastAnsweredKeyComesBack) {
  PELKORA_REQUIRE_TMUX();
  const std::vector<TypedKey> keys = evening();
  const Expected expected = expectedSteps(keys);
  std::mt19937 random(2026);
  constexpr int kTrials = 25;
  int recovered = 0, exact = 0, oneAfter = 0, nothingYet = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    ScratchDir dir;
    writeMonth(dir);
    const std::string files = dataFiles(dir);
    int shownAt = -1;
    {
      TmuxSession tmux(dir.path(), kProgram);
      ASSERT_TRUE(openMainScreen(tmux));
      ASSERT_EQ(listsOf(tmux), expected.screens[0]);
      const int pid = tmux.programPid();
      ASSERT_GT(pid, 0);
      // The keys go in one by one while the kill waits a random while.
      std::atomic<bool> stopped{false};
      std::thread typist([&] {
        for (const TypedKey &k : keys) {
          if (stopped)
            return;
          tmux.sendKeys({k.tmux});
        }
      });
      std::this_thread::sleep_for(
          std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 160)(random)));
      // Stopped first, so that the screen it had answered can be read,
      // then killed where it stands.
      ::kill(pid, SIGSTOP);
      stopped = true;
      typist.join();
      std::this_thread::sleep_for(100ms);
      const Lists shown = listsOf(tmux);
      ::kill(pid, SIGKILL);
      ::kill(pid, SIGCONT);
      ASSERT_TRUE(tmux.waitForExit());
      for (std::size_t k = expected.screens.size(); k-- > 0;)
        if (expected.screens[k] == shown) {
          shownAt = static_cast<int>(k);
          break;
        }
      ASSERT_GE(shownAt, 0) << "a screen of none of the steps";
    }
    EXPECT_EQ(dataFiles(dir), files) << "a kill must leave the data files as they were";

    TmuxSession again(dir.path(), kProgram);
    ASSERT_TRUE(again.waitForText("P E L K O R A")) << again.capture();
    again.sendKeys({"x"});
    std::string screen;
    for (int i = 0; i < 250; ++i, std::this_thread::sleep_for(20ms)) {
      screen = again.capture();
      if (screen.find("Checks") != std::string::npos ||
          screen.find("Unsaved work from") != std::string::npos)
        break;
    }
    if (screen.find("Unsaved work from") != std::string::npos) {
      again.sendKeys({"y"});
      ASSERT_TRUE(again.waitForText("Checks")) << again.capture();
      ++recovered;
    }
    std::this_thread::sleep_for(50ms);
    const Lists now = listsOf(again);
    // What a kill may lose is the digits of a field not yet committed: a
    // change is written before its answer is shown. The lists shown may be
    // those of several steps in a row (a key that changes no text there,
    // F4 say), the latest of which is shownAt; the register that comes back
    // is the one of one of those steps, or of the step after them, whose
    // change was written while its answer was on its way.
    int first = shownAt;
    while (first > 0 && expected.screens[static_cast<std::size_t>(first - 1)] ==
                            expected.screens[static_cast<std::size_t>(shownAt)])
      --first;
    const int last = std::min(shownAt + 1, static_cast<int>(expected.sessions.size()) - 1);
    std::vector<SessionRegister> allowed;
    for (int k = first; k <= last; ++k)
      allowed.push_back(expected.sessions[static_cast<std::size_t>(k)]);
    int found = -1;
    for (std::size_t k = 0; k < expected.screens.size(); ++k)
      if (expected.screens[k] == now &&
          std::find(allowed.begin(), allowed.end(), expected.sessions[k]) != allowed.end())
        found = static_cast<int>(k);
    EXPECT_GE(found, 0) << "answered up to step " << shownAt << "; came back as\n"
                        << again.capture();
    const bool sameAsShown = found >= 0 && expected.sessions[static_cast<std::size_t>(found)] ==
                                               expected.sessions[static_cast<std::size_t>(shownAt)];
    exact += sameAsShown;
    oneAfter += found >= 0 && !sameAsShown;
    nothingYet += shownAt == 0;
  }
  std::printf("[ crashes  ] the program killed at random moments in tmux: %d trials, %d offered "
              "the work back, %d came back as the last answered key, %d as the key after it, "
              "written before its answer was shown, %d were killed before the first key\n",
              kTrials, recovered, exact, oneAfter, nothingYet);
}

// An evening of committed work: two checks, a deposit, a tick and two of
// the Other charges, then digits typed into an ATM amount and not yet
// stored, which a run ended from outside may lose.
const std::vector<std::string> kCommitted = {
    "F1", "1", "2",    "5", "0", "Enter", "7",     "5",    "0",     "0",  "Enter",
    "F3", "2", "0",    "0", "0", "0",     "Enter", "F4",   "y",     "F7", "4",
    "5",  "0", "Down", "1", "2", "0",     "0",     "Down", "Escape"};
const std::vector<std::string> kUncommitted = {"F2", "3", "3"};

std::string scriptOf(const std::vector<std::string> &names) {
  std::string script;
  for (const std::string &name : names)
    script += name.size() == 1 ? name : name == "Escape" ? "{Esc}" : "{" + name + "}";
  return script;
}

// The lists after the committed work and what the session must hold, from
// the same keys on the memory backend.
struct Evening {
  Lists lists;
  SessionRegister session;
};
Evening expectedEvening() {
  testing::Scenario s;
  writeMonth(s.dir);
  s.start();
  s.play(scriptOf(kCommitted));
  Evening e{listsOf(s), sessionNow(s.ctx)};
  s.play(scriptOf(kUncommitted));
  EXPECT_EQ(sessionNow(s.ctx), e.session) << "digits not stored change no register";
  return e;
}

void typeEvening(const TmuxSession &tmux) {
  // The Esc that closes the panel goes alone, once the panel shows the
  // keys before it: sent together with the next key's sequence, the two
  // would read as one key.
  tmux.sendKeys({kCommitted.begin(), kCommitted.end() - 1});
  ASSERT_TRUE(tmux.waitForText("Miscellaneous Charge . . . . . .       12.00")) << tmux.capture();
  tmux.sendKeys({kCommitted.back()});
  ASSERT_TRUE(tmux.waitForNoText("Service Charge")) << tmux.capture();
  tmux.sendKeys(kUncommitted);
  ASSERT_TRUE(tmux.waitForText("  .33")) << tmux.capture();
}

// What the session file holds.
std::optional<SessionRegister> sessionIn(const ScratchDir &dir) {
  if (!std::filesystem::exists(dir.path() / kSessionFile))
    return std::nullopt;
  const ParsedSession parsed = parseSession(dir.read(kSessionFile));
  if (parsed.status != ParsedSession::Status::Valid)
    return std::nullopt;
  return parsed.part;
}

// Whether the session file holds the work of the evening: the same work (a
// value of the Other panel stored blank is none), as the next start will
// compare it.
bool holdsTheEvening(const ScratchDir &dir, const Evening &expected) {
  const auto session = sessionIn(dir);
  return session && sameWork(*session, expected.session);
}

// The next start in `dir` offers the work back; Y shows the lists and the
// Other charges exactly as they were.
void carryOnExactly(const ScratchDir &dir, const Evening &expected) {
  TmuxSession again(dir.path(), kProgram);
  ASSERT_TRUE(again.waitForText("P E L K O R A")) << again.capture();
  again.sendKeys({"x"});
  ASSERT_TRUE(again.waitForText("Unsaved work from")) << again.capture();
  EXPECT_TRUE(again.waitForText("2 checks, 1 deposit, 1 tick and the other charges not saved."))
      << again.capture();
  again.sendKeys({"y"});
  ASSERT_TRUE(again.waitForText("Checks")) << again.capture();
  EXPECT_EQ(listsOf(again), expected.lists) << again.capture();
  again.sendKeys({"F7"});
  ASSERT_TRUE(again.waitForText("Service Charge")) << again.capture();
  const std::string panel = again.capture();
  EXPECT_NE(panel.find("Service Charge . . . . . . . . .        4.50"), std::string::npos) << panel;
  EXPECT_NE(panel.find("Miscellaneous Charge . . . . . .       12.00"), std::string::npos) << panel;
}

// The run ended from outside, or its terminal gone with the tmux server,
// right after the last key: the session file is flushed to disk before the
// end, the data files are untouched, and the next start carries on with the
// work exactly.
TEST(SessionE2eTest, EndedFromOutsideTheWorkIsFlushedAndTheNextStartCarriesOnExactly) {
  PELKORA_REQUIRE_TMUX();
  const Evening expected = expectedEvening();
  struct Ending {
    const char *what;
    std::function<void(const TmuxSession &)> end;
  };
  const auto signal = [](int sig) {
    return [sig](const TmuxSession &tmux) { ::kill(tmux.programPid(), sig); };
  };
  const Ending endings[] = {
      {"the tmux server killed",
       [](const TmuxSession &tmux) { ::kill(std::stoi(tmux.format("#{pid}")), SIGTERM); }},
      {"SIGTERM", signal(SIGTERM)},
      {"SIGHUP", signal(SIGHUP)},
      {"SIGINT", signal(SIGINT)},
      {"SIGQUIT", signal(SIGQUIT)},
  };
  for (const Ending &ending : endings) {
    SCOPED_TRACE(ending.what);
    ScratchDir dir;
    writeMonth(dir);
    const std::string files = dataFiles(dir);
    {
      TmuxSession tmux(dir.path(), kProgram);
      ASSERT_TRUE(openMainScreen(tmux));
      typeEvening(tmux);
      const int pid = tmux.programPid();
      ending.end(tmux);
      for (int i = 0; i < 250 && ::kill(pid, 0) == 0; ++i)
        std::this_thread::sleep_for(20ms);
      ASSERT_NE(::kill(pid, 0), 0) << "the program did not end";
    }
    EXPECT_TRUE(holdsTheEvening(dir, expected));
    EXPECT_EQ(dataFiles(dir), files) << "nothing is written to the data files";
    carryOnExactly(dir, expected);
  }
}

// Ctrl+Z under a shell: while the program is stopped the session file is
// flushed to disk; after fg and a save, the session files are gone, and an
// undo of that save brings back what was on screen at Y for the next start.
TEST(SessionE2eTest, SuspendedTheWorkIsFlushedAndAnUndoBringsItBack) {
  PELKORA_REQUIRE_TMUX();
  const Evening expected = expectedEvening();
  ScratchDir dir;
  writeMonth(dir);
  const std::string files = dataFiles(dir);
  TmuxSession tmux(dir.path(), {"bash", "--norc", "--noprofile", "-i"});
  ASSERT_TRUE(tmux.started()) << tmux.error();
  ASSERT_TRUE(tmux.waitForText("bash"));
  tmux.sendKeys({std::string("'") + PELKORA_BINARY + "'", "Enter"});
  ASSERT_TRUE(openMainScreen(tmux));
  typeEvening(tmux);
  tmux.sendBytes("\x1a");
  ASSERT_TRUE(tmux.waitForText("Stopped")) << tmux.capture();
  EXPECT_TRUE(holdsTheEvening(dir, expected));
  EXPECT_EQ(dataFiles(dir), files);

  tmux.sendKeys({"fg", "Enter"});
  ASSERT_TRUE(tmux.waitForText("  .33")) << tmux.capture();
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForText("Are you sure you want to QUIT")) << tmux.capture();
  tmux.sendKeys({"y"});
  ASSERT_TRUE(tmux.waitForNoText("Are you sure")) << tmux.capture();
  ASSERT_TRUE(tmux.waitForText("bash")) << tmux.capture();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / kSessionFile));
  EXPECT_NE(dataFiles(dir), files) << "the month was saved";

  const CommandResult undo = runCommand(
      {"sh", "-c", "echo y | \"$0\" --undo \"$1\"", PELKORA_BINARY, dir.path().string()});
  EXPECT_NE(undo.output.find("It also brings back what was on screen when that save was "
                             "confirmed"),
            std::string::npos)
      << undo.output;
  EXPECT_EQ(dataFiles(dir), files) << undo.output;
  // At Y the ATM amount being typed was stored too: 0.33 comes back with
  // the rest.
  TmuxSession again(dir.path(), kProgram);
  ASSERT_TRUE(again.waitForText("P E L K O R A")) << again.capture();
  again.sendKeys({"x"});
  ASSERT_TRUE(again.waitForText("Unsaved work from")) << again.capture();
  EXPECT_TRUE(again.waitForText("2 checks, 1 ATM withdrawal, 1 deposit, 1 tick and the other"))
      << again.capture();
  again.sendKeys({"y"});
  ASSERT_TRUE(again.waitForText("Checks")) << again.capture();
  EXPECT_TRUE(again.waitForText("     .33")) << again.capture();
  tmux.sendKeys({"exit", "Enter"});
}

} // namespace
} // namespace pelkora::e2e
