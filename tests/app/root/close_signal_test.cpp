// SIGTERM (the computer shutting down), SIGINT and SIGHUP close the console as File → Выход
// does: the real program ends with status 0, the link stopped in order (the journal knows
// every hit taken), the closed libraries closed, velmaro.ini in place. An open question
// does not hold the close up, and a second signal ends a close that hangs. After a close
// by a signal or a kill, a start into another event takes no copy a node sends again.
// Runs in the private network namespace (VELMARO_NETNS), the simulator in a namespace of
// its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/root/console_program.h"
#include "app/root/console_root.h"
#include "core/intake/hit_intake.h"
#include "core/link/hit_journal.h"
#include "core/link/system_interface.h"
#include "core/platform/files.h"
#include "core/platform/operator.h"
#include "fakes/sim_network.h"
#include "fakes/temp_folder.h"
#include "fakes/test_slot.h"
#include "nodesim/node_simulator.h"
#include "root_test_app.h"
#include "test_event.h"
#include "ui/app/qt_operator.h"
#include "ui/platform/close_signals.h"

namespace velmaro::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::vector<std::string> lines(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The closed libraries' log (VELMARO_FAKE_LIBS_LOG) holds a call beginning with `prefix`.
bool called(const fs::path& log, const std::string& prefix) {
    const std::vector<std::string> calls = lines(log);
    return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

// The records of a hitlog.txt (none while it cannot be read).
std::vector<THitRecord> logged(const fs::path& hitlog) {
    std::string text;
    return readFile(hitlog, text).ok() ? parseHitLog(text) : std::vector<THitRecord>{};
}

// Drag events trial and other, with a class and two racers each; velmaro.ini opens `open`.
void writeTrialAndOther(const TempFolder& home, const std::string& open) {
    for (const char* name : {"trial", "other"}) {
        fs::create_directories(home / "CHALLENGES" / name);
        home.write(std::string("CHALLENGES/") + name + "/classes.txt", "0:Стрит\t0,0,0\n");
        home.write(std::string("CHALLENGES/") + name + "/racers.txt",
                   "12,Иванов,ВАЗ,Москва,1:0,,,0,{A},1\n7,Петров,ГАЗ,Тула,1:0,,,0,{B},1\n");
    }
    home.write("velmaro.ini", "EventName:" + open + "\nMode:0\n");
}

// A lease of this process on `file`: another program's open of it waits until the lease
// is let go, or at the latest the system's lease break time (45 s unless set otherwise)
// after the open, as the open of a file on a slow network share waits. The signal that
// asks for the lease is ignored meanwhile.
class OpenHeld {
public:
    explicit OpenHeld(const fs::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGIO, &ignore, &former_);
        held_ = fd_ >= 0 && ::fcntl(fd_, F_SETLEASE, F_WRLCK) == 0;
    }
    ~OpenHeld() {
        if (fd_ >= 0) {
            (void)::fcntl(fd_, F_SETLEASE, F_UNLCK);
            ::close(fd_);
        }
        ::sigaction(SIGIO, &former_, nullptr);
    }
    OpenHeld(const OpenHeld&) = delete;
    OpenHeld& operator=(const OpenHeld&) = delete;
    bool held() const { return held_; }

private:
    int fd_;
    struct sigaction former_ {};
    bool held_ = false;
};

std::string describe(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

// velmaro.ini as a whole write leaves it: the event's line first, every line ended, no
// temporary of a write cut short beside it.
::testing::AssertionResult settingsWhole(const fs::path& home) {
    std::string text;
    if (!readFile(home / "velmaro.ini", text).ok()) return ::testing::AssertionFailure() << "no velmaro.ini";
    if (text.rfind("EventName:", 0) != 0 || text.back() != '\n')
        return ::testing::AssertionFailure() << "velmaro.ini cut: " << text;
    for (const auto& entry : fs::directory_iterator(home))
        if (entry.path().filename().string().rfind("velmaro.ini.", 0) == 0)
            return ::testing::AssertionFailure() << "left beside it: " << entry.path().filename();
    return ::testing::AssertionSuccess();
}

// The offscreen platform reads its screens from a named pipe in `folder`: the program waits
// for them in the middle of building its application object, until release().
class HeldScreens {
public:
    explicit HeldScreens(const fs::path& folder) : path_(folder / "screens.json") {
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
    }
    ~HeldScreens() { release(); }
    HeldScreens(const HeldScreens&) = delete;
    HeldScreens& operator=(const HeldScreens&) = delete;

    bool made() const { return made_; }
    std::string platform() const { return "QT_QPA_PLATFORM=offscreen:configfile=" + path_.string(); }
    // The program has opened the pipe: it is building its application object.
    bool reached() {
        return waitFor([&] { return (end_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; });
    }
    void release() {
        if (end_ < 0) return;
        const std::string screens = R"({"screens":[{"name":"S","x":0,"y":0,"width":800,"height":800}]})";
        EXPECT_EQ(::write(end_, screens.data(), screens.size()), ssize_t(screens.size()));
        ::close(end_);
        end_ = -1;
    }

private:
    fs::path path_;
    bool made_ = false;
    int end_ = -1;
};

TEST(CloseSignal, EachClosesTheConsoleAsExitDoes) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    const SimNetwork net(TestSlot::network());
    ASSERT_TRUE(net.ok());
    const std::uint64_t t = 1'700'000'000'000ULL;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        // A first start: no velmaro.ini yet.
        TempFolder home;
        copyFakeLibraries(home.path());
        const nodesim::SimOptions o = simOptions(net, TestSlot::port());
        nodesim::NodeSimulator sim(o);
        ASSERT_TRUE(sim.start());
        Program console(home.path(), o.port, net.consoleInterface(),
                        {"VELMARO_FAKE_LIBS_LOG=" + (home / "calls.log").string()});
        ASSERT_TRUE(console.started());
        ASSERT_TRUE(waitFor([&] { return sim.consoleAddress() == net.consoleAddress(); }))
            << "the console never greeted";
        // A hit the console acknowledged: the journal knows it after the close, so that the
        // next start does.
        const std::uint64_t hit = t + std::uint64_t(sig);
        sim.sendHit(2, 0, hit);
        ASSERT_TRUE(sim.waitAllAcked(kHangDeadlineMs));

        console.signal(sig);
        const std::optional<int> status = console.ended(kHangDeadline);
        ASSERT_TRUE(status) << "still running a minute after the signal";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
        const HitJournal::Contents journal = HitJournal::readAll(home / ConsoleRoot::kHitJournalFile);
        const TSignalHit taken{2, 0, hit};
        EXPECT_TRUE(std::count(journal.hits.begin(), journal.hits.end(), taken) +
                        std::count_if(journal.keys.begin(), journal.keys.end(),
                                      [&](const HitJournal::Key& k) { return k.hit == taken && k.takenAt != 0; }) >
                    0)
            << ::testing::PrintToString(lines(home / ConsoleRoot::kHitJournalFile));
        EXPECT_TRUE(called(home / "calls.log", "scoreboard delete"));
        EXPECT_TRUE(called(home / "calls.log", "exchange sendData DEINIT"));
        EXPECT_TRUE(fs::exists(home / "velmaro.ini"));
        sim.stop();
    }
}

// The console started on a fresh program folder, `sig` sent before its first line (by a
// launcher that starts it with the signal blocked) or while its application object is
// built: the start ends in order and the console closes as File → Выход does, with status
// 0, velmaro.ini whole (a first start writes it), the closed libraries closed.
void closesInOrder(int sig, bool beforeTheFirstLine) {
    TempFolder home;
    copyFakeLibraries(home.path());
    const fs::path calls = home / "calls.log";
    HeldScreens screens(home.path());
    ASSERT_TRUE(screens.made()) << std::strerror(errno);
    std::vector<std::string> extra = {"VELMARO_FAKE_LIBS_LOG=" + calls.string()};
    if (!beforeTheFirstLine) extra.push_back(screens.platform());
    Program console(home.path(), TestSlot::port(), "lo", extra, {},
                    beforeTheFirstLine ? std::vector<int>{sig} : std::vector<int>{});
    ASSERT_TRUE(console.started());
    if (!beforeTheFirstLine) {
        ASSERT_TRUE(screens.reached()) << "the program never asked for its screens";
        console.signal(sig);
        screens.release();
    }
    const std::optional<int> status = console.ended(kHangDeadline);
    ASSERT_TRUE(status) << "still running a minute after the signal";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
    EXPECT_TRUE(settingsWhole(home.path()));
    EXPECT_TRUE(called(calls, "scoreboard delete"));
    EXPECT_TRUE(called(calls, "exchange sendData DEINIT"));
}

TEST(CloseSignal, OneInTheFirstMomentsEndsTheStartInOrder) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    for (const bool beforeTheFirstLine : {true, false}) {
        for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(beforeTheFirstLine ? "before the first line, " : "in the application's build, ") +
                         strsignal(sig));
            closesInOrder(sig, beforeTheFirstLine);
        }
    }
}

