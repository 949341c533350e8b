// The hit intake: duplicate filter, command signals, transponder decoding, dispatch per
// timing mode, the hit list and hitlog.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <tuple>

#include <sys/stat.h>

#include "core/intake/hit_intake.h"
#include "core/link/hit_journal.h"
#include "core/platform/files.h"
#include "core/platform/operator.h"
#include "core/platform/save_report.h"
#include "fakes/crash_cuts.h"
#include "fakes/fake_hit_intake_host.h"
#include "fakes/pipe_release.h"
#include "fakes/scripted_operator.h"
#include "fakes/temp_folder.h"

using namespace velmaro;
using velmaro::test::TempFolder;

namespace {

struct Call {
    int mode, node, signal;
    std::uint64_t time;
    int racer, classId, source;
    bool operator==(const Call&) const = default;
};

// The intake wired to a temp event folder, a registry of tags and recording handlers:
// the fixture is the intake's host.
class HitIntakeTest : public ::testing::Test, public HitIntakeHost {
protected:
    void SetUp() override {
        for (TimingMode mode : {TimingMode::LapOneGate, TimingMode::StartFinish, TimingMode::Gymkhana})
            intake.handlers().setLapHandler(mode, [this, mode](int n, int s, std::uint64_t t, int r, int c) {
                calls.push_back({timingModeNumber(mode), n, s, t, r, c, -1});
            });
        for (TimingMode mode :
             {TimingMode::DragRacing, TimingMode::LapCrossover, TimingMode::LapHeadOnStart, TimingMode::RollerSlalom})
            intake.handlers().setDragHandler(mode, [this, mode](int n, int s, std::uint64_t t, int src) {
                calls.push_back({timingModeNumber(mode), n, s, t, 0, -1, src});
            });
        intake.setWaitClock([this] { return waitNow; });
    }
    int timingMode() override { return mode; }
    std::filesystem::path eventFolder() override {
        if (noEvent) return {};
        return event.empty() ? folder.path() : event;
    }
    std::optional<TagRacer> findRacerByTag(int tag) override {
        auto it = tags.find(tag);
        if (it == tags.end()) return std::nullopt;
        return it->second;
    }
    void hitListChanged(std::size_t n) override { rows = int(n) + 1; }
    std::uint64_t utcNowMs() override { return ++clock; }
    void log(const std::string& line) override { logLines.push_back(line); }
    void hitsTaken(const std::filesystem::path& eventFolder, const std::vector<TSignalHit>& hits) override {
        // What the files held when the journal was told: the mode's file written, hitlog.txt not yet.
        for (const TSignalHit& h : hits) taken.push_back({h, hitlog()});
        notedEvents.push_back("T " + eventFolder.string());
    }
    void hitsLogging(const std::filesystem::path& eventFolder, const std::vector<TSignalHit>& hits) override {
        // The journal's note of the hits' event comes before hitlog.txt holds them.
        for (const TSignalHit& h : hits) logging.push_back({h, hitlog()});
        notedEvents.push_back("L " + eventFolder.string());
    }
    void hitLogWritable(const std::filesystem::path& file, bool writable, const std::string&) override {
        hitLogStates.push_back(file.filename().string() + (writable ? " writable" : " failing"));
    }
    void hitLogLetGo(const std::filesystem::path& file) override {
        hitLogStates.push_back(file.filename().string() + " let go");
    }
    void hitsWriting(const std::vector<JournalWrite>& writes) override {
        const JournalWrite& w = writes.front();
        writing.push_back(w.file + "@" + std::to_string(w.offset) + "+" + std::to_string(w.length) + " x" +
                          std::to_string(writes.size()));
    }
    Operator& op() override { return script; }

    std::string hitlog() {
        return std::filesystem::is_regular_file(folder / "hitlog.txt") ? folder.read("hitlog.txt") : "";
    }

    TempFolder folder;
    std::filesystem::path event;            // the event folder when not `folder`
    bool noEvent = false;                   // no event open
    velmaro::test::ScriptedOperator script; // the intake's log lines
    int mode = 1;
    std::map<int, TagRacer> tags;
    std::vector<Call> calls;
    struct Taken {
        TSignalHit hit;
        std::string hitlogThen;
    };
    std::vector<Taken> taken;
    std::vector<Taken> logging;
    std::vector<std::string> notedEvents; // "T <event folder>", "L <event folder>", in order
    std::vector<std::string> hitLogStates;
    std::vector<std::string> writing;
    int rows = 0;
    std::uint64_t clock = 1'700'000'000'000ull;
    std::vector<std::string> logLines;
    std::chrono::steady_clock::time_point waitNow{}; // the clock of a rewrite's wait
    HitIntake intake{*this};

    // hitlog.txt of `count` hits of node 1, 1 s apart from `t` on, loaded: a hit before its
    // middle calls for a whole rewrite.
    void loadManyHits(std::uint64_t t, std::uint32_t count = 4000) {
        std::vector<THitRecord> many;
        for (std::uint32_t i = 0; i < count; ++i) many.push_back(hitRecord({1, 0, t + 1000ull * i}, t));
        std::filesystem::remove(folder / "hitlog.txt.tail"); // a tail written before is not for this file
        ASSERT_TRUE(saveHitLogFile(folder / "hitlog.txt", many).ok());
        intake.loadHitLog();
    }
    bool written() { return hitlog() == formatHitLog(intake.hitList()); }
    // Another event beside the open one, in the CHALLENGES/ of the journal's folder.
    std::filesystem::path otherEvent(const std::string& name = "other") {
        const std::filesystem::path event = folder / "CHALLENGES" / name;
        std::filesystem::create_directories(event);
        return event;
    }
};

} // namespace

TEST_F(HitIntakeTest, DeviceHitIsDispatchedLoggedAndWritten) {
    intake.processHit(2, 0, 1'700'000'123'045ull, HIT_FROM_DEVICE);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (Call{1, 2, 0, 1'700'000'123'045ull, 0, -1, -1}));
    ASSERT_EQ(intake.hitList().size(), 1u);
    EXPECT_EQ(intake.hitList()[0], (THitRecord{2, 0, 1'700'000'123u, 45, 0, clock}));
    EXPECT_EQ(hitlog(), "2,0,1700000123,45," + std::to_string(clock) + "\n");
    EXPECT_EQ(rows, 2);
}

TEST_F(HitIntakeTest, RepeatedDeviceHitChangesNothingAtAll) {
    intake.processHit(2, 0, 5'000'001ull, HIT_FROM_DEVICE);
    const std::string before = hitlog();
    std::filesystem::remove(folder / "hitlog.txt");
    intake.processHit(2, 0, 5'000'001ull, HIT_FROM_DEVICE);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(intake.hitList().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder / "hitlog.txt")); // not rewritten
    // The same time with another signal or node is another hit.
    intake.processHit(2, 1, 5'000'001ull, HIT_FROM_DEVICE);
    intake.processHit(4, 0, 5'000'001ull, HIT_FROM_DEVICE);
    EXPECT_EQ(intake.hitList().size(), 3u);
}

TEST_F(HitIntakeTest, HitsFedAgainFromTheLog) {
    mode = 0;
    intake.processHit(2, 2, 7'000'500ull, HIT_FROM_DEVICE);
    const std::uint64_t arrival = intake.hitList()[0].arrival;
    intake.markHitUsed(2, 2, 7'000, 500);

    // Source 1 reaches the handler and keeps the one record it already has, used flag included.
    intake.processHit(2, 2, 7'000'500ull, HIT_FROM_LOG_SELECTED);
    ASSERT_EQ(intake.hitList().size(), 1u);
    EXPECT_EQ(intake.hitList()[0].used, 1);
    EXPECT_EQ(intake.hitList()[0].arrival, arrival);

    // Source 2 reaches the handler and neither adds a record nor rewrites the file.
    std::filesystem::remove(folder / "hitlog.txt");
    intake.processHit(2, 2, 7'000'500ull, HIT_FROM_LOG_CURRENT);
    intake.processHit(4, 0, 9'000'000ull, HIT_FROM_LOG_CURRENT);
    EXPECT_EQ(intake.hitList().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder / "hitlog.txt"));

    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].source, HIT_FROM_LOG_SELECTED);
    EXPECT_EQ(calls[2].source, HIT_FROM_LOG_CURRENT);
    EXPECT_EQ(calls[3].node, 4);

    // A hit fed from the log that was never logged is logged.
    intake.processHit(5, 0, 8'000'000ull, HIT_FROM_LOG_SELECTED);
    EXPECT_EQ(intake.hitList().size(), 2u);
}

// The intake takes a command signal like any hit (its command is the slices'), and a
// replay from the journal only logs it, saying that its command did not run.
TEST_F(HitIntakeTest, CommandSignalsGoToTheHandlerAndTheLogAndAReplayedOneIsOnlyLogged) {
    mode = 0;
    intake.processHit(1, SIG_REMOTE_START, 1000, HIT_FROM_DEVICE);
    intake.processHit(1, SIG_REMOTE_BLOCK, 1001, HIT_FROM_DEVICE);
    intake.processHit(1, SIG_REMOTE_RESET, 1002, HIT_FROM_DEVICE);
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(intake.hitList().size(), 3u);
    EXPECT_TRUE(logLines.empty());

    intake.replayHits({{1, SIG_REMOTE_START, 1000}, {1, SIG_START_REQUEST, 2000}, {1, SIG_REMOTE_RESET, 3000}, {2, 0, 4000}},
                      {{1, SIG_REMOTE_RESET, 3000}});
    // The 101 logged already is dropped as before; the 9 goes on to the mode, the noted 103 is only logged.
    EXPECT_EQ(logLines, (std::vector<std::string>{"Сигнал 9 (СТАРТ блока старта) узла 1 с прошлого запуска не выполнен",
                                                  "Сигнал 103 (сброс табло) узла 1 с прошлого запуска не выполнен"}));
    EXPECT_EQ(calls.size(), 5u);
    EXPECT_EQ(intake.hitList().size(), 6u);
    EXPECT_EQ(hitlog(), formatHitLog(intake.hitList()));
}

