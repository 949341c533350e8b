// The main window's handling of the seven system events, and their queued hand-over from
// the link thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QThread>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/app/console.h"
#include "core/app/events.h"
#include "core/intake/hit_intake.h"
#include "core/platform/program_folder.h"
#include "core/platform/save_report.h"
#include "fakes/fake_hit_intake_host.h"
#include "fakes/hang_deadline.h"
#include "fakes/hook_ports.h"
#include "fakes/manual_poster.h"
#include "fakes/scripted_operator.h"
#include "fakes/temp_folder.h"
#include "ui/link/start_light_tree.h"
#include "ui/link/status_lamp.h"
#include "ui/link/system_event_adapter.h"
#include "ui/link/system_events.h"

namespace velmaro::ui {
namespace {

class FakeLink : public SystemEventLink {
public:
    std::deque<TSignalHit> queue;
    int disarms = 0;
    std::array<std::uint8_t, CHANNEL_COUNT> levels{};
    std::size_t hitCount() override { return queue.size(); }
    int logged = 0;
    bool tryPopHit(TSignalHit& h) override {
        if (queue.empty()) return false;
        h = queue.front();
        queue.pop_front();
        return true;
    }
    std::function<void()> onLogged; // what a test checks when the link hears it
    std::vector<std::vector<TSignalHit>> kept; // what the journal was told to keep, each time
    std::size_t journalLines = 0;
    void hitsLogged(const std::vector<TSignalHit>& keep) override {
        if (!keep.empty()) {
            kept.push_back(keep);
            return;
        }
        ++logged;
        if (onLogged) onLogged();
    }
    bool journalOutgrows(std::size_t keep) override { return TSystemInterface::rewritePays(journalLines, keep); }
    void disarmAutoStart() override { ++disarms; }
    std::array<std::uint8_t, CHANNEL_COUNT> channelLevels() override { return levels; }
};

class FakeHost : public SystemEventHost {
public:
    bool armed = false;
    int releases = 0, startGiven = 0;
    std::vector<std::pair<int, bool>> commands; // the track's commands: signal, armed when taken
    std::function<void(int)> onCommand;         // runs inside the command (a prompt, say)
    std::vector<std::array<std::uint8_t, CHANNEL_COUNT>> levelCalls;
    std::vector<std::string> calls; // order of the window's actions
    unsigned mode = 1;              // the console's timing mode
    int racerAtStart = 0;           // the console's racer at the start
    bool startArmed() override { return armed; }
    void setStartArmed(bool a) override { armed = a; }
    unsigned raceMode() override { return mode; }
    void setRacerAtStart(int number) override { racerAtStart = number; }
    void releaseBlockSt() override {
        ++releases;
        calls.push_back("release");
    }
    void trackCommand(int signal, bool armedWhenTaken) override {
        commands.emplace_back(signal, armedWhenTaken);
        calls.push_back("command " + std::to_string(signal));
        if (onCommand) onCommand(signal);
    }
    void showStartGiven() override { ++startGiven; }
    void setChannelLevels(const std::array<std::uint8_t, CHANNEL_COUNT>& l) override { levelCalls.push_back(l); }
    int racerNumberByTag(int tag) override { return tag == 0 ? 0 : tag == 77 ? 12 : tag; }
};

class SystemEvents : public ::testing::Test {
protected:
    FakeLink link;
    FakeHost host;
    test::ScriptedOperator op;
    StartLightTree tree;
    QLabel* label = new QLabel(racerAtStartText(0)); // lNumAtStart
    std::vector<TSignalHit> processed;
    std::vector<int> sources;
    velmaro::test::FakeHitIntakeHost intakeHost;
    HitIntake intake{intakeHost};
    SystemEventHandler handler{
        link, host, op, &tree, label, intake, [this](int node, int signal, std::uint64_t t, int source) {
            processed.push_back({std::uint32_t(node), std::uint32_t(signal), t});
            sources.push_back(source);
            host.calls.push_back("hit");
        }};
    std::chrono::steady_clock::time_point waitNow{}; // the clock of a rewrite's wait
    SystemEvents() { intake.setWaitClock([this] { return waitNow; }); }
    void TearDown() override { delete label; }
    // Makes `event` the open event, its hitlog.txt 4,000 hits of node 1 from `t` on, 1 s
    // apart (a hit before its middle calls for a whole rewrite): the file's text.
    std::string logManyHits(test::TempFolder& event, std::uint64_t t) {
        intakeHost.folder = event.path();
        std::vector<THitRecord> many;
        for (std::uint64_t i = 0; i < 4000; ++i) many.push_back(hitRecord({1, 0, t + 1000 * i}, t));
        std::filesystem::remove(event / "hitlog.txt.tail"); // a tail written before is not for this file
        EXPECT_TRUE(saveHitLogFile(event / "hitlog.txt", many).ok());
        intake.loadHitLog();
        return event.read("hitlog.txt");
    }
};

TEST_F(SystemEvents, NewHitsAreTakenOldestFirstInSlicesUntilTheQueueIsEmpty) {
    link.queue = {{2, 0, 1000}, {4, 2, 1500}, {5, 0, 1700}};
    // A hit arriving while the handler runs is taken too; with no time to spare each
    // slice takes one hit and leaves the rest to a queued call.
    SystemEventHandler arriving(link, host, op, &tree, label, intake,
                                [&](int node, int signal, std::uint64_t t, int source) {
                                    processed.push_back({std::uint32_t(node), std::uint32_t(signal), t});
                                    sources.push_back(source);
                                    if (processed.size() == 1) link.queue.push_back({2, 2, 1800});
                                });
    arriving.setSliceBudget(std::chrono::microseconds(0));
    arriving.onSystemEvent(SE_NEW_HITS, 0);
    EXPECT_EQ(processed.size(), 1u);
    arriving.onSystemEvent(SE_NEW_HITS, 0); // the queued call is pending: no second slice
    EXPECT_EQ(processed.size(), 1u);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    const std::vector<TSignalHit> expected{{2, 0, 1000}, {4, 2, 1500}, {5, 0, 1700}, {2, 2, 1800}};
    EXPECT_EQ(processed, expected);
    EXPECT_EQ(sources, std::vector<int>(4, HIT_FROM_DEVICE));
    EXPECT_TRUE(link.queue.empty());
}

TEST_F(SystemEvents, ASliceStopsWhereANestedEventLoopEmptiedTheQueue) {
    link.queue = {{2, 0, 1000}, {4, 2, 1500}, {5, 0, 1700}};
    // The first hit opens a dialog whose event loop takes the rest (as a nested slice
    // would); the outer slice must not go on with empty pops.
    SystemEventHandler nested(link, host, op, &tree, label, intake, [&](int node, int signal, std::uint64_t t, int) {
        processed.push_back({std::uint32_t(node), std::uint32_t(signal), t});
        if (processed.size() == 1)
            while (!link.queue.empty()) {
                processed.push_back(link.queue.front());
                link.queue.pop_front();
            }
    });
    nested.onSystemEvent(SE_NEW_HITS, 0);
    const std::vector<TSignalHit> expected{{2, 0, 1000}, {4, 2, 1500}, {5, 0, 1700}};
    EXPECT_EQ(processed, expected);
}

// The journal's hits from before a restart go through the same slices as the link's, all
// of them ahead of any hit the link queued; the journal may be emptied (`replayed`) only
// once hitlog.txt holds every one. Hits already in the event's files are only logged.
TEST_F(SystemEvents, AJournalReplayRunsInSlicesAheadOfTheLinksHits) {
    test::TempFolder event;
    intakeHost.folder = event.path();
    handler.setSliceBudget(std::chrono::microseconds(0)); // one hit per slice
    std::vector<TSignalHit> journal;
    for (std::uint64_t i = 0; i < 5; ++i) journal.push_back({3, std::uint32_t(i % 2), 1'700'000'000'000 + 7 * i});
    link.queue = {{2, 0, 1'600'000'000'000}}; // older than every replayed hit, and still after them
    std::vector<std::size_t> loggedAtLiveHit;
    std::vector<bool> pendingAtLiveHit;
    std::string hitlogWhenReplayed; // when the link first hears the hits are logged
    link.onLogged = [&] {
        if (hitlogWhenReplayed.empty()) hitlogWhenReplayed = event.read("hitlog.txt");
    };
    SystemEventHandler slices(link, host, op, &tree, label, intake,
                              [&](int node, int signal, std::uint64_t t, int src) {
                                  loggedAtLiveHit.push_back(intake.hitList().size());
                                  pendingAtLiveHit.push_back(intake.replayPending());
                                  intake.processHit(node, signal, t, src);
                              });
    slices.setSliceBudget(std::chrono::microseconds(0));
    intake.queueReplay(journal, {journal[1]});
    slices.replayQueued();
    EXPECT_TRUE(intake.hitList().empty()); // nothing before the event loop turns
    int turns = 0;
    while ((intake.replayPending() || !link.queue.empty()) && turns < 100) {
        QCoreApplication::processEvents();
        ++turns;
    }
    QCoreApplication::processEvents();
    EXPECT_GE(turns, 5); // the event loop got control between the slices
    EXPECT_EQ(loggedAtLiveHit, std::vector<std::size_t>{5});
    EXPECT_EQ(pendingAtLiveHit, std::vector<bool>{false});
    // The journal may go only once hitlog.txt holds every replayed hit.
    std::vector<THitRecord> records = parseHitLog(hitlogWhenReplayed);
    ASSERT_EQ(records.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(records[i].milliseconds, journal[i].time % 1000) << i;
    EXPECT_EQ(intakeHost.taken.size(), 5u); // the live hit and four replayed: the taken one only logged
}

// Leaving the event takes the rest of a replay at once; closing the window drops it, and
// the link never hears that the hits are logged: its journal keeps them.
TEST_F(SystemEvents, AReplayIsFinishedBeforeTheEventIsLeftAndDroppedAtTheClose) {
    test::TempFolder event;
    intakeHost.folder = event.path();
    const std::vector<TSignalHit> journal{{3, 0, 1'700'000'000'000}, {3, 2, 1'700'000'000'010}};
    for (const bool leave : {true, false}) {
        SCOPED_TRACE(leave ? "leaving the event" : "closing the window");
        intake.loadHitLog();
        std::filesystem::remove(event / "hitlog.txt");
        intake.loadHitLog();
        link.logged = 0;
        intake.queueReplay(journal, {});
        handler.replayQueued();
        if (leave)
            handler.finishReplay();
        else
            handler.dropReplay();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(link.logged > 0, leave);
        EXPECT_EQ(intake.hitLogSaved(), leave);
        EXPECT_EQ(intake.hitList().size(), leave ? 2u : 0u);
        EXPECT_FALSE(intake.replayPending());
    }
}

// A whole rewrite of hitlog.txt put off for more older hits is done when the event is left
// or the window closes, since no later slice of this event would write it: leaving writes
// every replayed hit into the file, closing writes what was fed (the journal keeps the
// rest).
TEST_F(SystemEvents, ARewriteThatWaitsIsDoneWhenTheEventIsLeftOrTheWindowCloses) {
    test::TempFolder event;
    handler.setSliceBudget(std::chrono::microseconds(0)); // one hit per slice
    const std::uint64_t t = 1'700'000'000'000;
    for (const bool leave : {true, false}) {
        SCOPED_TRACE(leave ? "leaving the event" : "closing the window");
        logManyHits(event, t);
        link.queue = {{2, 0, t + 1000}};
        intake.queueReplay({{3, 0, t + 5}, {3, 0, t + 15}, {3, 0, t + 25}}, {});
        handler.replayQueued();
        QCoreApplication::processEvents(); // one replayed hit, before most of the file: its rewrite waits
        EXPECT_TRUE(intake.tailWaiting());
        EXPECT_TRUE(event.read("hitlog.txt") != formatHitLog(intake.hitList()));
        if (leave)
            handler.finishReplay();
        else
            handler.dropReplay();
        EXPECT_EQ(intake.hitList().size(), leave ? 4003u : 4001u);
        EXPECT_TRUE(event.read("hitlog.txt") == formatHitLog(intake.hitList()));
        EXPECT_EQ(intake.hitLogSaved(), leave);
        link.queue.clear();
    }
}

// Finishing a replay before the event is left takes it in slices from a local event
// loop: the window's timers fire between them, and the finish returns with every hit in.
TEST_F(SystemEvents, FinishingAReplayKeepsTheWindowAnswering) {
    test::TempFolder event;
    intakeHost.folder = event.path();
    handler.setSliceBudget(std::chrono::microseconds(0)); // one hit per slice
    std::vector<TSignalHit> journal;
    for (std::uint64_t i = 0; i < 50; ++i) journal.push_back({3, 0, 1'700'000'000'000 + 5 * i});
    intake.queueReplay(journal, {});
    handler.replayQueued();
    std::vector<std::size_t> seen; // the hit list's size at each tick of a window timer
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { seen.push_back(intake.hitList().size()); });
    timer.start(0);
    handler.finishReplay();
    timer.stop();
    EXPECT_EQ(intake.hitList().size(), journal.size());
    EXPECT_FALSE(intake.replayPending());
    EXPECT_GE(link.logged, 1);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](std::size_t n) { return n > 0 && n < journal.size(); }))
        << "no tick of the timer while the replay was finished";
    EXPECT_EQ(parseHitLog(event.read("hitlog.txt")).size(), journal.size());
}

