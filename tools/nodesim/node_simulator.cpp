/*
 * Runs a simulated node gateway over UDP: start() opens a unicast socket and, optionally, a
 * greeting socket, then a background thread polls them, passes each datagram to handleDatagram
 * and, through it, each console message to handleConsoleMessage, which records it, matches hit
 * acknowledgements and answers. The same loop sends status messages, radio level reports, the
 * optional lamp animation and repeats of hits not yet acknowledged. A hit waits in pending_ with
 * its last send time until the console echoes it back, then moves to acked_. The loop and every
 * public call take mutex_, so these maps, counters_, consoleIp_ and sensors_ change only under it,
 * and changed_ wakes the waiting calls after each handled datagram. Nothing reaches the console
 * until its address is known, given in the options or learned from the first greeting or frame.
 */
#include "nodesim/node_simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

namespace velmaro::nodesim {

namespace {

std::uint32_t parseIp(const std::string& s) {
    in_addr a{};
    if (s.empty() || inet_pton(AF_INET, s.c_str(), &a) != 1) return 0;
    return ntohl(a.s_addr);
}

bool isStartCode(int type) {
    return type == MSG_START_SINGLE || type == MSG_START_TWO_LANE || type == MSG_START_ARMED || type == MSG_START_153;
}

} // namespace

// The key order of acked_ and pending_: two hits that compare equal here count as one hit, which
// is how sendHit and burst skip a hit already sent.
bool SimHit::operator<(const SimHit& o) const {
    if (time() != o.time()) return time() < o.time();
    if (node != o.node) return node < o.node;
    if (signal != o.signal) return signal < o.signal;
    return seconds < o.seconds; // same time, distinct split of seconds and ms
}

// consoleIp_ stays 0 for an empty console address, so the address is learned later. Channel i gets
// 10 + (i * 37) % 80, a level in 10..89: channels 0 to 3 read 10, 47, 84, 41.
NodeSimulator::NodeSimulator(SimOptions options) : options_(std::move(options)) {
    online_.insert(options_.onlineNodes.begin(), options_.onlineNodes.end());
    radio_ = options_.radioLevels;
    sensors_[NODE_START] = options_.startUnitSensors;
    consoleIp_ = parseIp(options_.consoleAddress);
    channelLevels_.resize(CHANNEL_COUNT);
    for (int i = 0; i < CHANNEL_COUNT; ++i) channelLevels_[i] = 10 + (i * 37) % 80;
}

// stop() can run again after an earlier stop: it joins only a joinable thread and closes only open
// sockets.
NodeSimulator::~NodeSimulator() { stop(); }

std::uint64_t NodeSimulator::nowMs() const {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// A running simulator is left as it is. The thread leaves its namespace only while the sockets are
// made; failing to open either namespace file or to enter it returns false with nothing opened.
bool NodeSimulator::start() {
    if (thread_.joinable()) return true;
    const std::uint32_t ip = parseIp(options_.bindAddress);
    if (ip == 0) return false;
    // A socket belongs to the namespace it was made in: enter the simulator's for the
    // two sockets, then come back.
    int home = -1;
    if (!options_.networkNamespace.empty()) {
        home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = ::open(options_.networkNamespace.c_str(), O_RDONLY | O_CLOEXEC);
        const bool entered = home >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
        if (target >= 0) ::close(target);
        if (!entered) {
            if (home >= 0) ::close(home);
            return false;
        }
    }
    // The simulator's unicast and greeting sockets share the port with each other.
    socket_ = openUdpSocket(ip, options_.port, PortSharing::Shared);
    // The greeting socket is tried only once the unicast one is open, so a failed start never
    // leaves it open.
    if (const std::uint32_t g = parseIp(options_.greetingAddress); g && socket_ >= 0)
        greetingSocket_ = openUdpSocket(g, options_.port, PortSharing::Shared);
    // The home namespace is restored before socket_ is checked, so the thread comes back even when
    // binding failed.
    if (home >= 0) {
        (void)::setns(home, CLONE_NEWNET);
        ::close(home);
    }
    if (socket_ < 0) return false;
    // Cleared before the thread starts, so a start after stop() runs the loop again.
    stop_ = false;
    thread_ = std::thread([this] { loop(); });
    return true;
}

void NodeSimulator::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (socket_ >= 0) ::close(socket_);
    if (greetingSocket_ >= 0) ::close(greetingSocket_);
    socket_ = greetingSocket_ = -1;
}

// frameId_ grows before each frame is built, so consecutive frames never share an id; callers hold
// the mutex.
std::string NodeSimulator::frameOf(const TNodeMessage& m) {
    const NodeFrameBytes f = buildReceiveFrame(++frameId_, m);
    return std::string(reinterpret_cast<const char*>(f.data()), f.size());
}

// Sends one datagram to the console, applying the failure mode. Caller holds the mutex.
void NodeSimulator::transmit(const std::string& datagram, bool applyFailure) {
    // With no console known yet, or after stop(), the datagram is dropped without being counted.
    if (consoleIp_ == 0 || socket_ < 0) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(options_.port);
    a.sin_addr.s_addr = htonl(consoleIp_);
    auto sendOnce = [&](const std::string& bytes) {
        ::sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    };
    // sendCount_ counts only datagrams that may fail; with failureEvery 3, the 3rd, 6th and 9th of
    // them fail.
    const bool fault = applyFailure && options_.failure != Failure::None && options_.failureEvery > 0 &&
                       (++sendCount_ % options_.failureEvery) == 0;
    if (!fault) {
        sendOnce(datagram);
        return;
    }
    switch (options_.failure) {
    case Failure::Drop: ++counters_.dropped; break;
    case Failure::Duplicate:
        ++counters_.duplicated;
        sendOnce(datagram);
        sendOnce(datagram);
        break;
    case Failure::Garbage: {
        ++counters_.garbage;
        // Stray bytes, then a frame start whose checksum is wrong and whose length runs
        // over the real frame that follows.
        std::string junk = "\x01\x55\xAA";
        junk += std::string("\x7E\x00\x10\x90\x13\x37", 6);
        sendOnce(junk + datagram);
        break;
    }
    default: sendOnce(datagram); break;
    }
}

void NodeSimulator::transmitMessages(const std::vector<TNodeMessage>& messages) {
    // Packs `per` frames into each datagram and sends the rest as a shorter one: five messages
    // with per 2 go out as datagrams of 2, 2 and 1 frames.
    const int per = options_.framesPerDatagram > 0 ? options_.framesPerDatagram : 1;
    std::string datagram;
    int inDatagram = 0;
    for (const TNodeMessage& m : messages) {
        ++counters_.sentByType[m.type];
        datagram += frameOf(m);
        if (++inDatagram == per) {
            transmit(datagram);
            datagram.clear();
            inDatagram = 0;
        }
    }
    if (!datagram.empty()) transmit(datagram);
}

void NodeSimulator::sendStatuses(std::uint64_t now) {
    std::vector<TNodeMessage> out;
    // Node time in seconds shifted by the offset from the last MSG_SET_CLOCK, cut to 32 bits.
    const std::uint32_t clock = static_cast<std::uint32_t>(static_cast<std::int64_t>(now / 1000) + clockOffset_);
    for (int id : online_) {
        if (id == NODE_DISPLAY_LEFT || id == NODE_DISPLAY_RIGHT) continue; // displays only answer
        TNodeMessage m;
        m.from = std::uint8_t(id);
        m.type = MSG_STATUS;
        // Radio boards report only their layout, with no clock or radio level.
        if (id == NODE_RADIO_BOARD_LEFT || id == NODE_RADIO_BOARD_RIGHT) {
            m.param = options_.boardLayout;
        } else {
            const auto s = sensors_.find(id);
            // Only the start node has a sensors_ entry from the constructor; setSensors or the
            // animation add others, and the rest report otherSensors.
            m.param = s != sensors_.end() ? s->second : options_.otherSensors;
            if (clockSynced_) m.param |= STATUS_SYNCED;
            if (id == NODE_START && options_.clockRequest && !clockSynced_) m.param |= STATUS_CLOCK_REQUEST;
            m.data = clock;
            const auto r = radio_.find(id);
            // The signed level goes out as its 16-bit two's complement; node 4 with no set level
            // reports -52.
            m.aux = static_cast<std::uint16_t>(static_cast<std::int16_t>(r != radio_.end() ? r->second : -40 - 3 * id));
        }
        out.push_back(m);
    }
    // Node 1 first: the console learns the gateway from it.
    std::stable_partition(out.begin(), out.end(), [](const TNodeMessage& m) { return m.from == NODE_START; });
    // Each status goes in a datagram of its own, unpacked by framesPerDatagram, though failure
    // modes still apply.
    for (const TNodeMessage& m : out) {
        ++counters_.sentByType[m.type];
        transmit(frameOf(m));
    }
}

void NodeSimulator::loop() {
    std::uint64_t nextStatus = 0;
    std::uint64_t nextRadio = 0;
    int lampStep = 0;
    // One byte more than the largest datagram, so the zero written after a full one stays in
    // bounds.
    std::uint8_t buffer[NODE_DATAGRAM_MAX + 1];
    while (!stop_) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {greetingSocket_, POLLIN, 0}};
        ::poll(fds, greetingSocket_ >= 0 ? 2 : 1, 5);
        // Held from here to the end of the iteration but not during poll, so public calls wait at
        // most one pass of work.
        std::lock_guard<std::mutex> guard(mutex_);
        for (int k = 0; k < 2; ++k) {
            const int s = k == 0 ? socket_ : greetingSocket_;
            if (s < 0) continue;
            // Reads each socket until recvfrom reports an error, so a burst of datagrams is
            // handled in one pass.
            for (;;) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t n = ::recvfrom(s, buffer, NODE_DATAGRAM_MAX, 0, reinterpret_cast<sockaddr*>(&from), &len);
                if (n < 0) break;
                buffer[n] = 0;
                handleDatagram(buffer, std::size_t(n), ntohl(from.sin_addr.s_addr));
            }
        }
        const std::uint64_t now = nowMs();
        // nextStatus starts at 0, so the first pass sends statuses at once.
        if (now >= nextStatus) {
            sendStatuses(now);
            nextStatus = now + std::uint64_t(options_.statusPeriodMs);
            if (options_.animateLamps && online_.count(NODE_START)) {
                // Walk the tree: pre-stage, stage, three ambers, green; flicker some sensors.
                static const std::uint8_t steps[] = {0x01, 0x03, 0x07, 0x0B, 0x13, 0x23, 0x00};
                // The lane byte fills both halves: step 0x03 gives param 0x0303. The sensors then
                // flip with the step count: with 0x15 and lampStep 1 they read 0x14.
                const std::uint8_t lane = steps[lampStep++ % 7];
                transmitMessages({TNodeMessage{NODE_MESSAGE_MARKER, NODE_START, 0, MSG_START_LIGHTS,
                                               std::uint16_t(lane | (lane << 8)), 0, 0, NODE_MESSAGE_END_MARKER}});
                sensors_[NODE_START] = std::uint16_t(options_.startUnitSensors ^ (lampStep & 0x3F));
            }
        }
        // The message is built, its bytes 7..12 set to the levels of nodes 2..7, then parsed back.
        // A set level reports 5 lower; an unset one is -45 - 3 * id, -51 for node 2.
        if (options_.radioReportPeriodMs > 0 && online_.count(NODE_START) && now >= nextRadio) {
            std::array<std::uint8_t, NODE_MESSAGE_SIZE> b =
                TNodeMessage{NODE_MESSAGE_MARKER, NODE_START, 0, MSG_RADIO_LEVELS, 0, 0, 0, NODE_MESSAGE_END_MARKER}
                    .toBytes();
            auto level = [&](int id) {
                const auto r = radio_.find(id);
                return std::uint8_t(std::int8_t(r != radio_.end() ? r->second - 5 : -45 - 3 * id));
            };
            b[7] = level(2);
            b[8] = level(3);
            b[9] = level(4);
            b[10] = level(5);
            b[11] = level(6);
            b[12] = level(7);
            transmitMessages({TNodeMessage::fromBytes(b.data())});
            nextRadio = now + std::uint64_t(options_.radioReportPeriodMs);
        }
        // Repeat what the console has not acknowledged yet.
        std::vector<TNodeMessage> resend;
        // A hit repeats once hitResendMs has passed since its last send, and its time is reset so
        // the next repeat waits again.
        for (auto& [hit, last] : pending_) {
            if (now - last < std::uint64_t(options_.hitResendMs)) continue;
            last = now;
            ++counters_.hitResends;
            resend.push_back(TNodeMessage{NODE_MESSAGE_MARKER, hit.node, 0, MSG_HIT, hit.signal, hit.seconds,
                                          hit.milliseconds, NODE_MESSAGE_END_MARKER});
        }
        // With no console yet, repeats are counted and their times reset although nothing is sent.
        if (!resend.empty() && consoleIp_ != 0) transmitMessages(resend);
    }
}

