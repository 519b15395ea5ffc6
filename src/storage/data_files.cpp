#include "storage/data_files.h"

#include "register/amount.h"
#include "register/fixed_text.h"
#include "register/month.h"
#include "storage/checksum.h"
#include "storage/durable_files.h"
#include "storage/whole_files.h"
#include "text/decimal.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr char kEndOfFileByte = 26;
constexpr std::string_view kBlanksAndLineEnds = " \r\n";

// Bytes a quoted text item cannot carry, each written as a blank: code 0 (a
// field never written holds it, and no code 0 byte ever goes into a file),
// the double quote (it would end the item early) and code 26 (it would end
// the file). The program's own texts hold none of them; only a damaged file
// can bring them in.
bool writtenAsBlank(char c) {
  return c == '\0' || c == '"' || c == kEndOfFileByte;
}

void appendQuoted(std::string &out, std::string_view text) {
  out.push_back('"');
  for (char c : text)
    out.push_back(writtenAsBlank(c) ? ' ' : c);
  out.push_back('"');
}

void appendKept(std::string &out, const std::vector<std::string> &records) {
  for (const std::string &record : records) {
    out += record;
    out += kLineEnd;
  }
}

// The entries of a list the next month starts from, none of them ticked.
std::string entriesText(const EntryList &entries, int count, const std::vector<std::string> &kept) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    appendQuoted(out, entries[i].amount.view());
    out += kLineEnd;
  }
  appendKept(out, kept);
  return out;
}

// The items of a data file, one after the other. A comma or a line end ends
// an item and line ends mean nothing more. A line end is CR LF; a lone CR or
// LF counts as one too, so a file edited with other line ends still reads
// item by item. A byte of code 26 ends the file.
class ItemReader {
public:
  struct Item {
    std::string_view text;
    // Just past the item and whatever was skipped after its closing quote,
    // before the comma or line end that ended it.
    std::size_t end;
    // A quote that never closed: the item ran to the end of the file.
    bool unclosed;
    // Something other than blanks after the closing quote was passed over.
    bool skipped;
  };

  explicit ItemReader(std::string_view bytes)
      : data_(bytes.substr(0, bytes.find(kEndOfFileByte))) {}

  // Nothing but blanks and line ends is left: no further record starts.
  // (So a trailing blank line never makes a record of its own.)
  bool atEnd() const { return data_.find_first_not_of(kBlanksAndLineEnds, pos_) == npos; }
  // Blank lines between records are passed over before a record is read.
  void skipBlankLines() {
    pos_ = std::min(data_.find_first_not_of(kBlanksAndLineEnds, pos_), data_.size());
  }
  std::size_t position() const { return pos_; }
  std::string_view bytes(std::size_t from, std::size_t to) const {
    return data_.substr(from, to - from);
  }

