// A node that comes back late: its buffered hits reach the console, every one older than
// most of what hitlog.txt holds. hitlog.txt holds the last hour's hits (50,000, and
// 200,000 for a busier day); node 5 then sends 5,000 hits with node times from 59 to 54
// minutes ago. Drag mode (mode 0: the drag runs of a fake drag host, which refuse them
// all), through the real slice handler and intake, the window's event loop turned in real
// time (a millisecond's sleep after an idle turn), the link's side played between turns.
//  1. The 5,000 hits put in the link's queue together; the loop runs until the queue is
//     empty and hitlog.txt is saved.
//  2. The 5,000 hits into 50,000 logged over four passes of the link 3.3 s apart (the last
//     10 s after the first), a quarter each, each pass over all of the burst's span as a
//     node's resends bring them; with no other hit, and with a new hit of nodes 1-4 every
//     50 ms (ordinary racing, after the file's end) from the first pass on.
//  3. Ordinary racing, no late node: 20,000 logged, then a hit every 50 ms for 10 s, every
//     fourth stamped 80 ms before the last one (a node whose clock is behind): the delay
//     from the slice's taking a hit to hitlog.txt's holding it (saved after a turn).
//
// Measured: the bytes written for hitlog.txt (the file, its temporary copies and its tail
// intent, counted through the file-change observer), their ratio to the final file, the
// whole rewrites, tail intents and writes in place among them, the longest turn of the
// event loop (the window's worst pause: a slice with its close), the drain's wall time
// (1), the time from the last pass until hitlog.txt holds every hit (2). The final file
// must hold every hit exactly once. "one rewrite" is a plain atomic write of the final
// file, the floor for the slice that writes it.
//
// Earlier, each slice rewrote the file (50,000 logged: x4.8, 200,000: x5.0 with 0.5 ms
// slices); then a rewrite of the tail waited while the link held hits or had queued one
// within 100 ms, at most a second, and was done 150 ms after the last slice. Measured with
// that rule (main, its host's signal played by the link's side of this program) and now:
//  1. Both write the file once (x1.00); the worst turn is that rewrite, 17-27 ms at 50,000
//     and 59-102 ms at 200,000 (a plain atomic write of the final file: 2-5 and 6-25 ms;
//     most of the rest is the intake formatting the list). The drain took 167-183 ms and
//     208-262 ms; now the rewrite waits for the quiet time after the last older hit:
//     3.52-3.70 s (the journal keeps the hits meanwhile).
//  2. Before: 6.99 MB in 4 rewrites for a 1.81 MB file (x3.86), with new hits too (7.01
//     MB, x3.86, 136 appends), every hit in 160-174 ms after the last pass, 1,023-1,067 ms
//     with new hits. Now: one rewrite, 1.81 MB (x1.00) either way, done 18-20 ms after the
//     last pass (the wait's 10 s bound, reached as it arrives). Worst turn 16-22 ms before
//     and after (the window may pause at most 250 ms).
//  3. Before: median 405-450 ms, max 1,051-1,053 ms (a tail waited while a hit had come
//     within 100 ms: always, at a hit every 50 ms). Now: median 0.6-1.5 ms, max 4.4-5.5 ms.
//     Worst turn 4-5 ms either way.
// In the running console (nodesim --burst 5000 --burst-nodes 5 --hit-step 60 --burst-age
// 3540, with its resends; bytes and the main thread's longest stretch between two polls
// from strace), before the first wait: 50,000 logged, 86.2 MB in 50 rewrites (x47.6);
// 200,000 logged, 106.6 MB in 16 rewrites (x15.8); with it, 2 rewrites (x1.98, x1.99);
// now one rewrite (1.81 MB, x1.00; 6.74 MB, x1.00), the main thread's longest stretch
// during the burst 21 and 75 ms (the start-up's load of the file: 176 and 195 ms).
// Run bench_late_node; "--reps=N" repeats each measure N times (3; about 2.5 minutes in
// all), "--section=N" runs measure N alone.
#include "bench_event_host.h"