// Drag mode, events trial (open) and other: a finish hit and signal 102 (one block
// command) are taken in trial; once trial's hitlog.txt holds both the console is closed by
// SIGTERM or killed; velmaro.ini names other and the console starts again; the
// nodes send both again with the same node times, as after acknowledgements lost on the
// radio, also with hits stamped 59 minutes before their taking: both acknowledged, other's
// hitlog.txt gets neither, no second block command, trial's hitlog.txt holds each once.
TEST(CloseSignal, ARepeatAfterAShutDownOrAKillIsNotTakenInTheNextEvent) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    const SimNetwork net(TestSlot::network());
    ASSERT_TRUE(net.ok());
    const auto holdsOnce = [](const std::vector<THitRecord>& records, int node, int signal, std::uint64_t time) {
        return std::count_if(records.begin(), records.end(), [&](const THitRecord& r) {
                   return r.node == node && r.signal == signal && r.time() == time;
               }) == 1;
    };
    const struct {
        const char* what;
        int sig;
        std::uint64_t age;
    } cases[] = {{"SIGTERM", SIGTERM, 0},
                 {"SIGKILL", SIGKILL, 0},
                 {"SIGTERM, a late node", SIGTERM, 59 * 60'000},
                 {"SIGKILL, a late node", SIGKILL, 59 * 60'000}};
    int port = 0; // a port of its own per case
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder home;
        copyFakeLibraries(home.path());
        writeTrialAndOther(home, "trial");
        const fs::path trial = home / "CHALLENGES/trial/hitlog.txt", other = home / "CHALLENGES/other/hitlog.txt";
        const nodesim::SimOptions o = simOptions(net, TestSlot::port(port++));
        nodesim::NodeSimulator sim(o);
        ASSERT_TRUE(sim.start());
        const std::uint64_t t = LinkEnvironment().nowMs() / 1000 * 1000 - c.age;
        {
            Program console(home.path(), o.port, net.consoleInterface());
            ASSERT_TRUE(console.started());
            ASSERT_TRUE(waitFor([&] { return sim.consoleAddress() == net.consoleAddress(); }));
            // The start unit's status first: the console knows where its commands go once it
            // has answered the start unit's request for the clock.
            ASSERT_TRUE(waitFor([&] { return receivedCount(sim, MSG_SET_CLOCK, 1) > 0; }));
            sim.sendHit(2, 0, t);
            sim.sendHit(1, SIG_REMOTE_BLOCK, t + 500);
            ASSERT_TRUE(waitFor([&] { return sim.waitAllAcked(0) && logged(trial).size() == 2; }));
            ASSERT_TRUE(waitFor([&] { return receivedCount(sim, MSG_START_UNIT_MODE, 0) == 1; }));
            // The slice's close tells the link, which marks the journal: nothing left to feed again.
            ASSERT_TRUE(waitFor([&] { return HitJournal::read(home / ConsoleRoot::kHitJournalFile).empty(); }));
            console.signal(c.sig);
            const std::optional<int> status = console.ended(kHangDeadline);
            ASSERT_TRUE(status) << "still running a minute after the signal";
        }
        home.write("velmaro.ini", "EventName:other\nMode:0\n");
        const auto blocks = receivedCount(sim, MSG_START_UNIT_MODE, 0);
        const int greetings = sim.counters().greetings;
        Program console(home.path(), o.port, net.consoleInterface());
        ASSERT_TRUE(console.started());
        // The new console's own greeting, not the address the simulator kept from the last one.
        ASSERT_TRUE(waitFor([&] { return sim.counters().greetings > greetings; })) << "the console never greeted";
        // The nodes send both until the new console acknowledges them.
        resendHit(sim, 2, 0, t);
        resendHit(sim, 1, SIG_REMOTE_BLOCK, t + 500);
        EXPECT_TRUE(sim.waitAllAcked(kHangDeadlineMs));
        // A new hit after them: once other's hitlog.txt holds it, the copies before it were dealt with.
        sim.sendHit(2, 0, t + 60'000);
        ASSERT_TRUE(waitFor([&] { return !logged(other).empty(); }));
        EXPECT_EQ(logged(other).size(), 1u);
        EXPECT_TRUE(holdsOnce(logged(other), 2, 0, t + 60'000));
        EXPECT_EQ(receivedCount(sim, MSG_START_UNIT_MODE, 0), blocks); // no second block command
        EXPECT_TRUE(holdsOnce(logged(trial), 2, 0, t));
        EXPECT_TRUE(holdsOnce(logged(trial), 1, SIG_REMOTE_BLOCK, t + 500));
        console.kill(SIGKILL);
        sim.stop();
    }
}

// The journal of a console before the memory kept times of taking: its keys noted as it
// stopped ("A,node,signal,time"), of a finish hit and a block (102) a late node stamped
// 59 minutes before. The console starts into other and the node sends both again: both
// acknowledged, other's hitlog.txt gets neither, no block command goes out.
TEST(CloseSignal, AnOlderConsolesKeysKeepALateNodesRepeatsOut) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    const SimNetwork net(TestSlot::network());
    ASSERT_TRUE(net.ok());
    TempFolder home;
    copyFakeLibraries(home.path());
    writeTrialAndOther(home, "other");
    const std::uint64_t t = LinkEnvironment().nowMs() / 1000 * 1000 - 59 * 60'000;
    const auto text = [](std::uint64_t ms) { return std::to_string(ms); };
    home.write("hit_journal.txt", "A,2,0," + text(t) + "\nA,1,102," + text(t + 500) + "\n");
    const fs::path other = home / "CHALLENGES/other/hitlog.txt";
    const nodesim::SimOptions o = simOptions(net, TestSlot::port());
    nodesim::NodeSimulator sim(o);
    ASSERT_TRUE(sim.start());
    Program console(home.path(), o.port, net.consoleInterface());
    ASSERT_TRUE(console.started());
    ASSERT_TRUE(waitFor([&] { return receivedCount(sim, MSG_SET_CLOCK, 1) > 0; })) << "the console never greeted";
    sim.sendHit(2, 0, t);
    sim.sendHit(1, SIG_REMOTE_BLOCK, t + 500);
    ASSERT_TRUE(sim.waitAllAcked(kHangDeadlineMs));
    // A new hit after them: once other's hitlog.txt holds it, the copies before it were dealt with.
    sim.sendHit(2, 0, t + 60'000);
    ASSERT_TRUE(waitFor([&] { return !logged(other).empty(); }));
    const std::vector<THitRecord> records = logged(other);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].time(), t + 60'000);
    EXPECT_EQ(receivedCount(sim, MSG_START_UNIT_MODE, 0), 0); // no block command
    sim.stop();
}

// Drag mode, events trial (open) and other; the nodes send a hit every 5 ms, and the
// console is closed by SIGTERM in the middle of it, or killed while trial's hitlog.txt
// cannot be written (the disk mended before the next start), or killed while the start's
// load of trial still holds (the open of its hitlog.txt held by a lease, as a slow network
// share or a huge event holds it; let go before the next start); velmaro.ini names other and
// the console starts again, the nodes sending what was not acknowledged until it is: every
// hit acknowledged before the stop is in trial's hitlog.txt once, with the arrival of its
// first taking, none in other's; every hit in one of them once; nothing lost.
TEST(CloseSignal, EveryHitAcknowledgedBeforeAStopStaysWithItsEvent) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    const SimNetwork net(TestSlot::network());
    ASSERT_TRUE(net.ok());
    using Key = std::tuple<int, int, std::uint64_t>;
    const auto arrivalsIn = [](const fs::path& hitlog) {
        std::map<Key, std::vector<std::uint64_t>> arrivals; // the arrival of each line of a hit
        for (const THitRecord& r : logged(hitlog)) arrivals[{r.node, r.signal, r.time()}].push_back(r.arrival);
        return arrivals;
    };
    const auto keyOf = [](const nodesim::SimHit& h) {
        return Key{h.node, h.signal, std::uint64_t(h.seconds) * 1000 + h.milliseconds};
    };
    enum class Trial { Whole, HitlogFails, LoadHeld };
    const struct {
        const char* what;
        int sig;
        Trial trial;
    } cases[] = {{"SIGTERM", SIGTERM, Trial::Whole},
                 {"SIGKILL, trial's hitlog.txt failing", SIGKILL, Trial::HitlogFails},
                 {"SIGKILL, the start's load of trial held", SIGKILL, Trial::LoadHeld}};
    int port = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder home;
        copyFakeLibraries(home.path());
        writeTrialAndOther(home, "trial");
        const fs::path trial = home / "CHALLENGES/trial/hitlog.txt", other = home / "CHALLENGES/other/hitlog.txt";
        if (c.trial == Trial::HitlogFails) fs::create_directory(trial); // neither written nor read
        std::optional<OpenHeld> held;
        if (c.trial == Trial::LoadHeld) {
            home.write("CHALLENGES/trial/hitlog.txt", "");
            held.emplace(trial);
            if (!held->held()) GTEST_SKIP() << "no lease on this file system: the load cannot be held";
        }
        const nodesim::SimOptions o = simOptions(net, TestSlot::port(port++));
        nodesim::NodeSimulator sim(o);
        ASSERT_TRUE(sim.start());
        const std::uint64_t t = 1'700'000'000'000ULL;
        std::set<nodesim::SimHit> before; // acknowledged before the stop
        std::uint64_t stoppedAt = 0;
        std::atomic<bool> sending{true};
        std::atomic<int> sent{0};
        // Nodes the drag mode only logs: a hit every 5 ms, until told to stop.
        std::thread nodes([&] {
            for (int k = 0; sending; ++k) {
                sim.sendHit(3 + k % 3, k % 4, t + std::uint64_t(k) * 5);
                ++sent;
                std::this_thread::sleep_for(5ms);
            }
        });
        const std::uint64_t startedAt = LinkEnvironment().nowMs();
        {
            Program console(home.path(), o.port, net.consoleInterface());
            ASSERT_TRUE(console.started());
            ASSERT_TRUE(waitFor([&] { return sim.acknowledged().size() >= 200; })) << "no hit acknowledged";
            console.signal(c.sig);
            const std::optional<int> status = console.ended(kHangDeadline);
            stoppedAt = LinkEnvironment().nowMs();
            ASSERT_TRUE(status) << "still running a minute after the signal";
            // The acknowledgements the console sent before it ended have reached the nodes
            // once they have gone round sending what is still pending.
            const int resends = sim.counters().hitResends;
            ASSERT_TRUE(waitFor([&] { return sim.counters().hitResends > resends; }));
            before = sim.acknowledged();
        }
        sending = false;
        nodes.join();
        held.reset();
        if (c.trial != Trial::Whole) fs::remove(trial);
        home.write("velmaro.ini", "EventName:other\nMode:0\n");
        const int greetings = sim.counters().greetings;
        Program console(home.path(), o.port, net.consoleInterface());
        ASSERT_TRUE(console.started());
        ASSERT_TRUE(waitFor([&] { return sim.counters().greetings > greetings; })) << "the console never greeted";
        ASSERT_TRUE(sim.waitAllAcked(kHangDeadlineMs)) << sim.pendingHits() << " hits never acknowledged";
        const std::set<nodesim::SimHit> all = sim.acknowledged();
        ASSERT_EQ(all.size(), std::size_t(sent));
        // Every hit is in one hitlog.txt or the other.
        const auto inOneOfThem = [&] { return arrivalsIn(trial).size() + arrivalsIn(other).size() >= all.size(); };
        EXPECT_TRUE(waitFor(inOneOfThem));
        const auto inTrial = arrivalsIn(trial), inOther = arrivalsIn(other);
        std::size_t lost = 0, doubled = 0, wrongEvent = 0, wrongArrival = 0;
        for (const nodesim::SimHit& h : all) {
            const Key key = keyOf(h);
            const auto t1 = inTrial.find(key), o1 = inOther.find(key);
            const std::size_t lines =
                (t1 == inTrial.end() ? 0 : t1->second.size()) + (o1 == inOther.end() ? 0 : o1->second.size());
            if (lines == 0) ++lost;
            if (lines > 1) ++doubled;
            // One the nodes never heard acknowledged may be either's: the console may have
            // taken it (its journal line on the disk) and gone before its acknowledgement.
            if (before.count(h) == 0) continue;
            if (o1 != inOther.end()) ++wrongEvent;
            if (t1 != inTrial.end() && (t1->second.front() < startedAt || t1->second.front() > stoppedAt))
                ++wrongArrival;
        }
        EXPECT_EQ(lost, 0u);
        EXPECT_EQ(doubled, 0u);
        EXPECT_EQ(wrongEvent, 0u) << before.size() << " acknowledged before the stop";
        EXPECT_EQ(wrongArrival, 0u);
        console.kill(SIGKILL);
        sim.stop();
    }
}

// Started as nohup or a service manager starts it, SIGHUP and SIGINT ignored: both, sent
// while the application object is built and again once the console runs, leave it running
// (it still acknowledges a hit sent after them), SIGTERM closes it.
TEST(CloseSignal, SignalsStartedIgnoredStayIgnored) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    const SimNetwork net(TestSlot::network());
    ASSERT_TRUE(net.ok());
    TempFolder home;
    copyFakeLibraries(home.path());
    const nodesim::SimOptions o = simOptions(net, TestSlot::port());
    nodesim::NodeSimulator sim(o);
    ASSERT_TRUE(sim.start());
    HeldScreens screens(home.path());
    ASSERT_TRUE(screens.made()) << std::strerror(errno);
    Program console(home.path(), o.port, net.consoleInterface(), {screens.platform()}, {SIGHUP, SIGINT});
    ASSERT_TRUE(console.started());
    ASSERT_TRUE(screens.reached()) << "the program never asked for its screens";
    console.signal(SIGHUP);
    console.signal(SIGINT);
    screens.release();
    ASSERT_TRUE(waitFor([&] { return sim.counters().greetings > 0; })) << "the console never greeted";
    const std::uint64_t t = 1'700'000'000'000ULL;
    sim.sendHit(2, 0, t);
    ASSERT_TRUE(sim.waitAllAcked(kHangDeadlineMs));
    console.signal(SIGHUP);
    console.signal(SIGINT);
    sim.sendHit(2, 0, t + 1000);
    EXPECT_TRUE(sim.waitAllAcked(kHangDeadlineMs)) << "the console stopped taking hits";
    ASSERT_FALSE(console.ended(0ms)) << "ended by an ignored signal";
    console.signal(SIGTERM);
    const std::optional<int> status = console.ended(kHangDeadline);
    ASSERT_TRUE(status) << "still running a minute after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
    sim.stop();
}