  // The next item, or nothing when the file ends before one starts.
  std::optional<Item> next() {
    while (pos_ < data_.size() && data_[pos_] == ' ')
      ++pos_;
    if (pos_ == data_.size())
      return std::nullopt;
    Item item{};
    const bool quoted = data_[pos_] == '"';
    if (quoted) {
      const std::size_t close = data_.find('"', pos_ + 1);
      if (close == npos) {
        // A quote that never closes takes the rest of the file.
        item.text = data_.substr(pos_ + 1);
        pos_ = item.end = data_.size();
        item.unclosed = true;
        return item;
      }
      item.text = data_.substr(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
    }
    const std::size_t stop = std::min(data_.find_first_of(",\r\n", pos_), data_.size());
    if (!quoted)
      item.text = data_.substr(pos_, stop - pos_);
    else
      item.skipped = data_.substr(pos_, stop - pos_).find_first_not_of(' ') != npos;
    pos_ = item.end = stop;
    skipTerminator();
    return item;
  }

private:
  static constexpr std::size_t npos = std::string_view::npos;

  void skipTerminator() {
    if (pos_ == data_.size())
      return;
    const char c = data_[pos_++];
    if (c == '\r' && pos_ < data_.size() && data_[pos_] == '\n')
      ++pos_;
  }

  std::string_view data_;
  std::size_t pos_ = 0;
};

// A record beyond what its list holds, kept as its bytes from the start of
// its first item to the end of its last, and written back with a line end
// of its own. A quote that never closes took the rest of the file: its line
// ends at the tail are dropped, or every later save would add one more. An
// empty record (a lone comma) keeps its comma, so that it stays a record.
// Records beyond a list are kept only while the file written back stays one
// the next start reads: each is written on a line of its own, and a file of
// empty records (a line of commas) written so grows by half or more past the
// reading limit. The lists themselves write a few KiB at most. What is not
// kept counts as lost, so the file is reported damaged and kept as it was.
constexpr std::size_t kKeptBytes = kMaxDataFileBytes - 64 * 1024;

bool keep(std::vector<std::string> &kept, std::size_t &keptBytes, std::string record) {
  keptBytes += record.size() + kLineEnd.size();
  if (keptBytes > kKeptBytes)
    return false;
  kept.push_back(std::move(record));
  return true;
}

std::string keptRecord(const ItemReader &reader, std::size_t start, const ItemReader::Item &last) {
  std::string_view bytes = reader.bytes(start, last.end);
  while (last.unclosed && !bytes.empty() && (bytes.back() == '\r' || bytes.back() == '\n'))
    bytes.remove_suffix(1);
  return bytes.empty() ? std::string(",") : std::string(bytes);
}

// A text with the bytes a file cannot carry as blanks, as it is written back.
std::string asWritten(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (writtenAsBlank(c))
      c = ' ';
  return out;
}

// The text an amount read from a file is held as: blank, the display form
// as the program writes it, or the display form of an amount written by hand
// in a form of its own ("250.00", "1250.00", "<5.00>"); the widest it may
// be is `width`. Held as the file gave it, filled out with blanks on the
// right, another form would show one amount and count as another (its
// digits would stand where the separator and the point go), so it has no
// such text: the caller holds the amount blank, and the file, which the
// save writes back otherwise, is reported damaged and kept as it was.
// Nothing drifts from save to save: what is held reads back as itself.
std::optional<std::string> amountAsHeld(std::string_view text, std::size_t width) {
  const std::string written = asWritten(text);
  if (withoutBlankEnds(written).empty() || isDisplayForm(written))
    return written;
  const std::optional<std::string> amount = writtenAmount(written);
  if (amount && amount->size() <= width)
    return amount;
  return std::nullopt;
}

// A list's amount: 99,999.99 at most and never negative, as the field
// shows it. An item too long for the field is judged as it is cut to it,
// as the reading rules store texts, when it is no amount whole.
void storeAmount(FixedText<9> &field, std::string_view text) {
  std::optional<std::string> held = amountAsHeld(text, FixedText<9>::width);
  if (!held && text.size() > FixedText<9>::width)
    held = amountAsHeld(text.substr(0, FixedText<9>::width), FixedText<9>::width);
  field.store(held.value_or(""));
}

// The previous balance may be negative or wider than a list's amount, as
// the summary writes it.
std::string heldBalance(std::string_view text) {
  return amountAsHeld(text, std::string_view::npos).value_or("");
}

void readEntries(std::string_view bytes, EntryList &entries, std::int32_t &count,
                 std::vector<std::string> &kept) {
  ItemReader reader(bytes);
  kept.clear();
  std::size_t keptBytes = 0;
  count = 0;
  while (!reader.atEnd()) {
    reader.skipBlankLines();
    const std::size_t start = reader.position();
    const auto amount = reader.next();
    if (!amount)
      break;
    if (count < kMaxEntries)
      storeAmount(entries[count++].amount, amount->text);
    else if (!keep(kept, keptBytes, keptRecord(reader, start, *amount)))
      break;
  }
}

// A colour number: decimal digits with an optional sign, blanks around them
// allowed. Anything else, or a value outside 0..max, is no colour.
std::optional<std::int32_t> colourNumber(std::string_view text, std::int32_t max) {
  text = withoutBlankEnds(text);
  if (text.empty())
    return std::nullopt;
  if (text.size() > 1 && text.front() == '+' && text[1] != '-')
    text.remove_prefix(1);
  const auto value = decimalNumber<std::int32_t>(text);
  if (!value || *value < 0 || *value > max)
    return std::nullopt;
  return value;
}

struct DataFile {
  const char *name;
  void (*read)(std::string_view, RegisterData &);
  std::string (*text)(const RegisterData &);
};

// The four files in the order they are read and written.
constexpr DataFile kDataFiles[] = {
    {kChecksFile, readChecksFile, checksFileText},
    {kAtmFile, readAtmFile, atmFileText},
    {kDepositFile, readDepositFile, depositFileText},
    {kConfigFile, readConfigFile, configFileText},
};

// The file as a save would write it back from what was just read of it,
// before anything is typed: the next number read still in its own field,
// the previous balance where the statement balance goes.
std::string readBack(const DataFile &file, const RegisterData &reg) {
  if (file.read != readChecksFile)
    return file.text(reg);
  RegisterData copy = reg;
  copy.checks[std::clamp(copy.checkCount, 0, kMaxChecks)].number.store(copy.savedNextNumber);
  copy.statementBalance = copy.previousBalance;
  return checksFileText(copy);
}

struct Line {
  int number;
  std::string_view text;
};

// The lines that hold something, blanks at their ends taken off.
std::vector<Line> contentLines(std::string_view bytes) {
  std::vector<Line> lines;
  int number = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t end = std::min(bytes.find_first_of("\r\n", pos), bytes.size());
    std::string_view text = bytes.substr(pos, end - pos);
    ++number;
    if (const std::string_view content = withoutBlankEnds(text); !content.empty())
      lines.push_back({number, content});
    pos = end;
    if (pos < bytes.size() && bytes[pos] == '\r' && pos + 1 < bytes.size() &&
        bytes[pos + 1] == '\n')
      ++pos;
    if (pos < bytes.size())
      ++pos;
  }
  return lines;
}

