// The node link's hit journal as a race goes on, through TSystemInterface and its journal
// in a folder of the disk (the build folder's, not a memory file system), the main
// thread's side played after every pass of the link: the hits taken, noted as taken and
// logged in the event, then hitsLogged (which marks the journal done, or rewrites it to the
// keys the link remembers and the hits still to log). The link is driven without sockets
// (a transport of queued datagrams, a clock of its own) so that only the journal's work is
// measured.
//
//  BM_OrdinaryRacing: 3,000 hits, one per pass 200 ms apart (ten minutes of racing).
//  BM_LateBurst/N: a node back late with N buffered hits (stamped an hour ago), 5,000 per
//    pass 100 ms apart, a slice after each pass.
//
// Measured: the bytes written to the journal (lines, marks, notes and rewrites, through the
// file-change observer) per hit, the rewrites, the journal's size at the end, the longest
// hitsLogged (the window's pause for it) and the longest wait of another thread for the
// link's lock meanwhile (a probe thread asks hitCount() all along: what the link thread's
// acknowledgements would wait).
//
// Before the journal kept the keys (it was emptied with one ftruncate once every hit was
// logged, and kept keys only in notes written at an orderly stop; this bench built on that
// code), three runs: 92 bytes per hit in every case, no rewrite, the journal empty at the
// end; the longest hitsLogged 0.5-1.2 ms (ordinary racing) and 0.2-0.3 ms (bursts); the
// longest lock wait 1.2-3.3 ms, 1.2-2.1 ms and 16-18 ms (the passes of 5,000 hits
// themselves). Now, three runs: ordinary racing 181 bytes per hit, 6 rewrites, 123 KB at
// the end (the keys of the ten minutes), the longest hitsLogged 1.9-2.2 ms, lock wait
// 0.4-0.6 ms; 50,000: 129 bytes per hit, 3 rewrites, 2.5 MB, hitsLogged 11-17 ms, lock
// wait 1.6-3.9 ms; 200,000: 140 bytes per hit, 5 rewrites, 9.2 MB, hitsLogged 45-60 ms
// (the rewrite of 200,000 keys, outside the lock), lock wait 8-15 ms (as before: the
// passes themselves; a rewrite holds the lock only for its last step, about 2 ms).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/link/system_interface.h"
#include "core/platform/files.h"

using namespace velmaro;

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

const NodeAddress kGateway{0x0AD50002, 1309};

// Datagrams queued by the bench; sends only counted.
class QueueTransport final : public LinkTransport {
public:
    PortState open(std::uint16_t, int&) override { return PortState::Open; }
    void close() override {}
    bool send(const NodeAddress&, const std::uint8_t*, std::size_t) override { return true; }
    long receive(std::uint8_t* buffer, std::size_t capacity, NodeAddress& from) override {
        std::lock_guard<std::mutex> g(m_);
        if (incoming_.empty()) return -1;
        const NodeFrameBytes f = incoming_.front();
        incoming_.pop_front();
        const std::size_t n = std::min(capacity, f.size());
        std::copy(f.begin(), f.begin() + long(n), buffer);
        from = kGateway;
        return long(n);
    }
    bool waitReadable(int) override { return false; }
    void hit(int node, int signal, std::uint64_t timeMs) {
        TNodeMessage m = TNodeMessage::make(0, MSG_HIT, std::uint16_t(signal), std::uint32_t(timeMs / 1000),
                                            std::uint16_t(timeMs % 1000));
        m.from = std::uint8_t(node);
        std::lock_guard<std::mutex> g(m_);
        incoming_.push_back(buildReceiveFrame(1, m));
    }

private:
    std::mutex m_;
    std::deque<NodeFrameBytes> incoming_;
};

class BenchClock final : public LinkEnvironment {
public:
    std::uint64_t nowMs() override { return now; }
    std::vector<BroadcastInterface> interfaces() override { return {}; }
    std::uint64_t now = 1'800'000'000'000ull;
};