TEST(CloseSignal, ASecondSignalEndsAHangingCloseAtOnce) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    TempFolder home;
    copyFakeLibraries(home.path());
    const fs::path calls = home / "calls.log";
    // The exchange library never comes back from "DEINIT", which the close sends.
    Program console(home.path(), TestSlot::port(), "lo",
                    {"VELMARO_FAKE_LIBS_LOG=" + calls.string(), "VELMARO_FAKE_EXCHANGE_HOLD_DEINIT=1"});
    ASSERT_TRUE(console.started());
    ASSERT_TRUE(waitFor([&] { return !lines(calls).empty(); })) << "the console never started";
    console.signal(SIGTERM);
    ASSERT_TRUE(waitFor([&] { return called(calls, "exchange sendData DEINIT"); }))
        << "the close never reached the library";
    ASSERT_FALSE(console.ended(300ms)) << "the close did not hang";
    console.signal(SIGINT);
    const std::optional<int> status = console.ended(kHangDeadline);
    ASSERT_TRUE(status) << "still running a minute after the second signal";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + SIGINT) << describe(*status);
}

// The console in this process, its questions in real dialogs: the signal (SIGTERM in a
// box, SIGINT in NEXT's racer prompt) comes while one is open, and neither it nor a
// question the command asks after it holds the close up; the command ends where it stands
// (no run left of NEXT's) before the console closes.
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
    useTestProgramFolder(home.path());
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
        std::raise(GetParam() == Asked::YesNo ? SIGTERM : SIGINT);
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
    watchdog.start(kHangDeadline);
    std::optional<bool> answer;
    std::optional<bool> closedUnderTheCommand;
    std::size_t runsAfterNext = 0;
    QTimer::singleShot(0, &signalWhenAsked, [&] {
        if (GetParam() == Asked::YesNo) {
            answer = root.questionDesk().askYesNo("Удалить заезд?", "Удаление");
        } else {
            root.next(); // the left lane's racer number, then the right lane's
            runsAfterNext = root.dragRuns().dragRuns().size();
        }
        // The command ends on a console still running: the close comes after it.
        closedUnderTheCommand = root.mainForm()->closing();
    });

    EXPECT_EQ(root.exec(app()), 0);
    EXPECT_FALSE(heldUp);
    EXPECT_EQ(openAtSignal.toStdString(), GetParam() == Asked::YesNo ? "Удаление" : "Задать номер");
    if (GetParam() == Asked::YesNo) {
        EXPECT_EQ(answer, false); // as No
    } else {
        // NEXT ends in its prompt: the run made for it is neither kept nor written.
        EXPECT_EQ(runsAfterNext, 1u);
        std::vector<std::string> saved;
        ASSERT_TRUE(readTextLines(home / "CHALLENGES/E/drag.txt", saved).ok());
        EXPECT_EQ(parseDragFile(saved).size(), 1u);
    }
    EXPECT_EQ(closedUnderTheCommand, false);
    EXPECT_TRUE(called(home / "calls.log", "scoreboard delete"));
}

INSTANTIATE_TEST_SUITE_P(CloseSignal, CloseSignalAsked, ::testing::Values(Asked::YesNo, Asked::NextRacerNumbers),
                         [](const auto& info) { return info.param == Asked::YesNo ? "YesNo" : "NextRacerNumbers"; });

} // namespace
} // namespace velmaro::test
