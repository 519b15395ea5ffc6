// A month reconciled from the bank's OFX file in the real program, in a real
// terminal; and statement files the program refuses before it touches the
// terminal or the account.

#include "e2e/tmux_session.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace pelkora::e2e {
namespace {

const std::filesystem::path kFixtures =
    std::filesystem::path(PELKORA_SOURCE_DIR) / "tests" / "statement" / "fixtures";

std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void copyRegister(const std::filesystem::path &to) {
  for (const auto &entry : std::filesystem::directory_iterator(kFixtures / "register"))
    std::filesystem::copy_file(entry.path(), to / entry.path().filename());
}

TEST(StatementE2eTest, AMonthReconciledFromTheOfxFile) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  copyRegister(dir.path());
  std::filesystem::copy_file(kFixtures / "ofx1/november.ofx", dir.path() / "november.ofx");
  {
    TmuxSession tmux(dir.path(), {PELKORA_BINARY, "--statement", "november.ofx"});
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.waitForText("P E L K O R A")) << tmux.capture();
    tmux.sendKeys({"Space"});
    ASSERT_TRUE(tmux.waitForText("S T A T E M E N T")) << tmux.capture();
    const auto panel = tmux.cells();
    EXPECT_EQ(textAt(panel, 6, 24, 24), "Ticked from november.ofx");
    EXPECT_EQ(textAt(panel, 8, 22, 39), "2026-11-09 ATM STATION RD        -60.00");

    // The withdrawal the register lacks goes in from the panel.
    tmux.sendKeys({"y"});
    ASSERT_TRUE(tmux.waitForText("Every line is in the register")) << tmux.capture();
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitForNoText("S T A T E M E N T")) << tmux.capture();
    EXPECT_EQ(textAt(tmux.cells(), 5, 56, 9), "    60.00") << tmux.capture();
    tmux.sendKeys({"F9"});
    ASSERT_TRUE(tmux.waitForText("Balanced with the bank")) << tmux.capture();
    const auto summary = tmux.cells();
    EXPECT_EQ(textAt(summary, 19, 24, 40), "Bank's closing balance . . .    2,176.50");
    EXPECT_EQ(textAt(summary, 21, 24, 40), "Statement balance  . . . . .    2,176.50");
    EXPECT_EQ(textAt(summary, 22, 24, 40), "Balanced with the bank . . .         .00");
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitForNoText("S U M M A R Y")) << tmux.capture();
    const auto end = quitAnswering(tmux, "y");
    ASSERT_TRUE(end) << tmux.capture();
    EXPECT_EQ(end->status, 0);
    EXPECT_TRUE(end->modesRestored);
  }
  EXPECT_EQ(readFile(dir.path() / "Checks.dta"),
            "\" 106\"\r\n\" 2,176.50\"\r\n\" 102\",\"    75.00\"\r\n\" 104\",\"    30.00\"\r\n");
  EXPECT_EQ(readFile(dir.path() / "Atm.dta"), "");
  const std::string history = readFile(dir.path() / "Reconciled.txt");
  EXPECT_NE(history.find("  Statement file          november.ofx\r\n"
                         "  Bank's closing balance        2,176.50\r\n"
                         "  Difference                        0.00\r\n"),
            std::string::npos)
      << history;

  // The next month starts from the bank's balance, with only the two
  // outstanding checks, and without a statement as it always did.
  TmuxSession next(dir.path(), {PELKORA_BINARY});
  ASSERT_TRUE(openMainScreen(next));
  EXPECT_EQ(textAt(next.cells(), 4, 20, 14), " 102     75.00") << next.capture();
  EXPECT_EQ(textAt(next.cells(), 5, 20, 14), " 104     30.00");
  next.sendKeys({"F9"});
  ASSERT_TRUE(next.waitForText("Previous balance")) << next.capture();
  EXPECT_NE(next.row(18).find("2,176.50"), std::string::npos) << next.capture();
  EXPECT_EQ(next.capture().find("Bank's closing balance"), std::string::npos);
  next.sendKeys({"Escape"});
  ASSERT_TRUE(next.waitForNoText("S U M M A R Y")) << next.capture();
  const auto end = quitAnswering(next, "y");
  ASSERT_TRUE(end) << next.capture();
  EXPECT_EQ(end->status, 0);
}

