// A bracket's state follows from its inputs alone: after any edit and update it equals the
// bracket a restart builds from the same racers, pair run ids and forced winners.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "bracket_edit_script.h"
#include "bracket_test_util.h"
#include "core/bracket/final_bracket.h"

namespace velmaro {
namespace {

using test::fillRacers;
using test::makeRun;

// What a step does to pair (r, k) of the upper rounds (of the lower ones with `lower`), the
// bracket updated after it.
enum class Edit {
    Win,         // a run of its racers as they stand, won by slot `slot`
    Flip,        // its run corrected: the other lane won
    DeleteRun,   // its run deleted
    ClearWinner, // its run without a winner
    SetWinner,   // its run corrected: lane `slot` won
    Force,       // the official's forced winner `slot`
    Unforce,     // the forced winner removed
};
struct Step {
    Edit edit;
    int r, k, slot = 0;
    bool lower = false;
};
// Pair (r, k) holds these racer numbers (-1 the placeholder, -99 nobody) and this winner;
// with `run` not -1, that run id.
struct Expect {
    int r, k, slot0, slot1, winner;
    bool lower = false;
    int run = -1;
};
struct PendingCase {
    const char* name;
    int type, size, racers;
    std::vector<Step> steps;
    std::vector<Expect> expect;
    std::vector<std::pair<int, int>> placedBefore = {}; // (a, b): racer a has a better place than b
};

int numberIn(const TFinalRacer* r) { return r ? r->number : -99; }

TFinalPair& pairAt(const TFinalBracket& b, bool lower, int r, int k) {
    return *(lower ? b.lowerRound(r) : b.upperRound(r))->pair(k);
}

void apply(TFinalBracket& b, TDragRunMap& runs, const Step& s, int& nextId) {
    TFinalPair& p = pairAt(b, s.lower, s.r, s.k);
    switch (s.edit) {
    case Edit::Win:
        p.run = makeRun(nextId++, numberIn(p.racers[0]), numberIn(p.racers[1]), s.slot);
        runs[p.run.runId] = p.run;
        break;
    case Edit::Flip: runs[p.run.runId].winner = 1 - runs[p.run.runId].winner; break;
    case Edit::DeleteRun: runs.erase(p.run.runId); break;
    case Edit::ClearWinner: runs[p.run.runId].winner = -1; break;
    case Edit::SetWinner: runs[p.run.runId].winner = s.slot; break;
    case Edit::Force: p.forceWinner = s.slot; break;
    case Edit::Unforce: p.forceWinner = -1; break;
    }
    b.update(runs);
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

int placeOf(const TFinalBracket& b, int number) {
    for (const auto& r : b.racers)
        if (r.number == number) return r.place;
    return 0;
}

// Plays each case on a bracket kept by its updates, checking its invariants after every step,
// then checks the expected pairs and places there and in the bracket a restart builds.
void checkCases(const std::vector<PendingCase>& cases) {
    for (const PendingCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto kept = std::make_shared<TFinalBracket>(c.size, c.type, 7, c.racers, "");
        fillRacers(*kept, c.racers);
        TDragRunMap runs;
        kept->update(runs);
        int nextId = 1;
        for (const Step& s : c.steps) {
            apply(*kept, runs, s, nextId);
            EXPECT_EQ(fuzz::bracketInvariantFault(*kept), "");
        }
        const std::shared_ptr<TFinalBracket> anew = fuzz::rebuiltBracket(kept, runs);
        ASSERT_TRUE(anew);
        for (const TFinalBracket* b : {kept.get(), anew.get()}) {
            SCOPED_TRACE(b == kept.get() ? "kept" : "built anew");
            for (const Expect& e : c.expect) {
                const TFinalPair& p = pairAt(*b, e.lower, e.r, e.k);
                const std::string name = (e.lower ? "lower pair " : "pair ") + std::to_string(e.r) + "." +
                                         std::to_string(e.k);
                EXPECT_EQ(std::make_pair(numberIn(p.racers[0]), numberIn(p.racers[1])),
                          std::make_pair(e.slot0, e.slot1))
                    << name;
                EXPECT_EQ(p.winner, e.winner) << name;
                if (e.run != -1) {
                    EXPECT_EQ(p.run.runId, e.run) << name;
                }
            }
            for (const auto& [better, worse] : c.placedBefore)
                EXPECT_LT(placeOf(*b, better), placeOf(*b, worse)) << better << " before " << worse;
        }
    }
}

// A race without a winner marks with the placeholder exactly the slots its winner and its
// loser will take, in the bracket kept by its updates and in the one a restart builds.
TEST(BracketInputs, PendingRaceMarksTheSlotsItsResultTakes) {
    const std::vector<PendingCase> cases = {
        {"final of two, race 1's run deleted", 2, 2, 2,
         {{Edit::Win, 0, 0, 0}, {Edit::DeleteRun, 0, 0}}, {{1, 0, -1, -1, -1}}, {}},
        {"final of two, race 1's winner cleared", 2, 2, 2,
         {{Edit::Win, 0, 0, 1}, {Edit::ClearWinner, 0, 0}}, {{1, 0, -1, -1, -1}}, {}},
        {"final of two, forced winner set and removed", 2, 2, 2,
         {{Edit::Force, 0, 0, 0}, {Edit::Unforce, 0, 0}}, {{1, 0, -1, -1, -1}}, {}},
        {"final and third place of two, race 1's run deleted", 3, 2, 2,
         {{Edit::Win, 0, 0, 0}, {Edit::DeleteRun, 0, 0}}, {{1, 0, -1, -1, -1}}, {}},
        // Semifinal 2 (stage 2, pair 1) is 3 against 2; semifinal 1 waits for 5 against 4.
        {"series semifinal won two to nothing while the other waits", 5, 16, 5,
         {{Edit::Win, 6, 1, 1}, {Edit::Win, 7, 1, 0}},
         {{8, 1, 3, 2, 1}, {8, 0, -1, -1, -1}, {12, 0, -1, 3, -1}},
         {{2, 3}}},
        {"series won two to nothing", 5, 2, 2,
         {{Edit::Win, 0, 0, 0}, {Edit::Win, 1, 0, 1}}, {{1, 0, 2, 1, 1}, {2, 0, 1, 2, 0}}, {}},
        {"series corrected to one all", 5, 2, 2,
         {{Edit::Win, 0, 0, 0}, {Edit::Win, 1, 0, 1}, {Edit::Flip, 0, 0}},
         {{1, 0, 2, 1, 1}, {2, 0, 1, 2, -1}}, {}},
        // Seeded from the table: 1 against nobody, 3-4, 2-5, two empty slots.
        {"table-seeded final waits for a semifinal still to come", 6, 8, 5,
         {{Edit::Win, 0, 1, 0}, {Edit::Win, 1, 0, 0}}, {{1, 1, -1, -99, -1}, {2, 0, 1, -1, -1}}, {}},
    };
    checkCases(cases);
}

// A run decides a pair only when its two lanes held the pair's two racers (in either lane);
// a run of other racers (the pair's slots changed by a correction before it) leaves the pair
// waiting, tied to it: a new run of its racers decides it, and undoing the correction
// brings its result back. The official's forced winner stays his. A race still to come is
// never a bye, in any round, the lower bracket's first one included; and a pair keeps its
// run while the race before it waits.
TEST(BracketInputs, RunsDecideOnlyTheirOwnRacersAndWaitingRacesAreNoByes) {
    // Double elimination of 8: 1-8 and 5-4 give the first lower pair 8 against 4 (8 won);
    // then 8 wins the corrected first race and 1 drops down instead.
    const std::vector<Step> lowerDrop = {{Edit::Win, 0, 0, 0}, {Edit::Win, 0, 1, 0}, {Edit::Win, 0, 0, 0, true},
                                         {Edit::Flip, 0, 0}};
    // Single elimination of 8: the semifinal of 1 and 5 (1 won); then 4 wins the corrected
    // quarterfinal and meets 1.
    const std::vector<Step> semiChanged = {{Edit::Win, 0, 0, 0}, {Edit::Win, 0, 1, 0}, {Edit::Win, 1, 0, 0},
                                           {Edit::Flip, 0, 1}};
    // Four racers: both semifinals, then the pair of their losers (1-4 and 3-2 after mirroring).
    const auto losersRace = [](bool lower) {
        return std::vector<Step>{{Edit::Win, 0, 0, 0}, {Edit::Win, 0, 1, 0}, {Edit::Win, lower ? 0 : 2, 0, 0, lower}};
    };
    const std::vector<Step> semiAgain = {{Edit::ClearWinner, 0, 0}, {Edit::SetWinner, 0, 0, 0}};
    const std::vector<PendingCase> cases = {
        {"double, the lower pair's racer changed", BRACKET_DOUBLE, 8, 8, lowerDrop,
         {{0, 0, 1, 4, -1, true, 3}, {1, 0, -1, -1, -1, true}}},
        {"double, the changed lower pair run again", BRACKET_DOUBLE, 8, 8, lowerDrop + std::vector<Step>{{Edit::Win, 0, 0, 0, true}},
         {{0, 0, 1, 4, 0, true, 4}}},
        {"double, the correction undone", BRACKET_DOUBLE, 8, 8, lowerDrop + std::vector<Step>{{Edit::Flip, 0, 0}},
         {{0, 0, 8, 4, 0, true, 3}}},
        {"single, the semifinal's racer changed", BRACKET_SINGLE, 8, 8, semiChanged,
         {{1, 0, 1, 4, -1, false, 3}, {2, 0, -1, -1, -1}}},
        {"single, the changed semifinal run again", BRACKET_SINGLE, 8, 8,
         semiChanged + std::vector<Step>{{Edit::Win, 1, 0, 1}}, {{1, 0, 1, 4, 1, false, 4}, {2, 0, 4, -1, -1}}},
        {"single, the correction undone", BRACKET_SINGLE, 8, 8, semiChanged + std::vector<Step>{{Edit::Flip, 0, 1}},
         {{1, 0, 1, 5, 0, false, 3}, {2, 0, 1, -1, -1}}},
        {"single, the changed semifinal decided by the official", BRACKET_SINGLE, 8, 8,
         semiChanged + std::vector<Step>{{Edit::Force, 1, 0, 1}}, {{1, 0, 1, 4, 1, false, 3}, {2, 0, 4, -1, -1}}},
        {"single, the official's winner against the run's", BRACKET_SINGLE, 8, 8,
         {{Edit::Win, 0, 0, 0}, {Edit::Force, 0, 0, 1}}, {{0, 0, 1, 8, 1}, {1, 0, 8, -1, -1}}},
        // Fixed double of 16 with 9 racers: 1-3 in the second round (both had byes); the first
        // lower pair waits for the loser of 8-9, the one after it for its winner.
        {"fixed double, the first lower round waits", BRACKET_DOUBLE_FIXED, 16, 9, {{Edit::Win, 1, 0, 0}},
         {{1, 0, 1, 3, 0}, {0, 0, 0, -1, -1, true}, {1, 0, 3, -1, -1, true}}},
        // Double of 8: after 1-8, 5-4 and 1-5 the loser 5 waits for the winner of the lower
        // pair of 3-6's and 2-7's losers.
        {"double, the second lower round waits", BRACKET_DOUBLE, 8, 8,
         {{Edit::Win, 0, 0, 0}, {Edit::Win, 0, 1, 0}, {Edit::Win, 1, 0, 0}},
         {{0, 1, -1, -1, -1, true}, {1, 1, 5, -1, -1, true}}},
        {"third place, its semifinal cleared and won again", BRACKET_SINGLE_THIRD, 4, 4, losersRace(false) + semiAgain,
         {{2, 0, 4, 2, 0, false, 3}}},
        {"double, the semifinal cleared and won again", BRACKET_DOUBLE, 4, 4, losersRace(true) + semiAgain,
         {{0, 0, 4, 2, 0, true, 3}}},
        {"third place, its semifinal waiting", BRACKET_SINGLE_THIRD, 4, 4,
         losersRace(false) + std::vector<Step>{{Edit::ClearWinner, 0, 0}}, {{2, 0, -1, 2, -1, false, 3}}},
    };
    checkCases(cases);
}

// A random edit script of `edits` edits on a bracket of `type` and `size`: any number of
// racers (byes included), in the first slots or scattered, a third of the edits the next
// race (so the later rounds, the lower bracket and corrections after a later race are
// reached), the rest any edit at all.
fuzz::BracketEditScript randomScript(std::mt19937& random, int type, int size, bool scattered, int edits) {
    fuzz::BracketEditScript script;
    script.type = type;
    script.size = size;
    script.seeded = std::uniform_int_distribution<int>(0, size)(random);
    script.slots = fuzz::scatteredSlots(size, script.seeded, scattered ? 1 + random() % 31 : 0);
    for (int e = 0; e < edits; ++e)
        if (random() % 3 == 0)
            script.edits.push_back(fuzz::nextRaceEdit(random() % 8, std::uint8_t(random())));
        else
            script.edits.push_back({std::uint8_t(random()), std::uint8_t(random())});
    return script;
}

// 300 random edit scripts of 150 edits over every type and the sizes 2 to 16, then fewer
// over 32 and 64 slots: after every step the kept bracket keeps its invariants and its
// pairs' runs, and equals the bracket built anew.
TEST(BracketInputs, RandomEditsAgreeWithTheBracketBuiltAnew) {
    struct Batch {
        int scripts, edits;
        std::vector<int> sizes;
    };
    std::mt19937 random(20240611);
    const auto start = std::chrono::steady_clock::now();
    int scripts = 0;
    for (const Batch& batch : {Batch{300, 150, {2, 4, 8, 16}}, Batch{44, 150, {32, 64}}}) {
        for (int i = 0; i < batch.scripts; ++i, ++scripts) {
            const int size = batch.sizes[std::size_t(i / kBracketTypeCount) % batch.sizes.size()];
            const fuzz::BracketEditScript script = randomScript(random, i % kBracketTypeCount, size, i % 2 == 1, batch.edits);
            const std::string d = fuzz::firstBracketEditDifference(script);
            ASSERT_EQ(d, "") << "script " << scripts << ": type " << script.type << ", " << script.size << " slots, "
                             << script.seeded << " racers" << (script.slots.empty() ? "" : ", scattered");
        }
    }
    std::printf("%d scripts in %.2f s\n", scripts,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

} // namespace
} // namespace velmaro