// The items of one line as their content: split at the commas outside
// quotes, each without its quotes and the blanks at its ends. A quote that
// does not close on the line runs to its end; anything between a closing
// quote and the comma, which the reading rules pass over, stays with the
// item, so that a line that loses it does not compare equal.
std::vector<std::string> lineItems(std::string_view line) {
  std::vector<std::string> items;
  std::size_t pos = 0;
  for (;;) {
    while (pos < line.size() && line[pos] == ' ')
      ++pos;
    std::string item;
    if (pos < line.size() && line[pos] == '"') {
      const std::size_t close = std::min(line.find('"', pos + 1), line.size());
      item = withoutBlankEnds(line.substr(pos + 1, close - pos - 1));
      pos = std::min(close + 1, line.size());
    }
    const std::size_t comma = std::min(line.find(',', pos), line.size());
    const std::string_view rest = withoutBlankEnds(line.substr(pos, comma - pos));
    if (!rest.empty())
      item += item.empty() ? std::string(rest) : "\"" + std::string(rest);
    items.push_back(std::move(item));
    if (comma == line.size())
      return items;
    pos = comma + 1;
  }
}

// Items that say the same: equal texts, or amounts written in two forms of
// one value, as a hand-written amount comes back in the display form.
bool sameItems(const std::vector<std::string> &a, const std::vector<std::string> &b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i])
      continue;
    const std::optional<std::string> amount = writtenAmount(a[i]);
    if (!amount || amount != writtenAmount(b[i]))
      return false;
  }
  return true;
}

// A file without the end-of-file bytes that close it, as an old editor
// leaves them; one with more after such a byte comes back whole.
std::string_view withoutClosingEndOfFile(std::string_view bytes) {
  const auto eof = bytes.find(kEndOfFileByte);
  if (eof != std::string_view::npos &&
      bytes.find_first_not_of(" \r\n\x1a", eof) == std::string_view::npos)
    return bytes.substr(0, eof);
  return bytes;
}

// Pelk.cfg is read whole when its items are the four colour numbers and no
// more, however they are written (leading zeros, a plus sign, blanks or
// quotes around them, one a line): the file written back differs from it in
// form only, though line by line it does not hold the same texts.
bool coloursReadWhole(std::string_view bytes) {
  bytes = withoutClosingEndOfFile(bytes);
  if (bytes.find(kEndOfFileByte) != std::string_view::npos)
    return false;
  ItemReader reader(bytes);
  for (const ColourSlot &slot : kColourSlots) {
    const auto item = reader.next();
    if (!item || item->unclosed || item->skipped || !colourNumber(item->text, slot.max))
      return false;
  }
  return reader.atEnd();
}

} // namespace

bool carriedAsIs(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return writtenAsBlank(c) || c == '\r' || c == '\n'; });
}

bool heldAsListAmount(std::string_view text) {
  return text.size() == FixedText<9>::width && amountAsHeld(text, FixedText<9>::width) == text;
}

bool heldAsBalance(std::string_view text) {
  return heldBalance(text) == text;
}

