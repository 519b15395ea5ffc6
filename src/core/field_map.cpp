#include "core/field_map.h"

namespace pelkora {

namespace {
// One body for the changing and the const look-up.
template <typename Register> auto chargeIn(Register &reg, int row) -> decltype(&reg.serviceCharge) {
  for (const ChargeField &field : kChargeFields)
    if (field.row == row)
      return &(reg.*field.value);
  return nullptr;
}
} // namespace

std::string *chargeOfRow(RegisterData &reg, int row) {
  return chargeIn(reg, row);
}

const std::string *chargeOfRow(const RegisterData &reg, int row) {
  return chargeIn(reg, row);
}

} // namespace pelkora
