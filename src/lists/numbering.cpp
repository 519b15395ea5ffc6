#include "lists/numbering.h"

namespace pelkora {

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

std::string proposeNextNumber(Context &, int, int) { return ""; }
void placeAtFirstEmptySlot(Context &) {}

} // namespace pelkora