TEST_F(HitIntakeTest, TransponderDecoding) {
    tags[1025] = TagRacer{77, 7};
    tags[2] = TagRacer{0, 3}; // a racer numbered 0 is timed under his tag, in his class
    struct Row {
        const char* name;
        int signal;
        int handlerSignal, racer, classId;
    } rows_[] = {
        {"tag 1025 sensor 0 of a racer in class 7", 4100, 0, 77, 7},
        {"bit 15: tag 1, sensor 1, unknown tag", 0x8005, 1, 1, -1},
        {"bit 15 kept out of the tag", 0x8000 | (1025 << 2) | 3, 3, 77, 7},
        {"racer number 0: the tag itself, his first class", 0x8000 | (2 << 2), 0, 2, 3},
        {"4003 is a plain signal", 4003, 4003, 0, -1},
        {"plain sensor", SIG_STAGE_LEFT, SIG_STAGE_LEFT, 0, -1},
    };
    std::uint64_t t = 10'000;
    for (const auto& row : rows_) {
        SCOPED_TRACE(row.name);
        calls.clear();
        intake.processHit(3, row.signal, ++t, HIT_FROM_DEVICE);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].signal, row.handlerSignal);
        EXPECT_EQ(calls[0].racer, row.racer);
        EXPECT_EQ(calls[0].classId, row.classId);
        EXPECT_EQ(intake.hitList().back().signal, row.signal); // the record keeps the signal as received
    }
    EXPECT_EQ(intake.transpondersInUse(), 1);
    EXPECT_TRUE(isTransponderSignal(4004));
    EXPECT_FALSE(isTransponderSignal(4003));
}

TEST_F(HitIntakeTest, DispatchFollowsTheTimingMode) {
    intake.handlers().setDragHandler(TimingMode::ParallelRace, [this](int n, int s, std::uint64_t t, int src) {
        calls.push_back({2, n, s, t, 0, 0, src}); // variant 0 bound by the registrant
    });
    for (int m = -1; m <= 9; ++m) {
        mode = m;
        intake.processHit(2, 0, std::uint64_t(100'000 + m), HIT_FROM_DEVICE);
    }
    std::vector<int> modes;
    for (const Call& c : calls) modes.push_back(c.mode);
    EXPECT_EQ(modes, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7})); // 8 has no handler here; -1 and 9 none
    EXPECT_EQ(intake.hitList().size(), 11u);                      // every hit is logged, handled or not
}

TEST_F(HitIntakeTest, ListOrderIsTimeThenNodeThenSignal) {
    intake.processHit(2, 3, 5'000'000ull, HIT_FROM_DEVICE);
    intake.processHit(2, 1, 5'000'000ull, HIT_FROM_DEVICE);
    intake.processHit(1, 9, 5'000'000ull, HIT_FROM_DEVICE);
    intake.processHit(5, 0, 4'999'999ull, HIT_FROM_DEVICE);
    std::vector<std::tuple<int, int>> order;
    for (const auto& r : intake.hitList()) order.emplace_back(r.node, r.signal);
    EXPECT_EQ(order, (std::vector<std::tuple<int, int>>{{5, 0}, {1, 9}, {2, 1}, {2, 3}}));
    const std::string log = hitlog();
    EXPECT_EQ(log.substr(0, log.find('\n')), "5,0,4999,999," + std::to_string(intake.hitList()[0].arrival));
}

