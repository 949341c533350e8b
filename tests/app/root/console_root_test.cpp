// The running console as the program builds it: the composition root, its windows
// offscreen, the closed-library test doubles in the program folder and, where a test
// needs the node link, the simulated timing network in a private network namespace
// (VELMARO_NETNS), the simulator in a namespace of its own joined by a veth pair.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "app/root/console_root.h"
#include "app/root/console_test.h"
#include "app/root/velmaro_app.h"
#include "core/app/console.h"
#include "core/app/events.h"
#include "core/app/settings.h"
#include "core/bracket/bracket_pages.h"
#include "core/bracket/final_bracket.h"
#include "core/drag/drag_file.h"
#include "core/drag/drag_run.h"
#include "core/drag/drag_selection.h"
#include "core/drag/fake_drag_host.h"
#include "core/intake/hit_intake.h"
#include "core/lap/lap_host.h"
#include "core/lap/lap_timing.h"
#include "core/link/hit_journal.h"
#include "core/link/node_link.h"
#include "core/platform/files.h"
#include "core/platform/operator.h"
#include "core/platform/program_folder.h"
#include "core/platform/unread_files.h"
#include "core/results/drag_results.h"
#include "fakes/scripted_operator.h"
#include "fakes/sim_network.h"
#include "fakes/temp_folder.h"
#include "fakes/unreadable_file.h"
#include "nodesim/node_simulator.h"
#include "root_test_app.h"
#include "test_event.h"
#include "ui/app/console_application.h"
#include "ui/app/main_form.h"
#include "ui/bracket/form_final.h"
#include "ui/results/rally_results.h"

namespace velmaro::test {
namespace {

using namespace std::chrono_literals;

class ConsoleRootTest : public ::testing::Test {
protected:
    ConsoleRootTest() { port = useTestProgramFolder(home.path()); }
    ~ConsoleRootTest() override {
        ::unsetenv("VELMARO_FAKE_LIBS_LOG");
        ::unsetenv("VELMARO_NODE_PORT");
    }

    // An event "E" in `mode` with two classes and, in the two-lane modes, one prepared run.
    void prepareEvent(unsigned mode) { writeTestEvent(home, mode); }
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::ifstream in(home / "calls.log");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::size_t countCalls(const std::string& prefix) const {
        std::size_t n = 0;
        for (const std::string& line : calls())
            if (line.rfind(prefix, 0) == 0) ++n;
        return n;
    }

    TempFolder home;
    ScriptedOperator op;
    std::uint16_t port = 0;
};

TEST_F(ConsoleRootTest, AHitFromTheNodesReachesDragTxtAndTheResultDocuments) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    prepareEvent(0);
    SimTrack track(TestSlot::network(), port);
    ASSERT_TRUE(track.ok());
    const SimNetwork& net = track.net;
    nodesim::NodeSimulator& sim = track.sim;
    {
        ConsoleRoot root(op);
        root.launch();
        ASSERT_EQ(root.dragRuns().dragRuns().size(), 1u);
        ASSERT_TRUE(eventually([&] { return sim.consoleAddress() == net.consoleAddress(); }));
        ASSERT_TRUE(eventually([&] { return root.nodeLink().gateway().ip == net.simIp(); }));

        const std::uint64_t t = 1'700'000'000'000ULL;
        sim.sendHit(1, 6, t);       // start signal
        sim.sendHit(1, 0, t + 380); // launches
        sim.sendHit(1, 2, t + 420);
        sim.sendHit(5, 0, t + 1900); // 60 ft
        sim.sendHit(5, 2, t + 2000);
        sim.sendHit(4, 0, t + 9900 - 512); // speed trap
        sim.sendHit(4, 2, t + 10400 - 500);
        sim.sendHit(2, 0, t + 9900); // finishes
        sim.sendHit(2, 2, t + 10400);
        ASSERT_TRUE(sim.waitAllAcked(kHangDeadlineMs));
        ASSERT_TRUE(eventually([&] {
            const TDragRaceItem& run = root.dragRuns().dragRuns()[0];
            return run.hits[0].size() == 4 && run.hits[1].size() == 4;
        }));
        ASSERT_TRUE(sim.waitForType(27, 1, kHangDeadlineMs)); // the winner report reached the start node
        // The results thread rebuilt and handed the documents to the exchange library.
        ASSERT_TRUE(eventually([&] { return countCalls("exchange sendData {\"allDragResults\"") > 0; }))
            << ::testing::PrintToString(calls());
        root.shutDown();
    }
    ::unsetenv("VELMARO_LINK_INTERFACES");

