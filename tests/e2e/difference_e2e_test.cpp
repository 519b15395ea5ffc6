// The bank's closing balance of a paper statement in the real program, in a
// real terminal: --closing alone, the difference on the summary, what
// explains it, the balance typed over, and the record the save adds.

#include "e2e/tmux_session.h"

#include <fstream>
#include <sstream>

namespace pelkora::e2e {
namespace {

const std::filesystem::path kRegister =
    std::filesystem::path(PELKORA_SOURCE_DIR) / "tests" / "statement" / "fixtures" / "register";

// Checks 101 to 105 of 250.00, 75.00, 1,210.00, 30.00 and 45.00, a
// withdrawal of 100.00, the pay of 1,850.00, a previous balance of
// 2,000.00; once check 101 is ticked the statement balance is 1,750.00.
TEST(DifferenceE2eTest, AClosingBalanceWithoutAFileAndWhatExplainsTheDifference) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  for (const auto &entry : std::filesystem::directory_iterator(kRegister))
    std::filesystem::copy_file(entry.path(), dir.path() / entry.path().filename());
  TmuxSession tmux(dir.path(), {PELKORA_BINARY, "--closing", "1675.00"});
  ASSERT_TRUE(tmux.started()) << tmux.error();
  ASSERT_TRUE(openMainScreen(tmux));
  tmux.sendKeys({"F4", "y"});
  ASSERT_TRUE(tmux.waitForText("\u221a")) << tmux.capture();
  tmux.sendKeys({"F9"});
  ASSERT_TRUE(tmux.waitForText("Bank's closing balance")) << tmux.capture();
  auto summary = tmux.cells();
  EXPECT_EQ(textAt(summary, 4, 24, 42), "B types the bank's balance   E explains it");
  EXPECT_EQ(textAt(summary, 19, 24, 40), "Bank's closing balance . . .    1,675.00");
  EXPECT_EQ(textAt(summary, 22, 24, 41), "Difference from the bank . .  <    75.00>");

  // The bank has 75.00 less: check 102 not ticked, or 104 and 105.
  tmux.sendKeys({"e"});
  ASSERT_TRUE(tmux.waitForText("D I F F E R E N C E")) << tmux.capture();
  const auto list = tmux.cells();
  EXPECT_EQ(textAt(list, 9, 22, 42), "Check 102, page 1 left, row 2        75.00");
  EXPECT_EQ(textAt(list, 10, 24, 35), "not ticked: is it on the statement?");
  EXPECT_EQ(textAt(list, 11, 22, 42), "Check 104, page 1 left, row 4        30.00");
  EXPECT_EQ(textAt(list, 12, 22, 42), "Check 105, page 1 left, row 5        45.00");
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForText("S U M M A R Y")) << tmux.capture();

  // The balance typed from the paper takes the place of --closing.
  tmux.sendKeys({"b", "1", "7", "5", "0", "0", "0", "Enter"});
  ASSERT_TRUE(tmux.waitForText("Balanced with the bank")) << tmux.capture();
  summary = tmux.cells();
  EXPECT_EQ(textAt(summary, 19, 24, 40), "Bank's closing balance . . .    1,750.00");
  EXPECT_EQ(textAt(summary, 4, 24, 42), "B types the bank's balance                ");
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForNoText("S U M M A R Y")) << tmux.capture();
  const auto end = quitAnswering(tmux, "y");
  ASSERT_TRUE(end) << tmux.capture();
  EXPECT_EQ(end->status, 0);

  std::ifstream in(dir.path() / "Reconciled.txt", std::ios::binary);
  std::ostringstream history;
  history << in.rdbuf();
  EXPECT_NE(history.str().find("  Statement balance             1,750.00\r\n"
                               "  Bank's closing balance        1,750.00\r\n"
                               "  Difference                        0.00\r\n"),
            std::string::npos)
      << history.str();
}

} // namespace
} // namespace pelkora::e2e
