// The terminal backend. The terminal description (terminfo, the low-level
// part of ncurses) tells how to address the cursor, set colours and draw line
// characters; the frame writer compares the model with what was sent last
// and writes only the cells that changed, each update in one write, so a
// key costs the terminal a few dozen bytes and one wake-up.
// Keys are read as raw bytes and decoded by our own decoder, which knows the
// standard forms of keys that terminal descriptions leave out. The wait for
// them blocks until something happens: no timer runs while the user thinks.

#include "terminal/terminal_backend.h"

#include "screen/key_decoder.h"
#include "terminal/capabilities.h"
#include "terminal/frame_writer.h"
#include "terminal/glyphs.h"
#include "terminal/terminal_session.h"
#include "text/wrap.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

// Last: the terminal description's header defines a macro for every
// capability name (lines, columns, bell...).
#include <curses.h>
#include <term.h>

namespace pelkora {

namespace {

// Ctrl+Z: in raw mode a byte like any other, which the backend turns into a
// request to suspend, as the terminal would in line mode.
constexpr std::uint8_t kSuspendByte = 0x1A;

// The notice's paragraphs in lines of at most `width` characters, broken
// between words where a word fits; an empty paragraph is an empty line.
std::vector<std::string> wrapped(const std::vector<std::string> &paragraphs, int width) {
  std::vector<std::string> text;
  const auto limit = static_cast<std::size_t>(std::max(1, width));
  for (const std::string &paragraph : paragraphs) {
    std::vector<std::string> wrappedParagraph = wrapWords(paragraph, limit, LongWords::Whole);
    if (wrappedParagraph.empty())
      wrappedParagraph.emplace_back();
    text.insert(text.end(), wrappedParagraph.begin(), wrappedParagraph.end());
  }
  return text;
}

// The notice in at most `rows` lines: where it does not fit whole, its first
// line (who speaks) and its last paragraph (how to go on, or how to leave)
// keep their lines and the ones between give up theirs from their end.
std::vector<std::string> fittedNotice(const std::vector<std::string> &paragraphs, int width,
                                      int rows) {
  std::vector<std::string> text = wrapped(paragraphs, width);
  const auto room = static_cast<std::size_t>(std::max(1, rows));
  if (text.size() <= room || paragraphs.size() < 2)
    return text;
  std::vector<std::string> last = wrapped({paragraphs.back()}, width);
  last.resize(std::min(last.size(), room - 1));
  text.resize(room - last.size());
  text.insert(text.end(), last.begin(), last.end());
  return text;
}

} // namespace

struct TerminalBackend::State {
  TERMINAL *terminal = nullptr;
  std::optional<TerminalSession> session;
  std::optional<FrameWriter> writer;
  KeyDecoder decoder{{}, InputEncoding::Utf8};

  int screenRows = kRows, screenColumns = kColumns;
  // The model as last presented; while drawnValid, also what the terminal
  // shows. One copy, not two: a key then touches two models (the console's
  // and this), not three.
  ScreenModel latest;
  bool drawnValid = false;
  bool tooSmall = false;
  bool cursorHidden = false;
  // Where the console's output goes next, 1-based.
  int cursorRow = 1, cursorColumn = 1;
  // Waiting for the size at start, before anything was loaded: the notice
  // offers Esc.
  bool starting = false;
  bool gone = false;     // the terminal's input has ended
  bool released = false; // given back for good
  // When the bytes of a key that has begun are taken as complete.
  std::optional<KeyDeadline> sequenceDue;

  std::string out; // what the next write sends
  int pendingBells = 0;
  int lastFrequency = 0;