// Two months from the bank's files, the second a download of the last 90
// days that repeats ten of the first's lines (the pay, withdrawals, the
// service charge among them) and holds a withdrawal dated before the first
// month ended that the first file did not have. The second month ends
// balanced with the bank, and each line is counted once: the ten are
// listed as reconciled before and tick nothing, the older one is taken with
// a second Y.
TEST(StatementE2eTest, TwoMonthsFromOverlappingFilesEndBalancedWithNoLineCountedTwice) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  for (const auto &entry : std::filesystem::directory_iterator(kFixtures / "overlap/register"))
    std::filesystem::copy_file(entry.path(), dir.path() / entry.path().filename());
  for (const char *month : {"november.ofx", "december.ofx"})
    std::filesystem::copy_file(kFixtures / "overlap" / month, dir.path() / month);
  const auto quitBalanced = [](const TmuxSession &tmux, const char *closing) {
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitForNoText("S T A T E M E N T")) << tmux.capture();
    tmux.sendKeys({"F9"});
    ASSERT_TRUE(tmux.waitForText("Balanced with the bank")) << tmux.capture();
    const auto summary = tmux.cells();
    EXPECT_EQ(textAt(summary, 19, 24, 40),
              std::string("Bank's closing balance . . .    ") + closing);
    EXPECT_EQ(textAt(summary, 22, 24, 40), "Balanced with the bank . . .         .00");
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitForNoText("S U M M A R Y")) << tmux.capture();
    const auto end = quitAnswering(tmux, "y");
    ASSERT_TRUE(end) << tmux.capture();
    EXPECT_EQ(end->status, 0);
  };
  {
    // November: the two coffees the register lacks go in with Y.
    TmuxSession tmux(dir.path(), {PELKORA_BINARY, "--statement", "november.ofx"});
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.waitForText("P E L K O R A")) << tmux.capture();
    tmux.sendKeys({"Space"});
    ASSERT_TRUE(tmux.waitForText("S T A T E M E N T")) << tmux.capture();
    EXPECT_EQ(textAt(tmux.cells(), 8, 22, 39), "2026-11-09 CORNER CAFE            -4.50");
    tmux.sendKeys({"y"});
    tmux.sendKeys({"y"});
    ASSERT_TRUE(tmux.waitForText("Every line is in the register")) << tmux.capture();
    quitBalanced(tmux, "4,903.15");
  }
  EXPECT_EQ(readFile(dir.path() / "Checks.dta"),
            "\" 208\"\r\n\" 4,903.15\"\r\n\" 205\",\"   990.00\"\r\n\" 206\",\"    45.00\"\r\n"
            "\" 207\",\"    80.00\"\r\n");

  // The dry run with the account marks what December's file repeats.
  const CommandResult dry =
      runCommand({PELKORA_BINARY, "--read-statement", (dir.path() / "december.ofx").string(),
                  dir.path().string()});
  EXPECT_EQ(dry.status, 0) << dry.output;
  EXPECT_NE(dry.output.find("\nReconciled before: 10 lines, in "), std::string::npos) << dry.output;
  EXPECT_NE(dry.output.find("\nOlder than the last reconcile (2026-11-30): 1 line\n"),
            std::string::npos)
      << dry.output;

  {
    TmuxSession tmux(dir.path(), {PELKORA_BINARY, "--statement", "december.ofx"});
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.waitForText("P E L K O R A")) << tmux.capture();
    tmux.sendKeys({"Space"});
    ASSERT_TRUE(tmux.waitForText("S T A T E M E N T")) << tmux.capture();
    const auto panel = tmux.cells();
    EXPECT_EQ(textAt(panel, 7, 24, 19), "Not in the register") << tmux.capture();
    EXPECT_EQ(textAt(panel, 8, 22, 39), "2026-12-10 ATM STATION RD        -60.00");
    EXPECT_EQ(textAt(panel, 9, 22, 39), "2026-12-15 PAYROLL ACME & CO   2,400.00");
    EXPECT_EQ(textAt(panel, 10, 24, 42), "Older than the last reconcile (2026-11-30)");
    EXPECT_EQ(textAt(panel, 11, 22, 39), "2026-11-29 ATM AIRPORT           -25.00");
    EXPECT_EQ(textAt(panel, 15, 24, 40), "1 charge: F7's service charge       5.00");
    const std::string reconciled = textAt(panel, 16, 24, 39);
    EXPECT_EQ(reconciled.substr(0, 22), "Reconciled before, in ") << tmux.capture();
    EXPECT_EQ(reconciled.substr(29), ": 10 lines");
    // This month's withdrawal and pay, then the older withdrawal: its first
    // Y asks, the second takes it.
    tmux.sendKeys({"y"});
    tmux.sendKeys({"y"});
    tmux.sendKeys({"y"});
    ASSERT_TRUE(tmux.waitForText("Y again takes this older line")) << tmux.capture();
    tmux.sendKeys({"y"});
    ASSERT_TRUE(tmux.waitForText("Every line is in the register")) << tmux.capture();
    quitBalanced(tmux, "6,143.15");
  }
  EXPECT_EQ(readFile(dir.path() / "Checks.dta"),
            "\" 208\"\r\n\" 6,143.15\"\r\n\" 206\",\"    45.00\"\r\n");
  EXPECT_EQ(readFile(dir.path() / "Atm.dta"), "");
  EXPECT_EQ(readFile(dir.path() / "Dep.dta"), "");
  // December's record: each of its lines once, none of November's.
  const std::string history = readFile(dir.path() / "Reconciled.txt");
  const std::string december = history.substr(history.rfind("Reconciled "));
  EXPECT_NE(december.find("  Service charge                    5.00\r\n"), std::string::npos)
      << december;
  EXPECT_NE(december.find("  Check 205                       990.00\r\n"
                          "  Check 207                        80.00\r\n"
                          "  ATM withdrawal                   60.00\r\n"
                          "  ATM withdrawal                   25.00\r\n"
                          "  Deposit                       2,400.00\r\n"
                          "\r\n"),
            std::string::npos)
      << december;
  EXPECT_EQ(std::count(december.begin(), december.end(), '\n'), 15) << december;
}