void NodeSimulator::handleDatagram(const std::uint8_t* data, std::size_t length, std::uint32_t fromIp) {
    // Only an exact match is a greeting; the first sender is kept as the console, later ones do
    // not replace it.
    if (length == NODE_GREETING.size() && std::memcmp(data, NODE_GREETING.data(), length) == 0) {
        ++counters_.greetings;
        if (consoleIp_ == 0) consoleIp_ = fromIp;
        changed_.notify_all();
        return;
    }
    // The console sends transmit frames (0x10); the console's parser takes only receive
    // frames, so walk the frames here.
    std::vector<TNodeMessage> messages;
    std::size_t i = 0;
    bool any = false;
    // A frame is 0x7E, a big-endian length n, n bytes and a checksum byte, 4 + n bytes in all;
    // length bytes 0x00 0x1D give n 29 and a 33-byte frame. A frame whose checksum byte lies past
    // the end, or fails, moves the scan on by one byte to find the next 0x7E.
    while (i + 4 <= length) {
        if (data[i] != 0x7E) {
            ++i;
            continue;
        }
        const std::size_t n = (std::size_t(data[i + 1]) << 8) | data[i + 2];
        if (i + 3 + n >= length || frameChecksum(data + i + 3, n) != data[i + 3 + n]) {
            ++i;
            continue;
        }
        // Only 29-byte transmit frames carry a message, read from 17 bytes into the frame; other
        // valid frames are skipped whole.
        if (n == 29 && data[i + 3] == FRAME_TYPE_TRANSMIT) {
            messages.push_back(TNodeMessage::fromBytes(data + i + 17));
            any = true;
        }
        i += n + 4;
    }
    // A datagram with no message neither teaches the console address nor wakes the waiters.
    if (!any) {
        ++counters_.badFrames;
        return;
    }
    if (consoleIp_ == 0) consoleIp_ = fromIp;
    for (const TNodeMessage& m : messages) handleConsoleMessage(m);
    changed_.notify_all();
}