    // drag.txt as the console left it holds the run with its figures.
    std::vector<std::string> lines;
    ASSERT_TRUE(readTextLines(home / "CHALLENGES/E/drag.txt", lines).ok());
    std::vector<TDragRaceItem> runs = parseDragFile(lines);
    ASSERT_EQ(runs.size(), 1u);
    const velmaro::test::FakeDragHost settings; // the settings of a new event
    runs[0].recalculate(settings);
    EXPECT_EQ(runs[0].rt, (std::array<int32_t, 2>{380, 420}));
    EXPECT_EQ(runs[0].et, (std::array<int32_t, 2>{9520, 9980}));
    EXPECT_DOUBLE_EQ(runs[0].speed[0], 140.6);
    EXPECT_EQ(runs[0].winner, 0);
    const std::string hitlog = home.read("CHALLENGES/E/hitlog.txt");
    EXPECT_EQ(std::count(hitlog.begin(), hitlog.end(), '\n'), 9);
}

// The console's start-up and shut-down as the program runs them, seen through the closed
// libraries' log: the controller is made and "INIT" sent while the main window is
// created; the open event loads on the first showing only (its race information goes to
// the exchange), once every window exists; closing destroys the controller and sends
// "DEINIT" last, after which the node link takes no command.
TEST_F(ConsoleRootTest, StartUpAndShutDownInTheirOrder) {
    prepareEvent(0);
    const auto lifecycle = [&] {
        std::vector<std::string> lines;
        for (const std::string& line : calls()) {
            for (const char* step :
                 {"scoreboard create", "scoreboard delete", "exchange sendData INIT", "exchange sendData DEINIT"})
                if (line.rfind(step, 0) == 0) lines.push_back(line);
            if (line.ends_with(" race_info")) lines.push_back("race_info");
        }
        return lines;
    };
    ConsoleRoot root(op);
    root.launch();
    const std::string window = std::to_string(reinterpret_cast<long long>(root.console().mainWindow.window()));
    EXPECT_EQ(lifecycle(), (std::vector<std::string>{"scoreboard create window=" + window,
                                                     "exchange sendData INIT " + window + " ", "race_info"}));
    EXPECT_NE(root.console().scoreboard, nullptr);
    EXPECT_EQ(root.dragRuns().dragRuns().size(), 1u);
    EXPECT_EQ(root.mainForm()->DragPageControl->count(), 3); // the runs and one page per class
    root.mainForm()->hide();
    root.mainForm()->show(); // not loaded again
    EXPECT_EQ(lifecycle().size(), 3u);

    root.mainForm()->close();
    EXPECT_EQ(lifecycle(),
              (std::vector<std::string>{"scoreboard create window=" + window, "exchange sendData INIT " + window + " ",
                                        "race_info", "scoreboard delete", "exchange sendData DEINIT 0 "}));
    EXPECT_EQ(root.console().scoreboard, nullptr);
    EXPECT_FALSE(root.console().exchange.loaded());
    EXPECT_FALSE(root.console().mainWindow.attached());
    // The link has stopped: its users' commands do nothing and it shows no node.
    NodeLink& link = root.nodeLink();
    link.sendStartCommand(MSG_START_TWO_LANE, 1, 1);
    link.radioResetBoards();
    EXPECT_TRUE(link.nodes().empty());
    root.shutDown();
}

// The lap timing is built before the windows and outlives them: while the main window is
// being destroyed its host sees no main window, and its grid calls reach none.
TEST_F(ConsoleRootTest, TheLapHostLetsGoOfTheMainWindowBeforeItIsDestroyed) {
    prepareEvent(1);
    ConsoleRoot root(op);
    root.launch();
    LapHost& host = root.lapTiming().host();
    bool destroyed = false;
    const ui::TMainForm* seen = root.mainForm();
    QObject::connect(root.mainForm(), &QObject::destroyed, [&] {
        destroyed = true;
        seen = root.mainForm();
        // Each of these read the dead window's lap grid before.
        EXPECT_FALSE(host.blockStDown());
        EXPECT_EQ(host.gridCurrentRow(), 0);
        host.setGridCurrentRow(0);
        host.setGridRowCount(3);
        host.setOnCourseListCount(1);
        host.repaintGrid();
    });
    root.shutDown();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(seen, nullptr);
}

// A journal of many hits left by a stop is replayed after the first event load in the
// window's slices: the event loop turns (a timer fires) while it runs, and the journal holds
// no hit to feed again once hitlog.txt holds every hit.
TEST_F(ConsoleRootTest, AJournalLeftByAStopIsReplayedWhileTheWindowKeepsAnswering) {
    prepareEvent(0);
    constexpr std::size_t kHits = 50'000;
    std::string journal;
    for (std::size_t i = 0; i < kHits; ++i) // node 3: the run refuses them, hitlog.txt logs them
        journal += "3," + std::to_string(i % 2 * 2) + "," + std::to_string(1'700'000'000'000 + 3 * i) + "\n";
    home.write(ConsoleRoot::kHitJournalFile, journal);
    ConsoleRoot root(op);
    std::vector<std::size_t> seen; // the hit list's size at each tick of a window timer
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { seen.push_back(root.hitIntake().hitList().size()); });
    timer.start(0);
    root.launch();
    ASSERT_TRUE(eventually([&] { return root.hitIntake().hitList().size() == kHits; }));
    timer.stop();
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](std::size_t n) { return n > 0 && n < kHits; }))
        << "no tick of the timer while the journal was replayed";
    EXPECT_TRUE(eventually([&] { return HitJournal::read(home / ConsoleRoot::kHitJournalFile).empty(); }));
    std::string hitlog;
    ASSERT_TRUE(readFile(home / "CHALLENGES/E/hitlog.txt", hitlog).ok());
    EXPECT_EQ(parseHitLog(hitlog).size(), kHits);
    root.shutDown();
}

