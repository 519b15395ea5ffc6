#include "register/register_data.h"

namespace pelkora {

FixedText<4> &nextNumberSlot(RegisterData &reg) {
  return reg.checks[reg.checkCount].number;
}

const FixedText<4> &nextNumberSlot(const RegisterData &reg) {
  return reg.checks[reg.checkCount].number;
}

int lastLeftRow(const RegisterData &reg) {
  return lastLeftRowFor(reg.checkCount, reg.checkPageStart);
}

int lastRightRow(const RegisterData &reg) {
  return lastRightRowFor(reg.checkCount, reg.checkPageStart);
}

int lastLeftRowFor(int checkCount, int pageStart) {
  const int n = checkCount - pageStart;
  return n >= 20 ? 23 : n + 3;
}

int lastRightRowFor(int checkCount, int pageStart) {
  const int n = checkCount - pageStart;
  if (n <= 20)
    return 0;
  if (n > 40)
    return 23;
  return n - 17;
}

RegisterData startRegister() {
  RegisterData reg;
  reg.colours = ColourSettings{7, 0, 3, 11};
  reg.cursorRow = 4;
  reg.cursorColumn = 25;
  reg.checks[0].number.store(" 100");
  reg.checkCount = 0;
  reg.activeFunctionKey = 59;
  return reg;
}

} // namespace pelkora