// A late node's burst, older than most of hitlog.txt, drains in several slices (held for a
// while in between, as during an event change): the file stays as it was while the burst's
// hits come and for the intake's quiet time after them, however often the window's timer
// gives the intake a chance; then the timer has it written once, with every hit, and only
// then does the link hear that its hits are logged.
TEST_F(SystemEvents, ALateNodesBurstIsWrittenOnceItsOlderHitsStop) {
    test::TempFolder event;
    const std::uint64_t t = 1'700'000'000'000;
    const std::string before = logManyHits(event, t);
    for (std::uint64_t i = 0; i < 6; ++i) link.queue.push_back({5, 0, t + 5 + 10 * i});
    std::vector<bool> unchanged; // hitlog.txt as before, at each hit a slice takes
    SystemEventHandler slices(link, host, op, &tree, label, intake,
                              [&](int node, int signal, std::uint64_t time, int src) {
                                  unchanged.push_back(event.read("hitlog.txt") == before);
                                  intake.processHit(node, signal, time, src);
                              });
    slices.setSliceBudget(std::chrono::microseconds(0)); // one hit per slice
    slices.setTailTimerLimit(std::chrono::milliseconds(1));
    slices.onSystemEvent(SE_NEW_HITS, 0);
    QCoreApplication::processEvents();
    slices.holdSlices();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(unchanged.size(), 2u);
    slices.releaseSlices();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(unchanged, std::vector<bool>(6, true));
    QTest::qWait(20); // the timer fires many times: the intake's wait is not up
    EXPECT_TRUE(event.read("hitlog.txt") == before);
    EXPECT_EQ(link.logged, 0);
    waitNow += kTailQuiet;
    ASSERT_TRUE(QTest::qWaitFor([&] { return event.read("hitlog.txt") != before; }, test::kHangDeadlineMs));
    EXPECT_TRUE(event.read("hitlog.txt") == formatHitLog(intake.hitList()));
    EXPECT_EQ(parseHitLog(event.read("hitlog.txt")).size(), 4006u);
    EXPECT_EQ(link.logged, 1);
}