#include <QCoreApplication>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "core/drag/drag_run.h"
#include "core/drag/drag_runs.h"
#include "core/drag/fake_drag_host.h"
#include "core/intake/hit_intake.h"
#include "core/platform/files.h"
#include "ui/link/system_events.h"

namespace {

using namespace velmaro;
using clock_type = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::uint64_t kNow = 1'700'000'000'000ULL; // node time of the last logged hit, ms
constexpr std::uint64_t kHour = 3'600'000;
constexpr int kLateHits = 5000;
constexpr std::uint64_t kLateFrom = kNow - 59 * 60'000; // node 5's first hit
constexpr std::uint64_t kLateStep = 60;                 // ms: the last is 54 minutes ago

double ms(clock_type::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The event: 500 drag runs of two hits in drag.txt, `logged` hits of the last hour from
// nodes 1-4 in hitlog.txt, loaded as at an event's opening.
struct Event {
    test::FakeDragHost host;
    HitIntake& hits = host.intake;
    DragRuns drag{host};
    fs::path folder;

    explicit Event(int logged) {
        folder = fs::temp_directory_path() / ("velmaro-bench-late-node-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        host.folder = folder;
        host.mode = 0;
        host.intakeHost.mode = 0;
        host.intakeHost.folder = folder;
        drag.registerHitHandlers();
        for (int i = 0; i < 500; ++i) {
            TDragRaceItem run;
            run.runId = i + 1;
            run.racer = {2 * i + 1, 2 * i + 2};
            run.startTime = kNow - kHour + std::uint64_t(i) * 7'000;
            run.hits[0].push_back({HIT_TYPE_RT, run.startTime + 300, 0, 0, 0});
            run.hits[1].push_back({HIT_TYPE_RT, run.startTime + 350, 0, 0, 0});
            drag.dragRuns().push_back(run);
        }
        drag.currentRunIndex() = 499;
        drag.relayoutRuns();
        if (!drag.saveDragFile().ok()) std::fprintf(stderr, "drag.txt not written\n");
        std::vector<THitRecord> records;
        for (int i = 0; i < logged; ++i) {
            const std::uint64_t t = kNow - kHour + kHour * std::uint64_t(i + 1) / std::uint64_t(logged);
            records.push_back(
                hitRecord({std::uint32_t(1 + i % 4), std::uint32_t(i % 2 == 0 ? SIG_LEFT : SIG_RIGHT), t}, t + 35));
        }
        if (!saveHitLogFile(folder / "hitlog.txt", records).ok()) std::fprintf(stderr, "hitlog.txt not written\n");
        hits.loadHitLog();
    }
    ~Event() {
        drag.clearHitHandlers();
        fs::remove_all(folder);
    }
};

// What the file-change observer saw of hitlog.txt and its companions.
struct Written {
    std::uint64_t bytes = 0;
    int rewrites = 0; // renames over hitlog.txt
    int tails = 0;    // tail intents written
    int inPlace = 0;  // writes into hitlog.txt itself (appends, tails)
};

// Counts what is written for `file` while it lives.
class WriteCount {
public:
    explicit WriteCount(const fs::path& file) {
        setFileChangeObserver([this, file](const FileChange& c) {
            if (c.kind == FileChange::Kind::Rename && c.to && *c.to == file) ++written.rewrites;
            if (c.kind != FileChange::Kind::Write || !c.path.filename().string().starts_with("hitlog.txt")) return;
            written.bytes += c.bytes.size();
            if (c.path == fileTailIntent(file)) ++written.tails;
            if (c.path == file) ++written.inPlace;
        });
    }
    ~WriteCount() { setFileChangeObserver({}); }
    WriteCount(const WriteCount&) = delete;
    WriteCount& operator=(const WriteCount&) = delete;
    Written written;
};

// The window's event loop, turned until `done` (at most 60 s), with `each` before every
// turn (the link's side: hits queued and announced as they arrive): the longest turn, the
// window's worst pause. A turn with nothing to do is followed by a millisecond's sleep.
double runWindow(const std::function<bool()>& done, const std::function<void()>& each = {}) {
    double worst = 0;
    const auto start = clock_type::now();
    while (!done() && clock_type::now() - start < std::chrono::seconds(60)) {
        if (each) each();
        const auto turn = clock_type::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double took = ms(clock_type::now() - turn);
        worst = std::max(worst, took);
        if (took < 0.5) ::usleep(1000);
    }
    return worst;
}

// The four values a hit is known by in hitlog.txt.
auto hitKey(const THitRecord& r) { return std::tuple(r.node, r.signal, r.seconds, r.milliseconds); }

// Whether hitlog.txt is what the intake's list writes and holds exactly `expected` (sorted).
bool holdsOnce(const Event& e, std::vector<THitRecord> expected, std::uint64_t& bytes) {
    std::sort(expected.begin(), expected.end(),
              [](const THitRecord& a, const THitRecord& b) { return compareHits(a, b) < 0; });
    std::string text;
    if (!readFile(e.folder / "hitlog.txt", text).ok()) std::fprintf(stderr, "hitlog.txt not read\n");
    bytes = text.size();
    const std::vector<THitRecord> held = parseHitLog(text);
    return text == formatHitLog(e.hits.hitList()) && held.size() == expected.size() &&
           std::equal(held.begin(), held.end(), expected.begin(),
                      [](const THitRecord& a, const THitRecord& b) { return hitKey(a) == hitKey(b); });
}

// Node 5's late hit `i` of kLateHits.
TSignalHit lateHit(int i) { return {5, std::uint32_t(i % 2 == 0 ? SIG_LEFT : SIG_RIGHT), kLateFrom + kLateStep * i}; }

// The slices as the console runs them, over `e`, taking from `link`; `taken` sees each
// hit as the slice takes it.
std::unique_ptr<ui::SystemEventHandler> window(Event& e, bench::QueueLink& link, bench::IdleEventHost& host,
                                               std::function<void(const TSignalHit&)> taken = {}) {
    return std::make_unique<ui::SystemEventHandler>(
        link, host, e.host.script, nullptr, nullptr, e.hits, [&e, taken](int n, int s, std::uint64_t t, int src) {
            if (taken) taken({std::uint32_t(n), std::uint32_t(s), t});
            e.hits.processHit(n, s, t, src);
        });
}

// The link's SE_NEW_HITS reaches the window as a queued call.
void announce(ui::SystemEventHandler& handler) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&handler] { handler.onSystemEvent(SE_NEW_HITS, 0); }, Qt::QueuedConnection);
}

