// The replay of the node link's hit journal at start-up, after a flood the console did not
// finish: 5,000 and 50,000 hits in the journal, two thirds of them taken before the stop
// (in hitlog.txt and the mode's file, with the journal's notes), the last third only
// acknowledged; a few hits of the flood come out of time order. Drag mode (mode 0: a run takes its few hits, the rest are refused) and lap
// mode (mode 1: transponder laps of 100 racers, every hit a lap).
//
// Timed: reading the journal, the hits fed through the intake in the window's slices (the
// event loop runs between them) and hitlog.txt, lap_single.txt or drag.txt written, until
// the whole replay is in hitlog.txt. The event files and the
// journal are put back before each iteration (untimed), and the event loaded as at start-up.
// The cost should be linear: 50,000 takes about ten times 5,000.
//
// BM_InterleavedReplay: a journal whose hits fall between those hitlog.txt holds (a node
// whose buffered hits come back after the others were logged, or a restart after such a
// burst): 20,000 journal hits between 10,000 logged ones, and 160,000 between 80,000, none
// taken by the mode before the stop (drag and lap mode; the mode's file starts without
// the logged hits). Every replayed hit sorts before the end of hitlog.txt. Timed as above;
// linear too: the larger should take about eight times the smaller. "slice_ms" is the
// longest turn of the event loop (a slice with its close). When each older hit reformatted
// the records after it and every slice rewrote the rest of hitlog.txt, drag mode took
// 139 ms and 728 s (x5200); with the tail's offset worked out from line lengths, the
// batch's records merged once and the tail rewrite waiting for the rest of the replay,
// 55 ms and 311 ms (x5.7), the longest slice being the one whole rewrite at the end.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_event_host.h"
#include "bench_lap_host.h"
#include "core/drag/drag_file.h"
#include "core/drag/drag_runs.h"
#include "core/drag/fake_drag_host.h"
#include "core/intake/hit_intake.h"
#include "core/intake/journal_replay.h"
#include "core/lap/lap_host.h"
#include "core/lap/lap_results_worker.h"
#include "core/lap/lap_timing.h"
#include "core/link/hit_journal.h"
#include "core/platform/files.h"
#include "core/platform/program_folder.h"
#include "core/platform/timing_mode.h"
#include "fakes/scripted_operator.h"
#include "ui/link/system_events.h"

namespace {

using namespace velmaro;
namespace fs = std::filesystem;

constexpr std::uint64_t kT0 = 1'700'000'000'000ULL;
constexpr int kSlice = 40;   // hits per slice of the flood before the stop
constexpr int kRacers = 100; // lap mode: transponder tags 1001..1100

enum BenchMode : int { kDrag = 0, kLap = 1 };

class NoLapRegistry : public LapRegistry {
public:
    std::vector<LapRacerInfo> racers() const override { return {}; }
    std::optional<LapRacerInfo> findRacer(uint32_t) const override { return std::nullopt; }
    std::vector<LapClassInfo> classes() const override { return {}; }
    void moveClass(int, int) override {}
    void setRacerClasses(uint32_t, const std::vector<int32_t>&) override {}
    void saveRacers() override {}
    void clearClassResults() override {}
    void appendClassResult(int32_t, uint32_t) override {}
};

// The console's timing state on the event folder, loaded as at start-up: the intake with
// the drag runs or the lap timing registered for its mode, writing its notes to the journal.
struct Console {
    test::FakeDragHost drag;
    HitIntake& intake = drag.intake;
    DragRuns runs{drag};
    NoLapRegistry lapRegistry;
    bench::BenchLapHost lapHost{lapRegistry, timingModeNumber(TimingMode::LapOneGate), true};
    test::ScriptedOperator quiet;
    LapTiming lap{lapHost, intake, quiet};
    LapResultsWorker worker{[](LapResultsOutput) {}};
    HitJournal journal;
    BenchMode mode;

