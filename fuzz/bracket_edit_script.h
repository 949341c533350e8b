#pragma once
// Edit sequences over one bracket, shared by the bracket_edits fuzz target and the
// randomised bracket test. A bracket is kept up to date by its updates after every edit
// (runs given, the next race played, runs corrected, deleted, their lanes swapped, reruns,
// forced winners set and removed, the window's pair commands, a restart that reads the
// bracket back from its file and goes on with that one). After every edit it is checked:
// its invariants (bracketInvariantFault), each pair's run the one the official last tied to
// it, and the bracket a restart builds from the same inputs the same: final_bracket.txt
// written and read back, the forced winners those the official set (kept apart, so a forced
// winner the update made up shows), then updated.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/bracket/final_bracket.h"

namespace velmaro::fuzz {

// One edit: the low three bits of `kind` pick the operation, the rest (v) its variant;
// `target` picks the pair (all existing upper pairs, then lower; for the next race, the
// pairs ready to race) or the run (in id order) it works on, modulo their number.
//   0 a run given to the pair as its slots stand   1 a run corrected
//   2 a run deleted; v % 4 == 3: the next race     3 a run's lanes swapped
//   4 a forced winner set                          5 a forced winner removed; v % 4 == 3:
//   6 a rerun                                        a restart
//   7 a pair command of the bracket window
struct BracketEdit {
    std::uint8_t kind = 0;
    std::uint8_t target = 0;
};

// The next race: the `target`-th of the pairs whose slots hold two racers and that have no
// winner gets a run of them, won by lane `variant` & 1, the lanes swapped with bit 1, the
// times from the rest (0..7).
inline BracketEdit nextRaceEdit(unsigned variant, std::uint8_t target) {
    return {std::uint8_t(2 | (3 | (variant & 7) << 2) << 3), target};
}
// A restart: the kept bracket is replaced by the one read back from its final_bracket.txt.
inline BracketEdit restartEdit() { return {std::uint8_t(5 | 3 << 3), 0}; }

struct BracketEditScript {
    std::int32_t type = 0;
    std::int32_t size = 2;
    std::int32_t seeded = 0;         // racers 1..seeded
    std::vector<std::int32_t> slots; // racer i+1's slot; empty: slots 0..seeded-1
    std::vector<BracketEdit> edits;
};

inline constexpr std::size_t kMaxBracketEdits = 512;

// `seeded` distinct slots of 0..size-1 picked by `scatter` (the same for the same numbers
// everywhere); empty for scatter 0 (the racers in slots 0..seeded-1).
std::vector<std::int32_t> scatteredSlots(std::int32_t size, std::int32_t seeded, std::uint32_t scatter);

// Bytes: type (mod 11); size 2 << (its low three bits mod 6), 2 to 64, and with its upper
// five bits the scatter of the racers' slots (scatteredSlots); seeded racers (mod size+1);
// then two bytes per edit (kind, target), at most kMaxBracketEdits of them. Missing bytes
// read as 0.
BracketEditScript readBracketEditScript(const std::uint8_t* data, std::size_t size);

// A pair's place: lower round or not, round, pair index.
using TPairPlace = std::tuple<bool, std::int32_t, std::int32_t>;
// The forced winners the official set, by place.
using TForcedWinners = std::map<TPairPlace, std::int32_t>;

// The bracket a restart builds from `kept`'s inputs: its final_bracket.txt text read back
// into a page of its class, the seed indexes copied (the results rebuild sets them before
// every update), then updated with `runs`. With `forced`, every pair's forced winner is the
// official's from there instead of the one the file holds. Null when the text gives no
// bracket.
std::shared_ptr<TFinalBracket> rebuiltBracket(const std::shared_ptr<TFinalBracket>& kept, const TDragRunMap& runs,
                                              const TForcedWinners* forced = nullptr);

// The first difference between two brackets (rounds, each pair's slots, winners, runs,
// forced winners and links, each racer slot's place and time, the SVG), described; empty
// when there is none.
std::string bracketDifference(const TFinalBracket& kept, const TFinalBracket& anew);

// What no bracket may show, described (empty when it shows none): a pair won through a run
// that is not a race of its two slot racers, or won by a bye while a race that sends it a
// racer still waits (a feeding pair undecided with somebody in it, or a slot holding the
// placeholder); and the converse, a slot waiting (the placeholder) for a racer no pair will
// send. The official's forced winners and a series won two to nothing are his and the
// series' own decisions, not checked as wins.
std::string bracketInvariantFault(const TFinalBracket& b);

// Plays the script, checking the kept bracket's invariants and comparing it with the one
// built anew after every edit. The first fault or difference with its step; empty when
// every step agrees.
std::string firstBracketEditDifference(const BracketEditScript& script);

} // namespace velmaro::fuzz