// ---- 1. the burst queued at once

struct Result {
    Written written;
    std::uint64_t finalBytes = 0;
    double worstTurnMs = 0, drainMs = 0, oneRewriteMs = 0;
    bool allOnce = false;
};

Result lateNode(int logged, std::chrono::microseconds budget) {
    Event e(logged);
    bench::QueueLink link;
    bench::IdleEventHost idle;
    const auto handler = window(e, link, idle);
    handler->setSliceBudget(budget);

    std::vector<THitRecord> expected = e.hits.hitList();
    for (int i = 0; i < kLateHits; ++i) {
        link.queue.push_back(lateHit(i));
        expected.push_back(hitRecord(lateHit(i), 0));
    }
    Result r;
    {
        WriteCount count(e.folder / "hitlog.txt");
        announce(*handler);
        const auto start = clock_type::now();
        r.worstTurnMs = runWindow([&] { return link.queue.empty() && e.hits.hitLogSaved(); });
        r.drainMs = ms(clock_type::now() - start);
        r.written = count.written;
    }
    r.allOnce = holdsOnce(e, expected, r.finalBytes);
    std::string text;
    (void)readFile(e.folder / "hitlog.txt", text);
    const auto w0 = clock_type::now();
    if (!writeFileAtomic(e.folder / "once.txt", text).ok()) std::fprintf(stderr, "write failed\n");
    r.oneRewriteMs = ms(clock_type::now() - w0);
    return r;
}