// A file that cannot be used: one line on stderr naming the file and the
// reason, exit status 1, and the account directory not even made.
TEST(StatementE2eTest, AStatementThatCannotBeUsedIsRefusedBeforeAnything) {
  ScratchDir dir;
  std::ofstream(dir.path() / "empty.csv") << "";
  std::ofstream(dir.path() / "header.csv") << "Date,Description,Amount\n";
  std::ofstream(dir.path() / "odd.csv") << "When,What\n1,2\n";
  std::ofstream(dir.path() / "big.csv") << std::string(5 * 1024 * 1024, 'x');
  {
    // A download broken off after its first 1000 bytes.
    std::ifstream whole(kFixtures / "ofx1/november.ofx", std::ios::binary);
    std::string head(1000, '\0');
    whole.read(head.data(), static_cast<std::streamsize>(head.size()));
    std::ofstream(dir.path() / "cut.ofx", std::ios::binary) << head;
  }
  const std::filesystem::path account = dir.path() / "account";
  const struct {
    std::string file;
    std::vector<std::string> more; // options after the file
    std::string reason;
  } cases[] = {
      {(dir.path() / "missing.ofx").string(), {}, "No such file or directory"},
      {(dir.path() / "empty.csv").string(), {}, "it is empty"},
      {(dir.path() / "header.csv").string(), {}, "it holds no transactions"},
      {(dir.path() / "big.csv").string(), {}, "too large for a statement"},
      {(dir.path() / "cut.ofx").string(), {}, "it ends before its closing </OFX> tag (cut short?)"},
      // Files that are no bank statement of one account say what they are.
      {(kFixtures / "investment/november.ofx").string(), {}, "it is an investment statement"},
      {(kFixtures / "two-accounts/november.ofx").string(),
       {},
       "it holds the statements of 2 accounts (4455667788, 4455669900); choose one with "
       "--account ID"},
      {(kFixtures / "two-accounts/november.ofx").string(),
       {"--account", "123"},
       "it holds no account 123, only 4455667788, 4455669900"},
      {(kFixtures / "signon-only/november.ofx").string(), {}, "only the bank's sign-on"},
      {(kFixtures / "session-expired/november.ofx").string(), {}, "it is a web page (HTML)"},
      {(kFixtures / "ofc/november.ofc").string(), {}, "it is an OFC file"},
      {(dir.path() / "odd.csv").string(),
       {},
       "no date column and no amount column among the "
       "columns \"When\", \"What\""},
      {(dir.path() / "odd.csv").string(),
       {"--columns", "date=When,amount=Sum"},
       "\"Sum\", named by --columns, is not among the columns \"When\", \"What\""},
      {dir.path().string(), {}, "not a regular file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> command = {PELKORA_BINARY, "-s", c.file};
    command.insert(command.end(), c.more.begin(), c.more.end());
    command.push_back(account.string());
    const CommandResult r = runCommand(command);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output.rfind("pelkora: " + c.file + ": ", 0), 0u) << r.output;
    EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    EXPECT_FALSE(std::filesystem::exists(account));
  }
}

