#include "edit_targets.h"

namespace velmaro::fuzz {

int dragResultsEdits(const std::uint8_t*, std::size_t) { return 0; }
int lapResultsEdits(const std::uint8_t*, std::size_t) { return 0; }

} // namespace velmaro::fuzz