  const TerminalStrings &str() const { return writer->capabilities().str; }
  void flush() { session->send(out); }
  void readSize();
  // The cursor where the console's output goes next, unless it is hidden.
  void showCursor();
  // Draws the model, or the notice when the terminal is too small, after a
  // start, a change of size or a continue: everything is sent again.
  void showForSize();
  // The strings that enter the full-screen mode, sent with the next write.
  void enterScreen();
  void leaveScreen();
  // The model whole, or the notice when the terminal is too small.
  void drawWhole(const ScreenModel &model);
  // One bell for each rising run of tones, rung once the frame is out.
  void ringBells();
  // After the program was continued: the modes set again, the screen drawn
  // again whole.
  void retake();
  // The next event; with `untilLargeEnough`, nothing once the terminal has
  // become large enough.
  std::optional<KeyEvent> nextEvent(std::optional<KeyDeadline> deadline, bool untilLargeEnough);
  std::optional<KeyEvent> answerSignals();
  enum class Due { Wait, Expired, Passed };
  Due dueIn(std::optional<KeyDeadline> deadline, int &timeoutMs);
  // Waits up to `timeoutMs` (-1: for as long as it takes) for input, which
  // goes to the decoder.
  void readInput(int timeoutMs);
};

namespace {

// The description of the terminal on standard output, loaded as the current
// one, with its capabilities; throws with a one-line message where the
// program cannot run on it. Reads the terminal database only: nothing is
// sent or changed.
TERMINAL *loadDescription(Capabilities &caps) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
    throw std::runtime_error("standard input and output must be a terminal");
  const char *term = std::getenv("TERM");
  const std::string suggestion = "set TERM to one that infocmp knows, for example xterm-256color";
  if (term == nullptr || *term == '\0')
    throw std::runtime_error("TERM is not set (" + suggestion + ")");
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK || cur_term == nullptr)
    throw std::runtime_error(std::string("unknown terminal type '") + term + "' (" + suggestion +
                             ")");
  TERMINAL *terminal = cur_term;
  caps = describeTerminal(TerminfoReader{});
  if (caps.str.cup.empty()) {
    del_curterm(terminal);
    throw std::runtime_error(std::string("the terminal type '") + term +
                             "' cannot show a full screen; set TERM to your terminal");
  }
  return terminal;
}

} // namespace

namespace {

// Whether the terminal's character set is UTF-8. Only the character set
// comes from the environment: it decides how glyphs and typed bytes are
// encoded. Every other category stays "C", so numbers in the data files and
// the texts of errors read the same everywhere. A UTF-8 terminal is written
// to without the C library's locale, which would cost start-up the loading
// of the locale's tables; for any other character set the locale's is taken
// here, and the C library converts.
bool characterSetIsUtf8() {
  if (environmentSaysUtf8())
    return true;
  std::setlocale(LC_CTYPE, "");
  return localeIsUtf8();
}

} // namespace

TerminalBackend::TerminalBackend() : state_(std::make_unique<State>()) {
  State &s = *state_;
  const bool utf8 = characterSetIsUtf8();
  Capabilities caps;
  s.terminal = loadDescription(caps);
  const TerminfoReader description;
  try {
    // The handlers go in before the size is read, so a change of size
    // during start-up is seen.
    s.session.emplace();
  } catch (...) {
    del_curterm(s.terminal);
    throw;
  }
  const GlyphTable glyphs = buildGlyphs(utf8, caps.lineSetPairs, !caps.str.lineSetOn.empty());
  s.writer.emplace(std::move(caps), glyphs);
  s.readSize();
  s.session->takeModes();
  s.decoder =
      KeyDecoder(describedKeys(description), utf8 ? InputEncoding::Utf8 : InputEncoding::EightBit);

  const TerminalStrings &str = s.str();
  s.session->setLeavingBytes(str.lineSetOff + str.sgr0 + str.origPair + str.cursorOn +
                             str.keypadOff + str.screenOff);

  // The keypad's transmit mode makes the keys send what the description
  // lists. These strings go out with the first frame, in the same write:
  // nothing is drawn before it, since a blank screen sent now would only be
  // drawn over at once, and the key loop shows a frame before it reads.
  s.out.reserve(16384);
  s.enterScreen();
  s.tooSmall = s.screenRows < kRows || s.screenColumns < kColumns;
  if (s.tooSmall)
    s.showForSize();
}

TerminalBackend::~TerminalBackend() {
  State &s = *state_;
  release();
  s.session.reset();
  del_curterm(s.terminal);
}

void TerminalBackend::State::enterScreen() {
  out += str().screenOn + str().enableLineSet + str().keypadOn;
  if (cursorHidden)
    out += str().cursorOff;
}

void TerminalBackend::State::leaveScreen() {
  writer->writeLeave(out);
  out += str().cursorOn + str().keypadOff + str().screenOff;
  flush();
  session->giveModesBack();
}

void TerminalBackend::State::retake() {
  session->takeModes();
  writer->forget();
  enterScreen();
  readSize();
  showForSize();
}