// The dry run of a new bank's file: the table alone on standard output, the
// refusal alone on standard error, the same line a --statement run gives;
// no terminal is needed and nothing is made where it runs.
TEST(StatementE2eTest, ReadStatementPrintsTheTableOrTheRefusal) {
  ScratchDir dir;
  std::ofstream(dir.path() / "odd.csv") << "When,What\n1,2\n";
  const auto run = [&](const std::string &file, const char *keep) {
    // The shell keeps one stream: "1" standard output, "2" standard error.
    const std::string script = std::string("cd \"$0\" && exec \"$@\" ") +
                               (keep[0] == '1' ? "2>/dev/null" : "2>&1 >/dev/null");
    return runCommand(
        {"sh", "-c", script, dir.path().string(), PELKORA_BINARY, "--read-statement", file});
  };
  const std::string table = (kFixtures / "running-balance/november.csv").string();
  CommandResult r = run(table, "1");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, readFile(kFixtures / "running-balance/november.expected"));
  r = run(table, "2");
  EXPECT_EQ(r.output, "");

  r = run("odd.csv", "2");
  EXPECT_EQ(r.status, 1);
  const CommandResult statement =
      runCommand({"sh", "-c", "cd \"$0\" && exec \"$@\" 2>&1", dir.path().string(), PELKORA_BINARY,
                  "--statement", "odd.csv", "account"});
  EXPECT_EQ(statement.status, 1);
  EXPECT_EQ(r.output, statement.output);
  EXPECT_EQ(r.output.rfind("pelkora: odd.csv: ", 0), 0u) << r.output;
  r = run("odd.csv", "1");
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
      << "only the file that was read";

  // Neither the file's text nor its name reaches the terminal as controls:
  // an escape (C0) and a control introducer (C1, U+009B) are shown by code.
  const std::string hostile = "nov\x1b[2J.csv";
  std::ofstream(dir.path() / hostile) << "Wh\xc2\x9b"
                                         "en,What\n1,2\n";
  r = run(hostile, "2");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output.rfind("pelkora: nov\\x1B[2J.csv: ", 0), 0u) << r.output;
  EXPECT_NE(r.output.find("\"Wh\\u009Ben\""), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find_first_of("\x1b\x9b"), std::string::npos) << r.output;
}

// The program laid out as installed, under a prefix of its own: bin/pelkora
// and the OFX reader beside it in libexec/pelkora, or a reader that is
// missing or broken there. The reader is found from where the program's
// file is, never on the PATH.
void installProgram(const std::filesystem::path &prefix) {
  std::filesystem::create_directories(prefix / "bin");
  std::filesystem::copy_file(PELKORA_BINARY, prefix / "bin" / "pelkora");
  std::filesystem::create_directories(prefix / "libexec" / "pelkora");
}