// The same burst arriving over several passes of the link, a second apart: each slice
// empties the queue, and no slice or turn of the window's timer writes the file while the
// passes go on, nor a moment after the last one, nor while the event changes once the
// intake's quiet time is up; the release then has it written once, with every hit.
TEST_F(SystemEvents, ABurstArrivingOverSeveralPassesIsWrittenOnceTheIntakesWaitIsUp) {
    test::TempFolder event;
    const std::uint64_t t = 1'700'000'000'000;
    const std::string before = logManyHits(event, t);
    SystemEventHandler slices(link, host, op, &tree, label, intake, [&](int node, int signal, std::uint64_t time, int src) {
        intake.processHit(node, signal, time, src);
    });
    slices.setTailTimerLimit(std::chrono::milliseconds(1));
    for (std::uint64_t pass = 0; pass < 4; ++pass) {
        if (pass > 0) waitNow += std::chrono::seconds(1);
        link.queue = {{5, 0, t + 5 + 20 * pass}, {5, 2, t + 15 + 20 * pass}};
        slices.onSystemEvent(SE_NEW_HITS, 0);
        QTest::qWait(5);
        EXPECT_TRUE(link.queue.empty());
        EXPECT_TRUE(event.read("hitlog.txt") == before) << "pass " << pass;
    }
    QTest::qWait(200); // longer than the window once waited after the last slice
    waitNow += kTailQuiet - std::chrono::milliseconds(1);
    QTest::qWait(20);
    EXPECT_TRUE(event.read("hitlog.txt") == before);
    EXPECT_EQ(link.logged, 0);
    slices.holdSlices();
    waitNow += std::chrono::milliseconds(1);
    QTest::qWait(20);
    EXPECT_TRUE(event.read("hitlog.txt") == before) << "written inside a hold";
    slices.releaseSlices();
    ASSERT_TRUE(QTest::qWaitFor([&] { return event.read("hitlog.txt") != before; }, test::kHangDeadlineMs));
    EXPECT_TRUE(event.read("hitlog.txt") == formatHitLog(intake.hitList()));
    EXPECT_EQ(parseHitLog(event.read("hitlog.txt")).size(), 4008u);
    EXPECT_EQ(link.logged, 1);
}

