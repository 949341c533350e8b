// The lap event list: recalculation, duplicate and time-window rules, grid cell texts,
// and lap_single.txt.
#include "lap_fixture.h"

#include "core/platform/files.h"
#include "core/platform/unread_files.h"
#include "fakes/unread_in_place.h"

namespace velmaro::test {
namespace {

using K = TRaceItem::Kind;

// Groups the event-list tests under their own name; each test gets a fresh LapTest fixture with an
// empty temporary event folder.
class LapEvents : public LapTest {};

// One table row: the events are given as setEvents takes them, and expected holds the (lap,
// fromStart) pair for each event at its place after the stable time sort.
struct RecalcCase {
    const char* name;
    std::vector<EventRow> events;
    std::vector<std::pair<int32_t, int32_t>> expected; // (lap, fromStart) per event
};

// Worked first row: STLIN at 1500 and STSIG at 1000 give the LAP at 61500 a lap of 61500-1500 =
// 60000 and a fromStart of 61500-1000 = 60500; the next LAP is 121000-61500 = 59500 with fromStart
// 0. In the PLAP row the LAP at 65000 is measured from 30000, so it gets 35000, while the PLAP
// itself shows 10000. In the penalty row the 5000 is added to both values: 61000+5000 = 66000.
TEST_F(LapEvents, Recalculation_Table) {
    // 2^32. The wrap row puts FRST at wrap-1000 and LAP at wrap+29000, and it still expects their
    // plain difference of 30000.
    const uint64_t wrap = 1ull << 32;
    const std::vector<RecalcCase> cases = {
        {"STSIG + STLIN + LAP: lap from the line, fromStart from the signal",
         {{5, K::STSIG, 1000}, {5, K::STLIN, 1500}, {5, K::LAP, 61500}, {5, K::LAP, 121000}},
         {{0, 0}, {0, 500}, {60000, 60500}, {59500, 0}}},
        {"FRST + LAP: no start signal, no fromStart", {{5, K::FRST, 1000}, {5, K::LAP, 31000}}, {{0, 0}, {30000, 0}}},
        {"PLAP inside a lap: the next LAP is timed from the lap before the PLAP",
         {{5, K::FRST, 0}, {5, K::LAP, 30000}, {5, K::PLAP, 40000}, {5, K::LAP, 65000}},
         {{0, 0}, {30000, 0}, {10000, 0}, {35000, 0}}},
        {"one racer in two classes is two racers",
         {{5, K::FRST, 0, 1}, {5, K::FRST, 100, 2}, {5, K::LAP, 30000, 1}, {5, K::LAP, 30500, 2}},
         {{0, 0}, {0, 0}, {30000, 0}, {30400, 0}}},
        {"alternating racers: each timed from his own boundary",
         {{7, K::FRST, 0}, {8, K::FRST, 1000}, {7, K::LAP, 30000}, {8, K::LAP, 32000}, {7, K::LAP, 61000}},
         {{0, 0}, {0, 0}, {30000, 0}, {31000, 0}, {31000, 0}}},
        {"penalties enter lap and fromStart",
         {{5, K::STSIG, 0, -1}, {5, K::STLIN, 0, -1}, {5, K::LAP, 61000, -1, 5000}},
         {{0, 0}, {0, 0}, {66000, 66000}}},
        {"a lap across the 32-bit wrap of the node clock",
         {{5, K::FRST, wrap - 1000}, {5, K::LAP, wrap + 29000}},
         {{0, 0}, {30000, 0}}},
        {"a LAP with only a STSIG before it has no boundary", {{5, K::STSIG, 0}, {5, K::LAP, 30000}}, {{0, 0}, {0, 0}}},
        {"a start-line crossing before the signal has a negative fromStart",
         {{5, K::STLIN, 1000}, {5, K::STSIG, 1200}},
         {{0, -200}, {0, 0}}},
    };
    // Each row replaces the whole list, so no event from an earlier row carries over.
    for (const RecalcCase& c : cases) {
        SCOPED_TRACE(c.name);
        setEvents(c.events);
        // Asserted rather than expected, so a short list stops the row before item(i) indexes past
        // its end.
        ASSERT_EQ(count(), static_cast<int>(c.expected.size()));
        for (int i = 0; i < count(); ++i) {
            EXPECT_EQ(item(i).lap, c.expected[static_cast<size_t>(i)].first) << "event " << i;
            EXPECT_EQ(item(i).fromStart, c.expected[static_cast<size_t>(i)].second) << "event " << i;
        }
    }
}

// Racer 7 is in class 1 and racer 8 is in class 2, each with a FRST and then a LAP.
TEST_F(LapEvents, CurrentMarking_MovesClassesOfRacersOnCourse) {
    registry.addClass(1, "A");
    registry.addClass(2, "B");
    // Only one racer is counted on course, so only the latest lap (racer 8's, item 3) is marked
    // current.
    lap->cntOnLane() = 1;
    setEvents({{7, K::FRST, 0, 1}, {8, K::FRST, 100, 2}, {7, K::LAP, 30000, 1}, {8, K::LAP, 31000, 2}});
    EXPECT_EQ(item(3).current, 1);
    EXPECT_EQ(item(2).current, 0); // only one racer counted on course
    // Class 2, the class of the racer marked current, is moved ahead of class 1 in the registry's
    // list.
    EXPECT_EQ(registry.classList[0].id, 2);
    EXPECT_EQ(registry.classList[1].id, 1);
}

// A match needs the exact time: 1001 against a LAP at 1000 is not a duplicate. A FRST at the time
// of a STSIG is one, but a STSIG at the time of a LAP is not.
TEST_F(LapEvents, DuplicateRules) {
    setEvents({{5, K::LAP, 1000}, {6, K::STSIG, 2000}});
    EXPECT_TRUE(lap->isDuplicateRaceItem(K::LAP, 1000));
    EXPECT_FALSE(lap->isDuplicateRaceItem(K::STSIG, 1000)); // a signal may share a lap's time
    EXPECT_TRUE(lap->isDuplicateRaceItem(K::STSIG, 2000));
    EXPECT_TRUE(lap->isDuplicateRaceItem(K::FRST, 2000));
    EXPECT_FALSE(lap->isDuplicateRaceItem(K::LAP, 1001));
}

// Around the STSIG at 100000 with a window of 5000, 95001 and 104999 are inside while 95000 and
// 105000 are not. The distance must be below the window on either side, and a kind absent from the
// list is never found.
TEST_F(LapEvents, TimeWindowIsStrict) {
    setEvents({{0, K::STSIG, 100000}, {0, K::LAP, 200000}});
    EXPECT_TRUE(lap->hasKindWithin(K::STSIG, 104999, 5000));
    EXPECT_FALSE(lap->hasKindWithin(K::STSIG, 105000, 5000));
    EXPECT_TRUE(lap->hasKindWithin(K::STSIG, 95001, 5000));
    EXPECT_FALSE(lap->hasKindWithin(K::STSIG, 95000, 5000));
    EXPECT_FALSE(lap->hasKindWithin(K::FRST, 100000, 5000));
}

// After sorting, row 0 is the FRST, row 1 the LAP and row 2 the event of unknown kind 77. Columns
// 0 to 6 are checked in turn: number and name, kind, time of day, lap, fromStart, class and
// penalty in seconds.
TEST_F(LapEvents, GridCellTexts) {
    registry.addClass(3, "Open");
    registry.addRacer(12, "Иванов", {3});
    // 1700000000123 ms = 22:13:20.123 UTC
    setEvents({{12, K::FRST, 1700000000123ull - 61000, 3},
               {12, K::LAP, 1700000000123ull, 3, 5000},
               {99, 77, 1700000001000ull, 9, 1500}});
    EXPECT_EQ(lap->raceItemCellText(1, 0), "12  Иванов");
    EXPECT_EQ(lap->raceItemCellText(1, 1), "LAP");
    EXPECT_EQ(lap->raceItemCellText(1, 2), "22:13:20.123");
    // The stored lap is 61000+5000 = 66000.
    EXPECT_EQ(lap->raceItemCellText(1, 3), "1:01.000"); // the penalty taken off again
    EXPECT_EQ(lap->raceItemCellText(1, 4), "-");
    EXPECT_EQ(lap->raceItemCellText(1, 5), "Open");
    EXPECT_EQ(lap->raceItemCellText(1, 6), "5.00");
    // Racer 99 and class 9 are not in the registry, so only their numbers are shown; kind 77 has
    // no name and reads "UNKWN".
    EXPECT_EQ(lap->raceItemCellText(2, 0), "99");
    EXPECT_EQ(lap->raceItemCellText(2, 1), "UNKWN");
    EXPECT_EQ(lap->raceItemCellText(2, 5), "9");
    EXPECT_EQ(lap->raceItemCellText(2, 6), "1.50");
    // Rows past the end or below zero give empty text instead of failing.
    EXPECT_EQ(lap->raceItemCellText(3, 0), "");
    EXPECT_EQ(lap->raceItemCellText(-1, 0), "");
    setEvents({{5, K::STLIN, 1000}, {5, K::STSIG, 1200}});
    EXPECT_EQ(lap->raceItemCellText(0, 4), "-0:00.200"); // a crossing before the signal
    EXPECT_EQ(lap->raceItemCellText(0, 3), "-");
}

// Each line reads racer, kind, time, lap, fromStart, class, penalty. The stored lap 31500 already
// holds the 1500 penalty, and the unknown kind 42 and the negative penalty are written as they
// are.
TEST_F(LapEvents, File_RoundTrip) {
    setEvents({{12, K::FRST, 1700000000000ull, 3},
               {12, K::LAP, 1700000030000ull, 3, 1500},
               {0, K::STSIG, 1700000031000ull},
               {7, 42, 1700000032000ull, -1, -250}});
    ASSERT_TRUE(lap->saveLapSingle().ok());
    std::string text = temp.read("lap_single.txt");
    EXPECT_EQ(text, "12,3,1700000000000,0,0,3,0\n"
                    "12,0,1700000030000,31500,0,3,1500\n"
                    "0,1,1700000031000,0,0,-1,0\n"
                    "7,42,1700000032000,0,0,-1,-250\n");
    // The course queue and derived fields are rebuilt first, so the snapshot is in the state the
    // reloaded list is compared against.
    lap->rebuildCourseQueue();
    lap->recalcRaceItems(*lap->raceItems());
    std::vector<TRaceItem> before;
    for (const auto& e : *lap->raceItems()) before.push_back(*e);
    lap->loadLapSingle();
    ASSERT_EQ(count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(item(i), before[static_cast<size_t>(i)]);
    // The grid gets one row more than there are events: 4 events give 5 rows.
    EXPECT_EQ(host.rowCount, 5);
}

// Only three lines load: the CRLF line at 1000, the FRST at 500 (with 4294967295 in its lap field)
// and the unterminated last line at 6000.
TEST_F(LapEvents, File_BadLinesAreSkipped) {
    temp.write("lap_single.txt",
               "12,0,1000,999,999,3,0\r\n" // lap and fromStart come from the recalculation
               "12,0,2000,0,0,3\n"         // six fields
               "abc\n"
               "-5,0,3000,0,0,3,0\n"                   // negative racer
               "5,0,99999999999999999999999,0,0,3,0\n" // time out of range
               "5,0,4000,0,0,3000000000,0\n"           // class id out of range
               "5,0,5000,0,0,3,1x\n"                   // trailing garbage
               "\n"
               "12,3,500,4294967295,0,3,0\n" // a negative lap as written by %u
               "12,0,6000,0,0,3,0");         // last line without line end
    lap->loadLapSingle();
    ASSERT_EQ(count(), 3);
    EXPECT_EQ(item(0).time, 500u); // put in time order
    EXPECT_EQ(item(0).kind, K::FRST);
    // The lap is 1000-500 from the FRST; the 999 written in the file is ignored.
    EXPECT_EQ(item(1).lap, 500);
    EXPECT_EQ(item(1).classId, 3);
    EXPECT_EQ(item(2).time, 6000u);
    // 6000-1000, timed from the LAP before it.
    EXPECT_EQ(item(2).lap, 5000);
}

// A list that exists before loading is replaced, not kept, when the file is absent.
TEST_F(LapEvents, File_MissingGivesEmptyList) {
    setEvents({{5, K::LAP, 1000}});
    lap->loadLapSingle();
    ASSERT_TRUE(lap->raceItems());
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(host.rowCount, 1);
}

// lap_single.txt there but unread (a FIFO or a folder in its place): laps go on in memory,
// nothing is written over it, the official's edits are refused; once it reads again its
// events and the laps taken meanwhile become one list, written whole once.
class LapUnreadFile : public LapTest {
protected:
    // Clears every file still marked unread, so no mark from this test reaches the next one.
    void TearDown() override { forgetAllUnread(); }
};

TEST_F(LapUnreadFile, LapsGoOnInMemoryAndAreMergedWithTheFileOnceItReads) {
    const uint64_t t0 = 1700000000000ull;
    // Three events the file will hold once it reads again: a FRST at +1000 and LAPs at +31000 and
    // +500000.
    const std::string onDisk = "5,3," + std::to_string(t0 + 1000) + ",0,0,-1,0\n" + "5,0," +
                               std::to_string(t0 + 31000) + ",30000,0,-1,0\n" + "5,0," + std::to_string(t0 + 500000) +
                               ",469000,0,-1,0\n";
    for (const Unreadable kind : {Unreadable::Fifo, Unreadable::Folder}) {
        SCOPED_TRACE(unreadableName(kind));
        // Each kind starts from a fresh timing and no unread marks, so the Fifo pass leaves
        // nothing for the Folder pass.
        startOver();
        forgetAllUnread();
        const std::filesystem::path file = temp / "lap_single.txt";
        standUnreadable(file, kind);
        lap->loadLapSingle();
        ASSERT_TRUE(isUnread(file));
        EXPECT_EQ(count(), 0);

        // Two laps come in: shown, kept, not written; the failed save is logged once.
        op.logLines.clear();
        // A return of 1 means the lap was taken, even though the file could not be saved.
        EXPECT_EQ(lap->processHitLapSingle(1, 0, t0 + 30000, 7, -1), 1);
        EXPECT_EQ(lap->processHitLapSingle(1, 0, t0 + 60000, 7, -1), 1);
        ASSERT_EQ(count(), 2);
        EXPECT_EQ(host.rowCount, 3);
        // Two laps fail to save, yet only one log line names the file.
        EXPECT_EQ(
            std::count_if(op.logLines.begin(), op.logLines.end(),
                          [](const std::string& line) { return line.find("lap_single.txt") != std::string::npos; }),
            1);
        EXPECT_TRUE(stillUnreadable(file, kind));

        // The official's edits say they cannot and change nothing.
        const std::string refusal = refuseUnread(file).message();
        // Each edit must show exactly the refusal message and leave the list text unchanged.
        // deleteRaceItems(-1, -1) and undeleteRaceItems are refused too.
        const std::vector<std::function<void()>> edits = {
            [&] { lap->setRaceItemPenalty(0, 1000); }, [&] { lap->setRaceItemKind(0, K::FAIL); },
            [&] { lap->togglePenaltyLap(0); },         [&] { lap->deleteRaceItems(-1, -1); },
            [&] { lap->undeleteRaceItems(); },         [&] { lap->retireRacer(0); },
            [&] { lap->refreshRaceItemClasses(); },
        };
        const std::string taken = lapFileText(*lap->raceItems());
        for (size_t i = 0; i < edits.size(); ++i) {
            SCOPED_TRACE(i);
            op.shown.clear();
            edits[i]();
            EXPECT_EQ(op.shown, std::vector<std::string>{refusal});
            EXPECT_EQ(lapFileText(*lap->raceItems()), taken);
        }
        EXPECT_TRUE(stillUnreadable(file, kind));

        // Back, holding one of the laps already (written by hand, say): no event twice.
        standReadable(file, onDisk + formatLapLine(item(1)) + "\n");
        EXPECT_TRUE(retryUnreadFiles());
        EXPECT_FALSE(isUnread(file));
        std::vector<uint64_t> times;
        for (int i = 0; i < count(); ++i) times.push_back(item(i).time - t0);
        EXPECT_EQ(times, (std::vector<uint64_t>{1000, 30000, 31000, 60000, 500000}));
        // Five events plus one, and the merged list is written whole to the file.
        EXPECT_EQ(host.rowCount, 6);
        EXPECT_EQ(temp.read("lap_single.txt"), lapFileText(*lap->raceItems()));

        // The next lap is added to the file as usual.
        EXPECT_EQ(lap->processHitLapSingle(1, 0, t0 + 600000, 7, -1), 1);
        EXPECT_EQ(temp.read("lap_single.txt"), lapFileText(*lap->raceItems()));
        EXPECT_EQ(count(), 6);
    }
}

} // namespace
} // namespace velmaro::test