    Console(BenchMode m, const fs::path& folder, const fs::path& journalFile) : journal(journalFile), mode(m) {
        drag.folder = folder;
        drag.intakeHost.folder = folder;
        lapHost.folder = folder;
        (void)journal.open();
        drag.intakeHost.journal = &journal;
        if (mode == kDrag) {
            drag.mode = 0;
            drag.intakeHost.mode = 0;
            runs.registerHitHandlers();
            runs.loadDragFile();
        } else {
            drag.intakeHost.mode = timingModeNumber(TimingMode::LapOneGate);
            lapHost.worker = &worker;
            worker.start();
            intake.handlers().setLapHandler(
                TimingMode::LapOneGate,
                [this](int n, int s, std::uint64_t t, int r, int c) { (void)lap.processHitLapSingle(n, s, t, r, c); });
            lap.loadLapSingle();
        }
        intake.loadHitLog();
    }
    ~Console() {
        runs.clearHitHandlers();
        intake.handlers().clearAll();
        worker.stop();
    }
};

// Hit `i` of the flood, 3 ms after the one before, in the order the link took them: every
// 1,000th comes from a node whose clock is 4 ms behind, so it is older than the hit before
// it (in lap mode the lap file is then written whole).
TSignalHit floodHit(BenchMode mode, int i) {
    const bool behind = i % 1000 == 999;
    const std::uint64_t t = kT0 + 10'000 + std::uint64_t(i) * 3 - (behind ? 4 : 0);
    if (mode == kDrag) return {std::uint32_t(1 + i % 7), std::uint32_t(i % 2 == 0 ? SIG_LEFT : SIG_RIGHT), t};
    const int tag = 1001 + i % kRacers;
    return {behind ? 3u : 2u, std::uint32_t(tag << 2), t};
}

enum Layout : int {
    kFlood,       // `hits` hits in time order, two thirds taken and logged before the stop
    kInterleaved, // 3 * `hits` hits: hit 3k of the timeline logged, hits 3k+1 and 3k+2 only in the journal
};

// A program folder with the event and the journal as a console left them (`layout`); put
// back into `work` before each iteration.
class Scratch {
public:
    Scratch(BenchMode mode, Layout layout, int hits) {
        base_ = fs::temp_directory_path() / ("velmaro-bench-replay-" + std::to_string(::getpid()) + "-" +
                                             std::to_string(mode) + "-" + std::to_string(layout) + "-" +
                                             std::to_string(hits));
        fs::remove_all(base_);
        const fs::path event = base_ / "kept" / "event";
        fs::create_directories(event);
        if (mode == kDrag) {
            std::vector<TDragRaceItem> list;
            for (int i = 0; i < 200; ++i) {
                TDragRaceItem run;
                run.runId = i + 1;
                run.racer = {2 * i + 1, 2 * i + 2};
                list.push_back(run);
            }
            if (!writeFileAtomic(event / "drag.txt", formatDragFile(list)).ok()) std::fprintf(stderr, "no drag.txt\n");
        }
        if (layout == kFlood)
            flood(mode, event, hits);
        else
            interleave(mode, event, hits);
    }
    ~Scratch() { fs::remove_all(base_); }