// An error inside a slice ends that slice only: the next slices take the rest of the queue
// and every later hit. Each error is a log line and, until a slice runs clean, a state of
// the window naming the hit; no box holds the race. The hit that failed is logged all the
// same, and the link hears that the hits are logged only while hitlog.txt holds them all.
TEST_F(SystemEvents, AnErrorInASliceIsAStateOfTheWindowAndTheSlicesGoOn) {
    test::TempFolder event;
    intakeHost.folder = event.path();
    intakeHost.mode = 0;
    test::ScopedSaveReportLog saves(op);
    resetSaveReports();
    std::filesystem::create_directory(event / "hitlog.txt"); // cannot be written
    // Node 9's hits break the drag handler.
    bool broken = true;
    std::vector<int> handled; // nodes of the hits the handler took
    intake.handlers().setDragHandler(TimingMode::DragRacing, [&](int node, int, std::uint64_t, int) {
        if (broken && node == 9) throw std::runtime_error("сбой обработчика");
        handled.push_back(node);
    });
    SystemEventHandler slices(
        link, host, op, &tree, label, intake,
        [&](int node, int signal, std::uint64_t t, int src) { intake.processHit(node, signal, t, src); });
    // Each error names the hit, as the hit log window shows it, to be fed again from there.
    const auto error = [](const char* signalAndTime) {
        return std::string("Ошибка при приёме отметок: отметка (узел 9, сигнал ") + signalAndTime +
               "): сбой обработчика";
    };
    const auto errorLines = [&] {
        return std::count_if(op.logLines.begin(), op.logLines.end(),
                             [](const std::string& l) { return l.starts_with("Ошибка при приёме отметок: отметка (узел 9"); });
    };
    const auto take = [&](std::deque<TSignalHit> hits) {
        link.queue = std::move(hits);
        slices.onSystemEvent(SE_NEW_HITS, 0);
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    };
    const std::uint64_t t = 1'700'000'000'000;

    // Each failing slice stops at its error; the next takes the rest.
    take({{1, 0, t}, {9, 0, t + 1}, {1, 2, t + 2}, {9, 2, t + 3}});
    EXPECT_TRUE(link.queue.empty());
    EXPECT_EQ(handled, (std::vector<int>{1, 1}));
    EXPECT_EQ(intake.hitList().size(), 4u); // the failed hits are logged too
    EXPECT_TRUE(op.shown.empty());
    EXPECT_EQ(errorLines(), 2);
    const auto shows = [&](const std::string& line) {
        const std::vector<std::string> lines = slices.trouble().lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(shows(error("2, 14.11.2023 22:13:20.003"))); // the last one
    EXPECT_FALSE(shows(error("0, 14.11.2023 22:13:20.001")));
    EXPECT_TRUE(std::any_of(op.logLines.begin(), op.logLines.end(),
                            [](const std::string& line) { return line.starts_with("Не удалось записать файл"); }));
    EXPECT_EQ(link.logged, 0); // hitlog.txt holds none of them

    // hitlog.txt can be written again and a slice runs clean: every hit is in it, and the
    // link hears it.
    std::filesystem::remove(event / "hitlog.txt");
    take({{1, 0, t + 4}});
    EXPECT_EQ(parseHitLog(event.read("hitlog.txt")).size(), 5u);
    EXPECT_EQ(link.logged, 1);
    EXPECT_TRUE(slices.trouble().lines().empty());

    // After the clean slice a new error is shown again.
    take({{9, 0, t + 5}});
    EXPECT_TRUE(op.shown.empty());
    EXPECT_EQ(slices.trouble().lines(), std::vector<std::string>{error("0, 14.11.2023 22:13:20.005")});
    EXPECT_EQ(errorLines(), 3);
    EXPECT_EQ(parseHitLog(event.read("hitlog.txt")).size(), 6u);

    // The handler mended, a failed hit fed again from the hit log window is taken, with no
    // second record.
    broken = false;
    intake.processHit(9, 0, t + 1, HIT_FROM_LOG_SELECTED);
    EXPECT_EQ(handled, (std::vector<int>{1, 1, 1, 9}));
    EXPECT_EQ(parseHitLog(event.read("hitlog.txt")).size(), 6u);
}

// No slice runs while the event changes: a hit announced by SE_NEW_HITS inside the change
// (from a question's event loop, after the folder changed) is taken only after the new
// event's hit log is loaded, into the new event alone.
TEST_F(SystemEvents, NoHitIsTakenWhileTheEventChanges) {
    test::TempFolder home;
    setProgramFolder(home.path());
    Console console;
    console.raceMode = 0;
    ASSERT_TRUE(setEventName(console, "A").ok());
    const std::uint64_t t = 1'700'000'000'000;
    home.write("CHALLENGES/A/hitlog.txt", formatHitLog(std::vector<THitRecord>{hitRecord({1, 0, t - 1000}, 0)}));
    std::filesystem::create_directories(home / "CHALLENGES/B");
    struct ConsoleFolderHost : test::FakeHitIntakeHost {
        const Console* console = nullptr;
        std::filesystem::path eventFolder() override { return console->eventFolder; }
    } consoleHost;
    consoleHost.console = &console;
    consoleHost.mode = 0;
    HitIntake events(consoleHost);
    events.loadHitLog();
    ASSERT_EQ(events.hitList().size(), 1u);
    SystemEventHandler slices(link, host, op, &tree, label, events,
                              [&](int node, int signal, std::uint64_t time, int src) {
                                  processed.push_back({std::uint32_t(node), std::uint32_t(signal), time});
                                  events.processHit(node, signal, time, src);
                              });
    test::HookPorts ports;
    ports.hooks.registryExists = [] { return true; };
    ports.hooks.holdHits = [&] { slices.holdSlices(); };
    ports.hooks.releaseHits = [&] { slices.releaseSlices(); };
    ports.hooks.loadHitLog = [&] { events.loadHitLog(); };
    // A dialog of the load runs the event loop with a hit waiting.
    ports.hooks.loadDragFile = [&] {
        link.queue.push_back({2, 0, t});
        slices.onSystemEvent(SE_NEW_HITS, 0);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    };
    openEvent(console, ports, home / "CHALLENGES/B", op);
    EXPECT_EQ(console.eventName, "B");
    EXPECT_TRUE(processed.empty());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(processed, (std::vector<TSignalHit>{{2, 0, t}}));
    const std::vector<THitRecord> logged = parseHitLog(home.read("CHALLENGES/B/hitlog.txt"));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].node, 2);
    EXPECT_EQ(parseHitLog(home.read("CHALLENGES/A/hitlog.txt")).size(), 1u);
}

