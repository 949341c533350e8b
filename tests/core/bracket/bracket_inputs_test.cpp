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

// What a step does to pair (r, k) of the upper rounds, the bracket updated after it.
enum class Edit {
    Win,         // a run of its racers as they stand, won by slot `slot`
    Flip,        // its run corrected: the other lane won
    DeleteRun,   // its run deleted
    ClearWinner, // its run without a winner
    Force,       // the official's forced winner `slot`
    Unforce,     // the forced winner removed
};
struct Step {
    Edit edit;
    int r, k, slot = 0;
};
// Pair (r, k) holds these racer numbers (-1 the placeholder, -99 nobody) and this winner.
struct Expect {
    int r, k, slot0, slot1, winner;
};
struct PendingCase {
    const char* name;
    int type, size, racers;
    std::vector<Step> steps;
    std::vector<Expect> expect;
    std::vector<std::pair<int, int>> placedBefore; // (a, b): racer a has a better place than b
};

int numberIn(const TFinalRacer* r) { return r ? r->number : -99; }

void apply(TFinalBracket& b, TDragRunMap& runs, const Step& s, int& nextId) {
    TFinalPair& p = *b.upperRound(s.r)->pair(s.k);
    switch (s.edit) {
    case Edit::Win:
        p.run = makeRun(nextId++, numberIn(p.racers[0]), numberIn(p.racers[1]), s.slot);
        runs[p.run.runId] = p.run;
        break;
    case Edit::Flip: runs[p.run.runId].winner = 1 - runs[p.run.runId].winner; break;
    case Edit::DeleteRun: runs.erase(p.run.runId); break;
    case Edit::ClearWinner: runs[p.run.runId].winner = -1; break;
    case Edit::Force: p.forceWinner = s.slot; break;
    case Edit::Unforce: p.forceWinner = -1; break;
    }
    b.update(runs);
}

int placeOf(const TFinalBracket& b, int number) {
    for (const auto& r : b.racers)
        if (r.number == number) return r.place;
    return 0;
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
    for (const PendingCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto kept = std::make_shared<TFinalBracket>(c.size, c.type, 7, c.racers, "");
        fillRacers(*kept, c.racers);
        TDragRunMap runs;
        kept->update(runs);
        int nextId = 1;
        for (const Step& s : c.steps) apply(*kept, runs, s, nextId);
        const std::shared_ptr<TFinalBracket> anew = fuzz::rebuiltBracket(kept, runs);
        ASSERT_TRUE(anew);
        for (const TFinalBracket* b : {kept.get(), anew.get()}) {
            SCOPED_TRACE(b == kept.get() ? "kept" : "built anew");
            for (const Expect& e : c.expect) {
                const TFinalPair* p = b->upperRound(e.r)->pair(e.k);
                EXPECT_EQ(std::make_pair(numberIn(p->racers[0]), numberIn(p->racers[1])),
                          std::make_pair(e.slot0, e.slot1))
                    << "pair " << e.r << "." << e.k;
                EXPECT_EQ(p->winner, e.winner) << "pair " << e.r << "." << e.k;
            }
            for (const auto& [better, worse] : c.placedBefore)
                EXPECT_LT(placeOf(*b, better), placeOf(*b, worse)) << better << " before " << worse;
        }
    }
}

// Random edit scripts over every type and the sizes 2 to 16, any number of racers (byes
// included); every step is compared with the bracket built anew.
TEST(BracketInputs, RandomEditsAgreeWithTheBracketBuiltAnew) {
    constexpr int kScripts = 300;
    constexpr int kEdits = 150;
    std::mt19937 random(20240611);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kScripts; ++i) {
        fuzz::BracketEditScript script;
        script.type = i % kBracketTypeCount;
        script.size = 2 << (i / kBracketTypeCount % 4);
        script.seeded = std::uniform_int_distribution<int>(0, script.size)(random);
        for (int e = 0; e < kEdits; ++e)
            script.edits.push_back({std::uint8_t(random()), std::uint8_t(random())});
        const std::string d = fuzz::firstBracketEditDifference(script);
        ASSERT_EQ(d, "") << "script " << i << ": type " << script.type << ", " << script.size << " slots, "
                         << script.seeded << " racers";
    }
    std::printf("%d scripts in %.2f s\n", kScripts,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

} // namespace
} // namespace velmaro