int firstLostLine(std::string_view original, std::string_view rewritten) {
  original = withoutClosingEndOfFile(original);
  const std::vector<Line> before = contentLines(original);
  const std::vector<Line> after = contentLines(rewritten);
  for (std::size_t i = 0; i < before.size(); ++i)
    if (i >= after.size() || !sameItems(lineItems(before[i].text), lineItems(after[i].text)))
      return before[i].number;
  return 0;
}

std::vector<FileBytes> registerFiles(const RegisterData &reg) {
  std::vector<FileBytes> files;
  for (const DataFile &file : kDataFiles)
    files.push_back({file.name, file.text(reg), FileChange::Replace, Links::FollowedWhenOwned});
  return files;
}

std::vector<std::string> registerFileNames(std::string_view folder) {
  std::vector<std::string> names;
  for (const DataFile &file : kDataFiles)
    names.push_back(folder.empty() ? std::string(file.name)
                                   : std::string(folder) + "/" + file.name);
  return names;
}

std::vector<std::string> savedFileNames() {
  std::vector<std::string> names = registerFileNames();
  for (std::string &name : registerFileNames(kPreviousFolder))
    names.push_back(std::move(name));
  names.emplace_back(kHistoryFile);
  for (const char *name : {kKeptSessionFile, kSessionFile, kSessionLatestFile, kReconciledLinesFile,
                           kKeptReconciledLinesFile})
    names.emplace_back(name);
  return names;
}

std::string checksFileText(const RegisterData &reg) {
  const RegisterData next = withoutTickedEntries(reg);
  std::string out;
  // The next-number slot; with 200 checks that is the spare number field.
  appendQuoted(out, nextNumberSlot(next).view());
  out += kLineEnd;
  appendQuoted(out, reg.statementBalance);
  out += kLineEnd;
  for (int i = 0; i < next.checkCount; ++i) {
    const CheckRecord &check = next.checks[i];
    appendQuoted(out, check.number.view());
    out.push_back(',');
    appendQuoted(out, check.amount.view());
    out += kLineEnd;
  }
  appendKept(out, reg.extraCheckLines);
  return out;
}

std::string atmFileText(const RegisterData &reg) {
  const RegisterData next = withoutTickedEntries(reg);
  return entriesText(next.atmEntries, next.atmCount, reg.extraAtmLines);
}

std::string depositFileText(const RegisterData &reg) {
  const RegisterData next = withoutTickedEntries(reg);
  return entriesText(next.deposits, next.depositCount, reg.extraDepositLines);
}

std::string configFileText(const RegisterData &reg) {
  const ColourSettings &c = reg.colours;
  return std::to_string(c.background) + "," + std::to_string(c.foreground) + "," +
         std::to_string(c.cursor) + "," + std::to_string(c.border) + std::string(kLineEnd);
}

void readChecksFile(std::string_view bytes, RegisterData &reg) {
  ItemReader reader(bytes);
  reg.extraCheckLines.clear();
  if (!reader.atEnd()) {
    if (const auto item = reader.next())
      reg.savedNextNumber = item->text;
    if (const auto item = reader.next())
      reg.previousBalance = heldBalance(item->text);
  }
  reg.checkCount = 0;
  std::size_t keptBytes = 0;
  while (!reader.atEnd()) {
    reader.skipBlankLines();
    const std::size_t start = reader.position();
    const auto number = reader.next();
    if (!number)
      break;
    // A file that ends after the number leaves the amount as it was.
    const auto amount = reader.next();
    if (reg.checkCount < kMaxChecks) {
      CheckRecord &check = reg.checks[reg.checkCount++];
      check.number.store(number->text);
      if (amount)
        storeAmount(check.amount, amount->text);
    } else if (!keep(reg.extraCheckLines, keptBytes,
                     keptRecord(reader, start, amount ? *amount : *number))) {
      break;
    }
  }
}

void readAtmFile(std::string_view bytes, RegisterData &reg) {
  readEntries(bytes, reg.atmEntries, reg.atmCount, reg.extraAtmLines);
}

void readDepositFile(std::string_view bytes, RegisterData &reg) {
  readEntries(bytes, reg.deposits, reg.depositCount, reg.extraDepositLines);
}

void readConfigFile(std::string_view bytes, RegisterData &reg) {
  ItemReader reader(bytes);
  if (reader.atEnd())
    return;
  for (const ColourSlot &slot : kColourSlots) {
    const auto item = reader.next();
    if (!item)
      return;
    if (const auto value = colourNumber(item->text, slot.max))
      reg.colours.*slot.member = *value;
  }
}