// A command of the track ends its slice and runs once the slice has written it, outside
// any slice: the question it opens (here: an event loop turning inside the command) does
// not hold the intake, the hits behind it are taken and logged meanwhile, and a second
// command taken then runs inside the first, as a press inside its questions. A hit the
// intake logged before is no command; signal 9 carries whether a run was armed as it was
// taken, not later.
TEST_F(SystemEvents, ACommandOfTheTrackRunsAfterItsSliceAndNeverHoldsTheIntake) {
    test::TempFolder event;
    intakeHost.folder = event.path();
    SystemEventHandler slices(link, host, op, &tree, label, intake, [&](int node, int signal, std::uint64_t t, int src) {
        intake.processHit(node, signal, t, src);
        if (signal == SIG_START_REQUEST) host.armed = true; // armed right after the take
    });
    const std::uint64_t t = 1'700'000'000'000;
    const auto loggedNow = [&] { return parseHitLog(event.read("hitlog.txt")).size(); };
    link.queue = {{1, SIG_REMOTE_START, t}, {2, 0, t + 100}};
    int depth = 0, deepest = 0;
    std::vector<std::size_t> loggedAtCommand;
    std::size_t loggedUnderQuestion = 0;
    host.onCommand = [&](int) {
        loggedAtCommand.push_back(loggedNow());
        const struct Depth {
            int& d;
            explicit Depth(int& v) : d(++v) {}
            ~Depth() { --d; }
        } nested(depth);
        deepest = std::max(deepest, depth);
        if (depth > 1) return;
        // The first command's question: the link brings a finish hit and the same START again.
        link.queue.push_back({2, 2, t + 2500});
        link.queue.push_back({1, SIG_REMOTE_START, t + 5000});
        link.queue.push_back({1, SIG_REMOTE_START, t}); // a resend of the first, logged already
        link.queue.push_back({1, SIG_START_REQUEST, t + 6000});
        slices.onSystemEvent(SE_NEW_HITS, 0);
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        loggedUnderQuestion = loggedNow();
    };
    slices.onSystemEvent(SE_NEW_HITS, 0);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(host.commands, (std::vector<std::pair<int, bool>>{{101, false}, {101, false}, {9, false}}));
    EXPECT_EQ(loggedAtCommand, (std::vector<std::size_t>{1, 4, 5})); // each written before its command
    EXPECT_EQ(loggedUnderQuestion, 5u);
    EXPECT_EQ(deepest, 2);
    EXPECT_TRUE(link.queue.empty());
}

