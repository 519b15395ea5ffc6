#include "commands/help.h"

#include "screen/keys.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>

namespace pelkora {

// Generated at build time from the repository's help file.
extern const unsigned char kEmbeddedHelp[];
extern const std::size_t kEmbeddedHelpSize;

namespace {

constexpr int kLinesPerPage = 24;
constexpr int kPages = 5;
constexpr int kRowsShown = 23; // rows 3..25
constexpr int kLineColumn = 2;
constexpr std::size_t kLineWidth = 80 - kLineColumn + 1;
// 136 lines of a full screen width are well under this; more is not a help
// text, and a file without end (a device, a growing log) must not hang F10.
constexpr std::size_t kMaxHelpBytes = 256 * 1024;

constexpr std::string_view kFooter = "Press <PGUP> <PGDN> or <ESC> to exit help";

// The help file's bytes, or nothing when it cannot be read. Only a regular
// file is opened, so a FIFO or a terminal named like the help file cannot
// block the viewer.
std::optional<std::string> readHelpFile(const std::filesystem::path &path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string bytes(kMaxHelpBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad())
    return std::nullopt;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

void drawPage(Context &ctx, const HelpLines &lines, int top, int page) {
  Console &con = ctx.console;
  setTextColours(ctx);
  con.clearScreen();
  con.placeCursor(1, 2);
  con.printText("page " + std::to_string(page), true);
  con.placeCursor(1, 34);
  con.printText("< H E L P >", false);
  for (int p = 1; p <= kRowsShown; ++p)
    printAt(ctx, p + 2, kLineColumn, lines[top + p]);
  setBlinkColours(ctx);
  con.placeCursor(kRows, kColumns - static_cast<int>(kFooter.size()));
  con.printText(kFooter, false);
  setTextColours(ctx);
}

} // namespace

std::string builtInHelpText() {
  return std::string(reinterpret_cast<const char *>(kEmbeddedHelp), kEmbeddedHelpSize);
}

HelpLines splitHelpText(std::string_view text) {
  HelpLines lines;
  int slot = 1;
  std::size_t i = 0;
  while (i < text.size() && slot < lines.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n", i), text.size());
    lines[slot++] = std::string(text.substr(i, std::min(end - i, kLineWidth)));
    i = end;
    if (i < text.size() && text[i] == '\r')
      ++i;
    if (i < text.size() && text[i] == '\n')
      ++i;
  }
  return lines;
}

void showHelp(Context &ctx) {
  ctx.console.clearScreen();
  std::optional<std::string> text = readHelpFile(ctx.dataDir / kHelpFileName);
  if (!text)
    text = ctx.builtInHelp.empty() ? builtInHelpText() : ctx.builtInHelp;
  const HelpLines lines = splitHelpText(*text);

  int top = 0;
  int page = 1;
  for (;;) {
    drawPage(ctx, lines, top, page);
    const Key key = waitForKey(ctx.console);
    if (key == Key::character(kEsc))
      return;
    if (key == Key::character(kEnter) || key == Key::scan(scan::PgDn)) {
      if (top >= kLinesPerPage * (kPages - 1)) {
        top -= kLinesPerPage * (kPages - 1);
        page -= kPages - 1;
      } else {
        top += kLinesPerPage;
        page += 1;
      }
    } else if (key == Key::scan(scan::PgUp)) {
      if (top <= kLinesPerPage - 1) {
        top += kLinesPerPage * (kPages - 1);
        page += kPages - 1;
      } else {
        top -= kLinesPerPage;
        page -= 1;
      }
    }
  }
}

} // namespace pelkora
