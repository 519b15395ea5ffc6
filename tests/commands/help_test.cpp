#include "commands/help.h"

#include "core/primitives.h"
#include "screen/keys.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace pelkora {
namespace {

using testing::elementAt;
using testing::Scenario;

const std::string kFooter = "Press <PGUP> <PGDN> or <ESC> to exit help";

// Lines "line 1" ... "line n", CR LF after each, as the help file has them.
std::string numberedLines(int n, const char *lineEnd = "\r\n") {
  std::string text;
  for (int i = 1; i <= n; ++i)
    text += "line " + std::to_string(i) + lineEnd;
  return text;
}

// Runs the viewer over the queued keys; returns when Esc left it (before the
// main screen comes back) or when the script ran out with the viewer waiting
// for the next key.
bool runHelp(Scenario &s) {
  kHelpPanel.open(s.ctx);
  kHelpPanel.draw(s.ctx);
  try {
    while (kHelpPanel.key(s.ctx, waitForKey(s.console)) == PanelAnswer::StaysOpen)
      kHelpPanel.draw(s.ctx);
    return true;
  } catch (const ScriptEnded &) {
    return false;
  }
}

std::string blanks(int n) {
  return repeated(' ', n);
}

// The row of a help line, as printed from column 2 to the screen's edge.
std::string shownLine(const std::string &text) {
  return text + blanks(79 - static_cast<int>(text.size()));
}

void expectPage(const Scenario &s, int page, const std::vector<std::string> &lines) {
  EXPECT_EQ(s.text(1, 1, 80),
            " page " + std::to_string(page) + blanks(26) + "< H E L P >" + blanks(36));
  EXPECT_EQ(s.text(2, 1, 80), blanks(80));
  for (int p = 1; p <= 22; ++p) {
    SCOPED_TRACE("line " + std::to_string(p) + " of the page");
    const std::string text = p <= static_cast<int>(lines.size()) ? elementAt(lines, p - 1) : "";
    EXPECT_EQ(s.text(p + 2, 1, 80), " " + shownLine(text));
  }
  const std::string last = lines.size() >= 23 ? lines[22] : "";
  EXPECT_EQ(s.text(25, 1, 38), " " + (last + blanks(37)).substr(0, 37));
  EXPECT_EQ(s.text(25, 39, 42), kFooter + " ");
  EXPECT_TRUE(s.cell(25, 39).blink());
  EXPECT_TRUE(s.cell(25, 79).blink());
  EXPECT_FALSE(s.cell(25, 38).blink());
}

std::vector<std::string> linesFrom(int first, int last) {
  std::vector<std::string> out;
  for (int i = first; i <= last; ++i)
    out.push_back("line " + std::to_string(i));
  return out;
}

TEST(HelpTest, ThirtyLinesMakeTwoPagesAndThreeBlankOnes) {
  struct Case {
    const char *name;
    std::vector<Key> keys;
    int page;
    std::vector<std::string> lines;
  };
  const Key pgDn = Key::scan(scan::PgDn), pgUp = Key::scan(scan::PgUp);
  const Key enter = Key::character(kEnter);
  const Case kCases[] = {
      {"first page", {}, 1, linesFrom(1, 23)},
      {"PgDn", {pgDn}, 2, linesFrom(25, 30)},
      {"Enter", {enter}, 2, linesFrom(25, 30)},
      {"PgDn twice", {pgDn, pgDn}, 3, {}},
      {"PgUp from page 1 to page 5", {pgUp}, 5, {}},
      {"PgDn from page 5 to page 1", {pgUp, pgDn}, 1, linesFrom(1, 23)},
      {"Enter from page 5 to page 1", {pgDn, pgDn, pgDn, pgDn, enter}, 1, linesFrom(1, 23)},
      {"PgUp from page 2", {pgDn, pgUp}, 1, linesFrom(1, 23)},
      {"other keys redraw the page",
       {pgDn, Key::scan(scan::Home), Key::scan(scan::Up), Key::character('A'), Key::scan(scan::F1),
        Key::scan(scan::End), Key::character(' ')},
       2,
       linesFrom(25, 30)},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.dir.write("PelkDoc.hlp", numberedLines(30));
    for (Key k : c.keys)
      s.key(k);
    EXPECT_FALSE(runHelp(s));
    expectPage(s, c.page, c.lines);
  }
}

TEST(HelpTest, EscLeavesWithTheLastPageOnScreen) {
  Scenario s;
  s.dir.write("PelkDoc.hlp", numberedLines(30));
  s.press(scan::PgDn).type("\x1b");
  EXPECT_TRUE(runHelp(s));
  expectPage(s, 2, linesFrom(25, 30));
  EXPECT_TRUE(s.backend.keys.empty());
}

TEST(HelpTest, EmptyFileShowsFiveBlankPages) {
  Scenario s;
  s.dir.write("PelkDoc.hlp", "");
  s.ctx.builtInHelp = numberedLines(5);
  for (int page = 1; page <= 5; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    EXPECT_FALSE(runHelp(s));
    expectPage(s, page, {});
    for (int i = 0; i < page; ++i)
      s.press(scan::PgDn);
  }
}

TEST(HelpTest, TextColoursAndBlinkingFooter) {
  Scenario s;
  s.ctx.reg.colours = ColourSettings{1, 14, 3, 11};
  s.dir.write("PelkDoc.hlp", numberedLines(3));
  runHelp(s);
  for (int column : {1, 2, 40, 80}) {
    EXPECT_EQ(s.cell(3, column).foreground(), 14);
    EXPECT_EQ(s.cell(3, column).background(), 1);
    EXPECT_FALSE(s.cell(3, column).blink());
  }
  EXPECT_EQ(s.cell(1, 34).foreground(), 14);
  EXPECT_EQ(s.cell(25, 39).foreground(), 14);
  EXPECT_EQ(s.cell(25, 39).background(), 1);
  EXPECT_TRUE(s.cell(25, 39).blink());
}

// Where the file cannot be read the text built in at start-up is shown, and
// without it the one compiled into the program; no data file is made.
TEST(HelpTest, UnreadableFileShowsTheBuiltInText) {
  struct Case {
    const char *name;
    void (*prepare)(const std::filesystem::path &dir);
  } const kCases[] = {
      {"missing", [](const std::filesystem::path &) {}},
      {"a directory",
       [](const std::filesystem::path &dir) {
         std::filesystem::create_directory(dir / "PelkDoc.hlp");
       }},
      // A FIFO would block a reader until someone writes to it.
      {"a FIFO",
       [](const std::filesystem::path &dir) {
         ASSERT_EQ(mkfifo((dir / "PelkDoc.hlp").c_str(), 0600), 0);
       }},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    c.prepare(s.dir.path());
    s.ctx.builtInHelp = numberedLines(40);
    EXPECT_FALSE(runHelp(s));
    expectPage(s, 1, linesFrom(1, 23));
    EXPECT_FALSE(s.dir.exists("Checks.dta"));
  }

  Scenario s;
  EXPECT_FALSE(runHelp(s));
  const HelpLines shipped = splitHelpText(builtInHelpText());
  EXPECT_EQ(s.text(3, 2, 79), shownLine(shipped[1]));
  EXPECT_FALSE(shipped[1].empty());
}

TEST(HelpTest, TheFileIsReadAfreshAtEachCall) {
  Scenario s;
  s.dir.write("PelkDoc.hlp", numberedLines(2));
  s.type("\x1b");
  runHelp(s);
  s.dir.write("PelkDoc.hlp", "changed\r\n");
  runHelp(s);
  EXPECT_EQ(s.text(3, 2, 8), "changed ");
  EXPECT_EQ(s.text(4, 2, 8), blanks(8));
}

TEST(HelpTest, LineEndsAndLongLines) {
  struct Case {
    const char *name;
    std::string text;
    std::vector<std::string> lines;
  } const kCases[] = {
      {"CR LF", "one\r\ntwo\r\n\r\nfour\r\n", {"one", "two", "", "four"}},
      {"LF", "one\ntwo\n\nfour", {"one", "two", "", "four"}},
      {"lone CR", "one\rtwo\r\rfour", {"one", "two", "", "four"}},
      {"mixed", "one\n\r\ntwo\r\n\n", {"one", "", "two", ""}},
      {"cut at column 80", std::string(100, 'x') + "\r\nnext", {std::string(79, 'x'), "next"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.dir.write("PelkDoc.hlp", c.text);
    runHelp(s);
    expectPage(s, 1, c.lines);
  }
}

// Hostile bytes are shown as characters; a huge file neither hangs the
// viewer nor fills its slots beyond the 136 lines it holds.
TEST(HelpTest, HostileFilesAreShownSafely) {
  Scenario s;
  std::string controls = "a";
  controls += '\0';
  controls += "\x1b[2J\x07\x7f\xff";
  s.dir.write("PelkDoc.hlp", controls + "\r\n" + std::string(3 << 20, '\0'));
  runHelp(s);
  EXPECT_EQ(s.text(3, 2, static_cast<int>(controls.size())), controls);
  EXPECT_EQ(s.text(4, 2, 79), std::string(79, '\0'));
  EXPECT_EQ(s.text(5, 2, 79), blanks(79));

  const HelpLines many = splitHelpText(numberedLines(500, "\n"));
  EXPECT_EQ(many[136], "line 136");
  EXPECT_EQ(many[0], "");
}

// The shipped help file leaves the 24th line of each page blank (it has no
// row) and keeps the 23rd short of the footer, so every line of it shows.
TEST(HelpTest, ShippedHelpFileFitsTheViewer) {
  std::ifstream in(std::string(PELKORA_SOURCE_DIR) + "/PelkDoc.hlp", std::ios::binary);
  ASSERT_TRUE(in);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  EXPECT_EQ(text, builtInHelpText());

  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  ASSERT_GT(lines.size(), 24u * 4);
  EXPECT_LE(lines.size(), 120u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    const std::size_t n = i + 1;
    SCOPED_TRACE("line " + std::to_string(n) + ": " + line);
    EXPECT_LE(line.size(), 79u);
    for (char c : line)
      EXPECT_TRUE(c >= 32 && c <= 126) << "code " << int(static_cast<unsigned char>(c));
    if (n % 24 == 0) {
      EXPECT_EQ(line, "");
    }
    if (n % 24 == 23) {
      EXPECT_LE(line.size(), 37u);
    }
  }
}

} // namespace
} // namespace pelkora

namespace pelkora {
namespace {

// F10 from the main screen: the help takes the whole screen; Esc brings the
// main screen back with the cursor where it was.
TEST(HelpScenarioTest, F10ShowsTheHelpAndEscRedrawsTheMainScreen) {
  struct Case {
    const char *script;
    bool leaves;
  } const kCases[] = {{"{F10}{PgDn}{PgUp}", false}, {"{F10}{PgDn}{Esc}", true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.script);
    testing::Scenario s;
    s.dir.write("PelkDoc.hlp", "first line\r\n");
    s.startWith([](RegisterData &reg) { testing::fillRegister(reg, 3, 2); });
    std::vector<std::string> mainScreen;
    for (int row = 1; row <= 25; ++row)
      mainScreen.push_back(s.text(row, 1, 80));
    s.play(c.script);
    if (!c.leaves) {
      // Still in the viewer, waiting for the next key.
      EXPECT_EQ(s.text(1, 34, 11), "< H E L P >");
      EXPECT_EQ(s.text(3, 2, 10), "first line");
      continue;
    }
    for (int row = 1; row <= 25; ++row)
      EXPECT_EQ(s.text(row, 1, 80), testing::elementAt(mainScreen, row - 1)) << "row " << row;
    EXPECT_EQ(s.ctx.reg.cursorRow, 7);
    EXPECT_EQ(s.ctx.reg.cursorColumn, 25);
    EXPECT_TRUE(s.cell(7, 25).blink());
  }
}

} // namespace
} // namespace pelkora
