#include "edit_targets.h"

namespace velmaro::fuzz {

int bracketEdits(const std::uint8_t*, std::size_t) { return 0; }

} // namespace velmaro::fuzz