struct Figures {
    double bytesPerHit = 0;
    std::size_t rewrites = 0;
    double finalKb = 0;
    double longestLoggedMs = 0;
    double longestLockWaitMs = 0;
};

// `passes` passes of `perPass` hits (node times from `firstHit`, 1 ms apart), `passMs`
// apart on the link's clock.
Figures playRace(int passes, int perPass, std::uint64_t firstHit, std::uint64_t passMs) {
    const fs::path folder = fs::current_path() / ("velmaro-bench-journal-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "CHALLENGES" / "trial");
    const fs::path journal = folder / "hit_journal.txt";
    const std::string event = (folder / "CHALLENGES" / "trial").string();
    std::uint64_t bytes = 0;
    std::size_t rewrites = 0;
    setFileChangeObserver([&](const FileChange& c) {
        const std::string name = c.path.filename().string();
        if (name.rfind("hit_journal.txt", 0) != 0) return;
        if (c.kind == FileChange::Kind::Write) bytes += c.bytes.size();
        if (c.kind == FileChange::Kind::Rename && c.to && *c.to == journal) ++rewrites;
    });
    Figures f;
    {
        auto transport = std::make_unique<QueueTransport>();
        auto env = std::make_unique<BenchClock>();
        QueueTransport& in = *transport;
        BenchClock& clock = *env;
        LinkOptions o;
        o.journal = journal;
        o.hitQueueCap = 1'000'000;
        TSystemInterface link({}, o, std::move(env), std::move(transport));
        link.journalReplayed();
        std::atomic<bool> done{false};
        std::atomic<std::int64_t> longestWait{0};
        std::thread probe([&] {
            while (!done) {
                const auto t0 = clock_type::now();
                (void)link.hitCount();
                const std::int64_t ns = (clock_type::now() - t0).count();
                if (ns > longestWait) longestWait = ns;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        std::uint64_t next = firstHit;
        std::vector<TSignalHit> taken;
        double longestLogged = 0;
        for (int p = 0; p < passes; ++p) {
            static constexpr int nodes[3] = {2, 4, 5};
            for (int k = 0; k < perPass; ++k) in.hit(nodes[k % 3], 0, next++);
            link.runPass();
            taken.clear();
            TSignalHit h;
            while (link.tryPopHit(h)) taken.push_back(h);
            link.hitsTaken(event, taken);
            link.hitsLogging(event, taken);
            const auto t0 = clock_type::now();
            link.hitsLogged({});
            longestLogged =
                std::max(longestLogged, std::chrono::duration<double, std::milli>(clock_type::now() - t0).count());
            clock.now += passMs;
        }
        done = true;
        probe.join();
        link.stop();
        f.longestLoggedMs = longestLogged;
        f.longestLockWaitMs = double(longestWait.load()) / 1e6;
    }
    setFileChangeObserver({});
    f.bytesPerHit = double(bytes) / double(std::max(1, passes * perPass));
    f.rewrites = rewrites;
    f.finalKb = double(fs::file_size(journal)) / 1024.0;
    fs::remove_all(folder);
    return f;
}

void report(benchmark::State& state, const Figures& f) {
    state.counters["bytes_per_hit"] = f.bytesPerHit;
    state.counters["rewrites"] = double(f.rewrites);
    state.counters["final_kb"] = f.finalKb;
    state.counters["logged_ms"] = f.longestLoggedMs;
    state.counters["lock_wait_ms"] = f.longestLockWaitMs;
}

void BM_OrdinaryRacing(benchmark::State& state) {
    Figures f;
    for (auto _ : state) f = playRace(3000, 1, 1'800'000'000'000ull, 200);
    report(state, f);
}
BENCHMARK(BM_OrdinaryRacing)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_LateBurst(benchmark::State& state) {
    const int hits = int(state.range(0));
    Figures f;
    for (auto _ : state) f = playRace(hits / 5000, 5000, 1'800'000'000'000ull - 3'600'000, 100);
    report(state, f);
}
BENCHMARK(BM_LateBurst)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
