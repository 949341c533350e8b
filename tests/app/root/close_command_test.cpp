// A close while START has its racer prompt open abandons the command: the console ends as
// File → Выход does, nothing more goes to the track (no start command), and drag.txt gains
// no run (a cancelled prompt is no answer). NEXT's prompt with SIGINT: close_signal_test.
//
// The real program (SIGTERM, SIGHUP), in the private network namespace (VELMARO_NETNS), the
// simulator in a namespace of its own: the track's START (signal 101) opens the prompt.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <optional>

#include "app/root/console_program.h"
#include "app/root/console_root.h"
#include "core/drag/drag_file.h"
#include "core/intake/hit_intake.h"
#include "core/link/node_protocol.h"
#include "core/platform/files.h"
#include "fakes/sim_network.h"
#include "fakes/temp_folder.h"
#include "fakes/test_slot.h"
#include "nodesim/node_simulator.h"
#include "root_test_app.h"
#include "test_event.h"

namespace velmaro::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The lines of the closed libraries' log (VELMARO_FAKE_LIBS_LOG) that begin with `prefix`.
std::size_t calls(const fs::path& log, const std::string& prefix) {
    std::ifstream in(log);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0;
    return n;
}

// The runs drag.txt of event E holds.
std::size_t savedRuns(const TempFolder& home) {
    std::vector<std::string> lines;
    return readTextLines(home / "CHALLENGES/E/drag.txt", lines).ok() ? parseDragFile(lines).size() : 0;
}

// Mode 0, the prepared run 1 not armed. The track's START opens «Задать номер» for a new
// run; the signal comes while it is open: the console ends within 5 s with status 0, the
// start unit gets no start command, drag.txt still holds run 1 alone.
class CloseInStartsPrompt : public ::testing::TestWithParam<int> {};

TEST_P(CloseInStartsPrompt, EndsTheConsoleWithNoStartAndNoRun) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    const int sig = GetParam();
    const SimNetwork net(TestSlot::network());
    ASSERT_TRUE(net.ok());
    TempFolder home;
    copyFakeLibraries(home.path());
    writeTestEvent(home, 0);
    const fs::path log = home / "calls.log";
    const nodesim::SimOptions o = simOptions(net, TestSlot::port());
    nodesim::NodeSimulator sim(o);
    ASSERT_TRUE(sim.start());
    Program console(home.path(), o.port, net.consoleInterface(), {"VELMARO_FAKE_LIBS_LOG=" + log.string()});
    ASSERT_TRUE(console.started());
    ASSERT_TRUE(waitFor([&] { return sim.consoleAddress() == net.consoleAddress(); })) << "the console never greeted";
    // The console knows where the start unit is (a start command would reach it): it has
    // answered the start unit's request for the clock. And it has loaded its event (the race
    // information goes to the exchange library last): a command taken before that load
    // would be read back from the journal as one of the last run, which starts nothing.
    ASSERT_TRUE(sim.waitForType(MSG_SET_CLOCK, 1, kHangDeadlineMs));
    ASSERT_TRUE(waitFor([&] { return calls(log, "exchange sendData {\"classesList\"") > 0; }));

    // START's racer prompt: the console tells the exchange library a run begins ("RESET")
    // and asks for the left lane's racer right after it, with no event loop between; the
    // signal is taken only in an event loop, so the first that takes it is the prompt's.
    const std::size_t resets = calls(log, "exchange sendData RESET");
    resendHit(sim, 1, SIG_REMOTE_START, 1'700'000'000'000ULL);
    ASSERT_TRUE(waitFor([&] { return calls(log, "exchange sendData RESET") > resets; }))
        << "START never reached its prompt";

    console.signal(sig);
    const std::optional<int> status = console.ended(kHangDeadline);
    ASSERT_TRUE(status) << "still running a minute after the signal";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_FALSE(sim.waitForType(MSG_START_TWO_LANE, 1, 300));
    EXPECT_EQ(savedRuns(home), 1u);
    sim.stop();
}

INSTANTIATE_TEST_SUITE_P(CloseCommand, CloseInStartsPrompt, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == SIGTERM ? "SIGTERM" : "SIGHUP";
                         });

} // namespace
} // namespace velmaro::test