// A replay under way goes on through a reload of the same event (the registration window
// closed): the journal is not read again, the replay not started over. Leaving the event
// then finishes it in slices while the window answers (a timer fires), with a question
// open so that START and NEXT wait; the mode changes after it.
TEST_F(ConsoleRootTest, AReplayGoesOnThroughAReloadAndIsFinishedInSlicesBeforeTheEventIsLeft) {
    prepareEvent(0);
    constexpr std::size_t kHits = 200'000; // some 20 slices
    std::string journal;
    for (std::size_t i = 0; i < kHits; ++i)
        journal += "3," + std::to_string(i % 2 * 2) + "," + std::to_string(1'700'000'000'000 + 3 * i) + "\n";
    home.write(ConsoleRoot::kHitJournalFile, journal);
    ConsoleRoot root(op);
    const auto size = [&] { return root.hitIntake().hitList().size(); };
    const auto journalReads = [&] {
        return std::count_if(op.logLines.begin(), op.logLines.end(),
                             [](const std::string& line) { return line.starts_with("Журнал отметок: "); });
    };
    // A window timer reloads the event early in the replay, then changes the mode once the
    // replay has gone on; a second one notes what it sees while the finish runs.
    std::size_t reloadedAt = 0;
    bool changed = false;
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, [&] {
        if (reloadedAt == 0 && size() > 0 && size() < kHits / 4) {
            reloadedAt = size();
            loadEvent(root.console(), root);
            EXPECT_EQ(journalReads(), 1);
        } else if (reloadedAt > 0 && !changed && size() > reloadedAt && size() < kHits / 2) {
            changed = true;
            root.mainForm()->modeItems[2]->trigger();
            EXPECT_EQ(size(), kHits); // all in before the mode changed
        }
    });
    std::vector<std::pair<std::size_t, std::string>> seen; // hit list size and open question at each tick
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout,
                     [&] { seen.emplace_back(size(), root.questionDesk().openQuestionCaption()); });
    steps.start(0);
    watch.start(0);
    root.launch();
    ASSERT_TRUE(eventually([&] { return changed; })) << "reloaded at " << reloadedAt << ", " << size() << " in";
    steps.stop();
    watch.stop();
    EXPECT_EQ(root.console().raceMode, 2u);
    EXPECT_EQ(size(), kHits);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const auto& tick) {
        return tick.first < kHits && tick.second == "Внесение отметок журнала";
    })) << "no tick of the timer while the replay was finished";
    EXPECT_FALSE(root.questionDesk().questionOpen());
    EXPECT_EQ(journalReads(), 1);
    EXPECT_TRUE(eventually([&] { return HitJournal::read(home / ConsoleRoot::kHitJournalFile).empty(); }));
    root.shutDown();
}