    fs::path event() const { return base_ / "work" / "event"; }
    fs::path journal() const { return base_ / "work" / "hit_journal.txt"; }
    void restore() const {
        fs::remove_all(base_ / "work");
        fs::copy(base_ / "kept", base_ / "work", fs::copy_options::recursive);
    }

private:
    void flood(BenchMode mode, const fs::path& event, int hits) const {
        Console console(mode, event, base_ / "kept" / "hit_journal.txt");
        const int taken = hits * 2 / 3;
        for (int i = 0; i < hits;) {
            HitBatch batch(console.intake);
            for (int k = 0; k < kSlice && i < hits; ++k, ++i) {
                const TSignalHit h = floodHit(mode, i);
                (void)console.journal.append(h);
                if (i < taken) console.intake.processHit(int(h.node), int(h.signal), h.time, HIT_FROM_DEVICE);
            }
        }
        if (console.intake.hitList().size() != std::size_t(taken)) std::fprintf(stderr, "flood not logged\n");
    }
    // hitlog.txt with `logged` hits, the journal with twice as many acknowledged after them
    // but older than most (the mode's file without any of them).
    void interleave(BenchMode mode, const fs::path& event, int logged) const {
        std::vector<THitRecord> records;
        HitJournal journal(base_ / "kept" / "hit_journal.txt");
        (void)journal.open();
        for (int i = 0; i < 3 * logged; ++i) {
            const TSignalHit h = floodHit(mode, i);
            if (i % 3 == 0)
                records.push_back(hitRecord(h, kT0));
            else
                (void)journal.append(h);
        }
        std::sort(records.begin(), records.end(),
                  [](const THitRecord& a, const THitRecord& b) { return compareHits(a, b) < 0; });
        if (!saveHitLogFile(event / "hitlog.txt", records).ok()) std::fprintf(stderr, "no hitlog.txt\n");
    }

    fs::path base_;
};

// What the console does with the journal at the first event load: read, then fed in the
// window's slices until hitlog.txt holds every hit. The longest turn of the event loop, in ms.
double replayJournal(Console& console, const fs::path& journal, const fs::path& event) {
    bench::QueueLink link; // no hit of the link's meanwhile
    bench::IdleEventHost host;
    ui::SystemEventHandler handler(
        link, host, console.quiet, nullptr, nullptr, console.intake,
        [&console](int n, int s, std::uint64_t t, int src) { console.intake.processHit(n, s, t, src); });
    (void)event; // the intake's: the open event's folder
    console.intake.recoverJournal(journal);
    handler.replayQueued();
    double longest = 0;
    while (console.intake.replayPending() || !console.intake.hitLogSaved()) {
        const auto start = std::chrono::steady_clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(
            longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return longest;
}

// Replays `layout` once per iteration; every hit, `hits` of them, is then to be in
// hitlog.txt exactly as a whole save writes it. The longest slice goes to "slice_ms".
void timeReplays(benchmark::State& state, BenchMode mode, Layout layout, int scratchHits, std::size_t hits) {
    setProgramFolder(fs::temp_directory_path());
    const Scratch scratch(mode, layout, scratchHits);
    double longestSlice = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scratch.restore();
        {
            Console console(mode, scratch.event(), scratch.journal());
            state.ResumeTiming();
            longestSlice = std::max(longestSlice, replayJournal(console, scratch.journal(), scratch.event()));
            state.PauseTiming();
            std::string text;
            if (console.intake.hitList().size() != hits || !console.intake.hitLogSaved() ||
                !readFile(scratch.event() / "hitlog.txt", text).ok() || text != formatHitLog(console.intake.hitList()))
                state.SkipWithError("the replay did not log every hit");
        }
        state.ResumeTiming();
    }
    state.counters["slice_ms"] = longestSlice;
}

void BM_JournalReplay(benchmark::State& state) {
    const int hits = static_cast<int>(state.range(1));
    timeReplays(state, static_cast<BenchMode>(state.range(0)), kFlood, hits, std::size_t(hits));
    state.SetItemsProcessed(state.iterations() * hits);
}
BENCHMARK(BM_JournalReplay)
    ->ArgNames({"lap", "hits"})
    ->Args({kDrag, 5000})
    ->Args({kDrag, 50000})
    ->Args({kLap, 5000})
    ->Args({kLap, 50000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_InterleavedReplay(benchmark::State& state) {
    const int logged = static_cast<int>(state.range(1));
    timeReplays(state, static_cast<BenchMode>(state.range(0)), kInterleaved, logged, std::size_t(3 * logged));
    state.SetItemsProcessed(state.iterations() * 2 * logged);
}
BENCHMARK(BM_InterleavedReplay)
    ->ArgNames({"lap", "logged"})
    ->Args({kDrag, 10000})
    ->Args({kDrag, 80000})
    ->Args({kLap, 10000})
    ->Args({kLap, 80000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