// Trouble with the files is a state of the window, never a box: the journal failing and a
// hitlog.txt failing show each on its own, both when both, and the hitlog.txt line says
// the journal keeps its hits only while the journal writes.
TEST_F(SystemEvents, TroubleWithTheFilesIsShownAsLongAsItLastsAndSaysOnlyWhatIsTrue) {
    int changes = 0;
    handler.trouble().setChanged([&] { ++changes; });
    const std::filesystem::path file = "/ev/hitlog.txt";
    handler.trouble().hitLogFailing(file, "Is a directory");
    EXPECT_EQ(handler.trouble().lines(), std::vector<std::string>{hitLogFailingText(file, "Is a directory")});
    EXPECT_NE(handler.trouble().lines()[0].find("их хранит журнал отметок"), std::string::npos);
    handler.onSystemEvent(SE_JOURNAL_FAILING, ENOSPC);
    EXPECT_EQ(handler.trouble().lines(),
              (std::vector<std::string>{journalFailingText(std::strerror(ENOSPC)),
                                        hitLogFailingNoJournalText(file, "Is a directory")}));
    EXPECT_EQ(handler.trouble().lines()[1].find("хранит журнал"), std::string::npos);
    handler.onSystemEvent(SE_JOURNAL_WRITING, 0);
    EXPECT_EQ(handler.trouble().lines(), std::vector<std::string>{hitLogFailingText(file, "Is a directory")});
    handler.trouble().hitLogWritable(file);
    EXPECT_TRUE(handler.trouble().lines().empty());
    EXPECT_EQ(changes, 4);
    // Hits set aside, however often: one line that counts them.
    const std::filesystem::path aside = "/home/hits_of_missing_events.txt";
    handler.trouble().hitsSetAside("CHALLENGES/trial", 2, aside);
    EXPECT_EQ(handler.trouble().lines(), std::vector<std::string>{hitsSetAsideText("CHALLENGES/trial", 2, aside)});
    handler.trouble().hitsSetAside("CHALLENGES/trial", 1, aside);
    EXPECT_EQ(handler.trouble().lines(), std::vector<std::string>{hitsSetAsideText("CHALLENGES/trial", 3, aside)});
    for (const char* event : {"CHALLENGES/a", "CHALLENGES/b", "CHALLENGES/c"})
        handler.trouble().hitsSetAside(event, 1, aside);
    EXPECT_EQ(handler.trouble().lines(),
              std::vector<std::string>{"Папок мероприятий CHALLENGES/trial, CHALLENGES/a, CHALLENGES/b и ещё 1 нет: их "
                                       "отметки (6) записаны в /home/hits_of_missing_events.txt"});
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(SystemEvents, TheHitProcessorIsRequired) {
    EXPECT_THROW(SystemEventHandler(link, host, op, &tree, label, intake, {}), std::invalid_argument);
}

// Stage signals release Block ST while a run is armed (in mode 1 always); the track's
// command signals go to the start controls after the hit is taken, signal 9 with whether a
// run was armed as it was taken.
TEST_F(SystemEvents, StartSignalsReleaseBlockStOrGoToTheStartControlsAfterTheHitIsTaken) {
    struct Row {
        const char* name;
        std::uint32_t signal;
        bool armed;
        unsigned mode;
        int releases;
        std::vector<std::pair<int, bool>> commands;
    } rows[] = {
        {"stage left, armed", 1, true, 0, 1, {}},
        {"stage right, not armed, mode 0: stays down", 3, false, 0, 0, {}},
        {"stage right, not armed, mode 1: released", 3, false, 1, 1, {}},
        {"signal 15, armed", 15, true, 2, 1, {}},
        {"signal 15, not armed, mode 4", 15, false, 4, 0, {}},
        {"start request, armed", 9, true, 0, 0, {{9, true}}},
        {"start request, not armed", 9, false, 0, 0, {{9, false}}},
        {"remote START", 101, false, 0, 0, {{101, false}}},
        {"remote block", 102, true, 0, 0, {{102, true}}},
        {"remote reset, mode 1", 103, false, 1, 0, {{103, false}}},
        {"finish line", 0, true, 1, 0, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        host = FakeHost();
        host.armed = r.armed;
        host.mode = r.mode;
        link.queue = {{1, r.signal, 5000u + r.signal}};
        handler.onSystemEvent(SE_NEW_HITS, 0);
        EXPECT_EQ(host.releases, r.releases);
        EXPECT_EQ(host.commands, r.commands);
        if (!host.calls.empty()) {
            EXPECT_EQ(host.calls.front(), "hit");
        }
    }
}

TEST_F(SystemEvents, AbortedAutomaticStartAsksWhetherToResume) {
    host.armed = true;
    op.yesNoAnswers = {true};
    handler.onSystemEvent(SE_AUTOSTART_ABORTED, 0);
    EXPECT_TRUE(host.armed);
    EXPECT_EQ(link.disarms, 0);
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0], "Процедура старта прервана.\nВозобновить?");
    EXPECT_EQ(op.questionIcons, std::vector{Operator::Icon::Warning});

    op.yesNoAnswers = {false};
    handler.onSystemEvent(SE_AUTOSTART_ABORTED, 0);
    EXPECT_FALSE(host.armed);
    EXPECT_EQ(link.disarms, 1);
}