void NodeSimulator::handleConsoleMessage(const TNodeMessage& m) {
    // Messages with broken markers or from a sender other than 0 are ignored and not counted.
    if (m.marker != NODE_MESSAGE_MARKER || m.endMarker != NODE_MESSAGE_END_MARKER || m.from != 0) return;
    received_.push_back(m);
    ++counters_.receivedByType[m.type];
    auto reply = [&](std::uint8_t from, std::uint8_t type, std::uint16_t param = 0, std::uint32_t d = 0,
                     std::uint16_t aux = 0) {
        transmitMessages({TNodeMessage{NODE_MESSAGE_MARKER, from, 0, type, param, d, aux, NODE_MESSAGE_END_MARKER}});
    };
    if (m.to == NODE_DISPLAY_LEFT || m.to == NODE_DISPLAY_RIGHT) {
        // A display echoes a brightness command and answers anything else with type 0.
        if (online_.count(m.to)) reply(m.to, m.type == MSG_DISPLAY_BRIGHTNESS ? MSG_DISPLAY_BRIGHTNESS : 0);
        return;
    }
    if (m.to == NODE_RADIO_BOARD_LEFT || m.to == NODE_RADIO_BOARD_RIGHT) {
        if (online_.count(m.to)) reply(m.to, m.type, m.param);
        return;
    }
    switch (m.type) {
    // The console acknowledges a hit by sending it back with the node in `to`; a match moves it
    // from pending_ to acked_.
    case MSG_HIT: {
        const SimHit hit{m.to, m.param, m.data, m.aux};
        if (pending_.erase(hit)) {
            acked_.insert(hit);
            ++counters_.acks;
        } else if (acked_.count(hit)) {
            ++counters_.duplicateAcks;
        } else {
            ++counters_.unmatchedAcks;
        }
        break;
    }
    case MSG_TIMEOUTS:
        if (online_.count(m.to)) reply(m.to, MSG_TIMEOUTS, m.param, 0, m.aux);
        break;
    case MSG_TIMEOUTS_PUSH:
        // Stored and answered as the start node, whether or not it is online.
        repeatTimeout_ = m.param;
        detectorTimeout_ = m.aux;
        reply(NODE_START, MSG_TIMEOUTS, m.param, 0, m.aux);
        break;
    case MSG_SET_CLOCK:
        clockSynced_ = true;
        // Console seconds minus own seconds: console 1000 and own 990 give an offset of 10, so
        // later statuses report 1000 onward.
        clockOffset_ = static_cast<std::int64_t>(m.data) - static_cast<std::int64_t>(nowMs() / 1000);
        break;
    case MSG_COMMAND37: reply(NODE_START, MSG_COMMAND37); break;
    case MSG_START_SIGNAL_MODE: reply(NODE_START, MSG_START_SIGNAL_MODE, m.param); break;
    case MSG_CHANNEL_SCAN: {
        // Sent as plain text, unframed and past the failure modes, ending in a NUL byte, e.g.
        // "CHANNELS:10,47,84,...".
        std::string text = "CHANNELS:";
        for (std::size_t k = 0; k < channelLevels_.size(); ++k) {
            if (k) text += ',';
            text += std::to_string(channelLevels_[k]);
        }
        text += '\0';
        transmit(text, false);
        break;
    }
    default:
        if (isStartCode(m.type) && options_.answerStart) {
            reply(NODE_START, MSG_START_GIVEN);
            reply(NODE_START, MSG_START_LIGHTS, 0x2020);
        }
        break;
    }
}

