// The node link's journal at the next start of the console, through the real root: its
// hits go into the event that took them and into no other, whatever event is open, and a
// command of the track read back from it is only logged, never run again.
#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/root/console_root.h"
#include "core/app/console.h"
#include "core/app/events.h"
#include "core/drag/drag_runs.h"
#include "core/intake/hit_intake.h"
#include "core/link/hit_journal.h"
#include "core/link/node_link.h"
#include "core/link/system_interface.h"
#include "core/platform/files.h"
#include "fakes/scripted_operator.h"
#include "fakes/temp_folder.h"
#include "nodesim/node_simulator.h"
#include "root_test_app.h"
#include "test_event.h"
#include "ui/app/main_form.h"

namespace velmaro::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kT = 1'700'000'000'000ULL;

class JournalRestartTest : public ::testing::Test {
protected:
    JournalRestartTest() {
        port = useTestProgramFolder(home.path());
        for (const char* name : {"trial", "other"}) {
            fs::create_directories(home / "CHALLENGES" / name);
            home.write(std::string("CHALLENGES/") + name + "/classes.txt", "0:Стрит\t0,0,0\n");
            home.write(std::string("CHALLENGES/") + name + "/racers.txt",
                       "12,Иванов,ВАЗ,Москва,1:0,,,0,{A},1\n7,Петров,ГАЗ,Тула,1:0,,,0,{B},1\n");
        }
        opens("trial");
    }
    ~JournalRestartTest() override {
        ::unsetenv("VELMARO_FAKE_LIBS_LOG");
        ::unsetenv("VELMARO_NODE_PORT");
        ::unsetenv("VELMARO_LINK_INTERFACES");
    }
    // The event the next start opens (drag mode).
    void opens(const std::string& event) { home.write("velmaro.ini", "EventName:" + event + "\nMode:0\n"); }
    fs::path hitlog(const std::string& event) const { return home / "CHALLENGES" / event / "hitlog.txt"; }
    std::vector<THitRecord> logged(const std::string& event) const {
        return fs::is_regular_file(hitlog(event)) ? parseHitLog(home.read("CHALLENGES/" + event + "/hitlog.txt"))
                                                  : std::vector<THitRecord>{};
    }
    void openEventNamed(ConsoleRoot& root, const std::string& event) {
        openEvent(root.console(), root, home / "CHALLENGES" / event, op);
    }
    // Starts `root` on `track`; node 5 sends three hits from `t` on, 100 ms apart, and the
    // console acknowledges and takes them.
    void takeThreeHits(ConsoleRoot& root, SimTrack& track, std::uint64_t t) {
        ASSERT_TRUE(track.ok());
        root.launch();
        ASSERT_TRUE(eventually([&] { return root.nodeLink().gateway().ip == track.net.simIp(); }));
        for (int i = 0; i < 3; ++i) track.sim.sendHit(5, 0, t + 100u * unsigned(i));
        ASSERT_TRUE(eventually([&] { return track.sim.waitAllAcked(0) && root.hitIntake().hitList().size() == 3; }));
    }
    static bool holds(const std::vector<THitRecord>& records, int node, int signal, std::uint64_t time) {
        return std::count_if(records.begin(), records.end(), [&](const THitRecord& r) {
                   return r.node == node && r.signal == signal && r.time() == time;
               }) == 1;
    }

    TempFolder home;
    ScriptedOperator op;
    std::uint16_t port = 0;
};