// A hitlog.txt that cannot be read (a folder) does not stop the event's load: the runs and
// classes are loaded, nothing is shown, and hitlog.txt counts as not saved (the link's
// journal keeps the hits taken).
TEST_F(ConsoleRootTest, AnUnreadableHitLogDoesNotStopTheEventLoad) {
    prepareEvent(0);
    std::filesystem::create_directory(home / "CHALLENGES/E/hitlog.txt");
    ConsoleRoot root(op);
    root.launch();
    EXPECT_TRUE(op.shown.empty()) << ::testing::PrintToString(op.shown);
    EXPECT_EQ(root.dragRuns().dragRuns().size(), 1u);
    EXPECT_EQ(root.mainForm()->DragPageControl->count(), 3);
    const std::vector<std::string> lines = calls();
    EXPECT_TRUE(
        std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with(" race_info"); }));
    EXPECT_TRUE(root.hitIntake().hitList().empty());
    root.hitIntake().processHit(3, 0, 1'700'000'000'000, HIT_FROM_DEVICE); // the run refuses node 3
    EXPECT_FALSE(root.hitIntake().hitLogSaved());
    root.shutDown();
}

// The event's classes.txt and racers.txt that cannot be read (pipes in their place) leave
// the event without class pages and the run's lanes without classes; once they can be
// read again, the event is loaded again, as the registration window's closing loads it:
// the pages are made and the lanes take their racers' classes.
TEST_F(ConsoleRootTest, ClassesAndRacersReadAgainReloadTheEvent) {
    struct Forget {
        ~Forget() { forgetAllUnread(); }
    } forget;
    prepareEvent(0);
    std::map<std::string, std::string> kept;
    for (const char* name : {"classes.txt", "racers.txt"}) {
        const std::filesystem::path file = home / "CHALLENGES/E" / name;
        kept[name] = home.read(std::string("CHALLENGES/E/") + name);
        std::filesystem::remove(file);
        ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    }
    ConsoleRoot root(op);
    root.launch();
    EXPECT_TRUE(isUnread(home / "CHALLENGES/E/racers.txt"));
    EXPECT_EQ(root.mainForm()->DragPageControl->count(), 1);
    ASSERT_EQ(root.dragRuns().dragRuns().size(), 1u);
    EXPECT_EQ(root.dragRuns().dragRuns()[0].classId[0], -1);

    for (const auto& [name, text] : kept) {
        std::filesystem::remove(home / "CHALLENGES/E" / name);
        home.write("CHALLENGES/E/" + name, text);
    }
    EXPECT_TRUE(retryUnreadFiles());
    EXPECT_TRUE(unreadFiles().empty());
    ASSERT_EQ(root.mainForm()->DragPageControl->count(), 3);
    EXPECT_EQ(root.mainForm()->DragPageControl->tabText(1).toStdString(), "ТОП - Стрит");
    ASSERT_EQ(root.dragRuns().dragRuns().size(), 1u);
    EXPECT_EQ(root.dragRuns().dragRuns()[0].classId[0], 0);
    EXPECT_EQ(root.dragRuns().dragRuns()[0].classId[1], 1);
    for (const auto& [name, text] : kept) EXPECT_EQ(home.read("CHALLENGES/E/" + name), text);
    root.shutDown();
}

