// The POSIX UDP socket of the node link and the default link environment
// (wall clock, random source, interface list).
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "core/link/system_interface.h"
#include "core/platform/numbers.h"
#include "core/platform/random.h"

namespace velmaro {

// Opens a non-blocking, close-on-exec IPv4 datagram socket bound to the given host-order address
// and port, with broadcast sending enabled. It returns the descriptor, or a negated errno on
// failure, so callers tell the two apart by sign.
int openUdpSocket(std::uint32_t ip, std::uint16_t port, PortSharing sharing) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) return -errno;
    const int one = 1;
    // Only Shared sets SO_REUSEADDR, so with Exclusive a port already bound elsewhere fails at
    // bind with EADDRINUSE.
    if (sharing == PortSharing::Shared) ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    // Room for a burst of hits: several thousand small datagrams.
    const int size = 4 << 20;
    // SO_RCVBUFFORCE can go past the system's buffer limit but needs privilege. When refused, the
    // plain SO_RCVBUF request is made instead, which the kernel may cap.
    if (::setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(ip);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // errno is saved before close, which could overwrite it.
        const int error = errno;
        ::close(s);
        return -error;
    }
    return s;
}

// Returns an empty string for Closed.
std::string portStatusText(const LinkPortStatus& status, int retryMs) {
    const std::string port = std::to_string(status.port);
    // The retry interval is rounded up to whole seconds, so 1500 ms gives (1500+999)/1000 = 2 and
    // 1000 ms gives 1.
    const std::string retry = ", повторная попытка каждые " + std::to_string((retryMs + 999) / 1000) + " с.";
    switch (status.state) {
    case PortState::Open: return "Порт узлов " + port + " открыт: отметки принимаются.";
    case PortState::Taken: return "Порт узлов " + port + " занят другой программой: отметки не принимаются" + retry;
    case PortState::Failed:
        return "Порт узлов " + port + " не открыт (" + std::strerror(status.error) + "): отметки не принимаются" +
               retry;
    case PortState::Closed: break;
    }
    return {};
}

std::string NodeAddress::toString() const {
    return std::to_string((ip >> 24) & 0xFF) + "." + std::to_string((ip >> 16) & 0xFF) + "." +
           std::to_string((ip >> 8) & 0xFF) + "." + std::to_string(ip & 0xFF) + ":" + std::to_string(port);
}

NodeAddress NodeAddress::fromString(const std::string& dotted, std::uint16_t port) {
    in_addr a{};
    // inet_pton returns 1 only for a valid dotted address. Anything else yields a
    // default-constructed NodeAddress.
    if (inet_pton(AF_INET, dotted.c_str(), &a) != 1) return {};
    return NodeAddress{ntohl(a.s_addr), port};
}

std::uint64_t LinkEnvironment::utcNowMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Local wall time in milliseconds: UTC plus the zone offset in force at that instant. An offset of
// +3 h adds 10,800,000, so the value jumps when the offset changes.
std::uint64_t LinkEnvironment::nowMs() {
    const auto utcMs = static_cast<long long>(LinkEnvironment::utcNowMs());
    const std::time_t seconds = static_cast<std::time_t>(utcMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    return static_cast<std::uint64_t>(utcMs + static_cast<long long>(local.tm_gmtoff) * 1000);
}

int LinkEnvironment::randomInt(int maxInclusive) { return velmaro::randomInt(maxInclusive); }

// Lists IPv4 entries only, at most 64 of them. If getifaddrs fails, the list is empty. An entry
// with no netmask keeps the netmask's default value.
std::vector<BroadcastInterface> LinkEnvironment::interfaces() {
    std::vector<BroadcastInterface> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* p = list; p && out.size() < 64; p = p->ifa_next) {
        if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET) continue;
        BroadcastInterface i;
        i.name = p->ifa_name ? p->ifa_name : "";
        i.address = ntohl(reinterpret_cast<const sockaddr_in*>(p->ifa_addr)->sin_addr.s_addr);
        if (p->ifa_netmask) i.netmask = ntohl(reinterpret_cast<const sockaddr_in*>(p->ifa_netmask)->sin_addr.s_addr);
        i.up = (p->ifa_flags & IFF_UP) != 0;
        i.broadcast = (p->ifa_flags & IFF_BROADCAST) != 0;
        out.push_back(i);
    }
    freeifaddrs(list);
    return out;
}

namespace {

class UdpTransport final : public LinkTransport {
public:
    ~UdpTransport() override { close(); }

    PortState open(std::uint16_t port, int& error) override {
        // Any earlier socket is closed first, so reopening never leaks a descriptor.
        close();
        // The node port has one owner: a second console on it would take hits from this one.
        const int s = openUdpSocket(INADDR_ANY, port, PortSharing::Exclusive);
        if (s < 0) {
            error = -s;
            // Only EADDRINUSE reads as Taken. Any other errno is Failed, with error set to the
            // positive errno.
            return error == EADDRINUSE ? PortState::Taken : PortState::Failed;
        }
        error = 0;
        fd_ = s;
        return PortState::Open;
    }

    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    bool send(const NodeAddress& to, const std::uint8_t* data, std::size_t length) override {
        // Returns false while closed or for an unknown address. A partial sendto also counts as
        // failure.
        if (fd_ < 0 || !to.known()) return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(to.port);
        a.sin_addr.s_addr = htonl(to.ip);
        return ::sendto(fd_, data, length, 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
               static_cast<ssize_t>(length);
    }

    // Returns -1 while closed or when recvfrom fails. The socket is non-blocking, so a call with
    // nothing queued also returns -1. from is filled only on success.
    long receive(std::uint8_t* buffer, std::size_t capacity, NodeAddress& from) override {
        if (fd_ < 0) return -1;
        sockaddr_in a{};
        socklen_t len = sizeof a;
        const ssize_t n = ::recvfrom(fd_, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&a), &len);
        if (n < 0) return -1;
        from.ip = ntohl(a.sin_addr.s_addr);
        from.port = ntohs(a.sin_port);
        return static_cast<long>(n);
    }

    bool waitReadable(int timeoutMs) override {
        if (fd_ < 0) {
            // With no socket open, the call still sleeps for the timeout, so a polling loop does
            // not spin. A zero or negative timeout returns at once.
            if (timeoutMs > 0) ::usleep(static_cast<useconds_t>(timeoutMs) * 1000);
            return false;
        }
        pollfd p{fd_, POLLIN, 0};
        // True only when poll reports POLLIN. A timeout or a poll error gives false.
        return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN);
    }

private:
    int fd_ = -1;
};

} // namespace

std::unique_ptr<LinkTransport> makeUdpTransport() { return std::make_unique<UdpTransport>(); }

LinkOptions LinkOptions::fromEnvironment() {
    LinkOptions o;
    if (const char* v = std::getenv("VELMARO_LINK_INTERFACES")) {
        std::string s = v, item;
        // The trailing "," flushes the last item. Spaces are dropped anywhere and empty items are
        // skipped, so " eth0, ,wlan0" gives eth0 and wlan0.
        for (char c : s + ",") {
            if (c == ',') {
                if (!item.empty()) o.interfaces.push_back(item);
                item.clear();
            } else if (c != ' ') {
                item += c;
            }
        }
    }
    // Tests run several consoles side by side, each on a port of its own.
    if (const char* v = std::getenv("VELMARO_NODE_PORT")) {
        const std::optional<long long> port = parseIntegerInRange(v, 1, 65535);
        // A value outside 1..65535, or one that does not parse, leaves the default port.
        if (port) o.port = static_cast<std::uint16_t>(*port);
    }
    return o;
}

} // namespace velmaro
