// SIGTERM (the computer shutting down), SIGINT and SIGHUP close the console as File → Выход
// does: the real program ends with status 0, the link stopped in order (its closing notes
// in the hit journal), the closed libraries closed, velmaro.ini in place. An open question
// does not hold the close up, and a second signal ends a close that hangs. Runs in the
// private network namespace (VELMARO_NETNS), the simulator in a namespace of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

#include "app/root/console_program.h"
#include "app/root/console_root.h"
#include "core/platform/operator.h"
#include "fakes/sim_network.h"
#include "fakes/temp_folder.h"
#include "nodesim/node_simulator.h"
#include "root_test_app.h"
#include "test_event.h"
#include "ui/app/qt_operator.h"
#include "ui/platform/close_signals.h"

namespace velmaro::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return pred();
}

std::vector<std::string> lines(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The closed libraries' log (VELMARO_FAKE_LIBS_LOG) holds a call beginning with `prefix`.
bool called(const fs::path& log, const std::string& prefix) {
    const std::vector<std::string> calls = lines(log);
    return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

std::string describe(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

TEST(CloseSignal, EachClosesTheConsoleAsExitDoes) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    const SimNetwork net(251);
    ASSERT_TRUE(net.ok());
    const std::uint64_t t = 1'700'000'000'000ULL;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        // A first start: no velmaro.ini yet.
        TempFolder home;
        copyFakeLibraries(home.path());
        const nodesim::SimOptions o = simOptions(net, 27110);
        nodesim::NodeSimulator sim(o);
        ASSERT_TRUE(sim.start());
        Program console(home.path(), o.port, net.consoleInterface(),
                        {"VELMARO_FAKE_LIBS_LOG=" + (home / "calls.log").string()});
        ASSERT_TRUE(console.started());
        ASSERT_TRUE(waitFor([&] { return sim.consoleAddress() == net.consoleAddress(); }, 15s))
            << "the console never greeted";
        // A hit the console acknowledged: the link notes it in the journal as it stops, so
        // that the next start knows it.
        const std::uint64_t hit = t + std::uint64_t(sig);
        sim.sendHit(2, 0, hit);
        ASSERT_TRUE(sim.waitAllAcked(10'000));

        console.signal(sig);
        const std::optional<int> status = console.ended(5s);
        ASSERT_TRUE(status) << "still running 5 s after the signal";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
        EXPECT_TRUE(holds(lines(home / ConsoleRoot::kHitJournalFile), "A,2,0," + std::to_string(hit)))
            << ::testing::PrintToString(lines(home / ConsoleRoot::kHitJournalFile));
        EXPECT_TRUE(called(home / "calls.log", "scoreboard delete"));
        EXPECT_TRUE(called(home / "calls.log", "exchange sendData DEINIT"));
        EXPECT_TRUE(fs::exists(home / "velmaro.ini"));
        sim.stop();
    }
}

TEST(CloseSignal, ASecondSignalEndsAHangingCloseAtOnce) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    TempFolder home;
    copyFakeLibraries(home.path());
    const fs::path calls = home / "calls.log";
    // The exchange library never comes back from "DEINIT", which the close sends.
    Program console(home.path(), 27120, "lo",
                    {"VELMARO_FAKE_LIBS_LOG=" + calls.string(), "VELMARO_FAKE_EXCHANGE_HOLD_DEINIT=1"});
    ASSERT_TRUE(console.started());
    ASSERT_TRUE(waitFor([&] { return !lines(calls).empty(); }, 15s)) << "the console never started";
    console.signal(SIGTERM);
    ASSERT_TRUE(waitFor([&] { return called(calls, "exchange sendData DEINIT"); }, 5s))
        << "the close never reached the library";
    ASSERT_FALSE(console.ended(300ms)) << "the close did not hang";
    console.signal(SIGINT);
    const std::optional<int> status = console.ended(5s);
    ASSERT_TRUE(status) << "still running 5 s after the second signal";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + SIGINT) << describe(*status);
}

// The console in this process, its questions in real dialogs: the signal comes while one
// is open, and neither it nor a question the command asks after it holds the close up;
// the command ends (its questions answered as cancelled) before the console closes.
enum class Asked { YesNo, NextRacerNumbers };
void PrintTo(Asked asked, std::ostream* os) { *os << (asked == Asked::YesNo ? "YesNo" : "NextRacerNumbers"); }

class CloseSignalAsked : public ::testing::TestWithParam<Asked> {
protected:
    ~CloseSignalAsked() override {
        ::unsetenv("VELMARO_FAKE_LIBS_LOG");
        ::unsetenv("VELMARO_NODE_PORT");
    }
};

TEST_P(CloseSignalAsked, TheOpenQuestionDoesNotHoldTheCloseUp) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    TempFolder home;
    useTestProgramFolder(home.path(), 27130);
    writeTestEvent(home, 0);
    ui::QtOperator dialogs;
    ui::CloseSignals closeSignals;
    ConsoleRoot root(dialogs);
    closeSignals.setRequestHandler([&root](int) { root.closeWithoutQuestions(); });

    QString openAtSignal;
    QTimer signalWhenAsked;
    QObject::connect(&signalWhenAsked, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !openAtSignal.isEmpty()) return;
        openAtSignal = modal->windowTitle();
        std::raise(SIGTERM);
    });
    signalWhenAsked.start(20);
    bool heldUp = false;
    QTimer watchdog; // lets go of what the close would wait for
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        heldUp = true;
        for (QWidget* modal; (modal = QApplication::activeModalWidget());) modal->close();
        QCoreApplication::exit(1);
    });
    watchdog.start(10'000);
    std::optional<bool> answer;
    std::optional<bool> closedUnderTheCommand;
    QTimer::singleShot(0, &signalWhenAsked, [&] {
        if (GetParam() == Asked::YesNo)
            answer = root.questionDesk().askYesNo("Удалить заезд?", "Удаление");
        else
            root.next(); // the left lane's racer number, then the right lane's
        // The command ends on a console still running: the close comes after it.
        closedUnderTheCommand = root.mainForm()->closing();
    });

    EXPECT_EQ(root.exec(app()), 0);
    EXPECT_FALSE(heldUp);
    EXPECT_EQ(openAtSignal.toStdString(), GetParam() == Asked::YesNo ? "Удаление" : "Задать номер");
    if (GetParam() == Asked::YesNo) {
        EXPECT_EQ(answer, false); // as No
    }
    EXPECT_EQ(closedUnderTheCommand, false);
    EXPECT_TRUE(called(home / "calls.log", "scoreboard delete"));
}

INSTANTIATE_TEST_SUITE_P(CloseSignal, CloseSignalAsked, ::testing::Values(Asked::YesNo, Asked::NextRacerNumbers),
                         [](const auto& info) { return info.param == Asked::YesNo ? "YesNo" : "NextRacerNumbers"; });

} // namespace
} // namespace velmaro::test
