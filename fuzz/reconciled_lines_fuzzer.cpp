// Fuzzes the reading of the lines reconciled before
// (.pelkora/reconciled-lines) and a save's adding to them. The input is the
// file's bytes up to its first 0xFF byte, which no file of the form holds;
// what follows makes the lines of a save. The file is read as it is, and
// again with its last line's checksum made right for the rest, so that the
// reading of the lines is reached, not only the checksum's refusal.
//
// Whatever is read keeps to the file's bounds: at most kMaxRememberedLines
// lines, months and dates of their form, counts a statement can have,
// amounts a balance can have, check numbers a check can have, ids and
// descriptions within their lengths and without control characters; and
// written out and read again it is the same. A save that adds lines of any
// text to what was read (or to nothing) writes a file that reads back the
// same and keeps to the bounds, in which each of those lines is found
// reconciled.

#include "require.h"
#include "statement/statement.h"
#include "storage/checksum.h"
#include "storage/reconciled_lines.h"
#include "text/hex.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace pelkora;

using fuzzing::require;

bool digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// YYYY-MM of a month 1 to 12, or YYYY-MM-DD of such a month and two digits.
bool isMonth(std::string_view text) {
  return text.size() == 7 && digits(text.substr(0, 4)) && text[4] == '-' &&
         digits(text.substr(5, 2)) && text.substr(5, 2) >= "01" && text.substr(5, 2) <= "12";
}
bool isDate(std::string_view text) {
  return text.size() == 10 && isMonth(text.substr(0, 7)) && text[7] == '-' &&
         digits(text.substr(8, 2));
}

bool withoutControls(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

void checkBounds(const ReconciledLines &known) {
  require(known.lines.size() <= kMaxRememberedLines, "more lines than kept");
  require(known.lastDate.empty() || isDate(known.lastDate), "a last date that is none");
  for (const RememberedLine &line : known.lines) {
    require(isMonth(line.month), "a month that is none");
    require(line.count >= 1 && static_cast<std::size_t>(line.count) <= kMaxStatementLines,
            "a count no statement has");
    require(line.date.empty() || isDate(line.date), "a date that is none");
    require(line.cents >= -kMaxBalanceCents && line.cents <= kMaxBalanceCents,
            "an amount beyond a balance");
    require(line.number.empty() ||
                (line.number.size() <= 4 && digits(line.number) && line.number[0] != '0'),
            "a check number no check has");
    require(line.id.size() <= kMaxRememberedId && withoutControls(line.id), "an id out of bounds");
    require(line.description.size() <= kMaxRememberedDescription &&
                withoutControls(line.description),
            "a description out of bounds");
  }
}

// Written out and read again, the same.
void checkWrittenBack(const ReconciledLines &known, const char *what) {
  checkBounds(known);
  const auto again = parseReconciledLines(reconciledLinesText(known));
  require(again.has_value(), what);
  require(*again == known, what);
}

// `body` with the checksum line its lines need, after a line end.
std::string sealed(std::string body) {
  if (!body.empty() && body.back() != '\n')
    body += '\n';
  return body + "end " + hexNumber(checksum(body), HexCase::Lower) + "\n";
}

// A save's month and lines from `bytes`: now and then one of the lines
// already known again, otherwise lines of any text, date and amount.
struct Save {
  std::string month;
  std::vector<RememberedLine> lines;
};
Save saveFrom(std::string_view bytes, const ReconciledLines &known) {
  FuzzedDataProvider in(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
  char month[16];
  std::snprintf(month, sizeof month, "%04d-%02d", in.ConsumeIntegralInRange(1990, 2099),
                in.ConsumeIntegralInRange(1, 12));
  Save save{month, {}};
  while (in.remaining_bytes() > 0 && save.lines.size() < 40) {
    if (!known.lines.empty() && in.ConsumeBool()) {
      save.lines.push_back(
          known.lines[in.ConsumeIntegralInRange<std::size_t>(0, known.lines.size() - 1)]);
      continue;
    }
    RememberedLine line;
    line.date = in.ConsumeRandomLengthString(12);
    line.cents = in.ConsumeIntegral<std::int64_t>();
    if (in.ConsumeBool())
      line.cents %= kMaxBalanceCents + 1;
    line.number = in.ConsumeRandomLengthString(6);
    line.id = in.ConsumeRandomLengthString(kMaxRememberedId + 20);
    line.description = in.ConsumeRandomLengthString(kMaxRememberedDescription + 20);
    save.lines.push_back(std::move(line));
  }
  return save;
}

// The save writes what reads back, and each line it reconciled is found so
// where nothing had to be dropped for the file's bounds.
void checkSave(const ReconciledLines &known, std::string_view bytes) {
  const Save save = saveFrom(bytes, known);
  std::string lastDate;
  for (const RememberedLine &line : save.lines)
    lastDate = std::max(lastDate, line.date);
  const ReconciledLines updated = withReconciled(known, save.lines, save.month, lastDate);
  checkWrittenBack(updated, "a save writes a file that does not read back the same");
  if (updated.lines.size() >= kMaxRememberedLines)
    return;
  const std::vector<std::string> months = reconciledMonths(save.lines, updated);
  require(months.size() == save.lines.size(), "a month for each line");
  for (std::size_t i = 0; i < months.size(); ++i)
    if (save.lines[i].cents >= -kMaxBalanceCents && save.lines[i].cents <= kMaxBalanceCents)
      require(!months[i].empty(), "a line just reconciled not found so");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const std::size_t split = std::min(input.find('\xFF'), input.size());
  const std::string_view file = input.substr(0, split);
  const std::string_view rest = input.substr(std::min(split + 1, input.size()));

  ReconciledLines known;
  for (const std::string &bytes : {std::string(file), sealed(std::string(file))}) {
    if (auto read = parseReconciledLines(bytes)) {
      checkWrittenBack(*read, "what was read is not written back the same");
      known = std::move(*read);
    }
  }
  checkSave(known, rest);
  return 0;
}
