// One rebuild of the drag results: attempts into the class lists, qualification places,
// brackets and the four documents.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/bracket/bracket_pages.h"
#include "core/bracket/final_bracket_file.h"
#include "core/registration/registry.h"
#include "core/results/drag_results.h"
#include "results_port_fake.h"

namespace velmaro {
namespace {

using nlohmann::json;

// Fills one lane of a run. The dirty time is the elapsed time plus the reaction time, or 0 when
// there is no elapsed time, and a negative reaction time marks a foul. For example, et 9500 with
// rt 30 gives a dirty time of 9530 and a sixty-foot time of 2375.
void setLane(TDragRaceItem& run, int lane, std::int32_t racer, std::int32_t classId, std::int32_t et,
             std::int32_t rt = 30, double spd = 150.0) {
    run.racer[lane] = racer;
    run.classId[lane] = classId;
    run.et[lane] = et;
    run.rt[lane] = rt;
    run.dirtyTime[lane] = et ? et + rt : 0;
    run.sixtyFeet[lane] = et / 4;
    run.speed[lane] = spd;
    run.foul[lane] = rt < 0 ? 1 : 0;
}

// A lane is filled only when its racer number is nonzero, and both lanes take the same class. The
// winner is set only when both lanes have times: the lower time wins, and a tie goes to lane 0.
// For example, 9500 against 9600 gives winner 0.
TDragRaceItem makeRun(std::int32_t id, std::int32_t mode, std::int32_t left, std::int32_t leftEt,
                      std::int32_t right = 0, std::int32_t rightEt = 0, std::int32_t classId = 1) {
    TDragRaceItem run;
    run.runId = id;
    run.runMode = mode;
    if (left) setLane(run, 0, left, classId, leftEt);
    if (right) setLane(run, 1, right, classId, rightEt);
    if (leftEt && rightEt) run.winner = leftEt <= rightEt ? 0 : 1;
    return run;
}

// Classes 1 "Stock" (no breakout limit) and 2 "Pro" (breakout 9.0 s); racer 7 in both,
// 8 and 10 in class 1, 9 in class 2; 12 is entered in class 1 twice and under -1.
std::shared_ptr<TRegistrySnapshot> registry() {
    auto s = std::make_shared<TRegistrySnapshot>();
    s->classes.emplace_back(1, "Stock");
    s->classes.emplace_back(2, "Pro");
    // back() is Pro here because it was placed last, so only class 2 gets a breakout limit, which
    // the comment above reads as 9.0 s.
    s->classes.back().breakoutLimit = 90;
    // Racer 12's class ids repeat class 1 and include -1, the key of the overall lists;
    // RepeatedClassIdsCountAnAttemptOnce depends on this.
    const std::pair<std::uint32_t, std::vector<std::int32_t>> racers[] = {
        {7, {1, 2}}, {8, {1}}, {9, {2}}, {10, {1}}, {12, {1, 1, -1}}};
    for (const auto& [number, classes] : racers) {
        TRacerItem r(number);
        r.name = "Racer " + std::to_string(number);
        r.classIds = classes;
        s->racers.push_back(r);
    }
    return s;
}

class RebuildTest : public ::testing::Test {
protected:
    // Each test starts from a fresh registry snapshot, so changes made in one test never reach
    // another.
    void SetUp() override { options.registry = registry(); }

    // Rebuilds through the static buildResults with this fixture's options and bracket pages, and
    // requires all four documents to parse as JSON. The trace prints the offending document if one
    // fails.
    std::shared_ptr<TDragResultsView> build(std::vector<TDragRaceItem> runs) {
        auto view = TDragResultsCntr::buildResults(runs, options, pages);
        for (const std::string* doc :
             {&view->allDragResults, &view->practiceResults, &view->qualResults, &view->raceResults}) {
            SCOPED_TRACE(*doc);
            EXPECT_TRUE(json::accept(*doc));
        }
        return view;
    }
    // Returns a pointer into the view's vector for that class, so it is valid only while the view
    // lives. It gives nullptr when the class key is absent or the racer is not in its list.
    static const TDragResult* find(const TDragResultsMap& map, std::int32_t classId, std::int32_t num) {
        auto it = map.find(classId);
        if (it == map.end()) return nullptr;
        for (const TDragResult& r : it->second)
            if (r.num == num) return &r;
        return nullptr;
    }
    // Keeps the order of the array, so comparisons also check the order of the document.
    static std::vector<std::int32_t> numbers(const json& array) {
        std::vector<std::int32_t> out;
        for (const auto& o : array) out.push_back(o["num"].get<std::int32_t>());
        return out;
    }

