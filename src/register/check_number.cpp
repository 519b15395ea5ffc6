#include "register/check_number.h"

#include <algorithm>

namespace pelkora {

namespace {

// The largest check number the four characters of the field hold.
constexpr int kLastCheckNumber = 9999;

} // namespace

int checkNumberValue(std::string_view number) {
  int value = 0;
  for (char c : number) {
    if (c == ' ')
      continue;
    if (c < '0' || c > '9')
      break;
    value = value * 10 + (c - '0');
    if (value > 99999999)
      break;
  }
  return value;
}

// Rather than proposing nothing after 9999 and leaving the next number
// blank, the numbering starts again, as the books of checks do.
int numberAfter(int value) {
  return value >= kLastCheckNumber ? 1 : value + 1;
}

std::string fourDigits(int value) {
  const std::string digits = std::to_string(value);
  return std::string(4 - std::min<std::size_t>(4, digits.size()), ' ') + digits;
}

void carryNextNumber(RegisterData &reg) {
  FixedText<4> &next = nextNumberSlot(reg);
  if (checkNumberValue(next.view()) > 0)
    return;
  for (int i = std::min<int>(reg.checkCount, kMaxChecks) - 1; i >= 0; --i)
    if (const int last = checkNumberValue(reg.checks[i].number.view()); last > 0)
      return next.store(fourDigits(numberAfter(last)));
}

void placeSavedNextNumber(RegisterData &reg) {
  // The number shown beside the first empty slot is the one stored there:
  // the next check carries on from it and the save writes it. Stored as
  // read, so a damaged file's over-long text cannot spill into the amount
  // field, which is read back from the screen.
  FixedText<4> &next = nextNumberSlot(reg);
  if (checkNumberValue(reg.savedNextNumber) > 0) {
    next.store(reg.savedNextNumber);
  } else {
    carryNextNumber(reg);
    if (checkNumberValue(next.view()) == 0)
      next.store(reg.checks[0].number.view());
  }
  reg.savedNextNumber = next.text();
}

} // namespace pelkora
