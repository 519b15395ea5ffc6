#include "storage/reconciled_lines.h"

#include "storage/checksum.h"
#include "storage/data_files.h"
#include "storage/own_files.h"
#include "storage/whole_files.h"
#include "text/decimal.h"
#include "text/hex.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <unordered_map>
#include <utility>

namespace pelkora {

// The file's text
// ---------------
//   pelkora reconciled-lines 1
//   last 2026-11-30                     the last date of the statement last reconciled
//   line 2026-11 1 2026-11-02 -25000 101 4e31 434845434b20313031
//          month, count, date, cents, check number, id, description
//   end 0123456789abcdef                FNV-1a of everything before this line
//
// The id and the description are written in hexadecimal, so that no byte of
// a bank's text can break a line; a field with nothing in it is "-". Lines
// end with LF only: the file is the program's own, never meant to be edited.

namespace {

constexpr std::string_view kHeader = "pelkora reconciled-lines 1\n";
constexpr std::string_view kNone = "-";
// One statement holds at most kMaxStatementLines lines; a count beyond that
// many is none a save wrote.
constexpr int kMostCounted = 5000;
// Amounts beyond any entry's or balance's, either way.
constexpr std::int64_t kMostCents = 999'999'999;

std::string field(std::string_view text) {
  return text.empty() ? std::string(kNone) : std::string(text);
}

std::string hexField(std::string_view text) {
  return text.empty() ? std::string(kNone) : hexText(text, HexCase::Lower);
}

bool allDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// YYYY-MM-DD, or YYYY-MM with `day` false.
bool isDate(std::string_view text, bool day) {
  const std::size_t size = day ? 10 : 7;
  if (text.size() != size || text[4] != '-' || (day && text[7] != '-'))
    return false;
  const auto month = decimalNumber<int>(text.substr(5, 2));
  return allDigits(text.substr(0, 4)) && allDigits(text.substr(5, 2)) &&
         (!day || allDigits(text.substr(8, 2))) && month && *month >= 1 && *month <= 12;
}

// A month as a count of months, for how far apart two are.
int monthNumber(std::string_view month) {
  return *decimalNumber<int>(month.substr(0, 4)) * 12 + *decimalNumber<int>(month.substr(5, 2));
}

bool isText(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// A text of the file in hexadecimal: nothing where it is not, or holds a
// control character, or is longer than `most`.
std::optional<std::string> textField(std::string_view word, std::size_t most) {
  if (word == kNone)
    return std::string();
  auto text = bytesFromHex(word);
  if (!text || text->empty() || text->size() > most || !isText(*text))
    return std::nullopt;
  return text;
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= line.size()) {
    const std::size_t end = std::min(line.find(' ', start), line.size());
    out.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::optional<RememberedLine> lineOf(const std::vector<std::string_view> &w) {
  if (w.size() != 8 || w[0] != "line" || !isDate(w[1], false) ||
      (w[3] != kNone && !isDate(w[3], true)))
    return std::nullopt;
  RememberedLine line;
  line.month = std::string(w[1]);
  const auto count = decimalNumber<int>(w[2]);
  const auto cents = decimalNumber<std::int64_t>(w[4]);
  auto id = textField(w[6], kMaxRememberedId);
  auto description = textField(w[7], kMaxRememberedDescription);
  const bool number = w[5] == kNone || (allDigits(w[5]) && w[5].size() <= 4 && w[5][0] != '0');
  if (!count || *count < 1 || *count > kMostCounted || !cents || *cents < -kMostCents ||
      *cents > kMostCents || !number || !id || !description)
    return std::nullopt;
  line.count = *count;
  line.date = w[3] == kNone ? "" : std::string(w[3]);
  line.cents = *cents;
  line.number = w[5] == kNone ? "" : std::string(w[5]);
  line.id = std::move(*id);
  line.description = std::move(*description);
  return line;
}

// What a line is looked for by: its id, or the rest of it.
std::string idKey(const RememberedLine &line) {
  return line.id;
}
std::string formKey(const RememberedLine &line) {
  return line.date + '\t' + std::to_string(line.cents) + '\t' + line.number + '\t' +
         line.description;
}

// A statement's line in the form the file can hold, so that what is
// written always reads back, and a line is looked for in the form it would
// be remembered in: the description cut, and a field the file cannot hold
// (which no reader of a statement gives) left empty. Nothing for an amount
// beyond any entry's.
std::optional<RememberedLine> asRemembered(const RememberedLine &line) {
  if (line.cents < -kMostCents || line.cents > kMostCents)
    return std::nullopt;
  RememberedLine out = line;
  out.count = 1;
  if (!isDate(out.date, true))
    out.date.clear();
  if (out.number.size() > 4 || !allDigits(out.number) || out.number.starts_with('0'))
    out.number.clear();
  if (out.id.size() > kMaxRememberedId || !isText(out.id))
    out.id.clear();
  out.description = rememberedDescription(out.description);
  if (!isText(out.description))
    std::replace_if(
        out.description.begin(), out.description.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, ' ');
  return out;
}

// The lines of one form as one, in the order their first was reconciled.
std::vector<RememberedLine> counted(const std::vector<RememberedLine> &lines,
                                    const std::string &month) {
  std::vector<RememberedLine> out;
  std::map<std::pair<std::string, std::string>, std::size_t> at;
  for (const RememberedLine &line : lines) {
    auto kept = asRemembered(line);
    if (!kept)
      continue;
    RememberedLine one = std::move(*kept);
    one.month = month;
    const auto key = std::make_pair(idKey(one), formKey(one));
    if (const auto found = at.find(key); found != at.end()) {
      out[found->second].count = std::min(kMostCounted, out[found->second].count + 1);
      continue;
    }
    at.emplace(key, out.size());
    out.push_back(std::move(one));
  }
  return out;
}

} // namespace

std::string rememberedDescription(std::string_view description) {
  std::size_t cut = std::min(description.size(), kMaxRememberedDescription);
  while (cut > 0 && cut < description.size() &&
         (static_cast<unsigned char>(description[cut]) & 0xC0) == 0x80)
    --cut;
  return std::string(description.substr(0, cut));
}

std::string reconciledLinesText(const ReconciledLines &known) {
  std::string out(kHeader);
  out += "last " + field(known.lastDate) + "\n";
  for (const RememberedLine &line : known.lines)
    out += "line " + line.month + " " + std::to_string(line.count) + " " + field(line.date) + " " +
           std::to_string(line.cents) + " " + field(line.number) + " " + hexField(line.id) + " " +
           hexField(line.description) + "\n";
  return out + checksumEndLine(out);
}

std::optional<ReconciledLines> parseReconciledLines(std::string_view bytes) {
  if (bytes.substr(0, kHeader.size()) != kHeader || bytes.empty() || bytes.back() != '\n')
    return std::nullopt;
  // The checksum first: a torn or edited file is refused whole.
  const std::size_t last = bytes.rfind('\n', bytes.size() - 2);
  if (last == std::string_view::npos ||
      bytes.substr(last + 1) != checksumEndLine(bytes.substr(0, last + 1)))
    return std::nullopt;
  ReconciledLines known;
  std::size_t pos = kHeader.size();
  bool first = true;
  while (pos <= last) {
    const std::size_t end = bytes.find('\n', pos);
    const std::vector<std::string_view> w = words(bytes.substr(pos, end - pos));
    pos = end + 1;
    if (first) {
      if (w.size() != 2 || w[0] != "last" || (w[1] != kNone && !isDate(w[1], true)))
        return std::nullopt;
      known.lastDate = w[1] == kNone ? "" : std::string(w[1]);
      first = false;
      continue;
    }
    auto line = lineOf(w);
    if (!line || known.lines.size() == kMaxRememberedLines)
      return std::nullopt;
    known.lines.push_back(std::move(*line));
  }
  if (first)
    return std::nullopt;
  return known;
}

std::vector<std::optional<std::size_t>> rememberedAmong(const std::vector<RememberedLine> &lines,
                                                        const ReconciledLines &known) {
  std::vector<std::optional<std::size_t>> found(lines.size());
  std::vector<int> left;
  std::unordered_map<std::string, std::vector<std::size_t>> byId, byForm;
  for (std::size_t i = 0; i < known.lines.size(); ++i) {
    left.push_back(known.lines[i].count);
    if (!known.lines[i].id.empty())
      byId[idKey(known.lines[i])].push_back(i);
    byForm[formKey(known.lines[i])].push_back(i);
  }
  const auto take = [&](std::size_t line, const std::vector<std::size_t> &among, auto allowed) {
    for (const std::size_t i : among)
      if (left[i] > 0 && allowed(known.lines[i])) {
        --left[i];
        found[line] = i;
        return true;
      }
    return false;
  };
  std::vector<std::optional<RememberedLine>> keys;
  for (const RememberedLine &line : lines)
    keys.push_back(asRemembered(line));
  // By id first, so that a line known by its id does not take a remembered
  // line of the same form that another, without an id, is.
  for (std::size_t l = 0; l < lines.size(); ++l)
    if (keys[l] && !keys[l]->id.empty())
      if (const auto among = byId.find(idKey(*keys[l])); among != byId.end())
        take(l, among->second, [](const RememberedLine &) { return true; });
  for (std::size_t l = 0; l < lines.size(); ++l) {
    if (found[l] || !keys[l])
      continue;
    const RememberedLine &key = *keys[l];
    if (const auto among = byForm.find(formKey(key)); among != byForm.end())
      take(l, among->second,
           [&](const RememberedLine &r) { return r.id.empty() || key.id.empty(); });
  }
  return found;
}

std::vector<std::string> reconciledMonths(const std::vector<RememberedLine> &lines,
                                          const ReconciledLines &known) {
  std::vector<std::string> months;
  for (const std::optional<std::size_t> &at : rememberedAmong(lines, known))
    months.push_back(at ? known.lines[*at].month : std::string());
  return months;
}

std::optional<RememberedLine> rememberedForm(const RememberedLine &line) {
  auto out = asRemembered(line);
  if (out)
    out->month.clear();
  return out;
}

ReconciledLines withReconciled(ReconciledLines known, const std::vector<RememberedLine> &lines,
                               const std::string &month, const std::string &lastDate) {
  assert(isDate(month, false) && "a save's month is YYYY-MM");
  for (RememberedLine &line : counted(lines, month)) {
    // A second save in one month with a line of the same form counts it
    // with the first.
    const auto same = std::find_if(known.lines.begin(), known.lines.end(), [&](auto &r) {
      return r.month == month && r.id == line.id && formKey(r) == formKey(line);
    });
    if (same != known.lines.end())
      same->count = std::min(kMostCounted, same->count + line.count);
    else
      known.lines.push_back(std::move(line));
  }
  // A date the file could not hold again would set the whole file aside as
  // damaged at the next start; the last one known stays instead.
  if (isDate(lastDate, true))
    known.lastDate = lastDate;
  const int newest = monthNumber(month);
  std::erase_if(known.lines, [&](const RememberedLine &r) {
    return monthNumber(r.month) <= newest - kKeptMonths;
  });
  if (known.lines.size() > kMaxRememberedLines)
    known.lines.erase(known.lines.begin(),
                      known.lines.end() - static_cast<long>(kMaxRememberedLines));
  return known;
}

FoundReconciledLines findReconciledLines(const std::filesystem::path &dir, FileOps &ops) {
  FoundReconciledLines found;
  FileRead read = readWholeFile(dir, kReconciledLinesFile, kMaxReconciledLinesBytes, ops);
  switch (read.status) {
  case ReadStatus::Missing:
    return found;
  case ReadStatus::Refused:
    found.kind = FoundReconciledLines::Kind::Unreadable;
    found.why = describe(read.error);
    return found;
  case ReadStatus::Read:
    break;
  }
  auto known = parseReconciledLines(read.bytes);
  found.bytes = std::move(read.bytes);
  if (!known) {
    found.kind = FoundReconciledLines::Kind::Damaged;
    found.why = found.bytes.substr(0, kHeader.size()) == kHeader
                    ? "damaged"
                    : "not a file of this version of Pelkora";
    return found;
  }
  found.kind = FoundReconciledLines::Kind::Valid;
  found.known = std::move(*known);
  return found;
}

std::optional<FileError> setReconciledLinesAside(const std::filesystem::path &dir,
                                                 std::string_view bytes, FileOps &ops) {
  if (auto error = replaceOneFile(dir, kReconciledLinesDamagedFile, bytes, ops, true))
    return error;
  removeOwnFiles(dir, {kReconciledLinesFile}, false, ops);
  return std::nullopt;
}

std::vector<FileBytes> reconciledLinesAtSave(const std::filesystem::path &dir, FileOps &ops,
                                             const std::string &before,
                                             const std::optional<ReconciledLines> &updated) {
  if (updated) {
    std::string text = reconciledLinesText(*updated);
    if (text != before)
      return {{kReconciledLinesFile, std::move(text)}, {kKeptReconciledLinesFile, before}};
  }
  if (!ownFilesThere(dir, {kKeptReconciledLinesFile}, ops).empty())
    return {{kKeptReconciledLinesFile, "", FileChange::Remove}};
  return {};
}

ReconciledUndo planReconciledLinesUndo(const std::filesystem::path &dir, FileOps &ops) {
  ReconciledUndo plan;
  const FileRead kept = readWholeFile(dir, kKeptReconciledLinesFile, kMaxReconciledLinesBytes, ops);
  if (kept.status == ReadStatus::Missing)
    return plan;
  const FileRead now = kept.status == ReadStatus::Read
                           ? readWholeFile(dir, kReconciledLinesFile, kMaxReconciledLinesBytes, ops)
                           : FileRead{};
  for (const FileRead *read : {&kept, &now})
    if (read->status == ReadStatus::Refused) {
      plan.refusal = describe(read->error);
      return plan;
    }
  plan.companions.push_back(kept.bytes.empty()
                                ? FileBytes{kReconciledLinesFile, "", FileChange::Remove}
                                : FileBytes{kReconciledLinesFile, kept.bytes});
  plan.companions.push_back({kKeptReconciledLinesFile, now.bytes});
  return plan;
}

} // namespace pelkora
