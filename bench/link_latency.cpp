// Hit-to-acknowledgement latency of the node link, beside its floor measured in the same
// run: a bare UDP echo round trip, and (in turns with the hits, BM_AcknowledgementBesideItsFloor)
// the same echo with one line written and flushed (fdatasync) to a file before each
// answer, as the link flushes its hit journal before it acknowledges. All across a veth pair to a namespace of the gateway's own, the journal and
// the floor's file in one folder of the disk (not a memory file system: its flush is free).
// Also: a burst of 3,000 hits sent at once, until every one is acknowledged.
//
// Opens UDP sockets and makes namespaces, so it runs only inside a private network
// namespace:
//   unshare --net sh -c 'ip link set lo up; VELMARO_NETNS=1 build/bench/bench_link_latency'
// Without VELMARO_NETNS it prints a note and exits with 0.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/link/system_interface.h"
#include "fakes/sim_network.h"

using namespace velmaro;

namespace {

constexpr std::uint16_t kLinkPort = 24309;
constexpr std::uint16_t kEchoPort = 24310;
constexpr std::uint16_t kFlushEchoPort = 24311;

namespace fs = std::filesystem;

// A folder on the disk for the journal and the floor's file (the build folder's disk, not
// /dev/shm), emptied at the exit.
const fs::path& diskFolder() {
    static const struct Folder {
        fs::path path = fs::current_path() / ("velmaro-bench-link-" + std::to_string(::getpid()));
        Folder() { fs::create_directories(path); }
        ~Folder() { fs::remove_all(path); }
    } folder;
    return folder.path;
}

int udpSocket(const char* ip, std::uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

sockaddr_in address(const char* ip, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

bool waitFor(int s, std::uint8_t* buffer, std::size_t size, int timeoutMs) {
    pollfd p{s, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    return ::recv(s, buffer, size, 0) > 0;
}

// The gateway lives in a network namespace of its own joined by a veth pair (the link
// owns the node port alone, as on a real network the gateway is another machine); the
// bare echo crosses the same pair.
const test::SimNetwork& network() {
    static const test::SimNetwork net(31);
    return net;
}

// A UDP socket bound in the gateway's namespace.
int gatewaySocket(const std::string& ip, std::uint16_t port) {
    const int home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int there = ::open(network().path().c_str(), O_RDONLY | O_CLOEXEC);
    int s = -1;
    if (home >= 0 && there >= 0 && ::setns(there, CLONE_NEWNET) == 0) {
        s = udpSocket(ip.c_str(), port);
        if (::setns(home, CLONE_NEWNET) != 0) std::abort(); // never go on in the wrong namespace
    }
    if (home >= 0) ::close(home);
    if (there >= 0) ::close(there);
    return s;
}

// The receive frame of one hit from the finish node at node time `time` (ms).
NodeFrameBytes hitFrame(std::uint64_t time) {
    TNodeMessage hit = TNodeMessage::make(0, MSG_HIT, 2, std::uint32_t(time / 1000), std::uint16_t(time % 1000));
    hit.from = NODE_FINISH;
    return buildReceiveFrame(1, hit);
}

// A UDP echo in the gateway's namespace on a thread of its own, with the wake-up of the
// link (poll). With `flushFile`, each answer waits for one journal line appended to that
// file and flushed (fdatasync).
class Echo {
public:
    explicit Echo(std::uint16_t port, const fs::path& flushFile = {})
        : server_(network().ok() ? gatewaySocket(network().simAddress(), port) : -1),
          fd_(flushFile.empty() ? -1 : ::open(flushFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)),
          ok_(server_ >= 0 && (flushFile.empty() || fd_ >= 0)) {
        if (ok_) thread_ = std::thread([this] { run(); });
    }
    ~Echo() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (server_ >= 0) ::close(server_);
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return ok_; }

private:
    void run() {
        std::uint8_t buffer[64];
        static const char line[] = "7,2,1700000000123\n";
        while (!stop_) {
            pollfd p{server_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(server_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0) continue;
            if (fd_ >= 0 && (::write(fd_, line, sizeof line - 1) < 0 || ::fdatasync(fd_) != 0)) continue;
            ::sendto(server_, buffer, std::size_t(n), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    }

    int server_;
    int fd_;
    bool ok_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The link as the console runs it (its own thread, the hit journal on the disk, the
// main window draining the queue on each SE_NEW_HITS), and the gateway's socket.
struct LinkUnderTest {
    std::unique_ptr<TSystemInterface> link;
    TSystemInterface* linkPtr = nullptr;
    int gateway = -1;
    bool started = false;

    LinkUnderTest() {
        LinkOptions o;
        o.port = kLinkPort;
        o.interfaces = {"none"}; // no greeting
        o.journal = diskFolder() / "hit_journal.txt";
        link = std::make_unique<TSystemInterface>(
            [this](int code, std::uint32_t) {
                if (code == SE_NEW_HITS && linkPtr)
                    for (TSignalHit h; linkPtr->tryPopHit(h);) {
                    } // the main window drains the queue
            },
            o);
        linkPtr = link.get();
        started = link->start();
        if (started && network().ok()) gateway = gatewaySocket(network().simAddress(), kLinkPort);
        // Room for the acknowledgements of a whole burst, as the link has for its hits.
        const int size = 4 << 20;
        if (gateway >= 0) ::setsockopt(gateway, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
    }
    ~LinkUnderTest() {
        if (gateway >= 0) ::close(gateway);
        link->stop();
    }
    bool ok(benchmark::State& state) const {
        if (!started) state.SkipWithError("cannot bind the link");
        else if (gateway < 0) state.SkipWithError("cannot bind the gateway socket");
        return started && gateway >= 0;
    }
    // Node times never used before in this run (each hit a new one, not a repeat).
    static std::uint64_t nextTime(std::uint64_t count) {
        static std::uint64_t next = 1'700'000'000'000ull;
        const std::uint64_t t = next;
        next += count;
        return t;
    }
};

// Round trip of one hit: the gateway sends a receive frame to the console's link; the
// link acknowledges it; the time until the acknowledgement arrives.
void BM_HitToAcknowledgement(benchmark::State& state) {
    LinkUnderTest link;
    if (!link.ok(state)) return;
    const int gateway = link.gateway;
    const sockaddr_in console = address(network().consoleAddress().c_str(), kLinkPort);
    std::uint8_t reply[64];
    for (auto _ : state) {
        const NodeFrameBytes f = hitFrame(link.nextTime(1));
        ::sendto(gateway, f.data(), f.size(), 0, reinterpret_cast<const sockaddr*>(&console), sizeof console);
        if (!waitFor(gateway, reply, sizeof reply, 1000)) {
            state.SkipWithError("no acknowledgement");
            break;
        }
    }
}
BENCHMARK(BM_HitToAcknowledgement)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The floor: a bare UDP echo thread with the same wake-up (poll), same datagram size.
void BM_BareUdpEcho(benchmark::State& state) {
    const Echo echo(kEchoPort);
    const int client = udpSocket(network().consoleAddress().c_str(), kEchoPort);
    if (!echo.ok() || client < 0) {
        state.SkipWithError("cannot bind the echo sockets");
        return;
    }
    const sockaddr_in to = address(network().simAddress().c_str(), kEchoPort);
    std::uint8_t datagram[NODE_FRAME_SIZE] = {0x7E};
    std::uint8_t reply[64];
    for (auto _ : state) {
        ::sendto(client, datagram, sizeof datagram, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (!waitFor(client, reply, sizeof reply, 1000)) {
            state.SkipWithError("no echo");
            break;
        }
    }
    ::close(client);
}
BENCHMARK(BM_BareUdpEcho)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The acknowledgement beside its floor, taken in turns within each iteration (a disk's
// flush time drifts by several times over minutes, so two runs one after the other would
// not compare): one hit through the link until its acknowledgement, then one bare echo
// whose answer waits for one line appended to a file and flushed (fdatasync), as one hit's
// journal line is. Counters: the mean of each in microseconds, and their ratio.
void BM_AcknowledgementBesideItsFloor(benchmark::State& state) {
    LinkUnderTest link;
    if (!link.ok(state)) return;
    const Echo echo(kFlushEchoPort, diskFolder() / "floor.txt");
    const int client = udpSocket(network().consoleAddress().c_str(), kFlushEchoPort);
    if (!echo.ok() || client < 0) {
        state.SkipWithError("cannot bind the echo sockets or open the file");
        return;
    }
    const sockaddr_in console = address(network().consoleAddress().c_str(), kLinkPort);
    const sockaddr_in echoAt = address(network().simAddress().c_str(), kFlushEchoPort);
    using clock = std::chrono::steady_clock;
    clock::duration ack{}, floor{};
    std::uint8_t reply[64];
    for (auto _ : state) {
        const NodeFrameBytes f = hitFrame(link.nextTime(1));
        auto t0 = clock::now();
        ::sendto(link.gateway, f.data(), f.size(), 0, reinterpret_cast<const sockaddr*>(&console), sizeof console);
        const bool acked = waitFor(link.gateway, reply, sizeof reply, 1000);
        ack += clock::now() - t0;
        t0 = clock::now();
        ::sendto(client, f.data(), f.size(), 0, reinterpret_cast<const sockaddr*>(&echoAt), sizeof echoAt);
        const bool echoed = waitFor(client, reply, sizeof reply, 1000);
        floor += clock::now() - t0;
        if (!acked || !echoed) {
            state.SkipWithError("no acknowledgement or no echo");
            break;
        }
    }
    ::close(client);
    const double n = double(std::max<std::int64_t>(state.iterations(), 1));
    const double ackUs = std::chrono::duration<double, std::micro>(ack).count() / n;
    const double floorUs = std::chrono::duration<double, std::micro>(floor).count() / n;
    state.counters["ack_us"] = ackUs;
    state.counters["floor_us"] = floorUs;
    state.counters["ratio"] = floorUs > 0 ? ackUs / floorUs : 0;
}
BENCHMARK(BM_AcknowledgementBesideItsFloor)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A burst: 3,000 hits, one datagram each, sent as fast as the socket takes them; timed until
// every one is acknowledged. A hit whose acknowledgement has not come 300 ms after the last
// datagram arrived is sent again, as a node does.
void BM_BurstOf3000Hits(benchmark::State& state) {
    constexpr int kHits = 3000;
    LinkUnderTest link;
    if (!link.ok(state)) return;
    const sockaddr_in console = address(network().consoleAddress().c_str(), kLinkPort);
    const auto send = [&](std::uint64_t time) {
        const NodeFrameBytes f = hitFrame(time);
        ::sendto(link.gateway, f.data(), f.size(), 0, reinterpret_cast<const sockaddr*>(&console), sizeof console);
    };
    int resent = 0;
    for (auto _ : state) {
        const std::uint64_t first = link.nextTime(kHits);
        std::set<std::uint64_t> waiting;
        for (int k = 0; k < kHits; ++k) {
            waiting.insert(first + std::uint64_t(k));
            send(first + std::uint64_t(k));
        }
        std::uint8_t reply[64];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!waiting.empty() && std::chrono::steady_clock::now() < deadline) {
            if (!waitFor(link.gateway, reply, sizeof reply, 300)) {
                for (const std::uint64_t t : waiting) send(t);
                resent += int(waiting.size());
                continue;
            }
            const TNodeMessage ack = TNodeMessage::fromBytes(reply + 17);
            if (ack.type == MSG_HIT) waiting.erase(std::uint64_t(ack.data) * 1000 + ack.aux);
        }
        if (!waiting.empty()) {
            state.SkipWithError("acknowledgements missing");
            break;
        }
    }
    state.counters["resent"] = resent;
}
BENCHMARK(BM_BurstOf3000Hits)->UseRealTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("VELMARO_NETNS")) {
        std::printf("bench_link_latency: opens UDP sockets; run it inside a private network namespace "
                    "with VELMARO_NETNS=1. Skipped.\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
