#pragma once
// What a type column's words say of a line: its kind, and which way an
// amount written without a sign goes.

#include "statement/statement.h"

#include <string_view>

namespace pelkora::csv {

// What a type column's words say of a line: what it is, and which way an
// amount written without a sign goes (+1 in, -1 out, 0 where they do not
// say).
struct TypeMeaning {
  LineType type = LineType::Other;
  int way = 0;
};

// Reversal words ("RETURNED", "STORNO") turn the way and leave no kind,
// but for a charge named last ("RETURNED CHECK FEE").
TypeMeaning meaningOf(std::string_view type, Charset charset);

} // namespace pelkora::csv
