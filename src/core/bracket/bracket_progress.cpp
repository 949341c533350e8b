// Bracket progression: run copies, winners, winners and losers moved along the
// links, deciders of best-of-three finals and the reset round of double elimination.
//
// Every update works the bracket out afresh from its inputs (the seeded racers, the
// pairs' run ids and the official's forced winners): it first empties every slot a link
// fills, drops every winner and two-to-nothing decision, and takes the links into the
// rounds made on demand away; then the passes fill them again. So a bracket kept by its
// updates is always the bracket a restart builds from the same inputs.
#include "core/bracket/final_bracket.h"

namespace velmaro {

namespace {

bool isDoubleType(std::int32_t type) { return type == BRACKET_DOUBLE || type == BRACKET_DOUBLE_FIXED; }

// Races 1 and 2 of a best-of-three series: both racers go on to the next race, in
// exchanged slots.
bool isSeriesRace(std::int32_t type, std::int32_t r) { return type == BRACKET_SINGLE_ALL_BEST_OF_3 && r % 3 != 2; }

void setWinnerFromRule(TFinalPair& p) { p.winner = p.computeWinner(); }

// The slot of the loser pair that pair k of round r sends its loser to (its placeholder
// while it waits); -1 none. In a series the loser takes the slot the winner leaves.
std::int32_t loserTarget(const TFinalBracket& b, const TFinalPair& p, std::int32_t r, std::int32_t k) {
    const std::int32_t n = b.upperRoundCount;
    const std::int32_t kSlot = k % 2;
    switch (b.type) {
    case BRACKET_SINGLE_FINAL_BEST_OF_3: return 1 - kSlot;
    case BRACKET_SINGLE_FINAL_BEST_OF_3_THIRD: return r < n - 6 ? kSlot : 1 - kSlot;
    case BRACKET_DOUBLE: return r == n - 2 ? 1 : r >= 1 ? 0 : kSlot;
    case BRACKET_SINGLE_ALL_BEST_OF_3: return isSeriesRace(b.type, r) ? p.winner : kSlot;
    case BRACKET_DOUBLE_FIXED: return p.loserSlot;
    default: return kSlot;
    }
}

// Empties what a pair holds from the links and the last update.
void clearWorkedOut(TFinalPair& p, bool keepRacers) {
    p.winner = -1;
    p.seriesWinner = -1;
    if (!keepRacers) p.racers[0] = p.racers[1] = nullptr;
}

} // namespace

void TFinalBracket::update(const TDragRunMap& runs, const TRacerNames& names, std::int32_t raceMode_) {
    if (upperRoundCount <= 0) return;
    raceMode = raceMode_;

    // Fresh run copies, by run id; a run that has gone is forgotten for good.
    for (const auto* rounds : {&upperRounds, &lowerRounds}) {
        for (const auto& round : *rounds) {
            if (!round) continue;
            for (const auto& p : round->pairs) {
                if (p->run.runId < 0) continue;
                auto it = runs.find(p->run.runId);
                if (p->run.runId != 0 && it != runs.end())
                    p->run = it->second;
                else
                    p->run = TDragRaceItem{};
            }
        }
    }

    clearProgress();
    progressUpper();
    if (isDoubleType(type)) progressLower();
    progressOnDemand();

    if (isDoubleType(type))
        computePlacesDouble();
    else if (isValidBracketType(type))
        computePlaces();

    draw(nullptr, names, 1.0);
    makeSVG();
}

void TFinalBracket::clearProgress() {
    // Only the first upper round's slots are seeded; every other slot comes over a link.
    for (std::int32_t r = 0; r < upperRoundCount; ++r)
        if (TFinalRound* round = upperRound(r))
            for (const auto& p : round->pairs) clearWorkedOut(*p, r == 0);
    for (std::int32_t j = 0; j < lowerRoundCount; ++j)
        if (TFinalRound* round = lowerRound(j))
            for (const auto& p : round->pairs) clearWorkedOut(*p, false);
    // The race before a round made on demand links to it only while the round is needed:
    // the on-demand step links it again at the end of the update.
    for (const std::int32_t d : onDemandRounds()) {
        TFinalRound* before = upperRound(d - 1);
        if (TFinalPair* p = before ? before->pair(0) : nullptr) {
            p->nextPair = nullptr;
            p->loserPair = nullptr;
            p->loserSlot = -1;
        }
    }
}

// The upper rounds made on demand, in the order they are worked out: a best-of-three's
// decider after its two races, double elimination's reset round after the grand final.
std::vector<std::int32_t> TFinalBracket::onDemandRounds() const {
    const std::int32_t n = upperRoundCount;
    switch (type) {
    case BRACKET_SINGLE_FINAL_BEST_OF_3: return {n - 1};
    case BRACKET_SINGLE_FINAL_BEST_OF_3_THIRD: return {n - 4, n - 1};
    case BRACKET_DOUBLE:
    case BRACKET_DOUBLE_FIXED: return {n - 1};
    default: return {};
    }
}

// A pair without a winning racer marks with the placeholder the slots its winner and its
// loser will take, or leaves them empty when nobody is to come. The pairs after it keep
// their runs: a run decides only a pair of its own two racers, so it counts again once
// they are back.
void TFinalBracket::progressWaiting(TFinalPair& p, std::int32_t r, std::int32_t k) {
    p.winner = -1;
    TFinalRacer* waiting = p.hasRacers() ? p.placeholder : nullptr;
    if (isSeriesRace(type, r)) {
        // Winner and loser take the two slots of the next race, which is yet to be seen.
        if (p.nextPair) p.nextPair->racers[0] = p.nextPair->racers[1] = waiting;
        return;
    }
    if (p.nextPair) p.nextPair->racers[k % 2] = waiting;
    if (p.loserPair) {
        const std::int32_t s = loserTarget(*this, p, r, k);
        if (s == 0 || s == 1) p.loserPair->racers[s] = waiting;
    }
}

void TFinalBracket::progressDecided(TFinalPair& p, std::int32_t r, std::int32_t k) {
    TFinalRacer* w = p.winningRacer();
    TFinalRacer* l = p.losingRacer();
    if (p.nextPair) {
        const std::int32_t s = isSeriesRace(type, r) ? 1 - p.winner : k % 2;
        p.nextPair->racers[s] = w;
        setWinnerFromRule(*p.nextPair);
    }
    if (p.loserPair) {
        const std::int32_t s = loserTarget(*this, p, r, k);
        if (s == 0 || s == 1) {
            p.loserPair->racers[s] = l;
            setWinnerFromRule(*p.loserPair);
        }
    }
    // Race 2 of a series won by the winner of race 1: the series is won two to nothing,
    // race 3 goes to that racer. Worked out anew by every update, so a corrected race 1
    // or 2 opens race 3 again.
    if (type == BRACKET_SINGLE_ALL_BEST_OF_3 && r % 3 == 1 && p.nextPair && p.sourcePairs[0]) {
        TFinalRacer* first = p.sourcePairs[0]->winningRacer();
        if (first && first == w) {
            p.nextPair->seriesWinner = 1 - p.winner;
            setWinnerFromRule(*p.nextPair);
        }
    }
}

void TFinalBracket::progressUpper() {
    for (std::int32_t r = 0; r < upperRoundCount; ++r) {
        TFinalRound* round = upperRound(r);
        if (!round) continue;
        for (std::int32_t k = 0; k < round->count; ++k) {
            TFinalPair& p = *round->pairs[k];
            setWinnerFromRule(p);
            if (p.winningRacer())
                progressDecided(p, r, k);
            else
                progressWaiting(p, r, k);
        }
    }
}

void TFinalBracket::progressLower() {
    const std::int32_t L = lowerRoundCount;
    for (std::int32_t j = 0; j < L; ++j) {
        TFinalRound* round = lowerRound(j);
        if (!round) continue;
        for (std::int32_t k = 0; k < round->count; ++k) {
            TFinalPair& p = *round->pairs[k];
            setWinnerFromRule(p);
            TFinalRacer* w = p.winningRacer();
            if (!w) p.winner = -1;
            TFinalPair* next = p.nextPair;
            if (!next) continue;
            TFinalRacer* ph = p.placeholder;
            // The winner, a racer still to come, or nobody; the other slot of the next pair
            // is its other feeder's, filled before or after this one.
            TFinalRacer* sent = w ? w : (p.hasRacers() ? ph : nullptr);
            if (type == BRACKET_DOUBLE_FIXED) {
                const std::int32_t s = p.nextSlot;
                if (s != 0 && s != 1) continue;
                next->racers[s] = sent;
            } else {
                next->racers[j == L - 1 || j % 2 == 0 ? 1 : k % 2] = sent;
            }
            setWinnerFromRule(*next);
        }
    }
}

// The round made on demand after `source` (a decider, the reset round): while it is
// needed it is made if need be, linked, and given the two racers of `source` in
// exchanged slots; else it goes with its pair.
void TFinalBracket::onDemandRound(TFinalPair& source, std::int32_t d, bool needed) {
    if (!needed) {
        destroyUpperRound(d);
        return;
    }
    TFinalRound* round = ensureUpperRound(d, 1);
    TFinalPair* p = round ? round->pair(0) : nullptr;
    if (!p) return;
    source.nextPair = p;
    source.loserPair = p;
    source.loserSlot = 1;
    p->sourcePairs[0] = &source;
    p->sourcePairs[1] = &source;
    p->racers[0] = source.racers[1];
    p->racers[1] = source.racers[0];
    setWinnerFromRule(*p);
}

// A decider after races 1 and 2 of a best-of-three: needed while race 2's winner is not
// race 1's.
void TFinalBracket::onDemandDecider(std::int32_t f1Index, std::int32_t f2Index, std::int32_t dIndex) {
    TFinalRound* r1 = upperRound(f1Index);
    TFinalRound* r2 = upperRound(f2Index);
    TFinalPair* f1 = r1 ? r1->pair(0) : nullptr;
    TFinalPair* f2 = r2 ? r2->pair(0) : nullptr;
    if (!f1 || !f2) return;
    TFinalRacer* w2 = f2->winningRacer();
    onDemandRound(*f2, dIndex, w2 && w2 != f1->winningRacer());
}

// The reset round `d` after the grand final: needed while the racer from the lower bracket
// (slot 1) has won the grand final.
void TFinalBracket::onDemandReset(std::int32_t d) {
    TFinalRound* gfRound = upperRound(d - 1);
    if (TFinalPair* gf = gfRound ? gfRound->pair(0) : nullptr) onDemandRound(*gf, d, gf->winner == 1);
}

// Each round made on demand follows the race or the two races before it.
void TFinalBracket::progressOnDemand() {
    for (const std::int32_t d : onDemandRounds()) {
        if (isDoubleType(type))
            onDemandReset(d);
        else
            onDemandDecider(d - 2, d - 1, d);
    }
}

} // namespace velmaro
