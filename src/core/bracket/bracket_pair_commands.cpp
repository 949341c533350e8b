/*
 * Carries out the bracket window's pair commands on TFinalPair objects linked by nextPair and
 * loserPair. The three reset scopes differ in reach. resetPair follows every link and also empties
 * comments. clearPairRunData follows only the nextPair chains from the pair and from its
 * loserPair. clearPairForPrepare touches the pair and one link each way. applyTechnicalResult
 * builds on resetPair and puts the run back afterwards, while pairTarget and findPairTarget turn a
 * pair pointer into a place in the bracket and back, so a command can find its pair again after a
 * question.
 */
#include "core/bracket/bracket_pair_commands.h"

#include <algorithm>
#include <set>
#include <vector>

#include "core/bracket/bracket_pages.h"
#include "core/drag/drag_runs.h"
#include "core/drag/drag_selection.h"
#include "core/registration/registry.h"

namespace velmaro {

namespace {

// Drops what a run or the official decided: the forced winner, the winner, and the run copy, which
// becomes a default-constructed item; comments and seriesWinner stay.
void clearResult(TFinalPair& pair) {
    pair.forceWinner = -1;
    pair.winner = -1;
    pair.run = TDragRaceItem{};
}

void clearAll(TFinalPair& pair) {
    clearResult(pair);
    pair.comments[0].clear();
    pair.comments[1].clear();
}

// The chain of nextPair links from `pair`, each pair once.
void clearChain(TFinalPair* pair, std::set<TFinalPair*>& seen) {
    // Stops at a null link or at the first pair already in `seen`, so a chain that loops or runs
    // into an already cleared pair ends there.
    for (; pair && seen.insert(pair).second; pair = pair->nextPair) clearResult(*pair);
}

} // namespace

bool pairHasResult(const TFinalPair& pair) {
    // Any one mark is enough: a pair with no run but forceWinner 0 still has a result.
    return pair.run.runId != 0 || pair.forceWinner >= 0 || pair.seriesWinner >= 0;
}

void resetPair(TFinalPair* pair) {
    // Iterative walk with a visited set: a bracket whose links loop cannot recurse forever.
    std::set<TFinalPair*> seen;
    std::vector<TFinalPair*> todo{pair};
    while (!todo.empty()) {
        TFinalPair* p = todo.back();
        todo.pop_back();
        // Null links and pairs already cleared are skipped, so a pair reached by two paths is
        // cleared once.
        if (!p || !seen.insert(p).second) continue;
        clearAll(*p);
        todo.push_back(p->loserPair);
        todo.push_back(p->nextPair);
    }
}

void clearPairRunData(TFinalPair* pair) {
    if (!pair) return;
    std::set<TFinalPair*> seen;
    clearChain(pair, seen);
    // The loser chain shares the set with the winner chain, so it stops where it joins pairs the
    // first walk already cleared.
    clearChain(pair->loserPair, seen);
}

void clearPairForPrepare(TFinalPair* pair) {
    if (!pair) return;
    clearAll(*pair);
    // The checks skip a link pointing back at the pair itself, which clearAll has already emptied.
    if (pair->nextPair && pair->nextPair != pair) clearResult(*pair->nextPair);
    if (pair->loserPair && pair->loserPair != pair) clearResult(*pair->loserPair);
}

std::string pairSlotText(const TFinalPair& pair, int k, const TRegistry& registry) {
    // A k outside 0..1 or an empty slot reads as number 0 and gives the no-racer text.
    const TFinalRacer* slot = (k == 0 || k == 1) ? pair.racers[k] : nullptr;
    const std::int32_t number = slot ? slot->number : 0;
    // Only positive numbers are looked up in the registry; a negative one such as -1, or a
    // positive number with no registered racer, falls through to the bare number.
    if (number > 0)
        if (const TRacerItem* racer = registry.findRacer(std::uint32_t(number)))
            return "№ " + std::to_string(racer->number) + " " + racer->name;
    if (number != 0) return "№ " + std::to_string(number);
    return "--Нет участника--";
}

void applyTechnicalResult(TFinalPair& pair, int chosen, bool win, const std::string& comment) {
    if (chosen != 0 && chosen != 1) return;
    // The run is copied first because resetPair clears this pair too; example: chosen 1 with win
    // false gives forceWinner 0 and the comment in slot 1.
    const TDragRaceItem run = pair.run;
    resetPair(&pair);
    pair.run = run;
    pair.forceWinner = win ? chosen : 1 - chosen;
    pair.comments[chosen] = comment;
    pair.comments[1 - chosen].clear();
}

std::optional<TPairTarget> pairTarget(const std::shared_ptr<TFinalBracket>& bracket, const TFinalPair* pair) {
    if (!bracket || !pair) return std::nullopt;
    // Upper rounds are searched before lower; the first pointer match gives the round and index
    // within that array.
    for (const bool lower : {false, true}) {
        const auto& rounds = lower ? bracket->lowerRounds : bracket->upperRounds;
        for (std::size_t r = 0; r < rounds.size(); ++r) {
            if (!rounds[r]) continue;
            const auto& pairs = rounds[r]->pairs;
            for (std::size_t k = 0; k < pairs.size(); ++k)
                if (pairs[k].get() == pair) return TPairTarget{bracket, lower, std::int32_t(r), std::int32_t(k)};
        }
    }
    return std::nullopt;
}

TFinalPair* findPairTarget(const BracketPages& brackets, const TPairTarget& target) {
    if (!target.bracket) return nullptr;
    const TBracketPageList& pages = brackets.bracketPages();
    // A bracket that no page holds any more yields null, even though the target's shared_ptr still
    // keeps the object alive.
    if (std::none_of(pages.begin(), pages.end(), [&](const auto& page) { return page->bracket == target.bracket; }))
        return nullptr;
    const auto& rounds = target.lower ? target.bracket->lowerRounds : target.bracket->upperRounds;
    if (target.round < 0 || std::size_t(target.round) >= rounds.size() || !rounds[std::size_t(target.round)])
        return nullptr;
    return rounds[std::size_t(target.round)]->pair(target.index);
}

std::optional<TRunGridRows> selectRunForPair(DragRuns& runs, std::int32_t runId) {
    if (runId == 0) return std::nullopt;
    const auto it = std::find_if(runs.dragRuns().begin(), runs.dragRuns().end(),
                                 [runId](const TDragRaceItem& r) { return r.runId == runId; });
    if (it == runs.dragRuns().end()) return std::nullopt;
    runs.selectGridCell(0, 0, *it);
    // A gridRows below 1 counts as one row: gridRow 5 with gridRows 2 gives rows 5..6, and with
    // gridRows 0 gives 5..5.
    return TRunGridRows{it->gridRow, it->gridRow + std::max(1, it->gridRows) - 1};
}

} // namespace velmaro
