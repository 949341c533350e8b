// A node that comes back late: its buffered hits reach the console all at once, every one
// older than most of what hitlog.txt holds. hitlog.txt holds the last hour's hits (50,000,
// and 200,000 for a busier day); node 5 then sends 5,000 hits with node times from 59 to
// 54 minutes ago, all put in the link's queue together. Drag mode (mode 0: the drag runs
// of a fake drag host, which refuse them all), through the real slice handler and intake;
// the event loop runs until the queue is empty and hitlog.txt is saved.
//
// Measured: the bytes written for hitlog.txt (the file, its temporary copies and its tail
// intent, counted through the file-change observer), their ratio to the final file, the
// whole rewrites, tail intents and writes in place among them, the longest turn of the
// event loop (the window's worst pause: a slice with its close) and the drain's wall time.
// The final file must hold every hit exactly once. "one rewrite" is a plain atomic write
// of the final file, the floor for the slice that writes it.
//
// A hit costs the slices about 0.5 us here, so the window's 10 ms slice takes the whole
// burst and writes the file once (the "10.0" rows: unchanged by the fix). Slices of 500 to
// 1,000 hits, as on a slower or busier console, rewrote it at each close; the "0.5" rows
// (0.5 ms slices, five of about 1,000 hits) show that. Before the rewrite waited for the
// link's hits: 50,000 logged, 8.76 MB written for a 1.81 MB file (x4.8), drain 81 ms;
// 200,000 logged, 33.4 MB for 6.74 MB (x5.0), drain 303-310 ms. Now the slice that empties
// the queue writes it once: 1.81 MB (x1.0), drain 20-28 ms; 6.74 MB (x1.0), drain 67-77 ms.
// The worst turn is one whole rewrite either way: about 20 ms (16-46) and 63-98 ms (a
// plain atomic write of the final file: 2-4 ms and 6-15 ms; most of the rest is the
// intake formatting the list).
// In the running console the burst arrives over several passes of the link, and the
// slices often empty the queue between them: the rewrite also waits while hits keep coming
// (a hit within 100 ms) and is done 150 ms after the last slice. Measured there (nodesim
// --burst 5000 --burst-nodes 5 --hit-step 60 --burst-age 3540, with its resends; bytes
// and the main thread's longest stretch between two polls from strace): 50,000 logged,
// 86.2 MB in 50 rewrites before (x47.6), 3.58 MB in 2 after (x1.98), worst stretch during
// the burst 26 and 27 ms; 200,000 logged, 106.6 MB in 16 rewrites (x15.8) before, 13.4 MB
// in 2 (x1.99) after, 78 and 79 ms.
// Run bench_late_node; "--reps=N" repeats each size N times (3).
#include "bench_event_host.h"

#include <QCoreApplication>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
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

// The link's queue; every pop tells the intake's host whether hits are left, as the
// console's host asks the link.
class QueueLink : public bench::QueueLink {
public:
    explicit QueueLink(bool& queued) : queued_(queued) {}
    bool tryPopHit(TSignalHit& h) override {
        if (!bench::QueueLink::tryPopHit(h)) return false;
        queued_ = !queue.empty();
        return true;
    }

private:
    bool& queued_;
};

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

struct Result {
    Written written;
    std::uint64_t finalBytes = 0;
    double worstTurnMs = 0, drainMs = 0, oneRewriteMs = 0;
    int turns = 0;
    bool allOnce = false;
};

// The four values a hit is known by in hitlog.txt.
auto hitKey(const THitRecord& r) { return std::tuple(r.node, r.signal, r.seconds, r.milliseconds); }

