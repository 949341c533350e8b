// The kept results model after edits: after every step its documents and lists are those
// of a whole rebuild of the same runs, registry and brackets, byte for byte, with no
// pointer into a racer or seed that left (the sanitizer build sees any). The edits and
// the comparison are those of the drag results edit fuzz target (fuzz/drag_results_scene.h).
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <tuple>

#include "drag_results_scene.h"

namespace velmaro {
namespace {

using fuzz::DragEditScene;

// A class loses its last timed racer. Class 1 holds racers 3 and 6, class 2 racers 1 and 4;
// racer 3 is class 1's only racer with a run, racer 7 is nobody's.
struct Emptying {
    const char* name;
    std::function<void(DragEditScene&)> apply;
};
const Emptying kEmptyings[] = {
    {"NumberOfAnotherClass", [](DragEditScene& s) { s.setNumber(0, 0, 4); }},
    {"Number0", [](DragEditScene& s) { s.setNumber(0, 0, 0); }},
    {"NumberNobodyHas", [](DragEditScene& s) { s.setNumber(0, 0, 7); }},
    {"TimeCleared", [](DragEditScene& s) { s.clearTime(0, 0); }},
    {"LastRunDeleted", [](DragEditScene& s) { s.deleteRun(0); }},
    {"ClassLeftTheRegistry", [](DragEditScene& s) { s.removeClass(1); }},
};

// Without a bracket, with a bracket seeding the racer, with an empty bracket page of the class.
struct Brackets {
    const char* name;
    std::vector<std::vector<std::int32_t>> pages; // class 1's, by their seeds
};
const Brackets kBrackets[] = {{"NoBracket", {}}, {"BracketSeedingHim", {{3, 6}}}, {"EmptyBracket", {{}}}};

void PrintTo(const Emptying& e, std::ostream* os) { *os << e.name; }
void PrintTo(const Brackets& b, std::ostream* os) { *os << b.name; }

class EmptiedClass : public testing::TestWithParam<std::tuple<Emptying, Brackets>> {};

TEST_P(EmptiedClass, IsRankedEmpty) {
    const auto& [emptying, brackets] = GetParam();
    DragEditScene scene(3, 6);
    const std::size_t run = scene.addRun(RUN_MODE_QUALIFICATION);
    scene.setLane(run, 0, 3, 9500);
    scene.setLane(run, 1, 1, 9700);
    scene.setLane(scene.addRun(RUN_MODE_QUALIFICATION), 0, 4, 9800);
    for (const auto& seeds : brackets.pages) scene.addBracketPage(1, seeds);
    ASSERT_EQ(scene.rebuild(), "");
    emptying.apply(scene);
    EXPECT_EQ(scene.rebuild(), "");
    EXPECT_EQ(scene.rebuild(), ""); // and again, with nothing changed
}

INSTANTIATE_TEST_SUITE_P(Edits, EmptiedClass,
                         testing::Combine(testing::ValuesIn(kEmptyings), testing::ValuesIn(kBrackets)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Class 1 kept by two bracket pages, one seeding racer 3 (who has no run), one empty:
// the seeding page goes, and with it the seeds the standings were sorted from.
TEST(IncrementalResultsTest, AClassThatLosesItsLastSeedIsRankedEmpty) {
    DragEditScene scene(3, 6);
    scene.setLane(scene.addRun(RUN_MODE_QUALIFICATION), 0, 1, 9700);
    scene.addBracketPage(1, {3});
    scene.addBracketPage(1, {});
    ASSERT_EQ(scene.rebuild(), "");
    scene.removeBracketPage(0);
    EXPECT_EQ(scene.rebuild(), "");
    EXPECT_EQ(scene.rebuild(), "");
}

// The classes' lists of the last rebuild that have racers.
std::set<std::int32_t> classesWithRacers(const DragEditScene& scene) {
    std::set<std::int32_t> classes;
    for (const auto& [c, list] : scene.lastView().qualByClass)
        if (!list.empty()) classes.insert(c);
    return classes;
}

// `steps` random edits of the scene, each checked; how many times a class lost its last
// racer along the way.
int randomEdits(DragEditScene& scene, std::uint32_t seed, int steps, std::size_t maxRuns) {
    fuzz::RandomSource source(seed);
    int emptied = 0;
    for (int step = 0; step < steps; ++step) {
        const std::set<std::int32_t> before = classesWithRacers(scene);
        fuzz::dragEdit(scene, source, maxRuns);
        const std::string problem = scene.rebuild();
        EXPECT_EQ(problem, "") << "seed " << seed << ", step " << step;
        if (!problem.empty()) return emptied;
        const std::set<std::int32_t> after = classesWithRacers(scene);
        for (std::int32_t c : before) emptied += after.count(c) == 0;
    }
    return emptied;
}

// A long event of big classes: 40 racers in 4 classes, 120 runs, brackets of classes 1
// and 2 (class 2 on two pages).
TEST(IncrementalResultsTest, EveryStepOfALongEventMatchesAWholeRebuild) {
    DragEditScene scene(4, 40);
    fuzz::RandomSource setup(11);
    for (int i = 0; i < 120; ++i) {
        const std::size_t run = scene.addRun(setup.pick(0, 2));
        for (int lane : {0, 1})
            scene.setLane(run, lane, setup.pick(1, 41), setup.pick(8800, 11500), setup.pick(-80, 420));
    }
    for (std::int32_t c : {1, 2, 2}) {
        std::vector<std::int32_t> seeds;
        for (std::int32_t n = 1; n <= 40 && seeds.size() < 7; ++n)
            if (1 + n % 4 == c) seeds.push_back(n);
        scene.addBracketPage(c, seeds);
    }
    ASSERT_EQ(scene.rebuild(), "");
    randomEdits(scene, 7, 400, 200);
    EXPECT_GT(scene.model().incrementalCount(), 300u); // most steps went the incremental way
}

// Small classes: one or two racers each, so classes empty and fill again all along.
TEST(IncrementalResultsTest, ClassesThatEmptyAndFillAgainMatchAWholeRebuild) {
    int emptied = 0;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        DragEditScene scene(5, 8);
        emptied += randomEdits(scene, seed, 300, 24);
        if (HasFailure()) return;
    }
    EXPECT_GT(emptied, 50);
}

} // namespace
} // namespace velmaro
