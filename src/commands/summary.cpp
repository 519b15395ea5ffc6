#include "commands/summary.h"

// Placeholder until the summary lands.
namespace pelkora {
void computeSummary(RegisterData &) {}
void showSummary(Context &) {}
} // namespace pelkora
