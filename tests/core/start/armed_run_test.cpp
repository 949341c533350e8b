// The armed start follows its run and its event. NEXT arms run 1 (Block ST down, the
// automatic start armed with its racers, on a node link with the start unit reporting);
// once that run is no longer one of the window's runs (deleted, "Удалить все", another
// event, another timing mode) nothing stays armed: the automatic start is stopped, Block
// ST released as START releases it, and START makes a new run with its prompts instead of
// starting at once. Before, START fired the start command for an empty grid and the
// track's hits went to no run, or to another event's last run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "core/drag/drag_selection.h"
#include "core/link/link_fakes.h"
#include "start_fixture.h"

namespace velmaro::test {
namespace {

using Calls = std::vector<std::string>;

const NodeAddress kGateway{0x0AD50002, 1309};

// How the armed run stops being one of the window's runs.
enum class Gone { Deleted, AllDeleted, AnotherEvent, AnotherTwoLaneMode, ASingleLaneMode };
struct GoneCase {
    const char* name;
    Gone how;
};

void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

class ArmedRunTest : public StartTest {
protected:
    std::vector<std::function<void()>> posted; // the event loop's queue
    LinkRig rig;                               // the node link the ports also drive, on a fake clock
    NodeLink nodeLink;

    void SetUp() override {
        StartTest::SetUp();
        nodeLink.attach(rig.link.get());
        ports.link = &nodeLink;
        rig.status(NODE_START, 0, kGateway); // the start unit reports: its lanes empty
        console.autoStart = true;
        desk.setEventLoopPost([this](std::function<void()> action) { posted.push_back(std::move(action)); });
        op.inputs = {"12", "7"};
        seq.next();
        ASSERT_TRUE(seq.armed());
        ASSERT_TRUE(ports.blockStDown);
        ports.calls.clear();
        op.shown.clear();
        op.logLines.clear();
    }
    void TearDown() override {
        desk.setEventLoopPost(nullptr);
        ports.link = nullptr;
        StartTest::TearDown();
    }
    bool logged(const std::string& line) const {
        return std::find(op.logLines.begin(), op.logLines.end(), line) != op.logLines.end();
    }
    void runEventLoop() {
        while (!posted.empty()) {
            const std::function<void()> action = std::move(posted.front());
            posted.erase(posted.begin());
            action();
        }
    }
    // УДАЛИТЬ on run `index` as a whole, answered Да; `inside` runs inside the question.
    void deleteRun(int index, std::function<void()> inside = {}) {
        runs.selectedRun() = index;
        runs.selectedLane() = SELECTED_LANE_WHOLE_RUN;
        runs.selectedHit() = -1;
        op.yesNoAnswers = {true};
        op.whileOpen = std::move(inside);
        runs.deleteButtonOnRuns();
        runEventLoop();
        op.whileOpen = nullptr;
    }
    // START with racers 3 and 4 typed if it asks; true when it asked for them before the
    // start command went.
    bool startAsksForANewRun() {
        bool sentBeforePrompt = false;
        op.whileOpen = [&] { sentBeforePrompt = sentBeforePrompt || !ports.only("sendStartCommand").empty(); };
        op.shown.clear();
        op.inputs = {"3", "4"};
        seq.start();
        runEventLoop();
        op.whileOpen = nullptr;
        return !sentBeforePrompt &&
               op.shown == Calls{"Номер участника на левой дорожке", "Номер участника на правой дорожке"};
    }
    // The official's click on Block ST: the button changes its state, then its handler runs.
    void clickBlockSt() {
        ports.blockStDown = !ports.blockStDown;
        seq.blockStart(ports.blockStDown);
    }
    void makeArmedRunGo(Gone how) {
        switch (how) {
        case Gone::Deleted: deleteRun(0); break;
        case Gone::AllDeleted: runs.deleteRunOrHit(1); break;
        case Gone::AnotherEvent: {
            // "other" holds a run 1 of its own, raced long ago.
            std::filesystem::create_directories(folder / "other");
            TDragRaceItem old;
            old.runId = 1;
            old.racer = {3, 4};
            folder.write("other/drag.txt", formatDragFile({old}));
            console.eventFolder = host.folder = folder / "other";
            runs.loadDragFile();
            break;
        }
        case Gone::AnotherTwoLaneMode:
            console.raceMode = 2;
            host.mode = 2;
            runs.loadDragFile();
            break;
        case Gone::ASingleLaneMode:
            console.raceMode = 1;
            host.mode = 1;
            seq.followArmedRun(); // as the lap event's load tells it
            break;
        }
    }
};

const GoneCase kGoneCases[] = {{"Deleted", Gone::Deleted},
                               {"AllDeleted", Gone::AllDeleted},
                               {"AnotherEventOpened", Gone::AnotherEvent},
                               {"AnotherTwoLaneMode", Gone::AnotherTwoLaneMode},
                               {"ASingleLaneMode", Gone::ASingleLaneMode}};

class ArmedRunGone : public ArmedRunTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(ArmedRunGone, NothingStaysArmedAndStartMakesANewRun) {
    const GoneCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(makeArmedRunGo(c.how));
    EXPECT_FALSE(seq.armed());
    EXPECT_EQ(ports.calls, (Calls{"stopAutoStart", "blockSt up"}));
    EXPECT_FALSE(ports.blockStDown);
    EXPECT_EQ(op.logLines, (Calls{"Старт снят: заезда, ждавшего старта, больше нет",
                                  "Автостарт остановлен: заезда, ждавшего старта, больше нет"}));
    if (c.how == Gone::ASingleLaneMode) return; // START is the lap timing's there
    const std::size_t before = runs.dragRuns().size();
    ports.calls.clear();
    EXPECT_TRUE(startAsksForANewRun()) << ::testing::PrintToString(op.shown);
    EXPECT_EQ(ports.only("sendStartCommand"), Calls{"sendStartCommand(24,0,1)"});
    ASSERT_EQ(runs.dragRuns().size(), before + 1);
    EXPECT_EQ(runs.dragRuns().back().racer, (std::array<int32_t, 2>{3, 4}));
}

INSTANTIATE_TEST_SUITE_P(StartControls, ArmedRunGone, ::testing::ValuesIn(kGoneCases),
                         [](const ::testing::TestParamInfo<GoneCase>& info) { return std::string(info.param.name); });

// The start unit reports both lanes on their start beams: the automatic start's countdown
// begins (its first send 2600 ms later), and the armed run goes before that send or after
// it. No start command of it goes out after the run is gone (one already sent stays the
// only one), also while the lanes stay on their beams, and a log line says it was
// stopped. Before, the countdown's start and its resends went out all the same.
class AutoStartGone : public ArmedRunTest, public ::testing::WithParamInterface<std::tuple<GoneCase, bool>> {};

TEST_P(AutoStartGone, TheCountdownEndsWithoutAStartCommand) {
    const auto& [c, afterFirstSend] = GetParam();
    constexpr std::uint16_t kBothOnStartBeams = 0x05; // start 1, stage and pre-stage 0, both lanes
    const std::uint64_t t0 = rig.env->now;
    rig.status(NODE_START, kBothOnStartBeams, kGateway);
    ASSERT_EQ(rig.link->autoStartState(), AUTOSTART_COUNTDOWN);
    rig.runUntil(t0, afterFirstSend ? 2700 : 1000);
    const std::size_t sent = afterFirstSend ? 1 : 0;
    ASSERT_EQ(rig.transport->timesOf(MSG_START_TWO_LANE, t0).size(), sent);
    ASSERT_NO_FATAL_FAILURE(makeArmedRunGo(c.how));
    rig.status(NODE_START, kBothOnStartBeams, kGateway);
    rig.runUntil(t0, 9000);
    EXPECT_EQ(rig.transport->timesOf(MSG_START_TWO_LANE, t0).size(), sent);
    EXPECT_EQ(rig.link->autoStartState(), AUTOSTART_IDLE);
    EXPECT_TRUE(logged("Автостарт остановлен: заезда, ждавшего старта, больше нет"))
        << ::testing::PrintToString(op.logLines);
}

INSTANTIATE_TEST_SUITE_P(StartControls, AutoStartGone,
                         ::testing::Combine(::testing::ValuesIn(kGoneCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<GoneCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "AfterTheFirstSend" : "BeforeTheFirstSend");
                         });

// F12 inside the delete question waits for its answer, Да, then finds no run armed: it
// opens the racer prompts, and the start command goes only after them.
TEST_F(ArmedRunTest, StartPressedInsideTheDeleteQuestionOpensThePrompts) {
    bool sentBeforePrompt = false;
    deleteRun(0, [&] {
        if (op.shown.size() == 1) {
            EXPECT_TRUE(seq.keyDown(StartKey::F12, false));
            op.inputs = {"3", "4"};
        } else {
            sentBeforePrompt = sentBeforePrompt || !ports.only("sendStartCommand").empty();
        }
    });
    EXPECT_FALSE(sentBeforePrompt);
    EXPECT_EQ(op.shown, (Calls{"Точно удалить заезд целиком?", "Номер участника на левой дорожке",
                               "Номер участника на правой дорожке"}));
    EXPECT_EQ(ports.only("sendStartCommand"), Calls{"sendStartCommand(24,0,1)"});
    ASSERT_EQ(runs.dragRuns().size(), 1u);
    EXPECT_EQ(runs.dragRuns()[0].racer, (std::array<int32_t, 2>{3, 4}));
    EXPECT_EQ(op.logLines, (Calls{"Старт снят: заезда, ждавшего старта, больше нет",
                                  "Автостарт остановлен: заезда, ждавшего старта, больше нет",
                                  "СТАРТ ждал закрытия вопроса «Точно удалить заезд целиком?» и выполнен после него"}));
}

// Deleting another run, or the armed run's event read again as it is, leaves the armed
// start alone: START starts it at once.
TEST_F(ArmedRunTest, AnotherRunGoneLeavesTheArmedStartAlone) {
    op.inputs = {"3", "4"};
    seq.next(); // run 2, armed now
    ports.calls.clear();
    ASSERT_NO_FATAL_FAILURE(deleteRun(0));
    ASSERT_EQ(runs.dragRuns().size(), 1u);
    runs.loadDragFile();
    EXPECT_TRUE(seq.armed());
    EXPECT_TRUE(ports.blockStDown);
    EXPECT_EQ(ports.calls, Calls{});
    op.shown.clear();
    seq.start();
    EXPECT_TRUE(op.shown.empty());
    EXPECT_EQ(ports.only("sendStartCommand"), Calls{"sendStartCommand(24,0,1)"});
    EXPECT_EQ(runs.dragRuns().size(), 1u);
}

// Block ST is released only when NEXT's own press alone holds it. A press of the official
// (a click while it is up) before NEXT, or of the track (signal 102) during NEXT's second
// racer prompt or after NEXT, told the start unit to block: the deletion leaves it down
// and sends nothing, and the official's next click releases the start unit (mode 2).
// Before, a press before or during NEXT's prompts was taken for NEXT's own: the deletion
// showed Block ST up with the start unit still blocked, and the next click blocked again.
TEST_F(ArmedRunTest, BlockStIsReleasedOnlyWhenNextAlonePressedIt) {
    const auto track = [this] { seq.trackSignal(SIG_REMOTE_BLOCK, seq.armed()); };
    const std::function<void()> none;
    const struct {
        const char* name;
        std::function<void()> before, duringSecondPrompt, after;
        bool released;
    } cases[] = {
        {"NEXT alone", none, none, none, true},
        {"the official before NEXT", [this] { clickBlockSt(); }, none, none, false},
        {"the track during NEXT's second prompt", none, track, none, false},
        {"the track after NEXT", none, none, track, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (ports.blockStDown) clickBlockSt(); // up, the start unit released: nobody holds it
        ports.calls.clear();
        if (c.before) c.before();
        op.shown.clear();
        op.whileOpen = [&] {
            if (op.shown.size() == 2 && c.duringSecondPrompt) c.duringSecondPrompt();
        };
        op.inputs = {"12", "7"};
        seq.next();
        op.whileOpen = nullptr;
        ASSERT_TRUE(seq.armed());
        if (c.after) c.after();
        EXPECT_EQ(ports.only("sendStartUnitMode"), c.released ? Calls{} : Calls{"sendStartUnitMode(0)"});
        ports.calls.clear();
        ASSERT_NO_FATAL_FAILURE(deleteRun(static_cast<int>(runs.dragRuns().size()) - 1));
        EXPECT_FALSE(seq.armed());
        EXPECT_EQ(ports.only("blockSt"), c.released ? Calls{"blockSt up"} : Calls{});
        EXPECT_EQ(ports.blockStDown, !c.released);
        EXPECT_EQ(ports.only("sendStartUnitMode"), Calls{}); // the deletion tells the start unit nothing
        if (c.released) continue;
        clickBlockSt();
        EXPECT_EQ(ports.only("sendStartUnitMode"), Calls{"sendStartUnitMode(2)"});
    }
}

} // namespace
} // namespace velmaro::test