void NodeSimulator::sendHit(int node, int signal, std::uint64_t timeMs) {
    std::lock_guard<std::mutex> guard(mutex_);
    // The node time splits into seconds and milliseconds: 12345678 ms gives 12345 and 678.
    const SimHit hit{std::uint8_t(node), std::uint16_t(signal), std::uint32_t(timeMs / 1000),
                     std::uint16_t(timeMs % 1000)};
    if (pending_.count(hit) || acked_.count(hit)) return;
    ++counters_.hitsSent;
    pending_[hit] = nowMs();
    transmitMessages({TNodeMessage{NODE_MESSAGE_MARKER, hit.node, 0, MSG_HIT, hit.signal, hit.seconds, hit.milliseconds,
                                   NODE_MESSAGE_END_MARKER}});
}

// Unlike sendHit, this sends even a hit already acknowledged, moves it back to pending_ and leaves
// hitsSent as it is.
void NodeSimulator::sendHitAgain(int node, int signal, std::uint64_t timeMs) {
    std::lock_guard<std::mutex> guard(mutex_);
    const SimHit hit{std::uint8_t(node), std::uint16_t(signal), std::uint32_t(timeMs / 1000),
                     std::uint16_t(timeMs % 1000)};
    acked_.erase(hit);
    pending_[hit] = nowMs();
    transmitMessages({TNodeMessage{NODE_MESSAGE_MARKER, hit.node, 0, MSG_HIT, hit.signal, hit.seconds, hit.milliseconds,
                                   NODE_MESSAGE_END_MARKER}});
}