// A change of the runs in the running console reaches the results window: the results
// worker the root runs rebuilds, and the rebuild comes back to the main thread.
TEST_F(ConsoleRootTest, AChangeOfTheRunsReachesTheResultsWindow) {
    prepareEvent(0);
    ConsoleRoot root(op);
    root.launch();
    ASSERT_EQ(root.dragRuns().dragRuns().size(), 1u);
    const auto numbers = [](const std::string& title) {
        std::vector<int> out;
        for (const auto& row : resultsBlock(title)) out.push_back(row.first);
        return out;
    };
    EXPECT_TRUE(numbers("Стрит").empty());

    TDragRaceItem& run = root.dragRuns().dragRuns()[0];
    run.et = {9520, 9980};
    run.rt = {380, 420};
    run.dirtyTime = {9900, 10400};
    root.dragResults().notifyResultsThread(root.dragRuns());
    EXPECT_TRUE(
        eventually([&] { return numbers("Стрит") == std::vector<int>{12} && numbers("Pro") == std::vector<int>{7}; }));
    root.shutDown();
}

TEST_F(ConsoleRootTest, AnExceptionInAHandlerIsReportedAndTheWindowGoesOn) {
    prepareEvent(0);
    ConsoleRoot root(op);
    root.launch();
    QTimer::singleShot(0, [] { throw std::runtime_error("сбой обработчика"); });
    QTest::qWait(20);
    ASSERT_FALSE(op.shown.empty());
    EXPECT_EQ(op.shown.back(), "сбой обработчика");
    // The window still answers: a mode change from the menu takes effect.
    root.mainForm()->modeItems[2]->trigger();
    EXPECT_EQ(root.console().raceMode, 2u);
}