TEST_F(SystemEvents, StartGivenResentLightsAndChannelLevels) {
    handler.onSystemEvent(SE_START_GIVEN, 0);
    EXPECT_EQ(host.startGiven, 1);
    handler.onSystemEvent(SE_START_RESENT, 0);
    EXPECT_EQ(host.releases, 1);
    handler.onSystemEvent(SE_START_LIGHTS, 0xFFFF2001u); // only the low 16 bits count
    EXPECT_EQ(tree.lamp(0, 0)->color(), lamp::kTreeWhite);
    EXPECT_EQ(tree.lamp(1, 5)->color(), lamp::kTreeGreen);
    EXPECT_EQ(tree.lamp(1, 6)->color(), lamp::kTreeOff);
    link.levels[0] = 7;
    link.levels[125] = 200;
    handler.onSystemEvent(SE_CHANNEL_LEVELS, 0);
    ASSERT_EQ(host.levelCalls.size(), 1u);
    EXPECT_EQ(host.levelCalls[0], link.levels);
    // Unknown codes do nothing.
    handler.onSystemEvent(0, 0);
    handler.onSystemEvent(8, 123);
    EXPECT_EQ(host.releases + int(host.commands.size()) + host.startGiven, 2);
    EXPECT_TRUE(processed.empty());
}