Result lateNode(int logged, std::chrono::microseconds budget) {
    Event e(logged);
    QueueLink link(e.host.intakeHost.queued);
    bench::IdleEventHost window;
    ui::SystemEventHandler handler(link, window, e.host.script, nullptr, nullptr, e.hits,
                                   [&e](int n, int s, std::uint64_t t, int src) { e.hits.processHit(n, s, t, src); });
    handler.setSliceBudget(budget);

    std::vector<THitRecord> expected = e.hits.hitList();
    for (int i = 0; i < kLateHits; ++i) {
        const TSignalHit hit{5, std::uint32_t(i % 2 == 0 ? SIG_LEFT : SIG_RIGHT), kLateFrom + kLateStep * i};
        link.queue.push_back(hit);
        expected.push_back(hitRecord(hit, 0));
    }
    std::sort(expected.begin(), expected.end(),
              [](const THitRecord& a, const THitRecord& b) { return compareHits(a, b) < 0; });

    Result r;
    const fs::path file = e.folder / "hitlog.txt";
    setFileChangeObserver([&](const FileChange& c) {
        if (c.kind == FileChange::Kind::Rename && c.to && *c.to == file) ++r.written.rewrites;
        if (c.kind != FileChange::Kind::Write || !c.path.filename().string().starts_with("hitlog.txt")) return;
        r.written.bytes += c.bytes.size();
        if (c.path == fileTailIntent(file)) ++r.written.tails;
        if (c.path == file) ++r.written.inPlace;
    });
    // The link's SE_NEW_HITS reaches the window as a queued call.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&handler] { handler.onSystemEvent(SE_NEW_HITS, 0); }, Qt::QueuedConnection);
    const auto start = clock_type::now();
    while (!(link.queue.empty() && e.hits.hitLogSaved()) && clock_type::now() - start < std::chrono::seconds(60)) {
        const auto turn = clock_type::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        r.worstTurnMs = std::max(r.worstTurnMs, ms(clock_type::now() - turn));
        ++r.turns;
    }
    r.drainMs = ms(clock_type::now() - start);
    setFileChangeObserver({});

    std::string text;
    if (!readFile(file, text).ok()) std::fprintf(stderr, "hitlog.txt not read\n");
    r.finalBytes = text.size();
    const std::vector<THitRecord> held = parseHitLog(text);
    r.allOnce = text == formatHitLog(e.hits.hitList()) && held.size() == expected.size() &&
                std::equal(held.begin(), held.end(), expected.begin(),
                           [](const THitRecord& a, const THitRecord& b) { return hitKey(a) == hitKey(b); });

    const auto w0 = clock_type::now();
    if (!writeFileAtomic(e.folder / "once.txt", text).ok()) std::fprintf(stderr, "write failed\n");
    r.oneRewriteMs = ms(clock_type::now() - w0);
    return r;
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication app(argc, argv);
    const int reps = std::max(1, bench::intOption(argc, argv, "--reps=", 3));
    std::printf("5,000 late hits of node 5 (59 to 54 minutes old) queued at once, drag mode\n");
    std::printf("%8s %8s %11s %9s %6s %9s %6s %8s %7s %10s %9s %11s %5s\n", "logged", "slice ms", "written MB",
                "final MB", "ratio", "rewrites", "tails", "in place", "turns", "worst turn", "drain ms", "one rewrite",
                "once");
    for (int logged : {50'000, 200'000})
        for (const auto budget : {std::chrono::microseconds(10'000), std::chrono::microseconds(500)})
            for (int rep = 0; rep < reps; ++rep) {
                const Result r = lateNode(logged, budget);
                std::printf("%8d %8.1f %11.2f %9.2f %6.2f %9d %6d %8d %7d %10.1f %9.1f %11.1f %5s\n", logged,
                            double(budget.count()) / 1e3, double(r.written.bytes) / 1e6, double(r.finalBytes) / 1e6,
                            double(r.written.bytes) / double(r.finalBytes), r.written.rewrites, r.written.tails,
                            r.written.inPlace, r.turns, r.worstTurnMs, r.drainMs, r.oneRewriteMs,
                            r.allOnce ? "yes" : "NO");
            }
    return 0;
}