TEST_F(ConsoleRootTest, QuestionButtonsAreInRussian) {
    app();
    QMessageBox box(QMessageBox::Question, "Вопрос", "Продолжить?", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&').toStdString(), "Да");
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&').toStdString(), "Нет");
}

TEST_F(ConsoleRootTest, InvertingTheScoreboardSendsBothLanesAgain) {
    prepareEvent(0);
    ConsoleRoot root(op);
    root.launch();
    ASSERT_EQ(root.dragRuns().currentRunIndex(), 0);
    root.dragRuns().dragRuns()[0].et = {9520, 9980};
    const std::size_t before = countCalls("scoreboard showLane");
    root.mainForm()->mInvertScoreboard->trigger();
    std::vector<std::string> lanes;
    for (const std::string& line : calls())
        if (line.rfind("scoreboard showLane", 0) == 0) lanes.push_back(line);
    ASSERT_EQ(lanes.size(), before + 2);
    // Inverted: the left lane (racer 12) now shows on board lane 2, the right one on lane 1.
    EXPECT_EQ(lanes[before].substr(0, 29), "scoreboard showLane 1 2 12 95");
    EXPECT_EQ(lanes[before + 1].substr(0, 28), "scoreboard showLane 1 1 7 99");
    EXPECT_NE(home.read("velmaro.ini").find("InvertScoreboard:1\n"), std::string::npos);

    // The current run deleted: the last run is sent again all the same.
    root.dragRuns().currentRunIndex() = -1;
    root.mainForm()->mInvertScoreboard->trigger();
    EXPECT_EQ(countCalls("scoreboard showLane"), before + 4);
}

TEST_F(ConsoleRootTest, AClickOnAPairWithoutARunClearsTheRunSelection) {
    prepareEvent(0);
    ConsoleRoot root(op);
    root.launch();
    auto* page = qobject_cast<TformFinal*>(root.mainForm()->DragPageControl->widget(1));
    ASSERT_NE(page, nullptr);
    const auto bracket = std::make_shared<TFinalBracket>(4, BRACKET_SINGLE, 0, 2, "Стрит");
    page->setBracket(bracket);
    TFinalRect rect;
    {
        auto lock = page->pages().lockBrackets();
        const TFinalPair* pair = bracket->upperRound(0)->pair(0);
        ASSERT_EQ(pair->run.runId, 0);
        rect = pair->rect;
    }
    root.dragRuns().selectedRun() = 0;
    root.dragRuns().selectedLane() = SELECTED_LANE_WHOLE_RUN;
    page->pbFinalBracketMouseDown(Qt::LeftButton, (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    EXPECT_EQ(root.dragRuns().selectedRun(), -1);
}

TEST_F(ConsoleRootTest, SettingsHoldOneFinalCountLinePerClassPage) {
    prepareEvent(0);
    ConsoleRoot root(op);
    root.launch();
    ASSERT_EQ(root.mainForm()->DragPageControl->count(), 3); // runs + two class pages
    EXPECT_EQ(root.mainForm()->DragPageControl->tabText(1).toStdString(), "ТОП - Стрит");
    EXPECT_EQ(root.mainForm()->DragPageControl->tabText(2).toStdString(), "ТОП - Pro");
    root.mainForm()->mPrintBoth->trigger(); // any change of a setting rewrites the file
    const std::string ini = home.read("velmaro.ini");
    std::size_t lines = 0;
    for (std::size_t pos = 0; (pos = ini.find("\nFinalCount:", pos)) != std::string::npos; ++pos) ++lines;
    EXPECT_EQ(lines, 2u) << ini;
}

} // namespace
} // namespace velmaro::test

namespace velmaro::test {
namespace {

TEST_F(ConsoleRootTest, ClassSplitInLapModeAsksFirst) {
    prepareEvent(1);
    ConsoleRoot root(op);
    root.launch();
    const std::string racers = home.read("CHALLENGES/E/racers.txt");
    op.yesNoAnswers = {false};
    root.mainForm()->N12->trigger();
    ASSERT_FALSE(op.shown.empty());
    EXPECT_EQ(op.shown.back(), "Эта операция изменит разбивку на классы.\r\nПродолжить?");
    EXPECT_EQ(op.questionIcons.back(), Operator::Icon::Warning);
    EXPECT_EQ(home.read("CHALLENGES/E/racers.txt"), racers); // No: nothing moved
}


// A velmaro.ini that is there but cannot be read: the console starts on the day's event,
// the red line and the log name the file, nothing is written over it; once it reads, its
// event opens and the line goes, and the close writes it with its settings.
TEST_F(ConsoleRootTest, AnUnreadSettingsFileIsShownNeverWrittenAndReadOnceItCanBe) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    prepareEvent(0);
    const std::string settings = home.read("velmaro.ini");
    {
        ConsoleRoot root(op);
        QLabel* trouble = nullptr;
        {
            Unreadable unreadable(home / "velmaro.ini");
            ASSERT_TRUE(unreadable.ok());
            root.launch();
            trouble = root.mainForm()->lFileTrouble;
            EXPECT_NE(root.console().eventName, "E");
            EXPECT_TRUE(eventually([&] {
                return trouble->isVisibleTo(root.mainForm()) && trouble->text().contains("velmaro.ini не прочитан");
            }));
            EXPECT_TRUE(std::any_of(op.logLines.begin(), op.logLines.end(),
                                    [](const std::string& l) { return l.find("velmaro.ini не прочитан") != l.npos; }));
            root.console().speedTrapDistance = 30.0f; // a setting changed: not kept
            saveSettings(root.console(), root);
        }
        EXPECT_EQ(home.read("velmaro.ini"), settings);
        ASSERT_TRUE(eventually([&] { return root.console().eventName == "E"; }));
        EXPECT_TRUE(eventually([&] { return !trouble->isVisibleTo(root.mainForm()); }));
        EXPECT_EQ(root.dragRuns().dragRuns().size(), 1u);
        root.shutDown();
    }
    EXPECT_NE(home.read("velmaro.ini").find("EventName:E\n"), std::string::npos);
}

} // namespace
} // namespace velmaro::test