TEST_F(HitIntakeTest, LoadReadsFiveAndFourFieldLinesAndSkipsJunk) {
    folder.write("hitlog.txt",
                 "2,1,1700000000,250,1700000000300\r\n"
                 "4,0,1700000000,100\n"
                 "garbage line\n"
                 "\n"
                 "5;0;1;2\n"
                 "1,2,3\n"
                 "2,1,1700000000,250,1700000000999\n" // a duplicate: the first record stays
                 "-9223372036854775808,0,0,0\n"       // wraps like the C conversion, no overflow
                 "1,-5,1700000001,1500,7\n");         // milliseconds stored in 16 bits
    intake.hitList().push_back(THitRecord{9, 9, 9, 9, 1, 9});
    intake.loadHitLog();
    ASSERT_EQ(intake.hitList().size(), 4u);
    EXPECT_EQ(intake.hitList()[0], (THitRecord{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(intake.hitList()[1], (THitRecord{4, 0, 1'700'000'000u, 100, 0, 0}));
    EXPECT_EQ(intake.hitList()[2], (THitRecord{2, 1, 1'700'000'000u, 250, 0, 1'700'000'000'300ull}));
    EXPECT_EQ(intake.hitList()[3], (THitRecord{1, -5, 1'700'000'001u, 1500, 0, 7}));
    EXPECT_EQ(rows, 5);

    // A device hit equal to a loaded record is dropped; saving writes the list back.
    intake.processHit(4, 0, 1'700'000'000'100ull, HIT_FROM_DEVICE);
    EXPECT_TRUE(calls.empty());

    // A missing file leaves the list empty, and the window is told so (no rows of the last event).
    std::filesystem::remove(folder / "hitlog.txt");
    intake.loadHitLog();
    EXPECT_TRUE(intake.hitList().empty());
    EXPECT_EQ(rows, 1);
}

TEST(HitLogFormat, SaveAndParseRoundTrip) {
    const std::vector<THitRecord> list = {{1, 6, 1'700'000'000u, 0, 1, 0},
                                          {2, 0x8005, 4'000'000'000u, 999, 0, 18'446'744'073'709'551'615ull}};
    const std::string text = formatHitLog(list);
    EXPECT_EQ(text, "1,6,1700000000,0,0\n2,32773,4000000000,999,18446744073709551615\n");
    std::vector<THitRecord> back = parseHitLog(text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].used, 0); // the used flag is not stored
    back[0].used = 1;
    EXPECT_EQ(back, list);

    TempFolder folder;
    ASSERT_TRUE(saveHitLogFile(folder / "hitlog.txt", list).ok());
    std::vector<THitRecord> loaded;
    ASSERT_TRUE(loadHitLogFile(folder / "hitlog.txt", loaded).ok());
    EXPECT_EQ(loaded.size(), 2u);
    EXPECT_FALSE(loadHitLogFile(folder / "missing.txt", loaded).ok());
    EXPECT_TRUE(loaded.empty());
}

TEST(HitLogFormat, RemoveDuplicatesKeepsTheFirstOfEqualRecords) {
    std::vector<THitRecord> list = {
        {1, 1, 5, 5, 1, 100}, {1, 1, 5, 5, 0, 200}, {1, 1, 5, 5, 0, 300}, {1, 2, 5, 5, 0, 1}};
    removeDuplicateHits(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].arrival, 100u);
    EXPECT_EQ(list[0].used, 1);
    EXPECT_EQ(compareHits(list[0], list[1]), -1);
    EXPECT_EQ(compareHits(list[1], list[0]), 1);
}

// ---- batches, appends and the journal replay ----

namespace {

ino_t inodeOf(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

TEST_F(HitIntakeTest, ABatchWritesOnceAndLeavesWhatPerHitRewritesWould) {
    std::vector<std::string> order;
    {
        HitBatch batch(intake);
        intake.processHit(2, 0, 5000, HIT_FROM_DEVICE);
        intake.processHit(4, 2, 3000, HIT_FROM_DEVICE); // sorts before the first
        intake.afterHits("mode file", [&] { order.push_back("mode file 1"); });
        intake.processHit(5, 1, 9000, HIT_FROM_DEVICE);
        intake.afterHits("mode file", [&] { order.push_back("mode file 2"); }); // replaces the first
        EXPECT_EQ(hitlog(), "");                                                // nothing written yet
        EXPECT_EQ(rows, 0);
        order.push_back("end");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"end", "mode file 2"}));
    EXPECT_EQ(hitlog(), formatHitLog(intake.hitList()));
    EXPECT_EQ(intake.hitList().size(), 3u);
    EXPECT_EQ(rows, 4);
    EXPECT_TRUE(intake.hitLogSaved());
}

// The offset of the record hitlog.txt.tail holds (the last tail write's), -1 without one.
long long intentOffset(const std::filesystem::path& folder) {
    std::string record;
    if (!readFile(folder / "hitlog.txt.tail", record).ok() || record.size() < 16) return -1;
    unsigned long long offset = 0;
    for (int i = 7; i >= 0; --i) offset = offset << 8 | static_cast<unsigned char>(record[8 + std::size_t(i)]);
    return static_cast<long long>(offset);
}

// Where the line of record `index` of `list` starts in hitlog.txt.
long long lineOffset(const std::vector<THitRecord>& list, std::size_t index) {
    return static_cast<long long>(formatHitLog(std::span(list).first(index)).size());
}

TEST_F(HitIntakeTest, LaterHitsAreAppendedEarlierOnesRewriteTheTailInPlace) {
    intake.processHit(2, 0, 5000, HIT_FROM_DEVICE);
    const ino_t first = inodeOf(folder / "hitlog.txt");
    intake.processHit(2, 2, 6000, HIT_FROM_DEVICE); // sorts last: appended in place
    EXPECT_EQ(inodeOf(folder / "hitlog.txt"), first);
    EXPECT_EQ(hitlog(), formatHitLog(intake.hitList()));
    intake.processHit(2, 1, 5500, HIT_FROM_DEVICE); // sorts inside: the file from its line on
    EXPECT_EQ(inodeOf(folder / "hitlog.txt"), first);
    EXPECT_EQ(hitlog(), formatHitLog(intake.hitList()));
    EXPECT_EQ(intentOffset(folder.path()), lineOffset(intake.hitList(), 1));
    ASSERT_EQ(intake.hitList().size(), 3u);

    // After a load of exactly what a save writes, the next hits go in place again.
    intake.loadHitLog();
    EXPECT_FALSE(std::filesystem::exists(folder / "hitlog.txt.tail")) << "the load finishes and retires the intent";
    const ino_t loaded = inodeOf(folder / "hitlog.txt");
    intake.processHit(4, 0, 7000, HIT_FROM_DEVICE);
    intake.processHit(4, 0, 6500, HIT_FROM_DEVICE);
    EXPECT_EQ(inodeOf(folder / "hitlog.txt"), loaded);
    EXPECT_EQ(hitlog(), formatHitLog(intake.hitList()));

    // A hit before most of a large file: rewritten whole, atomically (a new file), once no
    // older hit has followed it for the quiet time.
    loadManyHits(10'000);
    const ino_t large = inodeOf(folder / "hitlog.txt");
    intake.processHit(3, 0, 9000, HIT_FROM_DEVICE);
    waitNow += kTailQuiet;
    { HitBatch chance(intake); }
    EXPECT_NE(inodeOf(folder / "hitlog.txt"), large);
    EXPECT_EQ(hitlog(), formatHitLog(intake.hitList()));
}

// Every sequence leaves hitlog.txt as a whole rewrite of the list would, after every slice:
// in time order, from two nodes whose clocks differ by a few ms, back to the first line,
// several out of order in one slice, repeats of logged hits.
TEST_F(HitIntakeTest, OutOfOrderHitsGiveTheBytesOfAWholeRewrite) {
    struct Hit {
        int node;
        std::uint64_t time;
    };
    const std::uint64_t t = 1'700'000'000'000ull;
    std::vector<Hit> twoClocks;
    for (int i = 0; i < 60; ++i) twoClocks.push_back({i % 2 ? 7 : 6, t + 10u * std::uint64_t(i / 2) - (i % 2 ? 3 : 0)});
    const struct Case {
        const char* name;
        std::vector<std::vector<Hit>> slices;
    } cases[] = {
        {"in time order", {{{1, t}}, {{1, t + 5}, {2, t + 9}}, {{1, t + 12}}}},
        {"two clocks 3 ms apart", {twoClocks}},
        {"back to the first line", {{{1, t + 100}, {1, t + 200}}, {{2, t + 50}}, {{3, t + 1}}, {{3, t + 300}}}},
        {"several out of order in one slice",
         {{{1, t + 100}, {1, t + 200}, {1, t + 300}}, {{2, t + 250}, {2, t + 150}, {2, t + 400}, {2, t + 50}}}},
        {"repeats", {{{1, t + 100}, {1, t + 200}}, {{1, t + 100}, {2, t + 150}}, {{2, t + 150}, {1, t + 200}}}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(folder / "hitlog.txt");
        intake.loadHitLog();
        for (std::size_t s = 0; s < c.slices.size(); ++s) {
            {
                HitBatch batch(intake);
                for (const Hit& h : c.slices[s]) intake.processHit(h.node, 0, h.time, HIT_FROM_DEVICE);
            }
            EXPECT_EQ(hitlog(), formatHitLog(intake.hitList())) << c.name << ", slice " << s;
        }
        // And as written, it reads back to the same list.
        const std::vector<THitRecord> list = intake.hitList();
        intake.loadHitLog();
        EXPECT_EQ(intake.hitList(), list) << c.name;
    }
}

// Hits that keep going before the same later line (one node's clock far behind the
// other's) each write only their own line and the later one, however many came before.
TEST_F(HitIntakeTest, HitsBeforeTheSameLaterLineEachWriteAShortTail) {
    const std::uint64_t t = 1'700'000'000'000ull;
    intake.processHit(1, 0, t + 10'000'000, HIT_FROM_DEVICE);
    intake.processHit(2, 0, t, HIT_FROM_DEVICE);
    EXPECT_EQ(intentOffset(folder.path()), 0);
    for (int i = 1; i <= 200; ++i) intake.processHit(2, 0, t + std::uint64_t(i), HIT_FROM_DEVICE);
    const std::vector<THitRecord>& list = intake.hitList();
    EXPECT_EQ(hitlog(), formatHitLog(list));
    EXPECT_EQ(intentOffset(folder.path()), lineOffset(list, list.size() - 2));
}

// What a crash in an out-of-order write leaves, and what the next start reads: the intent
// cut anywhere (dropped: the old file), or whole with hitlog.txt at any stage of the tail
// (applied: the new file), or whole over a file that got the tail and later appends too
// (the file as it is). The restart then compares the journal with this list.
TEST_F(HitIntakeTest, ACrashInATailWriteLeavesTheOldListOrTheNewOne) {
    const std::uint64_t t = 1'700'000'000'000ull;
    for (int i = 0; i < 5; ++i) intake.processHit(1, 0, t + 10u * std::uint64_t(i), HIT_FROM_DEVICE);
    const std::string before = hitlog();
    intake.processHit(2, 0, t + 35, HIT_FROM_DEVICE);
    const std::string after = hitlog();
    const std::size_t offset = std::size_t(lineOffset(intake.hitList(), 4));
    ASSERT_EQ(after.substr(0, offset), before.substr(0, offset));
    const std::string tail = after.substr(offset);
    const std::string record = fileTailRecord(offset, tail);
    const auto loadedText = [&] {
        intake.loadHitLog();
        EXPECT_FALSE(std::filesystem::exists(folder / "hitlog.txt.tail"));
        return formatHitLog(intake.hitList());
    };
    for (std::size_t cut = 0; cut < record.size(); ++cut) {
        folder.write("hitlog.txt", before);
        folder.write("hitlog.txt.tail", record.substr(0, cut));
        EXPECT_EQ(loadedText(), before) << "intent cut at " << cut;
    }
    for (std::size_t written = 0; written <= tail.size(); ++written) {
        std::string partial = before.substr(0, offset) + tail.substr(0, written);
        if (partial.size() < before.size()) partial += before.substr(partial.size());
        folder.write("hitlog.txt", partial);
        folder.write("hitlog.txt.tail", record);
        EXPECT_EQ(loadedText(), after) << written << " bytes of the tail written";
    }
    const std::string appended = after + "1,0,1700000000,90,1700000000095\n";
    folder.write("hitlog.txt", appended);
    folder.write("hitlog.txt.tail", record);
    EXPECT_EQ(loadedText(), appended) << "a line appended after the tail write stays";
    EXPECT_EQ(hitlog(), appended);
    // The list read is the one the next hits go on from, in place.
    intake.processHit(2, 0, t + 15, HIT_FROM_DEVICE);
    EXPECT_EQ(hitlog(), formatHitLog(intake.hitList()));
}

// The same for a crash at any moment of a run of slices (appends, out-of-order hits one
// after another with no flush between, a restart's recovery), cut also in the middle of
// every write, as a kill leaves the files and as a power cut does: the next start keeps
// every hit the journal let go (the root empties it once hitlog.txt is saved), and reads
// only whole lines of hits that came.
TEST_F(HitIntakeTest, ACutInAnyWriteKeepsEveryHitTheJournalLetGo) {
    struct Hit {
        int node;
        std::uint64_t time;
    };
    const std::uint64_t t = 1'700'000'000'000ull;
    const std::vector<std::vector<Hit>> slices = {
        {{1, t + 100}},
        {{1, t + 200}, {1, t + 300}},
        {{2, t + 250}}, // out of order: the tail through the intent, not flushed
        {{2, t + 150}}, // again, before anything flushed the file
        {{2, t + 280}},
        {{1, t + 400}}, // appended: flushed
        {{3, t + 350}, {3, t + 50}},
        {{3, t + 120}},
        {{1, t + 500}},
    };
    const std::size_t restartAfter = 4; // a restart's recovery between two slices
    const std::filesystem::path run = folder / "run", cut = folder / "cut";
    std::filesystem::create_directories(run);
    std::filesystem::create_directories(cut);
    event = run;
    intake.loadHitLog();

    std::vector<Hit> came;
    std::vector<std::vector<Hit>> letGo = {{}}; // by mark: the hits the journal no longer holds
    std::vector<test::CrashCuts::Cut> cuts;
    {
        test::CrashCuts watch(run);
        for (std::size_t s = 0; s < slices.size(); ++s) {
            watch.setMark(int(letGo.size() - 1));
            {
                HitBatch batch(intake);
                for (const Hit& h : slices[s]) {
                    intake.processHit(h.node, 0, h.time, HIT_FROM_DEVICE);
                    came.push_back(h);
                }
            }
            ASSERT_TRUE(intake.hitLogSaved()) << "slice " << s;
            letGo.push_back(came);
            if (s == restartAfter) {
                watch.setMark(int(letGo.size() - 1));
                intake.loadHitLog();
            }
        }
        watch.setMark(int(letGo.size() - 1));
        watch.cutNow("the end");
        cuts = watch.cuts();
    }
    ASSERT_EQ(hitlog(), "") << "the run went to its own folder";
    event = cut;
    std::vector<std::string> faults;
    for (const test::CrashCuts::Cut& c : cuts) {
        test::CrashCuts::lay(cut, c.files);
        HitIntake next(*this);
        next.loadHitLog();
        std::string fault;
        if (std::filesystem::exists(cut / "hitlog.txt.tail")) fault += " the intent left;";
        std::string text = std::filesystem::exists(cut / "hitlog.txt") ? folder.read("cut/hitlog.txt") : "";
        text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1); // a cut last line: not read
        if (formatHitLog(parseHitLog(text)) != text) fault += " a line not of a hit;";
        for (const Hit& h : letGo[std::size_t(c.mark)])
            if (!next.hitExists(h.node, 0, std::uint32_t(h.time / 1000), std::uint32_t(h.time % 1000)))
                fault += " lost " + std::to_string(h.node) + "@" + std::to_string(h.time - t) + ";";
        for (const THitRecord& r : next.hitList())
            if (std::none_of(came.begin(), came.end(),
                             [&](const Hit& h) { return r.node == h.node && r.signal == 0 && r.time() == h.time; }))
                fault += " a hit that never came;";
        if (!fault.empty()) faults.push_back(c.where + ":" + fault);
    }
    std::string shown;
    for (std::size_t i = 0; i < faults.size() && i < 8; ++i) shown += faults[i] + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << cuts.size() << " cuts, the first:\n" << shown;
}

TEST_F(HitIntakeTest, ALastLineCutShortByACrashIsNotLoaded) {
    // "3,0,1700000000,1" would read as a hit at .001 s: it is the start of ".123,...".
    folder.write("hitlog.txt", "2,0,1700000000,100,5\n3,0,1700000000,1");
    intake.loadHitLog();
    ASSERT_EQ(intake.hitList().size(), 1u);
    EXPECT_EQ(intake.hitList()[0].node, 2);
    intake.processHit(3, 0, 1'700'000'000'123ull, HIT_FROM_DEVICE);
    EXPECT_EQ(hitlog(), formatHitLog(intake.hitList())); // rewritten whole, the cut line gone
}

TEST_F(HitIntakeTest, ReplayFeedsTheMissingHitsInTimeOrderInOneBatch) {
    intake.processHit(2, 0, 5000, HIT_FROM_DEVICE);
    calls.clear();
    const ino_t before = inodeOf(folder / "hitlog.txt");
    intake.replayHits({{4, 2, 9000}, {2, 0, 5000}, {5, 1, 7000}, {4, 2, 9000}}, {});
    ASSERT_EQ(calls.size(), 2u); // the logged hit and the repeat do not reach the handler
    EXPECT_EQ(calls[0].time, 7000u);
    EXPECT_EQ(calls[1].time, 9000u);
    EXPECT_EQ(intake.hitList().size(), 3u);
    EXPECT_EQ(hitlog(), formatHitLog(intake.hitList()));
    EXPECT_EQ(inodeOf(folder / "hitlog.txt"), before); // both sort last: one append
}

// A slice whose first hit the mode refuses and whose second it takes: the mode's file is
// written first, then the journal told, then hitlog.txt, so a crash between two of the
// writes never leaves a hit in hitlog.txt that the mode's file lacks. Every note names the
// event, and a hit the journal does not know as the event's by a flushed note of the
// mode's write is noted as the event's before hitlog.txt holds it.
TEST_F(HitIntakeTest, TheModesFilesComeBeforeTheJournalNoteAndHitlogTxtLast) {
    std::vector<std::string> order;
    {
        HitBatch batch(intake);
        intake.processHit(2, 0, 5000, HIT_FROM_DEVICE); // refused by the mode: hands over nothing
        intake.processHit(2, 2, 6000, HIT_FROM_DEVICE);
        intake.afterHits("drag.txt", [&] { order.push_back("mode file, hitlog: " + hitlog()); });
    }
    EXPECT_EQ(order, std::vector<std::string>{"mode file, hitlog: "});
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].hit.time, 5000u);
    EXPECT_EQ(taken[1].hit.time, 6000u);
    EXPECT_EQ(taken[1].hitlogThen, ""); // told before hitlog.txt was written
    EXPECT_EQ(hitlog(), formatHitLog(intake.hitList()));
    EXPECT_EQ(notedEvents, std::vector<std::string>{"T " + folder.path().string()}); // the note names the event
    // A writer that tells the journal itself, once its file holds the hits: told then,
    // and not a second time at the end of the batch.
    taken.clear();
    std::size_t toldWhileWriting = 0;
    {
        HitBatch batch(intake);
        intake.processHit(2, 2, 7000, HIT_FROM_DEVICE);
        intake.processHit(2, 2, 8000, HIT_FROM_DEVICE);
        intake.afterHits("drag.txt", [&] {
            intake.noteHitsWriting("drag.txt", 100, "abc");
            intake.noteHitsTaken();
            toldWhileWriting = taken.size();
            intake.noteHitsWriting("drag.txt", 103, "d"); // nothing waits any more
        });
    }
    EXPECT_EQ(writing, std::vector<std::string>{"drag.txt@100+3 x2"});
    EXPECT_EQ(toldWhileWriting, 2u);
    EXPECT_EQ(taken.size(), 2u);
    EXPECT_EQ(notedEvents.size(), 2u);
    // Hits fed again from the hit log are not the journal's.
    taken.clear();
    intake.processHit(2, 2, 6000, HIT_FROM_LOG_SELECTED);
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(notedEvents.size(), 2u);
}

// After a crash between the journal note and hitlog.txt, the noted hits are logged and
// not taken by the mode again; the others are taken.
TEST_F(HitIntakeTest, ReplayOnlyLogsTheHitsTheJournalNotesAsTaken) {
    calls.clear();
    intake.replayHits({{2, 0, 5000}, {2, 2, 6000}, {4, 0, 7000}}, {{2, 2, 6000}, {9, 9, 9999}});
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].time, 5000u);
    EXPECT_EQ(calls[1].time, 7000u);
    ASSERT_EQ(intake.hitList().size(), 3u);
    EXPECT_EQ(hitlog(), formatHitLog(intake.hitList()));
}

TEST_F(HitIntakeTest, AHitLogThatCannotBeWrittenIsToldOncePerRunOfFailures) {
    velmaro::test::ScriptedOperator op;
    const velmaro::test::ScopedSaveReportLog scoped(op);
    resetSaveReports();
    std::filesystem::create_directories(folder / "hitlog.txt"); // neither appended to nor replaced
    intake.processHit(2, 0, 5000, HIT_FROM_DEVICE);
    intake.processHit(2, 0, 6000, HIT_FROM_DEVICE);
    intake.processHit(2, 0, 4000, HIT_FROM_DEVICE);
    EXPECT_FALSE(intake.hitLogSaved());
    ASSERT_EQ(op.logLines.size(), 1u);
    EXPECT_NE(op.logLines[0].find("hitlog.txt"), std::string::npos);
    std::filesystem::remove(folder / "hitlog.txt");
    intake.processHit(2, 0, 7000, HIT_FROM_DEVICE);
    EXPECT_TRUE(intake.hitLogSaved());
    EXPECT_EQ(hitlog(), formatHitLog(intake.hitList()));
    EXPECT_EQ(op.logLines.size(), 2u); // "written again"
}

// Hits hitlog.txt lacks when an event is loaded: the same event's file gets them before
// it is read again; another event's does not, and the journal must keep them (the intake
// never says saved again this run).
TEST_F(HitIntakeTest, HitsNotInHitlogTxtWhenAnEventLoadsAreWrittenOrKeepTheJournal) {
    velmaro::test::ScriptedOperator op;
    const velmaro::test::ScopedSaveReportLog scoped(op);
    resetSaveReports();
    intake.loadHitLog();
    std::filesystem::create_directories(folder / "hitlog.txt"); // the writes fail
    intake.processHit(2, 0, 5000, HIT_FROM_DEVICE);
    intake.processHit(2, 0, 6000, HIT_FROM_DEVICE);
    ASSERT_FALSE(intake.hitLogSaved());
    std::filesystem::remove(folder / "hitlog.txt");
    intake.loadHitLog(); // the same event again
    EXPECT_TRUE(intake.hitLogSaved());
    ASSERT_EQ(intake.hitList().size(), 2u);
    EXPECT_EQ(hitlog(), formatHitLog(intake.hitList()));

    std::filesystem::remove(folder / "hitlog.txt");
    std::filesystem::create_directories(folder / "hitlog.txt");
    intake.processHit(2, 0, 7000, HIT_FROM_DEVICE);
    ASSERT_FALSE(intake.hitLogSaved());
    const std::vector<THitRecord> list = {intake.hitList()[0], intake.hitList()[1]};
    const std::uint64_t arrival7 = intake.hitList()[2].arrival;
    const TempFolder other;
    event = other.path();
    logLines.clear();
    intake.loadHitLog(); // another event: the hit at 7 s is in no hitlog.txt
    EXPECT_FALSE(std::filesystem::exists(other / "hitlog.txt"));
    EXPECT_FALSE(intake.hitLogSaved());
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("журнале отметок"), std::string::npos) << logLines[0];
    intake.processHit(3, 0, 8000, HIT_FROM_DEVICE); // written to the new event's file, still not saved
    EXPECT_EQ(other.read("hitlog.txt"), formatHitLog(intake.hitList()));
    EXPECT_FALSE(intake.hitLogSaved());
    { HitBatch nothingNew(intake); } // tried again at a batch's close: still failing
    EXPECT_FALSE(intake.hitLogSaved());

    // Once the first event's file can be written, the next batch's close puts them there,
    // merged with what it holds, and the journal may let them go.
    std::filesystem::remove(folder / "hitlog.txt");
    folder.write("hitlog.txt", "1,0,4,0,9\n");
    { HitBatch nothingNew(intake); }
    EXPECT_TRUE(intake.hitLogSaved());
    EXPECT_EQ(hitlog(), "1,0,4,0,9\n" + formatHitLog(std::vector<THitRecord>(list.begin(), list.end())) + "2,0,7,0," +
                            std::to_string(arrival7) + "\n");
    EXPECT_EQ(other.read("hitlog.txt"), formatHitLog(intake.hitList())); // the open event's list unchanged
    EXPECT_EQ(intake.hitList().size(), 1u);
}

// Hits logged while no event is open belong to no hitlog.txt: the next event loaded gets
// them, as records (the mode does not take them again), merged with its own.
TEST_F(HitIntakeTest, HitsLoggedWithNoEventOpenGoToTheNextEventsHitlogTxt) {
    noEvent = true;
    intake.loadHitLog();
    intake.processHit(2, 0, 6000, HIT_FROM_DEVICE);
    intake.processHit(2, 0, 4000, HIT_FROM_DEVICE);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(intake.hitLogSaved());
    intake.loadHitLog(); // still no event: they wait
    EXPECT_FALSE(intake.hitLogSaved());
    EXPECT_TRUE(intake.hitList().empty());

    noEvent = false;
    folder.write("hitlog.txt", "3,0,5,0,1\n2,0,6,0,2\n"); // 2,0 at 6 s: the file's record stays
    intake.loadHitLog();
    EXPECT_TRUE(intake.hitLogSaved());
    EXPECT_EQ(calls.size(), 2u);
    ASSERT_EQ(intake.hitList().size(), 3u);
    EXPECT_EQ(intake.hitList()[0].time(), 4000u);
    EXPECT_EQ(intake.hitList()[2].arrival, 2u);
    EXPECT_EQ(hitlog(), formatHitLog(intake.hitList()));
    EXPECT_EQ(logLines.size(), 1u) << "told once, when they were first left out";
    // And the next hits go on into the file in place.
    const ino_t written = inodeOf(folder / "hitlog.txt");
    intake.processHit(2, 0, 9000, HIT_FROM_DEVICE);
    EXPECT_EQ(inodeOf(folder / "hitlog.txt"), written);
    EXPECT_EQ(hitlog(), formatHitLog(intake.hitList()));
}

TEST_F(HitIntakeTest, WorkThatFailsAfterABatchIsToldInTheLogWindowOfItsOwnHost) {
    {
        HitBatch batch(intake);
        intake.afterHits("failing", [] { throw std::runtime_error("boom"); });
        intake.processHit(2, 0, 5000, HIT_FROM_DEVICE);
    }
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_EQ(logLines[0], "Ошибка после приёма отметок: boom");
    EXPECT_EQ(hitlog(), formatHitLog(intake.hitList())); // the rest of the work still ran
}

// A hit whose mode handler throws is not taken by the mode, but it is logged before the
// exception goes on: hitlog.txt holds it once the journal may let it go.
TEST_F(HitIntakeTest, AHitTheModeThrowsOnIsStillLogged) {
    intake.handlers().setLapHandler(TimingMode::LapOneGate,
                                    [](int, int, std::uint64_t, int, int) { throw std::runtime_error("mode failed"); });
    for (const bool inBatch : {false, true}) {
        SCOPED_TRACE(inBatch ? "in a batch" : "alone");
        const std::uint64_t time = inBatch ? 6000 : 5000;
        if (inBatch) {
            HitBatch batch(intake);
            EXPECT_THROW(intake.processHit(2, 0, time, HIT_FROM_DEVICE), std::runtime_error);
        } else {
            EXPECT_THROW(intake.processHit(2, 0, time, HIT_FROM_DEVICE), std::runtime_error);
        }
        EXPECT_TRUE(intake.hitExists(2, 0, std::uint32_t(time / 1000), 0));
        EXPECT_EQ(hitlog(), formatHitLog(intake.hitList()));
        EXPECT_TRUE(intake.hitLogSaved());
        EXPECT_EQ(rows, int(intake.hitList().size()) + 1); // the hit log window shows it
    }
    EXPECT_EQ(intake.hitList().size(), 2u);
    EXPECT_TRUE(taken.empty()); // never noted as taken by the mode
    // Noted as the event's all the same, before hitlog.txt held them.
    ASSERT_EQ(logging.size(), 2u);
    EXPECT_EQ(logging[1].hitlogThen, formatHitLog(std::vector<THitRecord>{intake.hitList()[0]}));
    EXPECT_EQ(notedEvents, std::vector<std::string>(2, "L " + folder.path().string()));
    // Fed again from the hit log window: it reaches the handler, and no second record.
    EXPECT_THROW(intake.processHit(2, 0, 5000, HIT_FROM_LOG_SELECTED), std::runtime_error);
    EXPECT_EQ(intake.hitList().size(), 2u);
}

// A hitlog.txt that is there but cannot be read at the load is never replaced by a list
// that lacks its records: the journal keeps the new hits until the file reads again, and
// then it gets its own records and the new ones.
TEST_F(HitIntakeTest, AHitlogTxtThatCannotBeReadIsNeverReplacedByAListThatLacksItsRecords) {
    std::filesystem::create_directory(folder / "hitlog.txt"); // read as an error
    intake.loadHitLog();
    EXPECT_FALSE(intake.hitLogSaved());
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_TRUE(logLines[0].starts_with("Не удалось прочитать ")) << logLines[0];
    intake.processHit(2, 0, 7000, HIT_FROM_DEVICE);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "hitlog.txt"));
    EXPECT_FALSE(intake.hitLogSaved());

    // The file reads again (here: a file with one record in the folder's place).
    std::filesystem::remove(folder / "hitlog.txt");
    folder.write("hitlog.txt", "2,0,5,0,1\n");
    intake.processHit(2, 0, 8000, HIT_FROM_DEVICE);
    std::vector<std::uint32_t> seconds;
    for (const THitRecord& r : parseHitLog(hitlog())) seconds.push_back(r.seconds);
    EXPECT_EQ(seconds, (std::vector<std::uint32_t>{5, 7, 8}));
    EXPECT_EQ(hitlog(), formatHitLog(intake.hitList()));
    EXPECT_TRUE(intake.hitLogSaved());
}

// A hitlog.txt found at a load may have been made just before a kill, its name not yet
// flushed: its folder is flushed before the intake first says it is saved, once per load.
TEST_F(HitIntakeTest, AFileFoundAtALoadHasItsFolderFlushedBeforeItCountsAsSaved) {
    struct Case {
        const char* name;
        int hits; // appended after the load
    } cases[] = {{"no hit after the load", 0}, {"hits appended", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("hitlog.txt", "2,0,5,0,1\n");
        int folderFlushes = 0;
        bool savedBeforeFlush = false;
        setFileChangeObserver([&](const FileChange& change) {
            if (change.kind == FileChange::Kind::FolderFlush && change.path == folder.path()) ++folderFlushes;
        });
        intake.loadHitLog();
        savedBeforeFlush = intake.hitLogSaved() && folderFlushes == 0;
        for (int i = 0; i < c.hits; ++i) {
            intake.processHit(2, 0, 6000u + std::uint64_t(i), HIT_FROM_DEVICE);
            savedBeforeFlush = savedBeforeFlush || (intake.hitLogSaved() && folderFlushes == 0);
        }
        setFileChangeObserver({});
        EXPECT_FALSE(savedBeforeFlush);
        EXPECT_TRUE(intake.hitLogSaved());
        EXPECT_EQ(folderFlushes, 1);
        EXPECT_EQ(hitlog(), formatHitLog(intake.hitList()));
        std::filesystem::remove(folder / "hitlog.txt");
    }
}

// A replay's hits go into hitlog.txt at each slice's close, in place between logged hits
// of a small file or at its end; the journal keeps them until the replay is all in.
// Before most of a large file, the whole rewrite waits for the rest of the replay and is
// done by the slice that feeds its last hit (not a quiet time later), and a replay dropped
// halfway has what it fed written at once (the journal keeps the rest). Records logged in
// a batch are found at once, before it closes.
TEST_F(HitIntakeTest, AReplaysHitsAreWrittenAsTheyComeAndAWholeRewriteWaitsForMore) {
    const std::uint64_t t = 1'700'000'000'000ull;
    struct Case {
        const char* name;
        std::uint32_t logged; // hits of node 1 in hitlog.txt, 1 s apart from t on
        std::uint64_t from;   // the replay's hits: from + 10 i
        bool whole;           // they call for a whole rewrite: it waits
        bool drop;            // dropped after the second slice
    } cases[] = {
        {"between logged hits of a small file", 20, t + 5, false, false},
        {"after the file's end", 20, t + 100'000, false, false},
        {"before most of a large file", 4000, t + 5, true, false},
        {"before most of a large file, dropped", 4000, t + 5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadManyHits(t, c.logged);
        const std::string before = hitlog();
        std::vector<TSignalHit> hits;
        for (int i = 0; i < 12; ++i) hits.push_back({2, 0, c.from + 10u * std::uint64_t(i)});
        intake.queueReplay(hits, {});
        for (int slice = 0; slice < 4 && intake.replayPending(); ++slice) {
            waitNow += std::chrono::milliseconds(5);
            {
                HitBatch batch(intake);
                for (int k = 0; k < 3 && intake.replayNextHit(); ++k) {
                }
                const TSignalHit last = hits[std::size_t(slice * 3 + 2)];
                EXPECT_TRUE(intake.hitExists(2, 0, std::uint32_t(last.time / 1000), std::uint32_t(last.time % 1000)));
                intake.processHit(2, 0, last.time, HIT_FROM_DEVICE); // a repeat: dropped
            }
            if (!intake.replayPending()) break;
            if (c.whole)
                EXPECT_TRUE(hitlog() == before) << "slice " << slice;
            else
                EXPECT_TRUE(written()) << "slice " << slice;
            EXPECT_FALSE(intake.hitLogSaved()); // the journal keeps the replay until it is all in
            if (c.drop && slice == 1) {
                intake.dropReplay();
                break;
            }
        }
        EXPECT_FALSE(intake.replayPending());
        EXPECT_EQ(intake.hitList().size(), c.logged + (c.drop ? 6u : 12u));
        EXPECT_TRUE(std::is_sorted(intake.hitList().begin(), intake.hitList().end(),
                                   [](const THitRecord& a, const THitRecord& b) { return compareHits(a, b) < 0; }));
        EXPECT_TRUE(written()); // by the slice that fed the last hit, or by the drop
        // A dropped replay stays in the journal for the next start.
        EXPECT_EQ(intake.hitLogSaved(), !c.drop);
    }
}

// A hitlog.txt that cannot be read or written is told to the official once, and once more
// when it is written again; a folder in its place, once removed, is made into the file
// again in the same session, with every hit.
TEST_F(HitIntakeTest, AFailingHitlogTxtIsToldOnceAndMadeAgainOnceItsPlaceIsFree) {
    std::filesystem::create_directory(folder / "hitlog.txt");
    intake.loadHitLog();
    intake.processHit(2, 0, 7000, HIT_FROM_DEVICE);
    intake.processHit(2, 0, 8000, HIT_FROM_DEVICE);
    EXPECT_EQ(hitLogStates, std::vector<std::string>{"hitlog.txt failing"});
    std::filesystem::remove(folder / "hitlog.txt");
    intake.processHit(2, 0, 9000, HIT_FROM_DEVICE);
    EXPECT_EQ(hitLogStates, (std::vector<std::string>{"hitlog.txt failing", "hitlog.txt writable"}));
    EXPECT_EQ(parseHitLog(hitlog()).size(), 3u);
    EXPECT_TRUE(intake.hitLogSaved());
}

// hitlog.txt removed, replaced or rewritten by another program after it was last written:
// the next write, an append of a hit that sorts last or a tail in place, finds it out (the
// file's stamp), reads what stands there and writes the file whole. It then holds every
// hit of the list and every hit the other file held (they join the list), and only then
// is the log said saved. A new event's file made by another program before the first hit
// is merged the same way.
TEST_F(HitIntakeTest, AHitlogTxtChangedByAnotherProgramIsMergedAtTheNextWrite) {
    const auto replaceWith = [this](const std::string& text) {
        folder.write("other.txt", text);
        std::filesystem::rename(folder / "other.txt", folder / "hitlog.txt");
    };
    struct Case {
        const char* name;
        int hitsBefore;
        std::function<void()> change;
        std::uint64_t next; // the hit written after the change
        std::vector<std::uint64_t> times;
    } cases[] = {
        {"removed, then a hit that sorts last", 2, [&] { std::filesystem::remove(folder / "hitlog.txt"); }, 9000,
         {5000, 6000, 9000}},
        {"replaced by other hits, then a hit that sorts last", 2, [&] { replaceWith("3,0,1,0,7\n3,0,7,0,7\n"); },
         9000, {1000, 5000, 6000, 7000, 9000}},
        {"rewritten in place, then a hit that sorts last", 2, [&] { folder.write("hitlog.txt", "3,0,8,0,7\n"); },
         9000, {5000, 6000, 8000, 9000}},
        {"replaced by other hits, then a hit that sorts inside", 2, [&] { replaceWith("3,0,1,0,7\n"); }, 5500,
         {1000, 5000, 5500, 6000}},
        {"a new event's file made before its first hit", 0, [&] { folder.write("hitlog.txt", "3,0,1,0,7\n"); }, 9000,
         {1000, 9000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder / "hitlog.txt");
        intake.loadHitLog();
        logLines.clear();
        for (int i = 0; i < c.hitsBefore; ++i)
            intake.processHit(2, 0, 5000u + 1000u * std::uint64_t(i), HIT_FROM_DEVICE);
        ASSERT_TRUE(intake.hitLogSaved());
        c.change();
        intake.processHit(2, 0, c.next, HIT_FROM_DEVICE);
        std::vector<std::uint64_t> inFile;
        for (const THitRecord& r : parseHitLog(hitlog())) inFile.push_back(r.hit().time);
        EXPECT_EQ(inFile, c.times);
        EXPECT_EQ(hitlog(), formatHitLog(intake.hitList()));
        EXPECT_TRUE(intake.hitLogSaved());
        EXPECT_EQ(rows, int(c.times.size()) + 1) << "the hit log window shows the other file's hits";
        EXPECT_EQ(logLines.size(), 1u);
        for (const std::string& line : logLines) EXPECT_NE(line.find("другой программой"), std::string::npos) << line;
    }
    EXPECT_TRUE(hitLogStates.empty());
}

// The journal owes a hit to an event whose hitlog.txt is a named pipe, another event or the
// open one: the pipe is neither read nor written nor waited on; the file is said to be
// failing, why named, the journal keeps the hit, and once a regular file stands there the
// window's next retry writes the hit into it.
TEST(HitIntakeFiles, AHitlogTxtThatIsAPipeFailsAtOnceAndGetsItsHitOnceItIsAFile) {
    namespace fs = std::filesystem;
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "the open event's hitlog.txt" : "another event's hitlog.txt");
        const TempFolder home;
        const fs::path piped = home / "CHALLENGES" / "piped", hitlog = piped / "hitlog.txt";
        fs::create_directories(piped);
        fs::create_directories(home / "CHALLENGES" / "other");
        ASSERT_EQ(::mkfifo(hitlog.c_str(), 0644), 0);
        const TSignalHit owed{4, 0, 2000};
        {
            HitJournal j(home / "j.txt");
            ASSERT_TRUE(j.open());
            ASSERT_TRUE(j.append(owed));
            ASSERT_TRUE(j.appendTaken(piped.string(), {owed}));
        }
        const bool inTime = velmaro::test::endsWithoutWaitingOn({hitlog}, [&] {
            velmaro::test::FakeHitIntakeHost host;
            host.folder = open ? piped : home / "CHALLENGES" / "other";
            HitIntake intake(host);
            intake.loadHitLog();
            ASSERT_TRUE(intake.recoverJournal(home / "j.txt"));
            intake.replayRest();
            EXPECT_EQ(fs::symlink_status(hitlog).type(), fs::file_type::fifo);
            ASSERT_EQ(host.hitLogStates.size(), 1u);
            EXPECT_TRUE(host.hitLogStates[0].starts_with("hitlog.txt failing: ")) << host.hitLogStates[0];
            EXPECT_NE(host.hitLogStates[0].find("not a regular file"), std::string::npos) << host.hitLogStates[0];
            EXPECT_FALSE(intake.hitLogSaved());
            EXPECT_TRUE(intake.writeWaiting());
            EXPECT_EQ(intake.unloggedHits(), std::optional(std::vector<TSignalHit>{owed}));

            fs::remove(hitlog);
            home.write("CHALLENGES/piped/hitlog.txt", "");
            { HitBatch retry(intake); }
            EXPECT_EQ(host.hitLogStates.back(), "hitlog.txt writable");
            const std::vector<THitRecord> records = parseHitLog(home.read("CHALLENGES/piped/hitlog.txt"));
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].hit(), owed);
            EXPECT_TRUE(intake.hitLogSaved());
        });
        EXPECT_TRUE(inTime) << "waited on the pipe";
    }
}

// The journal of the last run is taken once per session: the open event's hits are
// replayed into it, another event's go to that event's hitlog.txt only, as records
// (merged with what the file holds), and the journal may go once both are in.
TEST_F(HitIntakeTest, TheJournalIsTakenOnceAndGivesEachEventOnlyItsOwnHits) {
    const std::filesystem::path other = otherEvent();
    folder.write("CHALLENGES/other/hitlog.txt", "4,0,2,0,1\n"); // one of its hits is there already
    intake.loadHitLog();
    {
        HitJournal j(folder / "j.txt");
        ASSERT_TRUE(j.open());
        for (const TSignalHit& h : {TSignalHit{2, 0, 1000}, TSignalHit{4, 0, 2000}, TSignalHit{4, 0, 2500}})
            ASSERT_TRUE(j.append(h));
        ASSERT_TRUE(j.appendLogged(other.string(), {{4, 0, 2000}, {4, 0, 2500}}));
    }
    EXPECT_TRUE(intake.recoverJournal(folder / "j.txt"));
    EXPECT_FALSE(intake.recoverJournal(folder / "j.txt")); // once per session
    EXPECT_FALSE(intake.hitLogSaved());                     // the replay is not in yet
    intake.replayRest();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].node, 2);
    ASSERT_EQ(intake.hitList().size(), 1u);
    const std::vector<THitRecord> theirs = parseHitLog(folder.read("CHALLENGES/other/hitlog.txt"));
    ASSERT_EQ(theirs.size(), 2u);
    EXPECT_EQ(theirs[0].arrival, 1u); // the file's record stays
    EXPECT_EQ(theirs[1].time(), 2500u);
    EXPECT_TRUE(intake.hitLogSaved());
    EXPECT_EQ(logLines, std::vector<std::string>{"Журнал отметок: 3 отметок проверено после перезапуска"});
}

// The journal's hits are logged with the time the link took them, fed to the mode or only
// logged, in the open event's hitlog.txt and in another event's; a line of an older
// journal tells none: not recorded.
TEST_F(HitIntakeTest, AHitOfTheJournalIsLoggedWithTheTimeTheLinkTookIt) {
    event = otherEvent("trial");
    const std::filesystem::path other = otherEvent();
    intake.loadHitLog();
    {
        HitJournal j(folder / "j.txt");
        ASSERT_TRUE(j.open());
        ASSERT_TRUE(j.appendEvent(event.string()));
        ASSERT_TRUE(j.append({2, 0, 1000}, 1'690'000'000'111ull));
        ASSERT_TRUE(j.append({2, 0, 1500}, 1'690'000'000'222ull));
        ASSERT_TRUE(j.appendTaken(event.string(), {{2, 0, 1500}})); // in the mode's files already
        ASSERT_TRUE(j.append({3, 0, 2000}));
        ASSERT_TRUE(j.appendEvent(other.string()));
        ASSERT_TRUE(j.append({4, 0, 2500}, 1'690'000'000'333ull));
    }
    ASSERT_TRUE(intake.recoverJournal(folder / "j.txt"));
    intake.replayRest();
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(folder.read("CHALLENGES/trial/hitlog.txt"),
              "2,0,1,0,1690000000111\n2,0,1,500,1690000000222\n3,0,2,0,0\n");
    EXPECT_EQ(folder.read("CHALLENGES/other/hitlog.txt"), "4,0,2,500,1690000000333\n");
    EXPECT_TRUE(intake.hitLogSaved());
}

// A replay never goes into another event than the one it was queued for: what is left of
// it when another event loads goes, as records, to its own event's hitlog.txt.
TEST_F(HitIntakeTest, AReplayLeftWhenAnotherEventLoadsGoesToItsOwnHitlogTxt) {
    intake.loadHitLog();
    intake.queueReplay({{2, 0, 1000}, {2, 0, 2000}, {2, 0, 3000}}, {});
    {
        HitBatch batch(intake);
        ASSERT_TRUE(intake.replayNextHit());
    }
    const TempFolder other;
    event = other.path();
    intake.loadHitLog();
    EXPECT_FALSE(intake.replayPending());
    EXPECT_TRUE(intake.hitList().empty());
    EXPECT_FALSE(std::filesystem::exists(other / "hitlog.txt"));
    EXPECT_EQ(parseHitLog(hitlog()).size(), 3u);
    EXPECT_EQ(calls.size(), 1u);
}

// Ordinary racing: hits every 50 ms, every third stamped 80 ms before the last one logged.
// Each goes into hitlog.txt at its batch's close (at the end, or a short tail in place),
// however closely the hits follow each other.
TEST_F(HitIntakeTest, OrdinaryRacingWritesEveryHitAtItsBatchsClose) {
    const std::uint64_t t = 1'700'000'000'000ull;
    loadManyHits(t);
    std::uint64_t last = t + 3'999'000;
    for (int i = 1; i <= 30; ++i) {
        waitNow += std::chrono::milliseconds(50);
        {
            HitBatch batch(intake);
            if (i % 3 == 0)
                intake.processHit(3, 0, last - 80, HIT_FROM_DEVICE);
            else
                intake.processHit(2, 0, last += 50, HIT_FROM_DEVICE);
        }
        EXPECT_TRUE(written()) << "hit " << i;
        EXPECT_TRUE(intake.hitLogSaved()) << "hit " << i;
    }
    EXPECT_FALSE(intake.tailWaiting());
}

// A whole rewrite (hits before most of the file) waits while older hits keep coming: until
// none has come for the quiet time (ordinary new hits meanwhile do not extend it: they wait
// with it), or until its bound. Batches at the times given (ms from the first), each with
// older or new hits or none; the file is written by the batch at `writtenAt`, not before.
TEST_F(HitIntakeTest, AWholeRewriteWaitsWhileOlderHitsKeepComing) {
    using std::chrono::milliseconds;
    const std::uint64_t t = 1'700'000'000'000ull;
    enum Hits { Older, New, None };
    struct Batch {
        int at;
        Hits hits;
    };
    const int quiet = int(kTailQuiet.count()), bound = int(milliseconds(kTailWaitBound).count());
    std::vector<Batch> olderEverySecond, newAfterOlder;
    for (int at = 0; at <= bound; at += 1000) olderEverySecond.push_back({at, Older});
    for (int at = 0; at <= 2000; at += 1000) newAfterOlder.push_back({at, Older});
    for (int at = 2050; at <= 2000 + quiet; at += 50) newAfterOlder.push_back({at, New});
    const struct Case {
        const char* name;
        std::vector<Batch> batches;
        int writtenAt;
    } cases[] = {
        {"older hits stop, new ones go on", newAfterOlder, 2000 + quiet},
        {"older hits go on", olderEverySecond, bound},
        {"nothing comes after", {{0, Older}, {quiet - 1, None}, {quiet, None}}, quiet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadManyHits(t);
        const std::string before = hitlog();
        const auto start = waitNow;
        std::uint64_t older = t + 5, later = t + 4'000'000;
        for (const Batch& b : c.batches) {
            waitNow = start + milliseconds(b.at);
            {
                HitBatch batch(intake);
                if (b.hits == Older)
                    for (int k = 0; k < 3; ++k) intake.processHit(5, 0, older += 10, HIT_FROM_DEVICE);
                if (b.hits == New) intake.processHit(2, 0, later += 50, HIT_FROM_DEVICE);
            }
            if (b.at < c.writtenAt) {
                EXPECT_TRUE(hitlog() == before) << "at " << b.at;
                EXPECT_FALSE(intake.hitLogSaved()) << "at " << b.at;
                EXPECT_TRUE(intake.tailWaiting()) << "at " << b.at;
                EXPECT_GT(intake.tailWaitLeft(), milliseconds(0)) << "at " << b.at;
            }
        }
        EXPECT_TRUE(written());
        EXPECT_TRUE(intake.hitLogSaved());
        EXPECT_FALSE(intake.tailWaiting());
        waitNow += std::chrono::hours(1);
    }
}

// A late node's burst of hits older than most of the file, in passes of several slices
// spread over seconds, with or without a steady stream of new hits: hitlog.txt is written
// at most three times its size in all, and holds every hit once the burst is over.
TEST_F(HitIntakeTest, ALateBurstSpreadOverSecondsWritesTheFileAtMostThreeTimes) {
    using std::chrono::milliseconds;
    const std::uint64_t t = 1'700'000'000'000ull;
    const struct Case {
        const char* name;
        std::vector<int> passes; // ms from the first
        bool stream;             // a new hit every 250 ms
    } cases[] = {
        {"four passes over 10 s", {0, 3333, 6667, 10000}, false},
        {"four passes over 10 s, new hits all along", {0, 3333, 6667, 10000}, true},
        {"three passes just over the quiet time apart, new hits all along",
         {0, int(kTailQuiet.count()) + 1, 2 * int(kTailQuiet.count()) + 2},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadManyHits(t);
        const auto start = waitNow;
        std::uint64_t bytes = 0;
        setFileChangeObserver([&](const FileChange& change) {
            if (change.kind == FileChange::Kind::Write && change.path.filename().string().starts_with("hitlog.txt"))
                bytes += change.bytes.size();
        });
        std::uint64_t later = t + 4'000'000;
        std::size_t pass = 0, burst = 0;
        for (int at = 0; at <= 40'000 && (pass < c.passes.size() || !intake.hitLogSaved()); at += 10) {
            waitNow = start + milliseconds(at);
            HitBatch batch(intake); // a slice every 10 ms
            if (pass < c.passes.size() && at >= c.passes[pass]) {
                // 60 hits a pass, over all of the burst's span: three slices of 20.
                for (int k = 0; k < 20; ++k, ++burst)
                    intake.processHit(5, 0, t + 5 + 1000 * ((burst % 60) * 4 + pass), HIT_FROM_DEVICE);
                if (burst % 60 == 0) ++pass;
            }
            if (c.stream && at % 250 == 0) intake.processHit(2, 0, later += 250, HIT_FROM_DEVICE);
        }
        setFileChangeObserver({});
        EXPECT_TRUE(intake.hitLogSaved());
        EXPECT_TRUE(written());
        const std::vector<THitRecord> held = parseHitLog(hitlog());
        EXPECT_EQ(std::count_if(held.begin(), held.end(), [](const THitRecord& r) { return r.node == 5; }),
                  std::ptrdiff_t(60 * c.passes.size()));
        EXPECT_LE(bytes, 3 * hitlog().size()) << bytes << " bytes written for " << hitlog().size();
        waitNow += std::chrono::hours(1);
    }
}

// What the journal must keep while hitLogSaved() is false: the open event's hits its
// hitlog.txt lacks, another event's left out for its own file, and nothing more: a failing
// hitlog.txt never makes the journal hold every later hit of every event.
TEST_F(HitIntakeTest, TheJournalKeepsOnlyTheHitsSomeHitlogTxtLacks) {
    intake.processHit(2, 0, 5000, HIT_FROM_DEVICE); // saved: nothing to keep for it
    EXPECT_TRUE(intake.hitLogSaved());
    ASSERT_TRUE(intake.unloggedHits());
    EXPECT_TRUE(intake.unloggedHits()->empty());

    const std::filesystem::path other = otherEvent();
    std::filesystem::create_directory(other / "hitlog.txt"); // its file cannot be written
    {
        HitJournal j(folder / "j.txt");
        ASSERT_TRUE(j.open());
        ASSERT_TRUE(j.append({4, 0, 2000}));
        ASSERT_TRUE(j.appendLogged(other.string(), {{4, 0, 2000}}));
    }
    intake.loadHitLog();
    ASSERT_TRUE(intake.recoverJournal(folder / "j.txt"));
    intake.replayRest();
    std::filesystem::remove(folder / "hitlog.txt");
    std::filesystem::create_directory(folder / "hitlog.txt");
    intake.processHit(2, 0, 7000, HIT_FROM_DEVICE);
    intake.processHit(2, 0, 8000, HIT_FROM_DEVICE);
    EXPECT_FALSE(intake.hitLogSaved());
    const auto keep = [&] {
        std::vector<TSignalHit> hits = *intake.unloggedHits();
        std::sort(hits.begin(), hits.end(), hitBefore);
        return hits;
    };
    EXPECT_EQ(keep(), (std::vector<TSignalHit>{{4, 0, 2000}, {2, 0, 7000}, {2, 0, 8000}}));
    EXPECT_EQ(intake.unloggedCount(), 3u);

    std::filesystem::remove(folder / "hitlog.txt"); // the open event's file writes again
    intake.processHit(2, 0, 9000, HIT_FROM_DEVICE);
    EXPECT_EQ(keep(), (std::vector<TSignalHit>{{4, 0, 2000}})); // only the other event's
}

// The hits the journal names as an event's whose folder is gone are appended to one file of
// the program folder, each line naming its event; the official is told once and the journal
// may let them go.
TEST_F(HitIntakeTest, HitsOfAnEventWhoseFolderIsGoneAreSetAsideInTheProgramFolder) {
    intake.loadHitLog();
    {
        HitJournal j(folder / "j.txt");
        ASSERT_TRUE(j.open());
        ASSERT_TRUE(j.append({4, 0, 2'000'123}));
        ASSERT_TRUE(j.appendTaken((folder / "CHALLENGES" / "gone").string(), {{4, 0, 2'000'123}}));
        ASSERT_TRUE(j.append({2, 0, 3000})); // no event's: the open one's
    }
    ASSERT_TRUE(intake.recoverJournal(folder / "j.txt"));
    intake.replayRest();
    EXPECT_TRUE(intake.hitLogSaved());
    EXPECT_EQ(parseHitLog(hitlog()).size(), 1u); // only its own hit
    const std::string aside = folder.read(kSetAsideFile);
    EXPECT_EQ(aside.rfind("CHALLENGES/gone,4,0,2000,123,", 0), 0u) << aside;
    EXPECT_EQ(std::count(aside.begin(), aside.end(), '\n'), 1);
    EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(),
                            [](const std::string& l) { return l.find("Папки мероприятия CHALLENGES/gone нет") == 0; }),
              1);
}

// A note's name that is no event (absolute, climbing out of CHALLENGES/, nested, a link
// back to CHALLENGES/ or above it) names a missing event: its hits are set aside, nothing
// is written where it points, and none goes into the open event, even where the folder it
// names exists.
TEST_F(HitIntakeTest, HitsOfANameThatIsNoEventAreSetAsideAndNothingIsWrittenThere) {
    const TempFolder elsewhere;
    const std::filesystem::path climbing = folder / "x";
    std::filesystem::create_directories(climbing);
    std::filesystem::create_directories(folder / "CHALLENGES" / "a" / "b");
    std::filesystem::create_directory_symlink(".", folder / "CHALLENGES" / "self");
    std::filesystem::create_directory_symlink("..", folder / "CHALLENGES" / "up"); // the open event's folder here
    intake.loadHitLog();
    {
        std::ofstream j(folder / "j.txt");
        j << "4,0,2000\nT," << elsewhere.path().string() << ",4,0,2000\n"
          << "5,0,3000\nL,CHALLENGES/../x,5,0,3000\n6,0,4000\nL,CHALLENGES/a/b,6,0,4000\n"
          << "7,0,5000\nP," << elsewhere.path().string() << ",drag.txt,0,1,2,7,0,5000\n"
          << "8,0,6000\nL,CHALLENGES/self,8,0,6000\n9,0,7000\nT,CHALLENGES/up,9,0,7000\n";
    }
    ASSERT_TRUE(intake.recoverJournal(folder / "j.txt"));
    intake.replayRest();
    EXPECT_TRUE(intake.hitLogSaved());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(hitlog(), "");
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
    EXPECT_TRUE(std::filesystem::is_empty(climbing));
    EXPECT_TRUE(std::filesystem::is_empty(folder / "CHALLENGES" / "a" / "b"));
    EXPECT_FALSE(std::filesystem::exists(folder / "CHALLENGES" / "hitlog.txt"));
    const std::string aside = folder.read(kSetAsideFile);
    EXPECT_EQ(std::count(aside.begin(), aside.end(), '\n'), 6) << aside;
    for (const std::string& line :
         {elsewhere.path().string() + ",4,0,2,0,", std::string("CHALLENGES/../x,5,0,3,0,"),
          std::string("CHALLENGES/a/b,6,0,4,0,"), elsewhere.path().string() + ",7,0,5,0,",
          std::string("CHALLENGES/self,8,0,6,0,"), std::string("CHALLENGES/up,9,0,7,0,")})
        EXPECT_NE(aside.find(line), std::string::npos) << line;
}

// A failing hitlog.txt whose event's folder goes (removed, a file in its place, a link back
// to CHALLENGES/ or above it) is no longer said to be failing once its hits are set aside
// (they are not kept for it any more), and nothing is written where the link points.
TEST_F(HitIntakeTest, AFailingHitlogTxtWhoseFolderGoesIsLetGo) {
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        std::function<void(const fs::path&)> goes;
    } rows[] = {
        {"removed", [](const fs::path&) {}},
        {"a file in its place", [](const fs::path& f) { std::ofstream(f) << "x"; }},
        {"a link to CHALLENGES", [](const fs::path& f) { fs::create_directory_symlink(".", f); }},
        {"a link to the program folder", [](const fs::path& f) { fs::create_directory_symlink("..", f); }},
    };
    intake.recoverJournal(folder / "j.txt"); // the set-aside file beside it
    std::uint64_t t = 7000;
    std::size_t setAside = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        hitLogStates.clear();
        const fs::path trial = otherEvent("trial");
        fs::create_directory(trial / "hitlog.txt");
        event = trial;
        intake.loadHitLog();
        intake.processHit(2, 0, t += 1000, HIT_FROM_DEVICE);
        intake.processHit(2, 0, t += 1000, HIT_FROM_DEVICE);
        EXPECT_EQ(hitLogStates, std::vector<std::string>{"hitlog.txt failing"});
        fs::remove_all(trial);
        row.goes(trial);
        event = otherEvent("other");
        intake.loadHitLog();
        EXPECT_EQ(hitLogStates, (std::vector<std::string>{"hitlog.txt failing", "hitlog.txt let go"}));
        const std::string aside = folder.read(kSetAsideFile);
        EXPECT_EQ(std::count(aside.begin(), aside.end(), '\n'), setAside += 2) << aside;
        EXPECT_TRUE(intake.hitLogSaved());
        EXPECT_EQ(hitlog(), "");
        EXPECT_FALSE(fs::exists(folder / "CHALLENGES" / "hitlog.txt"));
        fs::remove(trial);
    }
}

// A replay fed whole in one batch (a short journal) is the whole burst: the rewrite it calls
// for is written at that batch's close, not after a quiet time for hits that never come.
TEST_F(HitIntakeTest, AReplayFedInOneBatchIsWrittenAtItsClose) {
    const std::uint64_t t = 1'700'000'000'000ull;
    loadManyHits(t, 4000);
    std::vector<TSignalHit> hits;
    for (int i = 0; i < 12; ++i) hits.push_back({2, 0, t + 5 + 10u * std::uint64_t(i)});
    intake.replayHits(hits, {});
    EXPECT_FALSE(intake.tailWaiting());
    EXPECT_TRUE(intake.hitLogSaved());
    EXPECT_EQ(parseHitLog(hitlog()).size(), 4012u);
}