void TerminalBackend::State::readSize() {
  if (!session->windowSize(screenRows, screenColumns)) {
    // No size from the terminal itself: the description's, else the PC's.
    const Capabilities &caps = writer->capabilities();
    screenRows = caps.describedRows > 0 ? caps.describedRows : kRows;
    screenColumns = caps.describedColumns > 0 ? caps.describedColumns : kColumns;
  }
  writer->setSize(screenRows, screenColumns);
}

void TerminalBackend::State::showForSize() {
  tooSmall = screenRows < kRows || screenColumns < kColumns;
  drawnValid = false;
  if (!tooSmall) {
    writer->writeFrame(nullptr, latest, out);
    drawnValid = true;
    showCursor();
    flush();
    return;
  }
  const std::string size = std::to_string(screenColumns) + "x" + std::to_string(screenRows);
  std::vector<std::string> notice = {"Pelkora needs 80x25; this terminal is " + size + ".",
                                     "Enlarge the window to 80x25 to go on."};
  // Once the register is loaded, leaving here would lose what was typed.
  if (starting)
    notice.push_back("Press Esc to leave.");
  writer->writeText(fittedNotice(notice, screenColumns - 1, screenRows), out);
  flush();
}

void TerminalBackend::release() {
  State &s = *state_;
  if (s.released)
    return;
  s.released = true;
  // A terminal that is gone takes no bytes; its modes are given back all the
  // same, for whoever has the device next.
  if (s.gone)
    s.session->giveModesBack();
  else
    s.leaveScreen();
}

void TerminalBackend::State::drawWhole(const ScreenModel &model) {
  if (!tooSmall)
    writer->writeFrame(nullptr, model, out);
  drawnValid = !tooSmall;
  latest = model;
}

void TerminalBackend::State::ringBells() {
  for (; pendingBells > 0; --pendingBells)
    out += str().ring;
}

void TerminalBackend::present(const ScreenModel &model) {
  State &s = *state_;
  if (s.released)
    return;
  if (s.tooSmall || !s.drawnValid) {
    s.drawWhole(model);
  } else {
    // Only the rows written since the last present can differ from it; the
    // frame writes nothing where none changed.
    const RowSet written = model.writtenRows();
    s.writer->writeFrame(&s.latest, model, s.out, written);
    for (int row = 1; row <= kRows; ++row)
      if ((written & rowBit(row)) != 0)
        s.latest.copyRow(model, row);
  }
  if (!s.tooSmall)
    s.showCursor();
  if (s.pendingBells > 0)
    s.ringBells();
  if (!s.out.empty())
    s.flush();
}

// What the signals noted since the last look ask for, in the order they
// count: an end, the terminal gone, a stop; a continue or a change of size
// only has the screen drawn again, and the wait goes on.
std::optional<KeyEvent> TerminalBackend::State::answerSignals() {
  if (const int sig = session->terminationRequest(); sig != 0)
    return KeyEvent{WaitEnd::TerminationRequested, {}, sig};
  if (gone)
    return KeyEvent{WaitEnd::TerminalGone, {}, 0};
  if (session->takeStopRequest())
    return KeyEvent{WaitEnd::SuspendRequested, {}, 0};
  if (session->takeContinued()) {
    // Stopped from outside (kill -STOP) and continued: whoever had the
    // terminal meanwhile may have set its modes and drawn on it.
    retake();
    session->takeResized();
  }
  if (session->takeResized()) {
    readSize();
    showForSize();
  }
  return std::nullopt;
}

