// The kept lap results under edits that empty and move racers' groups: racers with a hit
// or two, hits deleted, racers moved to another class or out of the registry, penalties,
// kinds and current flags changed. After every step the kept results are those a model
// made anew builds from the whole list, byte for byte. The edits and the comparison are
// those of the lap results edit fuzz target (fuzz/lap_results_scene.h).
#include <gtest/gtest.h>

#include "lap_results_scene.h"

namespace velmaro {
namespace {

TEST(LapKeptGroupsTest, EveryBuildAsRacersComeAndGoMatchesAWholeBuild) {
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        fuzz::LapEditScene scene(3, 6);
        fuzz::RandomSource source(seed);
        for (int step = 0; step < 400; ++step) {
            fuzz::lapEdit(scene, source, 200);
            ASSERT_EQ(scene.rebuild(), "") << "seed " << seed << ", step " << step;
        }
    }
}

} // namespace
} // namespace velmaro