// ---- 2. the burst over four passes of the link, seconds apart

constexpr int kPasses = 4;
constexpr std::chrono::milliseconds kPassGap{3333}; // the last pass 10 s after the first
constexpr std::chrono::milliseconds kStreamStep{50};

struct SpreadResult {
    Written written;
    std::uint64_t finalBytes = 0;
    double worstTurnMs = 0, savedAfterMs = 0; // hitlog.txt holds every hit, from the last pass
    bool allOnce = false;
};

// 5,000 late hits into 50,000 logged, a quarter per pass (each pass over all of the
// burst's span, as the resends of a node bring them), with or without a new hit of nodes
// 1-4 every 50 ms (ordinary racing, after the file's end) from the first pass on.
SpreadResult spreadBurst(bool stream) {
    Event e(50'000);
    bench::QueueLink link;
    bench::IdleEventHost idle;
    const auto handler = window(e, link, idle);
    std::vector<THitRecord> expected = e.hits.hitList();
    SpreadResult r;
    WriteCount count(e.folder / "hitlog.txt");
    const auto start = clock_type::now();
    int pass = 0, streamed = 0;
    clock_type::time_point lastPass;
    r.worstTurnMs = runWindow(
        [&] { return pass == kPasses && link.queue.empty() && e.hits.hitLogSaved() && !e.hits.tailWaiting(); },
        [&] {
            const auto now = clock_type::now();
            bool arrived = false;
            if (pass < kPasses && now - start >= pass * kPassGap) {
                for (int i = pass; i < kLateHits; i += kPasses) {
                    link.queue.push_back(lateHit(i));
                    expected.push_back(hitRecord(lateHit(i), 0));
                }
                lastPass = now;
                ++pass;
                arrived = true;
            }
            if (stream && now - start >= streamed * kStreamStep) {
                const TSignalHit hit{std::uint32_t(1 + streamed % 4), SIG_LEFT, kNow + 1000 + 50 * std::uint64_t(streamed)};
                link.queue.push_back(hit);
                expected.push_back(hitRecord(hit, 0));
                ++streamed;
                arrived = true;
            }
            if (arrived) announce(*handler);
        });
    r.savedAfterMs = ms(clock_type::now() - lastPass);
    r.written = count.written;
    r.allOnce = holdsOnce(e, expected, r.finalBytes);
    return r;
}

// ---- 3. ordinary racing

struct RaceResult {
    double medianMs = 0, maxMs = 0, worstTurnMs = 0;
    bool allOnce = false;
};

// 20,000 hits in hitlog.txt, then a hit every 50 ms for 10 s, every fourth stamped 80 ms
// before the last one (a node whose clock is behind): how long from the slice's taking a
// hit until hitlog.txt holds it.
RaceResult ordinaryRace() {
    Event e(20'000);
    bench::QueueLink link;
    bench::IdleEventHost idle;
    std::vector<clock_type::time_point> takenAt; // of the hits not yet in hitlog.txt
    std::vector<double> delays;
    const auto handler = window(e, link, idle, [&](const TSignalHit&) { takenAt.push_back(clock_type::now()); });
    std::vector<THitRecord> expected = e.hits.hitList();
    const int hits = 200;
    int sent = 0;
    std::uint64_t last = kNow;
    const auto start = clock_type::now();
    RaceResult r;
    r.worstTurnMs = runWindow([&] { return sent == hits && takenAt.empty() && link.queue.empty(); },
                              [&] {
                                  // Once hitlog.txt is saved it holds every hit taken so far.
                                  if (e.hits.hitLogSaved()) {
                                      const auto now = clock_type::now();
                                      for (const auto at : takenAt) delays.push_back(ms(now - at));
                                      takenAt.clear();
                                  }
                                  if (sent < hits && clock_type::now() - start >= sent * kStreamStep) {
                                      const TSignalHit hit = sent % 4 == 3 ? TSignalHit{6, SIG_LEFT, last - 80}
                                                                           : TSignalHit{1, SIG_LEFT, last += 50};
                                      link.queue.push_back(hit);
                                      expected.push_back(hitRecord(hit, 0));
                                      ++sent;
                                      announce(*handler);
                                  }
                              });
    std::sort(delays.begin(), delays.end());
    if (!delays.empty()) {
        r.medianMs = delays[delays.size() / 2];
        r.maxMs = delays.back();
    }
    std::uint64_t bytes = 0;
    r.allOnce = delays.size() == std::size_t(hits) && holdsOnce(e, expected, bytes);
    return r;
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication app(argc, argv);
    const int reps = std::max(1, bench::intOption(argc, argv, "--reps=", 3));
    const int only = bench::intOption(argc, argv, "--section=", 0);
    if (only == 0 || only == 1) {
        std::printf("1. 5,000 late hits of node 5 (59 to 54 minutes old) queued at once, drag mode\n");
        std::printf("%8s %8s %11s %9s %6s %9s %6s %8s %10s %9s %11s %5s\n", "logged", "slice ms", "written MB",
                    "final MB", "ratio", "rewrites", "tails", "in place", "worst turn", "drain ms", "one rewrite",
                    "once");
        for (int logged : {50'000, 200'000})
            for (const auto budget : {std::chrono::microseconds(10'000), std::chrono::microseconds(500)})
                for (int rep = 0; rep < reps; ++rep) {
                    const Result r = lateNode(logged, budget);
                    std::printf("%8d %8.1f %11.2f %9.2f %6.2f %9d %6d %8d %10.1f %9.1f %11.1f %5s\n", logged,
                                double(budget.count()) / 1e3, double(r.written.bytes) / 1e6,
                                double(r.finalBytes) / 1e6, double(r.written.bytes) / double(r.finalBytes),
                                r.written.rewrites, r.written.tails, r.written.inPlace, r.worstTurnMs, r.drainMs,
                                r.oneRewriteMs, r.allOnce ? "yes" : "NO");
                }
    }
    if (only == 0 || only == 2) {
        std::printf("\n2. the same 5,000 hits into 50,000 logged, over 4 passes 3.3 s apart\n");
        std::printf("%-10s %11s %9s %6s %9s %6s %8s %10s %14s %5s\n", "new hits", "written MB", "final MB", "ratio",
                    "rewrites", "tails", "in place", "worst turn", "saved after ms", "once");
        for (const bool stream : {false, true})
            for (int rep = 0; rep < reps; ++rep) {
                const SpreadResult r = spreadBurst(stream);
                std::printf("%-10s %11.2f %9.2f %6.2f %9d %6d %8d %10.1f %14.0f %5s\n", stream ? "every 50ms" : "none",
                            double(r.written.bytes) / 1e6, double(r.finalBytes) / 1e6,
                            double(r.written.bytes) / double(r.finalBytes), r.written.rewrites, r.written.tails,
                            r.written.inPlace, r.worstTurnMs, r.savedAfterMs, r.allOnce ? "yes" : "NO");
            }
    }
    if (only == 0 || only == 3) {
        std::printf("\n3. ordinary racing: 20,000 logged, a hit every 50 ms, every fourth 80 ms before the last\n");
        std::printf("%16s %13s %10s %5s\n", "median delay ms", "max delay ms", "worst turn", "once");
        for (int rep = 0; rep < reps; ++rep) {
            const RaceResult r = ordinaryRace();
            std::printf("%16.1f %13.1f %10.1f %5s\n", r.medianMs, r.maxMs, r.worstTurnMs, r.allOnce ? "yes" : "NO");
        }
    }
    return 0;
}