// The console was killed with a START of the track acknowledged, and hits after it, that
// hitlog.txt never got: at the next start they are logged, and no command runs (no
// prompt, no start command, no run, no block of the start).
TEST_F(JournalRestartTest, ACommandOfTheTrackReadBackFromTheJournalIsOnlyLogged) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    SimTrack track(TestSlot::network(), port);
    ASSERT_TRUE(track.ok());
    std::string journal;
    for (const TSignalHit& h : std::vector<TSignalHit>{
             {1, SIG_REMOTE_START, kT}, {2, 0, kT + 2500}, {1, SIG_REMOTE_BLOCK, kT + 3000}, {1, SIG_START_REQUEST, kT + 3500}})
        journal += HitJournal::line(h);
    home.write(ConsoleRoot::kHitJournalFile, journal);
    {
        ConsoleRoot root(op);
        root.launch();
        ASSERT_TRUE(eventually([&] { return logged("trial").size() == 4; }));
        EXPECT_FALSE(track.sim.waitForType(24, 1, 1500));
        EXPECT_TRUE(op.shown.empty()) << ::testing::PrintToString(op.shown);
        EXPECT_TRUE(root.dragRuns().dragRuns().empty());
        EXPECT_FALSE(root.mainForm()->bBlockSt->isChecked());
        for (const char* line : {"Сигнал 101 (СТАРТ) узла 1 с прошлого запуска не выполнен",
                                 "Сигнал 102 (блокировка старта) узла 1 с прошлого запуска не выполнен",
                                 "Сигнал 9 (СТАРТ блока старта) узла 1 с прошлого запуска не выполнен"})
            EXPECT_NE(std::find(op.logLines.begin(), op.logLines.end(), line), op.logLines.end()) << line;
        root.shutDown();
    }
    EXPECT_TRUE(holds(logged("trial"), 1, SIG_REMOTE_START, kT));
    EXPECT_TRUE(holds(logged("trial"), 2, 0, kT + 2500));
}

// trial's hitlog.txt cannot be written: the hits it took stay in the journal. At the next
// start they go into trial's hitlog.txt once it can be written, never into other's,
// whether the start opens trial and the official then opens other, or opens other at once.
TEST_F(JournalRestartTest, TheJournalsHitsGoOnlyIntoTheEventThatTookThem) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    for (const bool startInTrial : {true, false}) {
        SCOPED_TRACE(startInTrial ? "the start opens trial, then other" : "the start opens other");
        fs::remove_all(hitlog("trial"));
        fs::remove_all(hitlog("other"));
        fs::remove(home / ConsoleRoot::kHitJournalFile);
        fs::create_directory(hitlog("trial")); // neither written nor read
        opens("trial");
        const std::uint64_t t = kT + (startInTrial ? 0 : 60'000);
        {
            SimTrack track(TestSlot::network(), port);
            ConsoleRoot root(op);
            ASSERT_NO_FATAL_FAILURE(takeThreeHits(root, track, t));
            EXPECT_FALSE(root.hitIntake().hitLogSaved());
            root.shutDown(); // as a kill leaves it: the journal keeps the three
        }
        opens(startInTrial ? "trial" : "other");
        // The journal's lines and notes, and the settings file, as they change.
        std::mutex changesLock;
        std::vector<std::string> changes;
        setFileChangeObserver([&](const FileChange& c) {
            const std::string name = c.path.filename().string();
            if (name != ConsoleRoot::kHitJournalFile && name.rfind("velmaro.ini", 0) != 0) return;
            const std::lock_guard<std::mutex> lock(changesLock);
            changes.push_back((name == "velmaro.ini" || name.rfind("velmaro.ini", 0) == 0 ? "ini " : "journal ") +
                              std::to_string(int(c.kind)));
        });
        {
            ConsoleRoot root(op);
            root.launch();
            ASSERT_TRUE(eventually([&] { return !root.hitIntake().replayPending(); }));
            if (startInTrial) {
                openEventNamed(root, "other");
                // The notes naming trial as the hits' event were on the disk before the
                // settings file named other for the next start.
                const std::lock_guard<std::mutex> lock(changesLock);
                const auto ini = std::find_if(changes.rbegin(), changes.rend(),
                                              [](const std::string& c) { return c.starts_with("ini "); });
                ASSERT_NE(ini, changes.rend());
                const auto written = std::find(ini, changes.rend(), "journal " + std::to_string(int(FileChange::Kind::Write)));
                const auto flushed = std::find(ini, changes.rend(), "journal " + std::to_string(int(FileChange::Kind::Flush)));
                EXPECT_TRUE(written != changes.rend() && flushed < written) << ::testing::PrintToString(changes);
            }
            for (int i = 0; i < 20; ++i) QTest::qWait(5);
            EXPECT_TRUE(logged("other").empty()) << home.read("CHALLENGES/other/hitlog.txt");
            EXPECT_FALSE(root.hitIntake().hitLogSaved()); // the journal still keeps them

            fs::remove(hitlog("trial"));
            openEventNamed(root, "trial");
            const std::vector<THitRecord> trial = logged("trial");
            EXPECT_EQ(trial.size(), 3u);
            for (int i = 0; i < 3; ++i) EXPECT_TRUE(holds(trial, 5, 0, t + 100u * unsigned(i))) << i;
            EXPECT_TRUE(root.hitIntake().hitLogSaved());
            root.shutDown();
        }
        setFileChangeObserver({});
        EXPECT_TRUE(logged("other").empty());
    }
}

