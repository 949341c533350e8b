// The real program started while the track is already on the air: a command for the start
// unit that the console decides before the start unit's first status (which tells it where
// the gateway is) waits for that status and then reaches the start unit. Runs in the
// private network namespace (VELMARO_NETNS), the simulator in a namespace of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/root/console_program.h"
#include "core/intake/hit_intake.h"
#include "core/platform/files.h"
#include "fakes/sim_network.h"
#include "fakes/temp_folder.h"
#include "fakes/test_slot.h"
#include "nodesim/node_simulator.h"
#include "test_event.h"

namespace velmaro::test {
namespace {

using namespace std::chrono_literals;

// The track's block (102) is sent, and sent again until acknowledged, before the console
// starts; the start unit's status comes only once the console has taken it, as when the
// start unit's first status is late. Within 6 s of the start exactly one start-unit mode 0
// (block) reaches the start unit, and hitlog.txt holds the 102 once. Before, the mode was
// dropped while the gateway was unknown: Block ST showed down and the hit was logged, but
// the start unit was never told.
TEST(StartUnitAtStartUp, TheTracksBlockTakenBeforeTheStartUnitReportsReachesItOnce) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    const SimNetwork net(TestSlot::network());
    ASSERT_TRUE(net.ok());
    TempFolder home;
    copyFakeLibraries(home.path());
    writeTestEvent(home, 0);
    nodesim::SimOptions o = simOptions(net, TestSlot::port());
    o.consoleAddress = net.consoleAddress(); // the nodes send before the console greets them
    nodesim::NodeSimulator sim(o);
    sim.setOnline(NODE_START, false); // no status of the start unit yet: the gateway stays unknown
    ASSERT_TRUE(sim.start());
    const std::uint64_t t = 1'700'000'000'000ULL;
    sim.sendHit(NODE_START, SIG_REMOTE_BLOCK, t);
    const auto blocksIn = [&] {
        std::string text;
        if (!readFile(home / "CHALLENGES/E/hitlog.txt", text).ok()) return std::ptrdiff_t(-1);
        const std::vector<THitRecord> records = parseHitLog(text);
        return std::count_if(records.begin(), records.end(), [&](const THitRecord& r) {
            return r.node == NODE_START && r.signal == SIG_REMOTE_BLOCK && r.time() == t;
        });
    };

    const auto started = std::chrono::steady_clock::now();
    Program console(home.path(), o.port, net.consoleInterface());
    ASSERT_TRUE(console.started());
    // Taken and logged: the block has been decided, with no gateway known.
    ASSERT_TRUE(waitFor([&] { return sim.waitAllAcked(0) && blocksIn() == 1; }, 60s));
    EXPECT_EQ(receivedCount(sim, MSG_START_UNIT_MODE, 0), 0);
    sim.setOnline(NODE_START, true);
    ASSERT_TRUE(waitFor([&] { return receivedCount(sim, MSG_START_UNIT_MODE, 0) > 0; }, 60s))
        << "the start unit was never told to block";
    std::this_thread::sleep_until(started + 6s);
    EXPECT_EQ(receivedCount(sim, MSG_START_UNIT_MODE, 0), 1);
    EXPECT_EQ(blocksIn(), 1);
    sim.stop();
}

} // namespace
} // namespace velmaro::test