// The wait's limit in milliseconds, -1 for none, once what is due by now
// is done: Expired when a begun key sequence was taken as complete, Passed
// when the caller's deadline has come.
TerminalBackend::State::Due TerminalBackend::State::dueIn(std::optional<KeyDeadline> deadline,
                                                          int &timeoutMs) {
  const KeyDeadline now = KeyClock::now();
  if (sequenceDue && *sequenceDue <= now) {
    sequenceDue.reset();
    decoder.expire();
    return Due::Expired;
  }
  if (deadline && *deadline <= now)
    return Due::Passed;
  std::optional<KeyDeadline> wake = sequenceDue;
  if (deadline && (!wake || *deadline < *wake))
    wake = deadline;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
  timeoutMs = static_cast<int>(std::clamp<decltype(ms)>(ms, 0, 1'000'000'000));
  return Due::Wait;
}

std::optional<KeyEvent> TerminalBackend::State::nextEvent(std::optional<KeyDeadline> deadline,
                                                          bool untilLargeEnough) {
  for (;;) {
    if (auto event = answerSignals())
      return event;
    if (untilLargeEnough && !tooSmall)
      return std::nullopt;
    if (auto key = decoder.next()) {
      // Ctrl+Z suspends wherever the program stands, at the notice too.
      if (*key == Key::character(kSuspendByte))
        return KeyEvent{WaitEnd::SuspendRequested, {}, 0};
      // Keys typed while the screen cannot be seen would act unseen; only
      // the notice's own Esc counts.
      if (tooSmall && !(starting && *key == Key::character(kEsc)))
        continue;
      return KeyEvent{WaitEnd::Key, *key, 0};
    }
    // The clock is read only where something is due: a key waited for
    // without one reads no clock at all.
    int timeoutMs = -1;
    if (sequenceDue || deadline) {
      const Due due = dueIn(deadline, timeoutMs);
      if (due == Due::Expired)
        continue;
      if (due == Due::Passed)
        return KeyEvent{WaitEnd::DeadlinePassed, {}, 0};
    }
    readInput(timeoutMs);
  }
}

void TerminalBackend::State::readInput(int timeoutMs) {
  TerminalSession::Input input;
  if (const auto woke = session->wait(timeoutMs, input); woke != TerminalSession::Wakeup::Input) {
    gone = gone || woke == TerminalSession::Wakeup::Gone;
    return;
  }
  decoder.feed(input.view());
  sequenceDue.reset();
  if (const int waitMs = decoder.waitMs(); waitMs > 0)
    sequenceDue = KeyClock::now() + std::chrono::milliseconds(waitMs);
}

KeyEvent TerminalBackend::waitKey(std::optional<KeyDeadline> deadline) {
  return *state_->nextEvent(deadline, false);
}

void TerminalBackend::waitForFullSize() {
  State &s = *state_;
  s.starting = true;
  if (s.tooSmall)
    s.showForSize();
  while (auto event = s.nextEvent(std::nullopt, true)) {
    switch (event->end) {
    case WaitEnd::Key:
      // Only Esc comes through while the notice is up.
      throw std::runtime_error("the terminal is " + std::to_string(s.screenColumns) + "x" +
                               std::to_string(s.screenRows) +
                               "; Pelkora needs 80x25 and was left at the notice");
    case WaitEnd::SuspendRequested:
      suspend();
      break;
    case WaitEnd::TerminationRequested:
    case WaitEnd::TerminalGone:
      throw RunInterrupted{*event};
    case WaitEnd::DeadlinePassed:
      break;
    }
  }
  s.starting = false;
}

void TerminalBackend::suspend() {
  State &s = *state_;
  if (s.released || !s.session->canStop())
    return;
  s.leaveScreen();
  s.session->stopProcessGroup();
  s.session->takeContinued();
  // Ended while stopped (the shell's kill sends a continue with it): the
  // terminal was given back already and now belongs to the shell; taking
  // it from the background would only stop the program again.
  if (s.session->terminationRequest() != 0) {
    s.released = true;
    return;
  }
  // Continued (or the stop was discarded): the screen as it was.
  s.retake();
}

void TerminalBackend::playTone(int frequency, double) {
  State &s = *state_;
  // A warning beep is a rising sweep: a tone no higher than the one before
  // begins the next.
  if (s.lastFrequency == 0 || frequency <= s.lastFrequency)
    ++s.pendingBells;
  s.lastFrequency = frequency;
}

void TerminalBackend::State::showCursor() {
  // A terminal that cannot hide its cursor still shows it where it belongs.
  if (cursorHidden && !str().cursorOff.empty())
    return;
  // Behind the end of a row or of the screen the PC's cursor stands on the
  // next row, or on the last cell.
  int row = cursorRow, column = cursorColumn;
  if (column > kColumns && row < kRows) {
    ++row;
    column = 1;
  }
  writer->writeCursor(std::clamp(row, 1, kRows), std::clamp(column, 1, kColumns), out);
}

void TerminalBackend::placeCursor(int row, int column) {
  state_->cursorRow = row;
  state_->cursorColumn = column;
}

void TerminalBackend::hideCursor() {
  // Sent with the next update.
  state_->cursorHidden = true;
  state_->out += state_->str().cursorOff;
}

} // namespace pelkora