// hitlog.txt that cannot be written (a folder in its place at the start) is shown in the
// main window as long as it lasts, never in a box. A finish and a block of the start are
// acknowledged meanwhile; once the file's place is free it is made again in the same
// session, with both hits and no further hit, the window no longer shows it and the
// journal is marked done.
TEST_F(JournalRestartTest, AHitlogTxtThatCannotBeWrittenIsShownInTheWindowAndMadeAgainWithNoHit) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    fs::create_directory(hitlog("trial"));
    SimTrack track(TestSlot::network(), port);
    ASSERT_TRUE(track.ok());
    ConsoleRoot root(op);
    root.launch();
    ASSERT_TRUE(eventually([&] { return root.nodeLink().gateway().ip == track.net.simIp(); }));
    track.sim.sendHit(2, 0, kT);
    track.sim.sendHit(1, SIG_REMOTE_BLOCK, kT + 500);
    ASSERT_TRUE(eventually([&] { return track.sim.waitAllAcked(0) && root.hitIntake().hitList().size() == 2; }));
    QLabel* trouble = root.mainForm()->lFileTrouble;
    const std::string failing = "Файл отметок не записывается: " + hitlog("trial").string();
    ASSERT_TRUE(eventually([&] { return trouble->text().toStdString().starts_with(failing); }));
    EXPECT_TRUE(trouble->isVisibleTo(root.mainForm()));

    fs::remove(hitlog("trial"));
    ASSERT_TRUE(eventually([&] { return logged("trial").size() == 2; }, std::chrono::seconds(60)));
    EXPECT_TRUE(holds(logged("trial"), 2, 0, kT));
    EXPECT_TRUE(holds(logged("trial"), 1, SIG_REMOTE_BLOCK, kT + 500));
    EXPECT_TRUE(eventually([&] { return !trouble->isVisibleTo(root.mainForm()); }));
    EXPECT_NE(std::find(op.logLines.begin(), op.logLines.end(), "Файл отметок снова записывается: " + hitlog("trial").string()),
              op.logLines.end());
    EXPECT_TRUE(eventually([&] { return HitJournal::read(home / ConsoleRoot::kHitJournalFile).empty(); }));
    EXPECT_TRUE(op.shown.empty()) << ::testing::PrintToString(op.shown);
    root.shutDown();
}

// trial's hitlog.txt cannot be written, and the official opens other, then trial's folder
// is deleted: with no hit coming, trial's hits go to the program folder's set-aside file,
// and the window no longer says trial's hitlog.txt keeps failing, only where its hits went.
TEST_F(JournalRestartTest, AHitlogTxtWhoseEventIsGoneIsNoLongerShownAsFailing) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    fs::create_directory(hitlog("trial"));
    SimTrack track(TestSlot::network(), port);
    ConsoleRoot root(op);
    ASSERT_NO_FATAL_FAILURE(takeThreeHits(root, track, kT));
    QLabel* trouble = root.mainForm()->lFileTrouble;
    const std::string failing = "Файл отметок не записывается: " + hitlog("trial").string();
    ASSERT_TRUE(eventually([&] { return trouble->text().toStdString().starts_with(failing); }));
    openEventNamed(root, "other");
    fs::remove_all(home / "CHALLENGES" / "trial");
    const std::string aside =
        "Папки мероприятия CHALLENGES/trial нет: его отметки (3) записаны в " + (home / kSetAsideFile).string();
    EXPECT_TRUE(eventually([&] { return trouble->text().toStdString() == aside; })) << trouble->text().toStdString();
    const std::string lines = home.read(kSetAsideFile);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
    EXPECT_EQ(lines.rfind("CHALLENGES/trial,5,0,", 0), 0u) << lines;
    EXPECT_TRUE(logged("other").empty());
    root.shutDown();
}