std::vector<SimHit> NodeSimulator::burst(int count, const std::vector<int>& nodes, std::uint64_t firstTimeMs,
                                         int stepMs) {
    std::vector<SimHit> hits;
    std::vector<TNodeMessage> messages;
    std::lock_guard<std::mutex> guard(mutex_);
    const std::uint64_t now = nowMs();
    // Nodes are taken in turn and signals cycle 0..3: with nodes {2,4,5} and step 1, hit 3 is node
    // 2, signal 3, at first time + 3 ms. With no nodes nothing is sent.
    for (int k = 0; k < count && !nodes.empty(); ++k) {
        const std::uint64_t t = firstTimeMs + std::uint64_t(k) * std::uint64_t(stepMs);
        const SimHit hit{std::uint8_t(nodes[std::size_t(k) % nodes.size()]), std::uint16_t(k % 4),
                         std::uint32_t(t / 1000), std::uint16_t(t % 1000)};
        if (pending_.count(hit) || acked_.count(hit)) continue;
        ++counters_.hitsSent;
        pending_[hit] = now;
        hits.push_back(hit);
        messages.push_back(TNodeMessage{NODE_MESSAGE_MARKER, hit.node, 0, MSG_HIT, hit.signal, hit.seconds,
                                        hit.milliseconds, NODE_MESSAGE_END_MARKER});
    }
    // All new hits go in one call, so framesPerDatagram packs them.
    transmitMessages(messages);
    return hits;
}