// A failing journal is shown; once it writes again, and whenever the lines of hits taken
// before reach it, hitlog.txt gets what it waits for (with no new hit) and the link hears
// what is logged.
TEST_F(SystemEvents, AFailingJournalIsShownToTheOfficialAndItsEndWritesHitlogTxt) {
    test::TempFolder event;
    intakeHost.folder = event.path();
    intake.loadHitLog();
    std::filesystem::create_directory(event / "hitlog.txt"); // as on a full disk
    handler.onSystemEvent(SE_JOURNAL_FAILING, ENOSPC);
    EXPECT_EQ(handler.trouble().lines(), std::vector<std::string>{journalFailingText(std::strerror(ENOSPC))});
    intake.processHit(2, 0, 1'700'000'000'000ull, HIT_FROM_DEVICE); // a slice took it
    EXPECT_FALSE(intake.hitLogSaved());
    std::filesystem::remove(event / "hitlog.txt"); // room again
    const int logged = link.logged;
    handler.onSystemEvent(SE_JOURNAL_WRITING, 0);
    EXPECT_TRUE(intake.hitLogSaved());
    EXPECT_EQ(parseHitLog(event.read("hitlog.txt")).size(), 1u);
    EXPECT_EQ(link.logged, logged + 1);
    EXPECT_TRUE(handler.trouble().lines().empty());
    handler.onSystemEvent(SE_HITS_ON_DISK, 0);
    EXPECT_EQ(link.logged, logged + 2);
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(SystemEvents, TagAtStartNamesTheRacerOnlyFromTheStartReader) {
    EXPECT_EQ(label->text(), QStringLiteral("--"));
    handler.onSystemEvent(SE_TAG_AT_START, 3u | (77u << 8));
    EXPECT_EQ(host.racerAtStart, 12);
    EXPECT_EQ(label->text(), QStringLiteral("12"));
    handler.onSystemEvent(SE_TAG_AT_START, 5u | (88u << 8)); // node 5: nothing
    EXPECT_EQ(host.racerAtStart, 12);
    EXPECT_EQ(label->text(), QStringLiteral("12"));
    handler.onSystemEvent(SE_TAG_AT_START, 3u | (4321u << 8)); // unknown tag: the tag itself
    EXPECT_EQ(host.racerAtStart, 4321);
    handler.onSystemEvent(SE_TAG_AT_START, 3u); // tag 0
    EXPECT_EQ(host.racerAtStart, 0);
    EXPECT_EQ(label->text(), QStringLiteral("--"));
}

TEST(SystemEventAdapterTest, EventsFromAnotherThreadRunThroughThePoster) {
    std::vector<std::pair<int, std::uint32_t>> got;
    test::ManualPoster poster;
    auto adapter =
        std::make_unique<SystemEventAdapter>(poster, [&](int code, std::uint32_t w) { got.emplace_back(code, w); });
    SystemEventSink sink = adapter->sink();
    std::thread worker([&] {
        sink(SE_NEW_HITS, 0);
        sink(SE_START_LIGHTS, 0x2001);
    });
    worker.join();
    EXPECT_TRUE(got.empty()); // nothing runs inside the link thread's call
    EXPECT_EQ(poster.runPending(), 2u);
    const std::vector<std::pair<int, std::uint32_t>> expected{{SE_NEW_HITS, 0}, {SE_START_LIGHTS, 0x2001}};
    EXPECT_EQ(got, expected);

    // Queued calls and later posts die with the adapter.
    sink(SE_START_GIVEN, 0);
    adapter.reset();
    sink(SE_START_GIVEN, 0);
    EXPECT_EQ(poster.runPending(), 1u);
    EXPECT_EQ(got.size(), 2u);
}

} // namespace
} // namespace velmaro::ui