void writeReader(const std::filesystem::path &path, const std::string &script,
                 std::filesystem::perms mode) {
  std::ofstream(path) << script;
  std::filesystem::permissions(path, mode);
}

TEST(StatementE2eTest, TheInstalledProgramRunsItsOfxReaderFromLibexec) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  installProgram(dir.path() / "usr");
  std::filesystem::copy_file(PELKORA_OFX_READER_BINARY,
                             dir.path() / "usr/libexec/pelkora/pelkora-ofx");
  const std::filesystem::path account = dir.path() / "account";
  std::filesystem::create_directory(account);
  copyRegister(account);
  std::filesystem::copy_file(kFixtures / "ofx1/november.ofx", account / "november.ofx");
  TmuxSession tmux(account,
                   {(dir.path() / "usr/bin/pelkora").string(), "--statement", "november.ofx"});
  ASSERT_TRUE(tmux.started()) << tmux.error();
  ASSERT_TRUE(tmux.waitForText("P E L K O R A")) << tmux.capture();
  tmux.sendKeys({"Space"});
  ASSERT_TRUE(tmux.waitForText("S T A T E M E N T")) << tmux.capture();
  EXPECT_EQ(textAt(tmux.cells(), 6, 24, 24), "Ticked from november.ofx") << tmux.capture();
}

// A reader that is missing, cannot run, fails or answers nonsense is a
// refusal of the statement in words, as an unreadable file is.
TEST(StatementE2eTest, AMissingOrBrokenOfxReaderIsARefusal) {
  using std::filesystem::perms;
  const perms runnable = perms::owner_all | perms::group_read | perms::group_exec;
  const struct {
    std::string name;
    std::string script; // what is put where the reader belongs; empty for nothing
    perms mode;
    std::string reason;
  } cases[] = {
      {"missing", "", perms::none, "the OFX reader pelkora-ofx is missing"},
      {"not executable", "#!/bin/sh\nexit 0\n", perms::owner_read | perms::owner_write,
       "the OFX reader pelkora-ofx is missing"},
      {"cannot be started", "#!/nonexistent/interpreter\n", runnable,
       "cannot start the OFX reader"},
      {"fails", "#!/bin/sh\nexit 1\n", runnable, "libofx failed on it (the file is damaged)"},
      {"killed", "#!/bin/sh\nkill -SEGV $$\n", runnable,
       "libofx failed on it (the file is damaged)"},
      {"stops half way", "#!/bin/sh\nprintf 'pelkora-ofx 3\\nB\\t\\t100\\n' >&3\n", runnable,
       "libofx failed on it (the file is damaged)"},
      {"answers in another form", "#!/bin/sh\nprintf 'hello\\nE\\n' >&3\n", runnable,
       "answered in a form it should not"},
      {"a line out of form",
       "#!/bin/sh\nprintf 'pelkora-ofx 3\\nT\\t\\t1\\t5\\tMonday\\t\\t\\tX\\nE\\n' >&3\n", runnable,
       "answered in a form it should not"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.script.empty() && std::filesystem::exists(PELKORA_OFX_READER_INSTALLED))
      continue; // this machine has one installed where every build looks last
    ScratchDir dir;
    installProgram(dir.path() / "usr");
    if (!c.script.empty())
      writeReader(dir.path() / "usr/libexec/pelkora/pelkora-ofx", c.script, c.mode);
    const std::filesystem::path file = dir.path() / "november.ofx";
    std::filesystem::copy_file(kFixtures / "ofx1/november.ofx", file);
    const std::filesystem::path account = dir.path() / "account";
    const CommandResult r = runCommand(
        {(dir.path() / "usr/bin/pelkora").string(), "-s", file.string(), account.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output.rfind("pelkora: " + file.string() + ": ", 0), 0u) << r.output;
    EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    EXPECT_FALSE(std::filesystem::exists(account));
  }
}

} // namespace
} // namespace pelkora::e2e
