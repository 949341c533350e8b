// Bracket standings: a final place for every racer slot, by the round in which the
// racer went out and the racer's time in that race.
//
// The placeholder racer is never ranked: it stands for nobody, so even when a forced
// winner moves it on it takes no place number from a real racer.
#include <algorithm>

#include "core/bracket/final_bracket.h"

namespace velmaro {

// Order for place numbers: a racer with a time (timeKey not 0) comes before one without, then the
// lower timeKey, then the lower seedIndex; keys 0, 812, 790 sort as 790, 812, 0.
bool compareTimes(const TFinalRacer* a, const TFinalRacer* b) {
    if ((a->timeKey != 0) != (b->timeKey != 0)) return a->timeKey != 0;
    if (a->timeKey != 0) return a->timeKey < b->timeKey;
    return a->seedIndex < b->seedIndex;
}

// Arguments swapped, so timed racers run slowest first and timeless racers come ahead of all timed
// ones.
bool compareTimesDescending(const TFinalRacer* a, const TFinalRacer* b) { return compareTimes(b, a); }

// Placed racers come first in place order, then unplaced racers by seed index; a place of -1 sorts
// before any positive place.
bool comparePlaces(const TFinalRacer* a, const TFinalRacer* b) {
    if ((a->place != 0) != (b->place != 0)) return a->place != 0;
    if (a->place != 0) return a->place < b->place;
    return a->seedIndex < b->seedIndex;
}

namespace {

// The racer numbered -1 and racers that already hold a place are never ranked again.
bool rankable(const TFinalRacer* r) { return r && r->number != -1 && r->place == 0; }

// Every computation starts from nothing: no place and no time is left from the last one.
void clearStandings(std::vector<TFinalRacer>& racers, TFinalRacer& placeholder) {
    for (auto& r : racers) {
        r.place = 0;
        r.timeKey = 0;
    }
    placeholder.place = 0;
}

// Places without a race: the remaining slots by seed index, after `size`.
void numberTheRest(std::vector<TFinalRacer>& racers, std::int32_t size, bool excludeMinusOne) {
    std::vector<TFinalRacer*> order;
    order.reserve(racers.size());
    for (auto& r : racers) order.push_back(&r);
    std::sort(order.begin(), order.end(), comparePlaces);
    // Counting goes on after the bracket size: with size 8, the first unplaced racer takes place
    // 9.
    std::int32_t counter = size + 1;
    for (auto* r : order) {
        // A racer marked -1 gets no number here; with excludeMinusOne it ends at place 0,
        // otherwise it keeps -1.
        if (r->place == 0)
            r->place = counter++;
        else if (excludeMinusOne && r->place == -1)
            r->place = 0;
    }
}

// The rankable losers of a round, each with its time key taken, slowest first.
std::vector<TFinalRacer*> losersSlowestFirst(const TFinalRound& round, std::int32_t raceMode) {
    std::vector<TFinalRacer*> losers;
    for (const auto& p : round.pairs) {
        TFinalRacer* l = p->losingRacer();
        if (!rankable(l)) continue;
        l->timeKey = p->racerTime(l->number, raceMode);
        losers.push_back(l);
    }
    // Slowest first, so computePlacesDouble, which counts down from the last place, gives the
    // slowest loser the worst place.
    std::sort(losers.begin(), losers.end(), compareTimesDescending);
    return losers;
}

} // namespace

void TFinalBracket::placeRound(std::int32_t r, std::int32_t& place, bool& laterDecided) {
    TFinalRound* round = upperRound(r);
    if (!round) return;
    auto passedOver = [](const TFinalPair& p) {
        // A pair is passed over when both slots are empty or both hold racer number 0.
        if (!p.racers[0] && !p.racers[1]) return true;
        return p.racers[0] && p.racers[1] && p.racers[0]->number == 0 && p.racers[1]->number == 0;
    };
    for (const auto& p : round->pairs) {
        if (passedOver(*p)) continue;
        p->winner = p->computeWinner();
        // If any pair that is not passed over lacks a winner, the round stays unplaced and
        // laterDecided turns false; nothing turns it true again, so the winners of rounds placed
        // later are sorted together with the losers instead of ahead of them.
        if (!p->winningRacer()) {
            laterDecided = false;
            return;
        }
    }
    std::vector<TFinalRacer*> front, back;
    for (const auto& p : round->pairs) {
        p->winner = p->computeWinner();
        TFinalRacer* w = p->winningRacer();
        TFinalRacer* l = p->losingRacer();
        if (rankable(w)) {
            w->timeKey = p->racerTime(w->number, raceMode);
            (laterDecided ? front : back).push_back(w);
        }
        if (rankable(l)) {
            // A loser in round 0 whose seed index is at or past `size` is marked -1, and so is any
            // loser without a time; numberTheRest then handles the -1.
            if (r == 0 && l->seedIndex >= size) {
                l->place = -1;
            } else {
                l->timeKey = p->racerTime(l->number, raceMode);
                if (l->timeKey == 0)
                    l->place = -1;
                else
                    back.push_back(l);
            }
        }
    }
    // Each group is sorted by time, and every front racer is numbered before any back racer.
    std::sort(front.begin(), front.end(), compareTimes);
    std::sort(back.begin(), back.end(), compareTimes);
    for (auto* x : front) x->place = place++;
    for (auto* x : back) x->place = place++;
}

void TFinalBracket::computePlaces() {
    clearStandings(racers, *placeholder);
    std::int32_t place = 1;
    bool decided = true;
    const std::int32_t n = upperRoundCount;
    switch (type) {
    case BRACKET_SINGLE_THIRD:
    case BRACKET_FIA_THIRD:
    case BRACKET_FIA_HANDICAP_THIRD:
        // Round n - 2 is placed first, round n - 1 only while n - 2 was decided, then rounds n - 3
        // down to 0.
        placeRound(n - 2, place, decided);
        if (decided) placeRound(n - 1, place, decided);
        for (std::int32_t r = n - 3; r >= 0; --r) placeRound(r, place, decided);
        break;
    case BRACKET_SINGLE_FINAL_BEST_OF_3_THIRD:
    case BRACKET_SINGLE_ALL_BEST_OF_3:
        for (std::int32_t r : {n - 4, n - 5, n - 6, n - 1, n - 2, n - 3}) placeRound(r, place, decided);
        for (std::int32_t r = n - 7; r >= 0; --r) placeRound(r, place, decided);
        break;
    default:
        for (std::int32_t r = n - 1; r >= 0; --r) placeRound(r, place, decided);
        break;
    }
    numberTheRest(racers, size, true);
}

void TFinalBracket::computePlacesDouble() {
    clearStandings(racers, *placeholder);
    // Lower-round losers are numbered down from `size`, starting with lower round 0 and slowest
    // first within each round; with size 8, two losers of lower round 0 get 8 and 7.
    std::int32_t last = size;
    for (std::int32_t j = 0; j < lowerRoundCount; ++j) {
        TFinalRound* round = lowerRound(j);
        if (!round) continue;
        for (auto* l : losersSlowestFirst(*round, raceMode)) l->place = last--;
    }
    std::int32_t first = 1;
    const std::int32_t n = upperRoundCount;
    // Upper rounds from the last to the first number up from 1, each round's winners by time;
    // rankable skips racers the lower pass has already placed.
    for (std::int32_t r = n - 1; r >= 0; --r) {
        TFinalRound* round = upperRound(r);
        if (!round) continue;
        std::vector<TFinalRacer*> winners;
        for (const auto& p : round->pairs) {
            p->winner = p->computeWinner();
            TFinalRacer* w = p->winningRacer();
            if (!rankable(w)) continue;
            w->timeKey = p->racerTime(w->number, raceMode);
            winners.push_back(w);
        }
        std::sort(winners.begin(), winners.end(), compareTimes);
        for (auto* w : winners) w->place = first++;
        // Only the last two upper rounds also place their losers, straight after their winners.
        if (r == n - 1 || r == n - 2)
            for (auto* l : losersSlowestFirst(*round, raceMode)) l->place = first++;
    }
    // Here the -1 marks are kept rather than turned into 0.
    numberTheRest(racers, size, false);
}

} // namespace velmaro
