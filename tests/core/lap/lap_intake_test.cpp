// Hit intake of modes 1, 4 and 6, the queues, START and NEXT, and the scoreboard calls.
#include "lap_fixture.h"

#include "core/intake/hit_intake.h"
#include "core/platform/files.h"

namespace velmaro::test {
namespace {

using K = TRaceItem::Kind;

// Fixture for driving the hit intake by hand: `cross` and `signal` both move the shared clock `t`
// forward before they call the handler, so hits made through them arrive in rising time order
// unless a test sets `t` back.
class LapIntake : public LapTest {
protected:
    // Base time in milliseconds for the first hit; tests that rebuild their scene reset `t` to
    // this same value so every row sees identical times.
    uint64_t t = 1700000000000ull;
    // A line crossing `ms` after the previous hit.
    int cross(int mode, int node = 1, int racer = 0, int cls = -1, uint64_t ms = 30000) {
        // The clock moves before the call, so the default 30000 ms gives the 30 s laps checked
        // below (item(2).lap == 30000).
        t += ms;
        // Mode 1 goes to the single-gate handler, mode 4 to the start/finish handler, and every
        // other mode to the gymkhana handler; signal 0 marks a line crossing.
        switch (mode) {
        case 1: return lap->processHitLapSingle(node, 0, t, racer, cls);
        case 4: return lap->processHitStartFinish(node, 0, t, racer, cls);
        default: return lap->processHitGymkhana(node, 0, t, racer, cls);
        }
    }
    // Sends signal 6 on node 1, which the tests read as the start signal; any mode but 4 goes to
    // the single-gate handler, so this helper never reaches the gymkhana handler.
    int signal(int mode, uint64_t ms = 1000) {
        t += ms;
        return mode == 4 ? lap->processHitStartFinish(1, 6, t, 0, -1) : lap->processHitLapSingle(1, 6, t, 0, -1);
    }
};

// Three starters 2 s apart each get a FRST; the six untagged laps then take them in start order,
// 7, 8, 9, 7, 8, 9. The queue lists them newest first. The grid shows one row more than the nine
// items.
TEST_F(LapIntake, Mode1_UntaggedLapsRotateThroughTheStarters) {
    for (int n : {7, 8, 9}) {
        lap->lapNext(n);
        cross(1, 1, 0, -1, 2000);
    }
    for (int i = 0; i < 6; ++i) cross(1);
    EXPECT_EQ(racersOf(K::FRST), (std::vector<uint32_t>{7, 8, 9}));
    EXPECT_EQ(racersOf(K::LAP), (std::vector<uint32_t>{7, 8, 9, 7, 8, 9}));
    EXPECT_EQ(queueRacers(lap->courseQueue()), (std::vector<uint32_t>{9, 8, 7}));
    EXPECT_EQ(lap->cntOnLane(), 3);
    EXPECT_EQ(host.rowCount, 10);
}

// The grid's rows, its cursor and its paint change once per batch of hits (moving the
// cursor costs a round trip to the display); the cursor follows the last row only when it
// was there.
TEST_F(LapIntake, ABatchOfHitsChangesTheGridOnce) {
    // Without a HitBatch each hit updates the grid at once: one item gives two rows.
    lap->lapNext(7);
    cross(1); // no batch: at once
    EXPECT_EQ(host.rowCount, 2);
    for (const bool onLastRow : {true, false}) {
        SCOPED_TRACE(onLastRow ? "cursor on the last row" : "cursor elsewhere");
        // Either the last row or row 1, so that both branches of the cursor rule run.
        host.currentRow = onLastRow ? host.rowCount - 1 : 1;
        const int before = host.currentRow;
        host.cursorMoves = host.rowCountSets = host.repaints = 0;
        {
            // While the batch is alive no grid call may happen; the single row count, repaint and
            // cursor move all come when it goes out of scope at the closing brace.
            HitBatch batch(intake);
            for (int i = 0; i < 5; ++i) cross(1);
            EXPECT_EQ(host.rowCountSets + host.cursorMoves + host.repaints, 0);
        }
        EXPECT_EQ(host.rowCountSets, 1);
        EXPECT_EQ(host.repaints, 1);
        EXPECT_EQ(host.cursorMoves, onLastRow ? 1 : 0);
        EXPECT_EQ(host.currentRow, onLastRow ? host.rowCount - 1 : before);
    }
}

// A NEXT between laps starts a new group: after racer 8 starts, untagged laps go only to 8 and no
// longer rotate back to 7.
TEST_F(LapIntake, Mode1_NewStartsReplaceTheGroup) {
    lap->lapNext(7);
    cross(1);
    cross(1);
    lap->lapNext(8);
    cross(1);
    cross(1);
    cross(1);
    EXPECT_EQ(kinds(), (std::vector<std::string>{"FRST", "LAP", "FRST", "LAP", "LAP"}));
    EXPECT_EQ(racersOf(K::LAP), (std::vector<uint32_t>{7, 8, 8}));
}

// Trace for "newest starter": after laps 7 and 8, racer 9 is retired, so the rotation is 7, 8 and
// the next laps are 7, then 8, 7 after the reload. For "middle starter", 8 leaves and the laps
// after 7, 8 are 9, 7, 9. Each retirement adds one FAIL item.
TEST_F(LapIntake, Mode1_RetiredRacerLeavesTheRotation) {
    struct Row {
        const char* name;
        int retireQueueIndex; // queue is newest first: 0 = racer 9, 1 = racer 8
        std::vector<uint32_t> laps;
    };
    for (const Row& row : {Row{"newest starter", 0, {7, 8, 7, 8, 7}}, Row{"middle starter", 1, {7, 8, 9, 7, 9}}}) {
        SCOPED_TRACE(row.name);
        startOver();
        // The saved list is removed so each row starts from an empty file and the reload at
        // loadLapSingle sees only this row's events.
        std::filesystem::remove(temp / "lap_single.txt");
        for (int n : {7, 8, 9}) {
            lap->lapNext(n);
            cross(1, 1, 0, -1, 2000);
        }
        cross(1);
        cross(1);
        lap->retireRacer(row.retireQueueIndex);
        EXPECT_EQ(lap->courseQueue().size(), 2u);
        cross(1);
        // A reload rebuilds exactly the same queue.
        std::vector<uint32_t> queued = queueRacers(lap->courseQueue());
        // The reload rebuilds the queue from the saved list; it must match the queue the intake
        // built as the hits came in, retirement included.
        lap->loadLapSingle();
        EXPECT_EQ(queueRacers(lap->courseQueue()), queued);
        cross(1);
        cross(1);
        EXPECT_EQ(racersOf(K::LAP), row.laps);
        EXPECT_EQ(racersOf(K::FAIL).size(), 1u);
    }
}

TEST_F(LapIntake, Mode1_StartSignalAndStartLine) {
    registry.addClass(2, "B");
    registry.addRacer(5, "Петров", {2});
    // The tagged racer's own class, 2, is kept for the signal, the start-line crossing and the
    // lap.
    ASSERT_EQ(lap->lapStart(5), 0);
    signal(1);
    // The crossing 300 ms after the signal becomes STLIN. The lap 30 s later therefore has lap
    // 30000 and fromStart 30300, measured from the signal.
    cross(1, 1, 0, -1, 300);
    cross(1);
    EXPECT_EQ(kinds(), (std::vector<std::string>{"STSIG", "STLIN", "LAP"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(item(i).racer, 5u);
        EXPECT_EQ(item(i).classId, 2); // the tag's racer brings his own class
    }
    EXPECT_EQ(item(2).lap, 30000);
    EXPECT_EQ(item(2).fromStart, 30300);
    EXPECT_EQ(lap->pendingRacer(), 0);
}

// In mode 4 the finish queue is first in, first out: finishes are given to 5 and then 6 in start
// order, and onCourseCount falls back to 0.
TEST_F(LapIntake, Mode4_StartAndFinishQueues) {
    host.mode = 4;
    ASSERT_EQ(lap->lapStart(5), 0);
    signal(4);
    cross(4, kNodeStart, 0, -1, 200);
    EXPECT_EQ(kinds(), (std::vector<std::string>{"STSIG", "STLIN"}));
    EXPECT_EQ(racersOf(K::STLIN), std::vector<uint32_t>{5});
    EXPECT_EQ(queueRacers(lap->finishQueue()), std::vector<uint32_t>{5});
    EXPECT_EQ(host.onCourseCount, 1);
    lap->lapNext(6);
    cross(4, kNodeStart2, 0, -1, 10000);
    EXPECT_EQ(queueRacers(lap->finishQueue()), (std::vector<uint32_t>{5, 6}));
    cross(4, kNodeFinish);
    cross(4, kNodeFinish);
    EXPECT_EQ(racersOf(K::LAP), (std::vector<uint32_t>{5, 6}));
    EXPECT_TRUE(lap->finishQueue().empty());
    EXPECT_EQ(host.onCourseCount, 0);
    cross(4, kNodeFinish); // nobody left on the course
    // The extra finish still makes a LAP, with racer 0 because the queue is empty.
    EXPECT_EQ(racersOf(K::LAP), (std::vector<uint32_t>{5, 6, 0}));
}

// The window is open on both sides: ±4999 ms from the signal makes STLIN and ±5000 ms makes FRST,
// so only offsets strictly under 5000 ms count.
TEST_F(LapIntake, Mode4_FiveSecondWindowOfTheStartSignal) {
    host.mode = 4;
    struct Row {
        int64_t offset; // crossing time minus signal time
        const char* kind;
    };
    for (const Row& row : {Row{4999, "STLIN"}, Row{5000, "FRST"}, Row{-4999, "STLIN"}, Row{-5000, "FRST"}}) {
        SCOPED_TRACE(row.offset);
        startOver();
        const uint64_t signalTime = 1700000100000ull;
        lap->processHitStartFinish(1, 6, signalTime, 0, -1);
        lap->lapNext(5);
        ASSERT_EQ(lap->processHitStartFinish(kNodeStart, 0, signalTime + row.offset, 0, -1), 1);
        // Items stay in time order, so a crossing before the signal sits at index 0 and one after
        // it sits at index 1.
        TRaceItem* crossing = lap->getRaceItem(row.offset < 0 ? 0 : 1);
        ASSERT_NE(crossing, nullptr);
        EXPECT_EQ(raceKindName(crossing->kind), row.kind);
        // A crossing before the signal takes the signal's racer (none here).
        EXPECT_EQ(crossing->racer, row.offset == -4999 ? 0u : 5u);
    }
}

// An untagged start with nobody called is dropped and returns 0. A tagged start needs no NEXT.
// With transponders on, an untagged finish does not take racer 33 from the queue: it stays racer 0
// with class -1.
TEST_F(LapIntake, Mode4_StartGateRules) {
    host.mode = 4;
    EXPECT_EQ(cross(4, kNodeStart), 0); // nobody called: ignored
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(cross(4, kNodeStart2, 33, 1), 1); // a tagged racer starts without NEXT
    EXPECT_EQ(kinds(), std::vector<std::string>{"FRST"});
    host.transponders = true;
    cross(4, kNodeFinish);
    EXPECT_EQ(racersOf(K::LAP), std::vector<uint32_t>{0}); // untagged laps are not guessed
    EXPECT_EQ(item(1).classId, -1);
}

// With blockSt set, untagged hits and a tagged start are refused (0); only the tagged finish gives
// an item.
TEST_F(LapIntake, BlockSt) {
    host.blockSt = true;
    EXPECT_EQ(cross(1), 0);
    host.mode = 4;
    EXPECT_EQ(cross(4, kNodeFinish), 0);
    EXPECT_EQ(cross(4, kNodeStart, 7, 1), 0);
    EXPECT_EQ(cross(4, kNodeFinish, 7, 1), 1); // a tagged finish still counts
    EXPECT_EQ(kinds(), std::vector<std::string>{"LAP"});
}

// In mode 6 a crossing goes to the racer who came before it. The first one has nobody, so it gets
// racer 0.
TEST_F(LapIntake, Mode6_LapsTakeThePreviousRacer) {
    host.mode = 6;
    cross(6); // the very first event has nobody before it
    lap->lapNext(3);
    t += 1000;
    // Signal 50 after NEXT(3) gives racer 3's FRST; signals 15 and 100 are refused. The following
    // crossing then becomes a LAP for 3, and the pending racer is cleared.
    EXPECT_EQ(lap->processHitGymkhana(1, 50, t, 0, -1), 1);
    EXPECT_EQ(lap->processHitGymkhana(1, 15, t + 1, 0, -1), 0);
    EXPECT_EQ(lap->processHitGymkhana(1, 100, t + 2, 0, -1), 0);
    cross(6);
    EXPECT_EQ(kinds(), (std::vector<std::string>{"LAP", "FRST", "LAP"}));
    EXPECT_EQ(item(0).racer, 0u);
    EXPECT_EQ(item(1).racer, 3u);
    EXPECT_EQ(item(2).racer, 3u);
    EXPECT_EQ(lap->pendingRacer(), 0);
}

// An exact repeat (same node, signal, time, racer, class) still returns 1 but adds no item. A
// start signal at the same time is a different hit and is added once.
TEST_F(LapIntake, RepeatsChangeNothing) {
    cross(1, 1, 7, 1);
    EXPECT_EQ(lap->processHitLapSingle(1, 0, t, 7, 1), 1);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(lap->processHitLapSingle(1, 6, t, 0, -1), 1); // a start signal at a lap's time is new
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(lap->processHitLapSingle(1, 6, t, 0, -1), 1);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(lap->processHitLapSingle(1, 3, t + 5, 0, -1), 0); // not a line signal
}

// The cursor moves to the newest row on each hit, except while host.editing is set.
TEST_F(LapIntake, GridFollowsTheNewestRowUnlessEditing) {
    host.currentRow = 0;
    cross(1);
    EXPECT_EQ(host.currentRow, 1);
    host.editing = true;
    cross(1);
    EXPECT_EQ(host.currentRow, 1);
}

// Racer 12 belongs to classes {1, 2}; the pick of index 1 gives class 2.
TEST_F(LapIntake, StartAndNext_PendingRacer) {
    registry.addClass(1, "A");
    registry.addClass(2, "B");
    registry.addRacer(12, "Сидоров", {1, 2});

    op.inputs.push_back(std::nullopt); // NEXT, dialog cancelled
    // A cancelled NEXT dialog moves the start state to 1 but sets no pending racer.
    lap->lapNext(0);
    EXPECT_EQ(lap->lapStartState(), 1);
    EXPECT_EQ(lap->pendingRacer(), 0);

    op.inputs.push_back(std::string("12"));
    op.picks.push_back(1);
    lap->lapNext(0);
    EXPECT_EQ(lap->pendingRacer(), 12);
    EXPECT_EQ(lap->pendingClass(), 2);

    op.shown.clear();
    EXPECT_EQ(lap->lapStart(0), 0); // the number from NEXT is kept without asking
    EXPECT_TRUE(op.shown.empty());
    EXPECT_EQ(lap->lapStartState(), 2);
    EXPECT_EQ(lap->pendingClass(), 2);

    lap->pendingRacer() = 0;
    op.inputs.push_back(std::nullopt);
    // When no racer is pending, START asks for one; cancelling returns -1 and leaves the state at
    // 2.
    EXPECT_EQ(lap->lapStart(0), -1);
    EXPECT_EQ(lap->lapStartState(), 2);

    op.inputs.push_back(std::string("x1"));
    EXPECT_EQ(lap->lapStart(0), 0); // not a number: racer 0
    EXPECT_EQ(lap->pendingRacer(), 0);
}

// For each scoreboard type the calls made on NEXT(12) and on a START that types 13; types 117 and
// 118 make no calls for either.
TEST_F(LapIntake, Scoreboard_StartAndNextPerType) {
    host.board = &board;
    struct Row {
        int type;
        std::vector<std::string> next;
        std::vector<std::string> start;
    };
    const std::vector<Row> rows = {
        {120,
         {"reset(1)", "stopTiming()", "showText(12,0,3,0,3,16)"},
         {"reset(1)", "stopTiming()", "showText(13,0,3,0,3,16)", "startTiming()"}},
        {122, {"reset(1)", "showText(12,0,3,0,3,16)"}, {"startTiming()"}},
        {117, {}, {}},
        {118, {}, {}},
        {200, {"reset(1)", "showResult(1,1,12,0,0,0,0,0)", "setDisplayState(0,2)"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        board.type = row.type;
        board.calls.clear();
        lap->lapNext(12);
        EXPECT_EQ(board.calls, row.next);
        board.calls.clear();
        lap->pendingRacer() = 0;
        op.inputs.push_back(std::string("13"));
        EXPECT_EQ(lap->lapStart(0), 0);
        EXPECT_EQ(board.calls, row.start);
    }
}

// Laps are taken from each racer's previous crossing: 7 at t and t+30000 gives 30000 ms, and 8 at
// t+15000 and t+35000 gives 20000 ms. Only the last crossing's calls are kept.
TEST_F(LapIntake, Scoreboard_NewLapMode1PerType) {
    host.board = &board;
    struct Row {
        int type;
        std::vector<std::string> calls;
    };
    // Racer 7 laps in 30 s, then racer 8 in 20 s: the newest lap and the lap before it.
    const std::vector<Row> rows = {
        {200, {"showResult(1,1,8,20000,0,0,0,0)", "showResult(1,2,7,30000,0,0,0,0)", "setDisplayState(0,0)"}},
        {122, {"showResult(1,1,8,20000,0,0,0,0)", "showResult(1,2,7,30000,0,0,0,0)"}},
        {118, {"showResult(1,1,8,20000,0,0,0,0)", "showResult(1,2,7,30000,0,0,0,0)", "setDisplayState(0,3)"}},
        {132,
         {"showResult(1,1,8,20000,0,0,0,0)", "showResult(1,2,7,30000,0,0,0,0)", "showResult(1,1,8,20000,0,0,0,0)",
          "setDisplayState(0,-1)"}},
        {142, {"reset(0)", "showResult(1,1,8,20000,0,0,0,0)", "setDisplayState(0,0)"}},
        {153, {"reset(0)", "showResult(1,1,8,20000,0,0,0,0)", "setDisplayState(0,0)"}},
        {156, {"showResult(1,1,8,20000,0,0,0,0)", "setDisplayState(0,0)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        startOver();
        board.type = row.type;
        t = 1700000000000ull;
        lap->processHitLapSingle(1, 0, t, 7, 1);
        lap->processHitLapSingle(1, 0, t + 15000, 8, 1);
        lap->processHitLapSingle(1, 0, t + 30000, 7, 1);
        board.calls.clear();
        lap->processHitLapSingle(1, 0, t + 35000, 8, 1);
        EXPECT_EQ(board.calls, row.calls);
    }
}

// With dirtyOnBoard the board shows time from the signal: the finish at t+31000 minus the signal
// at t is 31000, not the 30000 from the start-line crossing at t+1000.
TEST_F(LapIntake, Scoreboard_NewLapMode4PerType) {
    host.board = &board;
    host.mode = 4;
    host.dirtyOnBoard = true; // the time from the start signal
    struct Row {
        int type;
        std::vector<std::string> calls;
    };
    const std::vector<Row> rows = {
        {117,
         {"showText( 5 0:31.000 \r\n" + std::string(13, ' ') + "\r\n" + std::string(13, ' ') + "\r\n" +
          std::string(13, ' ') + "\r\n" + std::string(13, ' ') + "\r\n,0,0,0,3,13)"}},
        {122, {"showResult(1,1,5,31000,0,0,0,0)"}},
        {132, {"showResult(1,1,5,31000,0,0,0,0)", "setDisplayState(0,-1)"}},
        {200, {"showResult(1,1,5,31000,0,0,0,0)", "setDisplayState(0,0)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        startOver();
        // Type 0 while the scene is set up, so only the finish runs under the type being checked.
        board.type = 0;
        t = 1700000000000ull;
        lap->lapStart(5);
        lap->processHitStartFinish(1, 6, t, 0, -1);
        lap->processHitStartFinish(kNodeStart, 0, t + 1000, 0, -1);
        board.type = row.type;
        board.calls.clear();
        lap->processHitStartFinish(kNodeFinish, 0, t + 31000, 0, -1);
        EXPECT_EQ(board.calls, row.calls);
    }
}

// Long random events in each mode, hits in slices with edits between them: what the
// intake keeps of the end of the list (the course group, the finish queue, the file's
// saved length) must give exactly what walking the whole list gives, and lap_single.txt
// must always hold the list as it stands.
TEST_F(LapIntake, KeptEndOfTheListMatchesAWholeWalk) {
    struct Step {
        std::string file;
        std::vector<uint32_t> courseQueue;
        std::vector<uint32_t> finishQueue;
        int onLane;
    };
    // The same seed gives the same random events, so a run that keeps its end-of-list state and a
    // run that forgets it can be compared step by step.
    auto runEvent = [&](int mode, unsigned seed, bool forgetEachHit) {
        startOver();
        std::filesystem::remove(temp / "lap_single.txt");
        host.mode = mode;
        t = 1700000000000ull;
        uint32_t rng = seed;
        // A linear congruential step; the low 8 bits, which vary least, are dropped before the
        // modulo.
        auto next = [&](uint32_t n) {
            rng = rng * 1664525u + 1013904223u;
            return (rng >> 8) % n;
        };
        auto hit = [&](int node, int sig, uint64_t at, int racer, int cls) {
            if (mode == 1)
                lap->processHitLapSingle(node, sig, at, racer, cls);
            else if (mode == 4)
                lap->processHitStartFinish(node, sig, at, racer, cls);
            else
                lap->processHitGymkhana(node, sig, at, racer, cls);
        };
        // Edits mostly touch the newest events, where the intake keeps its state.
        auto recent = [&] { return count() - 1 - static_cast<int>(next(static_cast<uint32_t>(std::min(count(), 8)))); };
        std::vector<Step> steps;
        for (int slice = 0; slice < 120; ++slice) {
            {
                HitBatch batch(intake);
                const int hits = 1 + static_cast<int>(next(4));
                for (int h = 0; h < hits; ++h) {
                    // Forgetting the kept tail before every hit and every edit makes the intake
                    // rebuild its state by walking the whole list.
                    if (forgetEachHit) lap->forgetLapTail();
                    const uint32_t r = next(100);
                    const int racer = static_cast<int>(next(6)) + 1;
                    // About 5% of hits land up to 40 s before the clock and do not move it; the
                    // rest move the clock forward by 500 to 20499 ms.
                    const uint64_t at = r < 5 ? t - next(40000) : (t += 500 + next(20000)); // some out of order
                    // Shares of r in 0..99: 15 NEXT plus a start crossing, 5 start signals, 40
                    // untagged laps, 40 tagged laps with class racer % 3.
                    if (r < 15) {
                        lap->lapNext(racer);
                        hit(mode == 4 ? kNodeStart : 1, 0, at, 0, -1);
                    } else if (r < 20) {
                        hit(1, 6, at, 0, -1); // start signal
                    } else if (r < 60) {
                        hit(mode == 4 ? kNodeFinish : 1, 0, at, 0, -1); // untagged lap
                    } else {
                        hit(mode == 4 ? kNodeFinish : 1, 0, at, racer, racer % 3);
                    }
                }
            }
            // Now and then an edit between slices.
            const uint32_t e = next(100);
            if (forgetEachHit) lap->forgetLapTail();
            // A retirement is made only when some queue has a racer; other edits need more than
            // two items so that `recent` picks a valid index.
            if (e < 4 && (!lap->courseQueue().empty() || !lap->finishQueue().empty()))
                lap->retireRacer(0);
            else if (e < 8 && count() > 2)
                lap->togglePenaltyLap(recent());
            else if (e < 12 && count() > 2)
                lap->setRaceItemRacer(recent(), static_cast<int>(next(6)) + 1, -1);
            else if (e < 16 && count() > 2) {
                const uint32_t kinds[] = {K::FRST, K::LAP, K::FAIL, K::PLAP};
                lap->setRaceItemKind(recent(), kinds[next(4)]);
            }
            std::string onDisk;
            EXPECT_TRUE(readFile(temp / "lap_single.txt", onDisk).ok());
            // With no list the file must be empty; otherwise it must match the list serialized as
            // it stands after this slice.
            const std::string text = lap->raceItems() ? lapFileText(*lap->raceItems()) : std::string();
            EXPECT_EQ(onDisk, text) << "mode " << mode << " slice " << slice;
            steps.push_back({text, queueRacers(lap->courseQueue()), queueRacers(lap->finishQueue()), lap->cntOnLane()});
        }
        return steps;
    };
    for (int mode : {1, 4, 6}) {
        for (unsigned seed : {1u, 7u, 42u}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " seed " + std::to_string(seed));
            // One run per seed with kept state and one that forgets it; every slice must give the
            // same file, queues and lane count.
            const std::vector<Step> kept = runEvent(mode, seed, false);
            const std::vector<Step> walked = runEvent(mode, seed, true);
            ASSERT_EQ(kept.size(), walked.size());
            for (size_t i = 0; i < kept.size(); ++i) {
                ASSERT_EQ(kept[i].file, walked[i].file) << "slice " << i;
                ASSERT_EQ(kept[i].courseQueue, walked[i].courseQueue) << "slice " << i;
                ASSERT_EQ(kept[i].finishQueue, walked[i].finishQueue) << "slice " << i;
                ASSERT_EQ(kept[i].onLane, walked[i].onLane) << "slice " << i;
            }
        }
    }
}

} // namespace
} // namespace velmaro::test