    // Brackets added here by addBracket are the ones that buildResults reads and updates.
    BracketPages pages;
    TDragResultsOptions options;
};

// With no runs, allDragResults is an empty array while the three session documents are empty
// objects, and no attempt count is reached.
TEST_F(RebuildTest, NoRunsGivesTheEmptyDocuments) {
    const auto view = build({});
    EXPECT_EQ(view->allDragResults, "{\"allDragResults\":[]}");
    EXPECT_EQ(view->practiceResults, "{\"practiceResults\":{}}");
    EXPECT_EQ(view->qualResults, "{\"qualResults\":{}}");
    EXPECT_EQ(view->raceResults, "{\"raceResults\":{}}");
    EXPECT_EQ(view->maxAttempts, 0);
    EXPECT_TRUE(view->resultsByClass.empty());
}

TEST_F(RebuildTest, LanesThatMakeNoAttemptStillStandInAllDragResults) {
    TDragRaceItem run = makeRun(1, RUN_MODE_QUALIFICATION, 0, 0);
    // Lane 0 has a time but no racer, so it is written with blank fields and counts for no one.
    run.et[0] = 9500; // timed lane without a racer
    run.dirtyTime[0] = 9530;
    setLane(run, 1, 8, 1, 9600);
    // Racer 8 keeps his time but loses the dirty time. He still appears in allDragResults with a
    // sixty-foot time of 9600/4 = 2400, but neither lane becomes an attempt in any class list.
    run.dirtyTime[1] = 0; // a racer with a time but no dirty time
    const auto view = build({run});
    EXPECT_EQ(view->allDragResults,
              "{\"allDragResults\":["
              "{\"_60ft\":0,\"city\":\"\",\"et\":0,\"model\":\"\",\"name\":\"\",\"num\":\"\",\"rt\":0,\"spd\":0},"
              "{\"_60ft\":2400,\"et\":9600,\"num\":8,\"rt\":30,\"spd\":150.000}]}");
    EXPECT_TRUE(view->resultsByClass.empty());
}

TEST_F(RebuildTest, PracticeOnlyRacer) {
    // A practice run puts racer 7 into the overall list (-1) and into every class he is entered
    // in, each with one attempt. His qualification entries exist but hold no attempts.
    const auto view = build({makeRun(1, RUN_MODE_PRACTICE, 7, 9500)});
    for (std::int32_t c : {-1, 1, 2}) {
        SCOPED_TRACE(c);
        const TDragResult* r = find(view->resultsByClass, c, 7);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->attempts.size(), 1u);
        const TDragResult* q = find(view->qualByClass, c, 7);
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(q->attempts.empty());
    }
    const json practice = json::parse(view->practiceResults)["practiceResults"];
    const json qual = json::parse(view->qualResults)["qualResults"];
    for (const char* key : {"clsId_-1", "clsId_1", "clsId_2"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(numbers(practice[key]), std::vector<std::int32_t>{7});
        EXPECT_EQ(qual[key], json::array());
    }
    // The race document gets no overall key from a practice run.
    EXPECT_FALSE(json::parse(view->raceResults)["raceResults"].contains("clsId_-1"));
    // The exact text fixes the key order -1, 1, 2, and shows that racers without qualification
    // attempts are left out of the arrays.
    EXPECT_EQ(view->qualResults, "{\"qualResults\":{\"clsId_-1\":[],\"clsId_1\":[],\"clsId_2\":[]}}");
}

TEST_F(RebuildTest, PracticeThenQualification) {
    // The class list counts both sessions, while the qualification list keeps only the 9700 run.
    // maxAttempts follows the larger count, 2.
    const auto view = build({makeRun(1, RUN_MODE_PRACTICE, 7, 9500), makeRun(2, RUN_MODE_QUALIFICATION, 7, 9700)});
    EXPECT_EQ(find(view->resultsByClass, 1, 7)->attempts.size(), 2u);
    ASSERT_EQ(find(view->qualByClass, 1, 7)->attempts.size(), 1u);
    EXPECT_EQ(find(view->qualByClass, 1, 7)->attempts[0].et, 9700);
    EXPECT_EQ(find(view->qualByClass, -1, 7)->attempts.size(), 1u);
    EXPECT_EQ(view->maxAttempts, 2);
}

TEST_F(RebuildTest, FinalCountsOnlyInTheClassOfItsLane) {
    // Both lanes are class 1 and lane 0 is faster (9500 against 9600), so racer 7 gets win 1 and
    // racer 8 gets win 0. Racer 7 still has an entry in class 2, but with no attempts.
    const auto view = build({makeRun(1, RUN_MODE_FINAL, 7, 9500, 8, 9600, /*classId*/ 1)});
    EXPECT_EQ(find(view->resultsByClass, 1, 7)->attempts.size(), 1u);
    const TDragResult* other = find(view->resultsByClass, 2, 7);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->attempts.empty());
    EXPECT_EQ(find(view->resultsByClass, -1, 7)->attempts.size(), 1u);
    EXPECT_EQ(find(view->resultsByClass, 1, 7)->attempts[0].win, 1);
    EXPECT_EQ(find(view->resultsByClass, 1, 8)->attempts[0].win, 0);
    const json race = json::parse(view->raceResults)["raceResults"];
    EXPECT_EQ(numbers(race["clsId_1"]), (std::vector<std::int32_t>{7, 8}));
    EXPECT_EQ(race["clsId_2"][0]["attempts"], json::array());
}

TEST_F(RebuildTest, BreakoutInQualification) {
    // Racer 9 is first entered in class 2 (limit 9000 ms): 8900 ms is a breakout.
    auto view = build({makeRun(1, RUN_MODE_QUALIFICATION, 9, 8900)});
    // The breakout stays out of the qualification list but is kept and flagged in the class
    // results. The overall list has no limit, so its copy is not flagged.
    EXPECT_TRUE(find(view->qualByClass, 2, 9)->attempts.empty());
    ASSERT_EQ(find(view->resultsByClass, 2, 9)->attempts.size(), 1u);
    EXPECT_EQ(find(view->resultsByClass, 2, 9)->attempts[0].breakout, 1);
    EXPECT_EQ(find(view->resultsByClass, -1, 9)->attempts[0].breakout, 0);
    EXPECT_EQ(json::parse(view->qualResults)["qualResults"]["clsId_2"], json::array());

    // A racer who already has results gets the breakout appended to both lists.
    view = build({makeRun(1, RUN_MODE_QUALIFICATION, 9, 9500), makeRun(2, RUN_MODE_QUALIFICATION, 9, 8800)});
    const TDragResult* q = find(view->qualByClass, 2, 9);
    ASSERT_EQ(q->attempts.size(), 2u);
    EXPECT_EQ(q->attempts[1].breakout, 1);
    EXPECT_EQ(q->bestAnyStart.et, 9500); // under the limit: not valid
    const json qual = json::parse(view->qualResults)["qualResults"]["clsId_2"];
    // The document leaves the breakout attempt out, so only the 9500 attempt and its time appear.
    ASSERT_EQ(qual.size(), 1u);
    EXPECT_EQ(qual[0]["attempts"].size(), 1u);
    EXPECT_EQ(qual[0]["et"], 9500);
}

TEST_F(RebuildTest, QualificationPlacesAndStandings) {
    // The qualification times are 8 at 9400, 10 at 9500 and 7 at 9600, which ranks them 8, 10, 7
    // and gives places 1 and 3 to 8 and 7. The practice run of 8 at 9000 does not count toward
    // qualification.
    const auto view = build({makeRun(1, RUN_MODE_QUALIFICATION, 7, 9600, 8, 9400),
                             makeRun(2, RUN_MODE_QUALIFICATION, 10, 9500), makeRun(3, RUN_MODE_PRACTICE, 8, 9000)});
    const auto& qual = view->qualByClass.at(1);
    ASSERT_EQ(qual.size(), 3u);
    EXPECT_EQ(qual[0].num, 8);
    EXPECT_EQ(qual[1].num, 10);
    EXPECT_EQ(qual[2].num, 7);
    EXPECT_EQ(find(view->resultsByClass, 1, 8)->qualPos, 1);
    EXPECT_EQ(find(view->resultsByClass, 1, 7)->qualPos, 3);
    // Standings use kept attempt A over every session: 8 (practice 9000), 10, 7.
    const auto& standings = view->resultsByClass.at(1);
    EXPECT_EQ(standings[0].num, 8);
    EXPECT_EQ(standings[1].num, 10);
    EXPECT_EQ(standings[2].num, 7);
    // Session documents are in first-reached order, not ranked.
    EXPECT_EQ(numbers(json::parse(view->qualResults)["qualResults"]["clsId_1"]), (std::vector<std::int32_t>{7, 8, 10}));
}

TEST_F(RebuildTest, UnregisteredRacerEntersOnlyTheOverallLists) {
    // Racer 55 is in no registry class, so only the overall key (-1) gets a list.
    const auto view = build({makeRun(1, RUN_MODE_QUALIFICATION, 55, 9500)});
    EXPECT_NE(find(view->resultsByClass, -1, 55), nullptr);
    EXPECT_EQ(view->resultsByClass.size(), 1u);
    // No entry of this document carries a name field.
    EXPECT_EQ(view->allDragResults.find("\"name\""), std::string::npos);
}

// Guards against an attempt counted twice in one list when a racer's class ids repeat a
// class or name the overall lists' key.
TEST_F(RebuildTest, RepeatedClassIdsCountAnAttemptOnce) {
    // Racer 12's class ids name class 1 twice and -1 once. Each list still holds one attempt, and
    // the overall list holds one entry for him.
    const auto view = build({makeRun(1, RUN_MODE_QUALIFICATION, 12, 9500)});
    for (std::int32_t c : {-1, 1}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(find(view->resultsByClass, c, 12)->attempts.size(), 1u);
        EXPECT_EQ(find(view->qualByClass, c, 12)->attempts.size(), 1u);
    }
    EXPECT_EQ(view->resultsByClass.at(-1).size(), 1u);
}

class RebuildBracketTest : public RebuildTest {
protected:
    // A 4-slot single-elimination bracket of class 1 with racers 7 (seed 1) and 10 (seed 4),
    // who meet in the first round.
    std::shared_ptr<TFinalBracket> addBracket(std::int32_t classId = 1) {
        // The racers sit in slots 0 and 3, which meet in the first round.
        auto bracket = std::make_shared<TFinalBracket>(4, BRACKET_SINGLE, classId, 2, "Stock");
        bracket->setRacer(7, classId, 0);
        bracket->setRacer(10, classId, 3);
        // The bracket lock is held while the page is added and its bracket is set, since
        // buildResults reads these pages.
        auto lock = pages.lockBrackets();
        auto page = pages.addBracketPage(nullptr);
        page->classId = classId;
        (void)setPageBracket(*page, bracket);
        return bracket;
    }
};

TEST_F(RebuildBracketTest, SeededRacerWithoutRuns) {
    auto bracket = addBracket();
    // Racer 8 (9400) beats 7 (9500) in qualification, and 10 has no runs at all.
    const auto view = build({makeRun(1, RUN_MODE_QUALIFICATION, 8, 9400), makeRun(2, RUN_MODE_QUALIFICATION, 7, 9500)});
    // Racer 10 is known only through the bracket. He gets a placeholder final attempt with time 0,
    // no qualification place, and finalPoints equal to his bracket place.
    const TDragResult* seeded = find(view->resultsByClass, 1, 10);
    ASSERT_NE(seeded, nullptr);
    ASSERT_EQ(seeded->attempts.size(), 1u);
    EXPECT_EQ(seeded->attempts[0].runMode, RUN_MODE_FINAL);
    EXPECT_EQ(seeded->attempts[0].et, 0);
    EXPECT_EQ(seeded->qualPos, 0);
    {
        auto lock = pages.lockBrackets();
        EXPECT_EQ(bracket->racers[0].seedIndex, 1); // racer 7 is second in qualification
        EXPECT_EQ(seeded->finalPoints, bracket->racers[3].place);
    }
    // He is kept out of the qualification list and out of both session documents, but he is listed
    // in the race document after the racers who have runs.
    EXPECT_EQ(find(view->qualByClass, 1, 10), nullptr);
    const json race = json::parse(view->raceResults)["raceResults"];
    ASSERT_TRUE(race.contains("bracket_1"));
    EXPECT_EQ(numbers(race["clsId_1"]), (std::vector<std::int32_t>{8, 7, 10}));
    // Selects each document's text by its key, then checks that racer 10 is absent from every
    // class array in it.
    for (const char* doc : {"practiceResults", "qualResults"}) {
        const std::string text = doc == std::string("qualResults") ? view->qualResults : view->practiceResults;
        const json parsed = json::parse(text);
        for (const auto& [key, array] : parsed[doc].items())
            for (const auto& o : array) EXPECT_NE(o["num"], 10) << key;
    }
    // Bracket keys come before class keys.
    EXPECT_LT(view->raceResults.find("\"bracket_1\""), view->raceResults.find("\"clsId_1\""));
}

// A seed's index is his place in the qualification while he has one, else his slot, as a
// bracket read back from its file has it: a racer whose qualification is gone does not
// keep the place he had, so the bracket's tie-breaks never depend on what came before.
TEST_F(RebuildBracketTest, ASeedWhoseQualificationGoesIndexedByHisSlotAgain) {
    // The first build gives racer 7 qualification place 2 (index 1). The second build drops his
    // run, so his index falls back to his slot 0, while racer 10 stays at slot 3.
    auto bracket = addBracket();
    build({makeRun(1, RUN_MODE_QUALIFICATION, 8, 9400), makeRun(2, RUN_MODE_QUALIFICATION, 7, 9500)});
    {
        auto lock = pages.lockBrackets();
        ASSERT_EQ(bracket->racers[0].seedIndex, 1);
    }
    build({makeRun(1, RUN_MODE_QUALIFICATION, 8, 9400)});
    auto lock = pages.lockBrackets();
    EXPECT_EQ(bracket->racers[0].seedIndex, 0);
    EXPECT_EQ(bracket->racers[3].seedIndex, 3);
}

TEST_F(RebuildBracketTest, FinalPlacesComeFirstInTheStandings) {
    auto bracket = addBracket();
    TFinalPair* pair = nullptr;
    {
        auto lock = pages.lockBrackets();
        // Finds the one first-round pair with two seated racers (numbers above 0) and links it to
        // run id 9.
        ASSERT_NE(bracket->upperRound(0), nullptr);
        for (const auto& p : bracket->upperRound(0)->pairs)
            if (p->racers[0] && p->racers[1] && p->racers[0]->number > 0 && p->racers[1]->number > 0) pair = p.get();
        ASSERT_NE(pair, nullptr);
        pair->run.runId = 9;
    }
    // Racer 8 is fastest in qualification but not in the bracket.
    const auto view =
        build({makeRun(1, RUN_MODE_QUALIFICATION, 8, 9000), makeRun(2, RUN_MODE_QUALIFICATION, 7, 9500, 10, 9600),
               makeRun(9, RUN_MODE_FINAL, 10, 9300, 7, 9700)});
    const auto& standings = view->resultsByClass.at(1);
    ASSERT_EQ(standings.size(), 3u);
    EXPECT_EQ(standings[0].num, 10);
    EXPECT_EQ(standings[0].finalPoints, 1);
    EXPECT_EQ(standings[1].num, 7);
    EXPECT_EQ(standings[1].finalPoints, 2);
    EXPECT_EQ(standings[2].num, 8);
    EXPECT_EQ(standings[2].finalPoints, 0);
    EXPECT_EQ(find(view->resultsByClass, -1, 10)->finalPoints, 0); // never in the overall list
}

TEST_F(RebuildBracketTest, DuplicateRunIdsBothCountAndTheLaterDrivesTheBracket) {
    auto bracket = addBracket();
    {
        auto lock = pages.lockBrackets();
        // Every first-round pair with two seated racers is linked to run id 9.
        for (const auto& p : bracket->upperRound(0)->pairs)
            if (p->racers[0] && p->racers[1] && p->racers[0]->number > 0 && p->racers[1]->number > 0) p->run.runId = 9;
    }
    const auto view =
        build({makeRun(9, RUN_MODE_FINAL, 7, 9300, 10, 9700), makeRun(9, RUN_MODE_FINAL, 10, 9200, 7, 9800)});
    EXPECT_EQ(find(view->resultsByClass, 1, 7)->attempts.size(), 2u);
    EXPECT_EQ(find(view->resultsByClass, 1, 10)->finalPoints, 1);
    EXPECT_EQ(find(view->resultsByClass, 1, 7)->finalPoints, 2);
}

TEST_F(RebuildBracketTest, TheLaterPageOfTheSameClassWins) {
    // Both pages are class 1, and only the first one's opening pair is linked to run 9.
    auto first = addBracket();
    auto later = addBracket();
    {
        auto lock = pages.lockBrackets();
        first->upperRound(0)->pairs[0]->run.runId = 9; // decided in the first bracket only
    }
    const auto view = build({makeRun(9, RUN_MODE_FINAL, 10, 9200, 7, 9800)});
    auto lock = pages.lockBrackets();
    // The places must differ so that the next check shows which page decided finalPoints.
    ASSERT_NE(first->racers[3].place, later->racers[3].place);
    EXPECT_EQ(find(view->resultsByClass, 1, 10)->finalPoints, later->racers[3].place);
    // The race document's bracket_1 is the later bracket's JSON.
    EXPECT_EQ(json::parse(view->raceResults)["raceResults"]["bracket_1"], json::parse(later->json.toString()));
}

TEST_F(RebuildBracketTest, BracketWithoutResultsOfItsClassStillSeedsTheList) {
    // A bracket with no runs still lists its two seeds in class 1. Each seed has one placeholder
    // attempt, so maxAttempts is 1, while allDragResults stays empty.
    addBracket();
    const auto view = build({});
    EXPECT_EQ(view->resultsByClass.at(1).size(), 2u);
    EXPECT_EQ(view->maxAttempts, 1);
    const json race = json::parse(view->raceResults)["raceResults"];
    EXPECT_TRUE(race.contains("bracket_1"));
    EXPECT_EQ(view->allDragResults, "{\"allDragResults\":[]}");
    // A class that has a bracket gets an empty practice key.
    EXPECT_EQ(view->practiceResults, "{\"practiceResults\":{\"clsId_1\":[]}}");
}

// An event opens while the results still rebuild the runs of the event before: the
// bracket file gives the pairs their runs after those runs were handed over. Played from
// them, the bracket forgot a run they lack for good, or took over another event's run of
// the same id.
TEST_F(RebuildBracketTest, RunsHandedOverBeforeTheBracketFileWasReadLeaveItsPairsTheirRuns) {
    // In the loaded run 9, racer 7 at 9300 beats racer 10 at 9700.
    const TDragRaceItem loaded = makeRun(9, RUN_MODE_FINAL, 7, 9300, 10, 9700);
    const struct {
        const char* name;
        std::vector<TDragRaceItem> before; // the runs handed over before the file was read
    } rows[] = {
        {"no runs", {}},
        {"another run 9", {makeRun(9, RUN_MODE_FINAL, 10, 9200, 7, 9800)}},
    };
    // Each row builds its own pages, port, registry and results, so the rows share no state.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TClassItem stock{1, "Stock"};
        BracketPages eventPages; // the class page of the event opened
        test::FakeDragResultsPort port;
        TRegistry registry;
        DragResults results{port, eventPages, registry};
        {
            auto lock = eventPages.lockBrackets();
            // The class page exists before the options are sampled, and the sampled options are
            // the ones handed over before the file is read.
            eventPages.addBracketPage(&stock);
        }
        const TDragResultsOptions handedOver = results.sampleResultsOptions();
        std::shared_ptr<TFinalBracket> bracket;
        {
            auto lock = eventPages.lockBrackets();
            // The lines seat racers 7 and 10. The run lookup returns the loaded run only for id 9,
            // and the class lookup knows only class 1.
            readFinalBracketLines(
                eventPages, {"BRACKETCLASS:1,4,0,2,0", "RACER:0,7,1", "RACER:3,10,1", "ROUND:0", "DRAGID:0,9"},
                [&](std::int32_t id) { return id == 9 ? loaded : TDragRaceItem{}; },
                [&](std::int32_t id) { return id == 1 ? &stock : nullptr; });
            bracket = eventPages.bracketPages()[0]->bracket;
            ASSERT_NE(bracket, nullptr);
        }
        std::vector<TDragRaceItem> before = row.before;
        (void)TDragResultsCntr::buildResults(before, handedOver, eventPages);
        {
            auto lock = eventPages.lockBrackets();
            const TDragRaceItem& run = bracket->upperRound(0)->pair(0)->run;
            EXPECT_EQ(run.runId, 9);
            EXPECT_EQ(run.racer, loaded.racer);
        }
        // The runs of the event opened, handed over after the file: 7 wins.
        std::vector<TDragRaceItem> now = {loaded};
        (void)TDragResultsCntr::buildResults(now, results.sampleResultsOptions(), eventPages);
        auto lock = eventPages.lockBrackets();
        const TFinalRacer* winner = bracket->upperRound(0)->pair(0)->winningRacer();
        // A pair with no winner reads as 0 here, so the check fails instead of dereferencing null.
        EXPECT_EQ(winner ? winner->number : 0, 7);
    }
}

} // namespace
} // namespace velmaro