namespace {

// The lists whose files may hold more than they take, with the words for
// their entries.
struct ListBeyond {
  const char *file;
  std::vector<std::string> RegisterData::*kept;
  int capacity;
  const char *one;
  const char *many;
};

const ListBeyond kListsBeyond[] = {
    {kChecksFile, &RegisterData::extraCheckLines, kMaxChecks, "check", "checks"},
    {kAtmFile, &RegisterData::extraAtmLines, kMaxEntries, "ATM withdrawal", "ATM withdrawals"},
    {kDepositFile, &RegisterData::extraDepositLines, kMaxEntries, "deposit", "deposits"},
};

} // namespace

std::vector<std::string> entriesBeyondTheLists(const RegisterData &reg) {
  std::vector<std::string> notes;
  for (const ListBeyond &list : kListsBeyond) {
    const std::size_t count = (reg.*list.kept).size();
    if (count == 0)
      continue;
    const bool one = count == 1;
    notes.push_back(std::string(list.file) + " holds " + std::to_string(count) + " " +
                    (one ? list.one : list.many) + " beyond the " + std::to_string(list.capacity) +
                    " the lists show: " + (one ? "it is" : "they are") +
                    " kept in the file but not shown and not counted in the balances");
  }
  return notes;
}

std::optional<std::string> saveRegister(const RegisterData &reg, const std::filesystem::path &dir,
                                        FileOps &ops) {
  if (const auto error = replaceFiles(dir, registerFiles(reg), ops))
    return error->isSystemError() ? error->reason : describe(*error);
  return std::nullopt;
}

std::optional<std::string> saveRegister(const RegisterData &reg, const std::filesystem::path &dir) {
  FileOps ops;
  return saveRegister(reg, dir, ops);
}

std::optional<std::string> createMissingFiles(const RegisterData &reg,
                                              const std::filesystem::path &dir, FileOps &ops) {
  if (const auto error = finishInterruptedSave(dir, savedFileNames(), ops))
    return "cannot finish the save that was interrupted: " + describe(*error);
  if (const auto error = createMissing(dir, registerFiles(reg), ops))
    return error->isSystemError() ? "cannot create " + describe(*error) : describe(*error);
  return std::nullopt;
}

std::optional<std::string> createMissingFiles(const RegisterData &reg,
                                              const std::filesystem::path &dir) {
  FileOps ops;
  return createMissingFiles(reg, dir, ops);
}

FileStamp stampOf(const FileRead &read) {
  if (read.status != ReadStatus::Read)
    return {};
  return {true, read.bytes.size(), checksum(read.bytes)};
}

std::optional<std::string> readRegisterFiles(RegisterData &reg, const std::filesystem::path &dir,
                                             FileOps &ops, std::vector<DamagedFile> *damaged,
                                             std::vector<FileStamp> *stamps) {
  std::vector<std::string> names;
  for (const DataFile &file : kDataFiles)
    names.push_back(file.name);
  std::vector<FileRead> reads =
      readWholeFiles(dir, names, kMaxDataFileBytes, ops, Links::FollowedWhenOwned);
  for (const FileRead &read : reads)
    if (read.status == ReadStatus::Refused)
      return read.error.isSystemError() ? "cannot read " + describe(read.error)
                                        : describe(read.error);
  if (stamps) {
    stamps->clear();
    for (const FileRead &read : reads)
      stamps->push_back(stampOf(read));
  }
  for (std::size_t i = 0; i < reads.size(); ++i) {
    if (reads[i].status != ReadStatus::Read)
      continue;
    kDataFiles[i].read(reads[i].bytes, reg);
    if (!damaged)
      continue;
    int line = firstLostLine(reads[i].bytes, readBack(kDataFiles[i], reg));
    if (kDataFiles[i].read == readConfigFile && coloursReadWhole(reads[i].bytes))
      line = 0;
    if (line != 0)
      damaged->push_back({kDataFiles[i].name, line, std::move(reads[i].bytes), {}});
  }
  return std::nullopt;
}

std::optional<std::string> readRegisterFiles(RegisterData &reg, const std::filesystem::path &dir) {
  FileOps ops;
  return readRegisterFiles(reg, dir, ops);
}

} // namespace pelkora