// The journal names as its hit's event one whose folder can never hold a hitlog.txt: the
// start sets the hit aside as a deleted event's, and no other event gets it; the journal
// is marked done, and the window says so once, with no line of a failing hitlog.txt. The
// next start finds nothing left to set aside or to show.
TEST_F(JournalRestartTest, AJournalHitOfAnEventThatCanNeverBeWrittenIsSetAside) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    const fs::path journal = home / ConsoleRoot::kHitJournalFile, aside = home / kSetAsideFile;
    const struct {
        const char* what;
        std::string event;
        bool file; // a file stands where the folder was
    } cases[] = {
        {"a file in the folder's place", "filed", true},
        {"a name too long for the file system", std::string(300, 'x'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(journal);
        fs::remove(aside);
        if (c.file) home.write("CHALLENGES/" + c.event, "not a folder\n");
        {
            HitJournal j(journal);
            ASSERT_TRUE(j.open());
            ASSERT_TRUE(j.append({5, 0, kT}));
            ASSERT_TRUE(j.appendTaken((home / "CHALLENGES" / c.event).string(), {{5, 0, kT}}));
        }
        const std::string name = "CHALLENGES/" + c.event;
        for (const bool first : {true, false}) {
            SCOPED_TRACE(first ? "the start after the journal" : "the next start");
            ConsoleRoot root(op);
            root.launch();
            QLabel* trouble = root.mainForm()->lFileTrouble;
            if (first) {
                const std::string said = hitsSetAsideText(name, 1, aside);
                EXPECT_TRUE(eventually([&] { return trouble->text().toStdString() == said; }, std::chrono::seconds(60)))
                    << trouble->text().toStdString();
                EXPECT_TRUE(eventually([&] { return HitJournal::read(journal).empty(); }));
            } else {
                for (int i = 0; i < 20; ++i) QTest::qWait(5);
                EXPECT_FALSE(trouble->isVisibleTo(root.mainForm())) << trouble->text().toStdString();
            }
            const std::string lines = fs::exists(aside) ? home.read(kSetAsideFile) : std::string();
            EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
            EXPECT_EQ(lines.rfind(name + ",5,0,1700000000,0,", 0), 0u) << lines;
            EXPECT_TRUE(logged("trial").empty());
            root.shutDown();
        }
    }
}

// The console is killed with hits acknowledged in trial that the window had not taken yet
// (its slices held), and the next start opens other: trial's hitlog.txt gets each of them
// once, with the time the link took it, and other's none.
TEST_F(JournalRestartTest, HitsAcknowledgedInAnEventAndNotTakenGoToThatEventAfterAKill) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    const fs::path journal = home / ConsoleRoot::kHitJournalFile, atKill = home / "at_kill.txt";
    {
        SimTrack track(TestSlot::network(), port);
        ASSERT_TRUE(track.ok());
        ConsoleRoot root(op);
        root.launch();
        ASSERT_TRUE(eventually([&] { return root.nodeLink().gateway().ip == track.net.simIp(); }));
        root.holdHits(); // the window takes none of them
        for (int i = 0; i < 3; ++i) track.sim.sendHit(5, 0, kT + 100u * unsigned(i));
        ASSERT_TRUE(eventually([&] { return track.sim.waitAllAcked(0); }));
        EXPECT_TRUE(root.hitIntake().hitList().empty());
        fs::copy_file(journal, atKill); // all a kill leaves
        root.releaseHits();
        root.shutDown();
    }
    fs::rename(atKill, journal);
    const HitJournal::Contents killed = HitJournal::readAll(journal);
    ASSERT_EQ(killed.hits.size(), 3u);
    fs::remove_all(hitlog("trial"));
    opens("other");
    SimTrack track(TestSlot::network(), port);
    ASSERT_TRUE(track.ok());
    ConsoleRoot root(op);
    root.launch();
    ASSERT_TRUE(eventually([&] { return logged("trial").size() == 3; }));
    const std::vector<THitRecord> trial = logged("trial");
    for (std::size_t k = 0; k < killed.hits.size(); ++k) {
        const TSignalHit& h = killed.hits[k];
        ASSERT_TRUE(holds(trial, int(h.node), int(h.signal), h.time)) << k;
        const auto it = std::find_if(trial.begin(), trial.end(), [&](const THitRecord& r) { return r.hit() == h; });
        EXPECT_NE(killed.arrivals[k], 0u);
        EXPECT_EQ(it->arrival, killed.arrivals[k]) << k;
    }
    for (int i = 0; i < 20; ++i) QTest::qWait(5);
    EXPECT_TRUE(logged("other").empty()) << home.read("CHALLENGES/other/hitlog.txt");
    EXPECT_TRUE(root.hitIntake().hitList().empty());
    root.shutDown();
}

