// The command line of the real program: its options, their errors and exit
// statuses, and the account directory it is given.

#include "e2e/tmux_session.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pelkora::e2e {
namespace {

namespace fs = std::filesystem;

// Starts the built program as a child process and checks its exit status, what it prints and what
// it leaves on disk. Runs that end without a terminal go through a shell, by way of runPelkora or
// a direct runCommand, while those that need a screen run inside a TmuxSession. Tests that touch
// files make their own ScratchDir, so they can run in any order. Streams decides whether standard
// error stays in the captured output, and comparing the two captures shows which stream a message
// went to.
enum class Streams { both, outputOnly };

// The shell changes to `dir` and then replaces itself with the program through exec, so the status
// that comes back is the program's own. If the cd fails, the && keeps the program from starting in
// the wrong directory.
CommandResult runPelkora(const fs::path &dir, std::vector<std::string> args,
                         Streams streams = Streams::both) {
  // A shell to start it in `dir`; its arguments pass through untouched.
  const std::string script = streams == Streams::both ? "cd \"$0\" && exec \"$@\""
                                                      : "cd \"$0\" && exec \"$@\" 2>/dev/null";
  // sh -c takes the first word after the script as $0 and the rest as "$@". For {"-s", "nov.csv"}
  // that makes $0 the directory and "$@" the binary, -s and nov.csv. The quotes in the script keep
  // an empty argument, or one with an escape byte in it, as a single word.
  std::vector<std::string> argv = {"sh", "-c", script, dir.string(), PELKORA_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return runCommand(argv);
}

// Hidden entries count too, so a stray .pelkora folder would make this false. This form of
// is_empty throws if the directory itself is gone.
bool isEmptyDirectory(const fs::path &dir) {
  return fs::is_empty(dir);
}

// After every refusal of the arguments.
const std::string kUsage = "Usage: pelkora [OPTION]... [DIR]   (pelkora --help says more)\n";

// One command line and what it must give. Status 0 is an answer, 2 a refusal of the arguments
// themselves, and 1 an account directory that does not exist. Rows are built at start-up by adding
// kUsage to their text, so kUsage has to stay defined above the table in this same file.
struct OptionCase {
  std::vector<std::string> args;
  int status;
  std::string output; // all of standard output and error, or its start with `startOnly`
  // Set for the help rows, whose text runs on past the first line. Other rows leave it out and are
  // compared whole, so an extra line of output fails them.
  bool startOnly = false;
};

// Every run here stops before the terminal or a file is touched.
const OptionCase kOptionCases[] = {
    {{"--version"}, 0, "pelkora 1.05\n"},
    {{"-V"}, 0, "pelkora 1.05\n"},
    {{"--vers"}, 0, "pelkora 1.05\n"}, // a long option may be shortened
    {{"--help"}, 0, "Usage: pelkora [OPTION]... [DIR]\n", true},
    {{"-h"}, 0, "Usage: pelkora [OPTION]... [DIR]\n", true},
    {{"--foo"}, 2, "pelkora: unknown option '--foo'\n" + kUsage},
    {{"--foo=bar"}, 2, "pelkora: unknown option '--foo'\n" + kUsage},
    {{"--c=1"}, 2, "pelkora: option '--c' is ambiguous (--columns, --closing)\n" + kUsage},
    {{"-x"}, 2, "pelkora: unknown option '-x'\n" + kUsage},
    {{"-Vx"}, 2, "pelkora: unknown option '-x'\n" + kUsage},
    {{"--undo", "-q"}, 2, "pelkora: unknown option '-q'\n" + kUsage},
    {{"--help=me"}, 2, "pelkora: option '--help' takes no argument\n" + kUsage},
    {{"one", "two"}, 2, "pelkora: too many arguments: one account directory at most\n" + kUsage},
    {{""}, 2, "pelkora: the account directory is an empty name\n" + kUsage},
    // The form of a statement option's argument is known without the file,
    // which is not even looked for (it does not exist here).
    {{"-s", "nov.csv", "--columns", "foo"},
     2,
     "pelkora: --columns wants role=column pairs, such as amount=Value, not \"foo\"\n" + kUsage},
    {{"--columns", "colour=1", "-s", "nov.csv"},
     2,
     "pelkora: --columns knows the roles date, description, amount, debit, credit, check, "
     "balance and type, not \"colour\"\n" +
         kUsage},
    {{"-s", "nov.csv", "--closing", "abc"},
     2,
     "pelkora: --closing: cannot read the amount 'abc'\n" + kUsage},
    // The account to read is a statement's, chosen before the file is read.
    {{"--account", "4455667788"},
     2,
     "pelkora: --columns and --account go with --statement or --read-statement\n" + kUsage},
    {{"--columns", "date=1,amount=2"},
     2,
     "pelkora: --columns and --account go with --statement or --read-statement\n" + kUsage},
    // --closing alone is the balance of a paper statement, read as with a
    // file; it is for a run.
    {{"--closing", "abc"}, 2, "pelkora: --closing: cannot read the amount 'abc'\n" + kUsage},
    {{"--undo", "--closing", "12.50"},
     2,
     "pelkora: --closing is for a run, not for --undo\n" + kUsage},
    {{"-s", "nov.ofx", "--account="},
     2,
     "pelkora: --account: the account is an empty name\n" + kUsage},
    {{"-s", "nov.csv", "--columns", "date="},
     2,
     "pelkora: --columns: date= names no column\n" + kUsage},
    {{"-s", "nov.csv", "--columns", "date=1,date=2"},
     2,
     "pelkora: --columns names the date column twice\n" + kUsage},
    {{"-s", "nov.csv", "--columns", "date=1,amount=1"},
     2,
     "pelkora: --columns gives the column \"1\" two roles, date and amount\n" + kUsage},
    // An empty list or item may be a column left out, and a second list or
    // closing balance would drop the first without a word.
    {{"-s", "nov.csv", "--columns", ""},
     2,
     "pelkora: --columns names nothing: give role=column pairs, such as date=1,amount=3\n" +
         kUsage},
    {{"-s", "nov.csv", "--columns", ","},
     2,
     "pelkora: --columns has an empty item (a comma too many, or a column left out)\n" + kUsage},
    {{"-s", "nov.csv", "--columns", "date=2,"},
     2,
     "pelkora: --columns has an empty item (a comma too many, or a column left out)\n" + kUsage},
    {{"-s", "nov.csv", "--columns", "amount=4,debit=5"},
     2,
     "pelkora: --columns names an amount column and a debit or credit column: a file has one "
     "amount column (money out negative), or a debit and a credit column\n" +
         kUsage},
    {{"-s", "nov.csv", "--columns", "date=0"},
     2,
     "pelkora: --columns: date=0 names no column: columns are counted from 1\n" + kUsage},
    {{"-s", "nov.csv", "--columns", "dates=sideways"},
     2,
     "pelkora: --columns: dates= is day-first or month-first, not \"sideways\"\n" + kUsage},
    {{"-s", "nov.csv", "--columns", "date=1", "--columns", "amount=2"},
     2,
     "pelkora: --columns is given twice: give every column in one list\n" + kUsage},
    {{"-s", "nov.csv", "--closing", "5", "--closing", "6"},
     2,
     "pelkora: --closing is given twice: give the one closing balance\n" + kUsage},
    // A closing balance is read by the rules of a file's amounts, within
    // what the summary shows.
    {{"-s", "nov.csv", "--closing", "12.345"},
     2,
     "pelkora: --closing: cannot read the amount '12.345': write it with a point and two "
     "decimals, as 1234.56\n" +
         kUsage},
    {{"-s", "nov.csv", "--closing", "CHECK 100"},
     2,
     "pelkora: --closing: cannot read the amount 'CHECK 100'\n" + kUsage},
    {{"-s", "nov.csv", "--closing", "100000000.00"},
     2,
     "pelkora: --closing: 100,000,000.00 is more than a balance can be here (9,999,999.99 "
     "either way)\n" +
         kUsage},
    {{"-s", "nov.csv", "--closing", "-10000000.00"},
     2,
     "pelkora: --closing: -10,000,000.00 is more than a balance can be here (9,999,999.99 "
     "either way)\n" +
         kUsage},
    {{"-s", "nov.csv", "--closing", "a\x1b[2Jb"},
     2,
     "pelkora: --closing: cannot read the amount 'a\\x1B[2Jb'\n" + kUsage},
    // The dry run reads the account it is given and makes none.
    {{"--read-statement", "nov.csv", "missing"}, 1, "pelkora: no account directory 'missing'\n"},
    {{"--read-statement", "nov.csv", "-s", "dec.csv"},
     2,
     "pelkora: --statement and --read-statement: one or the other\n" + kUsage},
    {{"-s", "nov.csv", "--read-statement", "nov.csv"},
     2,
     "pelkora: --statement and --read-statement: one or the other\n" + kUsage},
    {{"--read-statement", "nov.csv", "--undo"},
     2,
     "pelkora: --read-statement is not for --undo\n" + kUsage},
    {{"--read-statement", ""}, 2, "pelkora: the statement file is an empty name\n" + kUsage},
    // An undo is never given a directory of its own making.
    {{"--undo", "missing"}, 1, "pelkora: no account directory 'missing'\n"},
};

TEST(OptionsE2eTest, OptionsErrorsAndExitStatuses) {
  for (const OptionCase &c : kOptionCases) {
    // The quotes make an empty argument visible in a failure: {"--columns", ""} is shown as
    // '--columns' ''.
    std::string shown;
    for (const std::string &a : c.args)
      shown += "'" + a + "' ";
    SCOPED_TRACE("pelkora " + shown);
    // A new directory for every row, so that nov.csv and missing really do not exist and a file
    // left by one row cannot fail the next.
    ScratchDir dir;
    const CommandResult r = runPelkora(dir.path(), c.args);
    EXPECT_EQ(r.status, c.status);
    if (c.startOnly)
      EXPECT_TRUE(r.output.starts_with(c.output)) << r.output;
    else
      EXPECT_EQ(r.output, c.output);
    EXPECT_TRUE(isEmptyDirectory(dir.path())) << "nothing is made by a refused or answered run";
    // An answer goes to standard output; a refusal to standard error alone.
    const std::string output = runPelkora(dir.path(), c.args, Streams::outputOnly).output;
    // The second run drops standard error. For --version both runs must give "pelkora 1.05\n",
    // which proves that nothing of the answer went to standard error; for --foo the second must
    // give nothing at all. The choice goes by the expected status, not by the one the run
    // returned.
    EXPECT_EQ(output, c.status == 0 ? r.output : "");
  }
}

// The refusals in the table are seen without a terminal. Here the program has one and a directory
// it could make, so the missing title and the empty directory show that the options are checked
// before either is touched.
TEST(OptionsE2eTest, BadOptionInATerminalIsRefusedBeforeTheScreenIsTaken) {
  PELKORA_REQUIRE_TMUX();
  for (const char *bad : {"--foo", "-x"}) {
    SCOPED_TRACE(bad);
    ScratchDir dir;
    TmuxSession tmux(dir.path(), {PELKORA_BINARY, bad, "acct"});
    ASSERT_TRUE(tmux.started()) << tmux.error();
    // The screen is captured only after the exit, when nothing more can be added to it. The ASSERT
    // guards the dereference of `end` below.
    const auto end = tmux.waitForExit();
    ASSERT_TRUE(end) << tmux.capture();
    EXPECT_EQ(end->status, 2);
    const std::string screen = tmux.capture();
    EXPECT_NE(screen.find("pelkora: unknown option '" + std::string(bad) + "'"), std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("P E L K O R A"), std::string::npos) << screen;
    EXPECT_TRUE(isEmptyDirectory(dir.path())) << "the account directory is not made";
  }
}

// Each option is looked for together with the name of its argument, so renaming FILE or LIST in
// the help fails here too. The last but one entry spans two lines and pins the line break and the
// indent of the usage text.
TEST(OptionsE2eTest, TheHelpNamesEveryOption) {
  ScratchDir dir;
  const std::string help = runPelkora(dir.path(), {"--help"}).output;
  for (const char *option :
       {"--undo", "-s, --statement FILE", "--read-statement FILE", "--columns LIST",
        "--closing AMOUNT", "--account ID", "-h, --help", "-V, --version", "[DIR]",
        "pelkora --read-statement FILE [--columns LIST] [--closing AMOUNT] [--account ID]\n"
        "               [DIR]"})
    EXPECT_NE(help.find(option), std::string::npos) << option << "\n" << help;
}

// Every write to /dev/full fails with ENOSPC, as on a full disk. Buffered output may meet that
// error only when it is flushed, so a program that ignored the flush would end with 0 and no
// message. Only standard output is redirected, which leaves standard error free to carry the
// complaint.
TEST(OptionsE2eTest, AnswerThatCannotBeWrittenIsAFailure) {
  for (const char *option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    // Here $0 is the binary and $1 the option; no directory is needed, since neither answer uses
    // one.
    const CommandResult r =
        runCommand({"sh", "-c", "exec \"$0\" \"$1\" >/dev/full", PELKORA_BINARY, option});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "pelkora: cannot write to standard output: No space left on device\n");
  }
}

TEST(OptionsE2eTest, DoubleDashEndsTheOptions) {
  // "-acct" after "--" is the directory, not an option.
  ScratchDir dir;
  // The directory has to exist: a missing one also ends an undo with status 1. The words "nothing
  // to undo", checked below, are what tell the two apart.
  fs::create_directory(dir.path() / "-acct");
  const CommandResult r = runPelkora(dir.path(), {"--undo", "--", "-acct"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("nothing to undo"), std::string::npos) << r.output;
}

// The account gets its four data files and a second set of them under .pelkora/previous. Only
// Checks.dta differs between the sets, " 100" now and " 200" before, so the bytes read back at the
// end show which set is in place.
TEST(OptionsE2eTest, UndoWorksInTheDirectoryNamed) {
  ScratchDir dir;
  const fs::path account = dir.path() / "acct";
  fs::create_directories(account / ".pelkora" / "previous");
  const std::string kept = "\" 200\"\r\n\"\"\r\n";
  const std::string now = "\" 100\"\r\n\"\"\r\n";
  std::ofstream(account / "Checks.dta", std::ios::binary) << now;
  std::ofstream(account / ".pelkora" / "previous" / "Checks.dta", std::ios::binary) << kept;
  // Opening the stream is enough to create an empty file, and the temporary closes it at the end
  // of the statement.
  for (const char *name : {"Atm.dta", "Dep.dta"}) {
    std::ofstream(account / name, std::ios::binary);
    std::ofstream(account / ".pelkora" / "previous" / name, std::ios::binary);
  }
  for (const fs::path &d : {account, account / ".pelkora" / "previous"})
    std::ofstream(d / "Pelk.cfg", std::ios::binary) << "7,0,3,11\r\n";

  // The pipe answers the undo's question with y, so no terminal is needed. A pipeline returns the
  // status of its last command, which is the program and not echo. This shell does not change
  // directory, so the account is given by its path under the scratch directory.
  const CommandResult r =
      runCommand({"sh", "-c", "echo y | exec \"$0\" --undo \"$1\"", PELKORA_BINARY, account});
  EXPECT_EQ(r.status, 0) << r.output;
  std::ifstream in(account / "Checks.dta", std::ios::binary);
  // The parentheses around the first iterator keep the line from being parsed as the declaration
  // of a function.
  const std::string checks((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(checks, kept);
  EXPECT_FALSE(fs::exists(dir.path() / "Checks.dta"));
}

TEST(OptionsE2eTest, MissingAccountDirectoryIsMadePrivateAndUsed) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  // Two missing levels: both are made, as mkdir -p would. Standard error
  // goes to a file, to show the notice is said there.
  TmuxSession tmux(dir.path(),
                   {"sh", "-c", "exec \"$0\" accounts/household 2>notice.txt", PELKORA_BINARY});
  ASSERT_TRUE(tmux.started()) << tmux.error();
  ASSERT_TRUE(tmux.waitForText("P E L K O R A")) << tmux.capture();
  // Each key is sent only once the screen it is meant for has been seen; sent sooner, it could be
  // taken by the screen before.
  tmux.sendKeys({"x"});
  ASSERT_TRUE(tmux.waitForText("Checks")) << tmux.capture();
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForText("Are you sure you want to QUIT")) << tmux.capture();
  tmux.sendKeys({"y"});
  const auto end = tmux.waitForExit();
  ASSERT_TRUE(end) << tmux.capture();
  EXPECT_EQ(end->status, 0);

  // Read after the program has ended, so the notice is complete.
  std::ifstream noticeFile(dir.path() / "notice.txt", std::ios::binary);
  const std::string notice((std::istreambuf_iterator<char>(noticeFile)),
                           std::istreambuf_iterator<char>());
  // Compared whole: the notice must be all that standard error received. It names the path as it
  // was typed, and comes once although two directories are made.
  EXPECT_EQ(notice, "pelkora: making the directory 'accounts/household' for a new account\n");
  for (const fs::path &made : {dir.path() / "accounts", dir.path() / "accounts" / "household"}) {
    // The word struct is needed because the function stat hides the type of the same name.
    struct stat info {};
    ASSERT_EQ(::stat(made.c_str(), &info), 0) << made;
    // The mask removes the file type and keeps the permission, set-id and sticky bits, so one bit
    // for group or others fails the check. Both levels are checked, since a parent left open would
    // not show in the mode of the last one.
    EXPECT_EQ(info.st_mode & 07777, 0700u) << made;
  }
  // The quit must leave all four files in the named account, and none in the directory the program
  // was started from.
  for (const char *name : {"Checks.dta", "Atm.dta", "Dep.dta", "Pelk.cfg"}) {
    EXPECT_TRUE(fs::exists(dir.path() / "accounts" / "household" / name)) << name;
    EXPECT_FALSE(fs::exists(dir.path() / name)) << name << " in the starting directory";
  }
}

TEST(OptionsE2eTest, ExistingAccountDirectoryIsUsedWithoutANotice) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  fs::create_directory(dir.path() / "acct");
  // The number 417 is there to be recognised: seeing it on the screen proves that the register was
  // read from acct and not begun afresh.
  std::ofstream(dir.path() / "acct" / "Checks.dta", std::ios::binary) << "\" 417\"\r\n\"\"\r\n";
  TmuxSession tmux(dir.path(), {PELKORA_BINARY, "acct"});
  ASSERT_TRUE(tmux.started()) << tmux.error();
  ASSERT_TRUE(tmux.waitForText("P E L K O R A")) << tmux.capture();
  tmux.sendKeys({"x"});
  ASSERT_TRUE(tmux.waitForText(" 417")) << "the account's next check number\n" << tmux.capture();
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForText("Are you sure you want to QUIT")) << tmux.capture();
  tmux.sendKeys({"n"});
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForText("Are you sure you want to QUIT")) << tmux.capture();
  tmux.sendKeys({"y"});
  const auto end = tmux.waitForExit();
  ASSERT_TRUE(end) << tmux.capture();
  // Standard error is not redirected in this test, so a notice would go to the terminal that is
  // captured here.
  EXPECT_EQ(tmux.capture().find("making the directory"), std::string::npos) << tmux.capture();
}

} // namespace
} // namespace pelkora::e2e
