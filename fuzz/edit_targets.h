#pragma once
// Fuzz targets over kept state: each reads a sequence of edits from its input, applies them
// one by one to state that is kept up to date in steps, and after every step compares it with
// the same state built whole from the same inputs. A difference, or a memory fault the
// sanitizers see, stops the program so the input is kept.
#include <cstddef>
#include <cstdint>

namespace velmaro::fuzz {

int dragResultsEdits(const std::uint8_t* data, std::size_t size);
int lapResultsEdits(const std::uint8_t* data, std::size_t size);
int bracketEdits(const std::uint8_t* data, std::size_t size);

} // namespace velmaro::fuzz