void NodeSimulator::sendMessage(const TNodeMessage& message) {
    std::lock_guard<std::mutex> guard(mutex_);
    transmitMessages({message});
}

void NodeSimulator::sendRawDatagram(const std::string& bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    transmit(bytes, false);
}

void NodeSimulator::setSensors(int node, std::uint16_t bits) {
    std::lock_guard<std::mutex> guard(mutex_);
    sensors_[node] = bits;
}

void NodeSimulator::setOnline(int node, bool online) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (online)
        online_.insert(node);
    else
        online_.erase(node);
}

void NodeSimulator::setRadioLevel(int node, int level) {
    std::lock_guard<std::mutex> guard(mutex_);
    radio_[node] = level;
}

void NodeSimulator::setChannelLevels(const std::vector<int>& levels) {
    std::lock_guard<std::mutex> guard(mutex_);
    channelLevels_ = levels;
}

// Checks first, so it returns true at once with nothing pending; otherwise it wakes only when a
// datagram is handled or the time runs out.
bool NodeSimulator::waitAllAcked(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pending_.empty(); });
}

bool NodeSimulator::waitForType(int type, int count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return counters_.receivedByType[type] >= count; });
}

std::size_t NodeSimulator::pendingHits() {
    std::lock_guard<std::mutex> guard(mutex_);
    return pending_.size();
}

std::set<SimHit> NodeSimulator::acknowledged() {
    std::lock_guard<std::mutex> guard(mutex_);
    return acked_;
}

std::vector<TNodeMessage> NodeSimulator::received() {
    std::lock_guard<std::mutex> guard(mutex_);
    return received_;
}

SimCounters NodeSimulator::counters() {
    std::lock_guard<std::mutex> guard(mutex_);
    return counters_;
}

std::string NodeSimulator::consoleAddress() {
    std::lock_guard<std::mutex> guard(mutex_);
    in_addr a{htonl(consoleIp_)};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    // Empty while no console is known.
    return consoleIp_ ? text : "";
}

} // namespace velmaro::nodesim
