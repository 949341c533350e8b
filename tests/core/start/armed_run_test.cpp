// The armed start follows its run and its event. NEXT arms run 1 (Block ST down, the
// automatic start armed with its racers); once that run is no longer one of the window's
// runs (deleted, "Удалить все", another event, another timing mode) nothing stays armed:
// the automatic start is disarmed, Block ST released as START releases it, and START makes
// a new run with its prompts instead of starting at once. Before, START fired the start
// command for an empty grid and the track's hits went to no run, or to another event's
// last run.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/drag/drag_selection.h"
#include "start_fixture.h"

namespace velmaro::test {
namespace {

using Calls = std::vector<std::string>;

class ArmedRunTest : public StartTest {
protected:
    std::vector<std::function<void()>> posted; // the event loop's queue

    void SetUp() override {
        StartTest::SetUp();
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
        StartTest::TearDown();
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
};

// How the armed run stops being one of the window's runs.
enum class Gone { Deleted, AllDeleted, AnotherEvent, AnotherTwoLaneMode, ASingleLaneMode };
struct GoneCase {
    const char* name;
    Gone how;
};

void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

class ArmedRunGone : public ArmedRunTest, public ::testing::WithParamInterface<GoneCase> {
protected:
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

TEST_P(ArmedRunGone, NothingStaysArmedAndStartMakesANewRun) {
    const GoneCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(makeArmedRunGo(c.how));
    EXPECT_FALSE(seq.armed());
    EXPECT_EQ(ports.calls, (Calls{"disarmAutoStart", "blockSt up"}));
    EXPECT_FALSE(ports.blockStDown);
    EXPECT_EQ(op.logLines, Calls{"Старт снят: заезда, ждавшего старта, больше нет"});
    if (c.how == Gone::ASingleLaneMode) return; // START is the lap timing's there
    const std::size_t before = runs.dragRuns().size();
    ports.calls.clear();
    EXPECT_TRUE(startAsksForANewRun()) << ::testing::PrintToString(op.shown);
    EXPECT_EQ(ports.only("sendStartCommand"), Calls{"sendStartCommand(24,0,1)"});
    ASSERT_EQ(runs.dragRuns().size(), before + 1);
    EXPECT_EQ(runs.dragRuns().back().racer, (std::array<int32_t, 2>{3, 4}));
}

INSTANTIATE_TEST_SUITE_P(StartControls, ArmedRunGone,
                         ::testing::Values(GoneCase{"Deleted", Gone::Deleted}, GoneCase{"AllDeleted", Gone::AllDeleted},
                                           GoneCase{"AnotherEventOpened", Gone::AnotherEvent},
                                           GoneCase{"AnotherTwoLaneMode", Gone::AnotherTwoLaneMode},
                                           GoneCase{"ASingleLaneMode", Gone::ASingleLaneMode}),
                         [](const ::testing::TestParamInfo<GoneCase>& info) { return std::string(info.param.name); });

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

// Block ST is released only when NEXT showed it down for the armed run: once the official
// or the track (signal 102) has pressed it since, it stays down.
TEST_F(ArmedRunTest, BlockStIsReleasedOnlyWhenNextPressedIt) {
    const struct {
        const char* name;
        std::function<void()> after;
        bool released;
    } cases[] = {
        {"NEXT", [] {}, true},
        {"the official", [this] { seq.blockStart(true); }, false},
        {"the track", [this] { seq.trackSignal(SIG_REMOTE_BLOCK, true); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        op.inputs = {"12", "7"};
        seq.next();
        c.after();
        ports.calls.clear();
        ASSERT_NO_FATAL_FAILURE(deleteRun(static_cast<int>(runs.dragRuns().size()) - 1));
        EXPECT_FALSE(seq.armed());
        EXPECT_EQ(ports.only("blockSt"), c.released ? Calls{"blockSt up"} : Calls{});
        EXPECT_EQ(ports.blockStDown, !c.released);
        EXPECT_EQ(ports.only("disarmAutoStart").size(), 1u);
    }
}

} // namespace
} // namespace velmaro::test