// A node whose acknowledgement was lost on the radio sends its hits again, with the same
// node times, after the official has opened another event, or after a restart into
// another event (an orderly one, or a kill: whatever the journal held at that moment),
// also when the hits were stamped long before their taking (a node back with its buffer):
// they are acknowledged and dropped at the link, never taken or logged in the other event,
// and a command of the track among them never runs twice.
TEST_F(JournalRestartTest, ARepeatOfANodeIsTakenOnceWhateverEventIsOpen) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    enum class Then { OpenEvent, Restart, Kill };
    const struct {
        const char* what;
        Then then;
        std::uint64_t age; // how long before their taking the node stamped the hits
    } cases[] = {
        {"File → Open event other", Then::OpenEvent, 60'000},
        {"a restart into other", Then::Restart, 0},
        {"a kill, then a start into other", Then::Kill, 0},
        {"a late node's hits, a kill, then a start into other", Then::Kill, 59 * 60'000},
        {"a late node's hits, a restart into other", Then::Restart, 59 * 60'000 + 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool restart = c.then != Then::OpenEvent;
        fs::remove_all(hitlog("trial"));
        fs::remove_all(hitlog("other"));
        fs::remove(home / ConsoleRoot::kHitJournalFile);
        opens("trial");
        // Node times of now, or of a node's buffer (the nodes' clocks are set from the console's).
        const std::uint64_t t = LinkEnvironment().nowMs() / 1000 * 1000 - c.age;
        auto track = std::make_unique<SimTrack>(TestSlot::network(), port);
        auto root = std::make_unique<ConsoleRoot>(op);
        ASSERT_TRUE(track->ok());
        root->launch();
        ASSERT_TRUE(eventually([&] { return root->nodeLink().gateway().ip == track->net.simIp(); }));
        track->sim.sendHit(2, 0, t);
        track->sim.sendHit(1, SIG_REMOTE_BLOCK, t + 500);
        ASSERT_TRUE(eventually([&] { return track->sim.waitAllAcked(0) && logged("trial").size() == 2; }));
        ASSERT_TRUE(eventually([&] { return receivedCount(track->sim, MSG_START_UNIT_MODE, 0) == 1; }));
        if (restart) {
            // A kill leaves the journal as it is once hitlog.txt holds both hits: whatever
            // an orderly stop writes after that is not there.
            const fs::path journal = home / ConsoleRoot::kHitJournalFile, atKill = home / "at_kill.txt";
            if (c.then == Then::Kill) {
                // The slice's close tells the link, which marks the journal: nothing left
                // to feed again.
                ASSERT_TRUE(eventually([&] { return HitJournal::read(journal).empty(); }));
                fs::copy_file(journal, atKill, fs::copy_options::overwrite_existing);
            }
            root->shutDown();
            root.reset();
            if (c.then == Then::Kill) fs::rename(atKill, journal);
            track.reset();
            opens("other");
            track = std::make_unique<SimTrack>(TestSlot::network(), port);
            ASSERT_TRUE(track->ok());
            root = std::make_unique<ConsoleRoot>(op);
            root->launch();
            ASSERT_TRUE(eventually([&] { return root->nodeLink().gateway().ip == track->net.simIp(); }));
        } else {
            openEventNamed(*root, "other");
        }
        ASSERT_EQ(root->console().eventFolder, home / "CHALLENGES" / "other");
        const auto blocks = receivedCount(track->sim, MSG_START_UNIT_MODE, 0);
        resendHit(track->sim, 2, 0, t);
        resendHit(track->sim, 1, SIG_REMOTE_BLOCK, t + 500);
        EXPECT_TRUE(eventually([&] { return track->sim.pendingHits() == 0; }));
        for (int i = 0; i < 20; ++i) QTest::qWait(5);
        EXPECT_TRUE(logged("other").empty());
        EXPECT_TRUE(root->hitIntake().hitList().empty());
        EXPECT_EQ(receivedCount(track->sim, MSG_START_UNIT_MODE, 0), blocks); // no second block command
        EXPECT_TRUE(holds(logged("trial"), 2, 0, t));
        EXPECT_TRUE(holds(logged("trial"), 1, SIG_REMOTE_BLOCK, t + 500));
        root->shutDown();
    }
}

} // namespace
} // namespace velmaro::test
