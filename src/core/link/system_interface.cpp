#include "core/link/system_interface.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

#include "core/link/hit_journal.h"
#include "core/platform/files.h"
#include "core/platform/text_codec.h"

namespace velmaro {

// What a handler decided while holding the link lock and that must happen after it:
// system events, messages for the radio boards, scoreboard lines.
struct TSystemInterface::Pending {
    std::vector<std::pair<int, std::uint32_t>> events;
    std::vector<std::pair<TNodeMessage, NodeAddress>> boardMessages;
    std::vector<std::pair<std::string, NodeAddress>> scoreboardLines;
    std::vector<std::string> logLines;
    bool newHitsPosted = false;

    void post(int code, std::uint32_t wParam) {
        if (code == SE_NEW_HITS) {
            if (newHitsPosted) return;
            newHitsPosted = true;
        }
        events.emplace_back(code, wParam);
    }
};

class TSystemInterface::ItemSink final : public DatagramItemSink {
public:
    ItemSink(TSystemInterface& link, const NodeAddress& from, Pending& out) : link_(link), from_(from), out_(out) {}
    void onChannelLevels(std::string_view text) override {
        readChannelLevels(text, link_.channelLevels_);
        out_.post(SE_CHANNEL_LEVELS, 0);
    }
    void onScoreboardLine(std::string_view line) override {
        if (link_.scoreboardLine_) out_.scoreboardLines.emplace_back(decodeLine(line), from_);
    }
    void onNodeMessage(const std::uint8_t* bytes) override {
        link_.handleNodeMessage(TNodeMessage::fromBytes(bytes), from_, out_);
    }

private:
    TSystemInterface& link_;
    NodeAddress from_;
    Pending& out_;
};

namespace {

// How the log names the commands that may reach no node.
constexpr const char* kStartCommand = "команда старта";
constexpr const char* kStartSignalMode = "режим стартового сигнала";
constexpr const char* kStartUnitMode = "режим стартового блока";
constexpr const char* kDisplayContent = "показ на табло";
constexpr const char* kDisplayBrightness = "яркость табло";
constexpr const char* kCommand37 = "команда 37";

// "Сообщение «режим стартового блока» узлу 1 (тип 29, значение 0) <what became of it>": a
// message as the log names it (`fields`: with its type and value).
std::string messageLine(const std::string& what, const TNodeMessage& m, bool fields, const std::string& fate) {
    std::string text = "Сообщение «" + what + "» узлу " + std::to_string(m.to);
    if (fields) text += " (тип " + std::to_string(m.type) + ", значение " + std::to_string(m.param) + ")";
    return text + " " + fate;
}

// Command 37 as NEXT's schedule and the window send it.
TNodeMessage command37Message() { return TNodeMessage::make(NODE_START, MSG_COMMAND37, 0, 0, 1); }

// The keys a journal holds, with their times of taking, in that order: each is known again
// while its taking is within the memory, so a copy a node sends again, its acknowledgement
// lost before the stop, is only acknowledged, whatever event this run opens. The hits still
// to log may have been sent by a node whose acknowledgement did not go out: they count as
// taken `now`.
std::vector<std::pair<std::uint64_t, TSignalHit>> journalKeys(const HitJournal::Contents& held, std::uint64_t now) {
    constexpr std::uint64_t memory = TSystemInterface::kRepeatMemoryMs;
    std::vector<std::pair<std::uint64_t, TSignalHit>> seeds;
    seeds.reserve(held.keys.size() + held.hits.size());
    for (const HitJournal::Key& key : held.keys) {
        // An older console's key tells no time of taking: taken at this start, whatever its
        // node time (a late node's repeats, stamped an hour ago, are known all the same).
        const std::uint64_t at = key.takenAt != 0 ? std::min(key.takenAt, now) : now;
        if (at + memory > now) seeds.emplace_back(at, key.hit);
    }
    for (const TSignalHit& hit : held.hits) seeds.emplace_back(now, hit);
    for (const auto* notes : {&held.taken, &held.logged})
        for (const HitJournal::Note& note : *notes) seeds.emplace_back(now, note.hit);
    for (const HitJournal::WriteNote& w : held.writes) seeds.emplace_back(now, w.hit);
    // The memory forgets oldest first: it is kept in the order of taking.
    std::stable_sort(seeds.begin(), seeds.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return seeds;
}

} // namespace

TSystemInterface::TSystemInterface(SystemEventSink sink, LinkOptions options,
                                   std::unique_ptr<LinkEnvironment> environment,
                                   std::unique_ptr<LinkTransport> transport)
    : sink_(std::move(sink)), options_(std::move(options)), env_(std::move(environment)),
      transport_(std::move(transport)) {
    if (!env_) env_ = std::make_unique<LinkEnvironment>();
    if (!transport_) transport_ = makeUdpTransport();
    if (options_.passPeriodMs < 1) options_.passPeriodMs = 1;
    if (options_.hitQueueCap < 1) options_.hitQueueCap = 1;
    if (!options_.journal.empty()) {
        journal_ = std::make_unique<HitJournal>(options_.journal);
        // A journal that cannot be opened is said on the first hit (the log handler is
        // not attached yet); the hits are then taken without it.
        HitJournal::Contents held;
        if (journal_->open(&held))
            journalLengthAtStart_ = journal_->openedLength();
        else
            held = HitJournal::readAll(options_.journal);
        for (const auto& [at, hit] : journalKeys(held, env_->nowMs())) remember(hit, at);
        forgetOldKeys();
        // No event is open yet: the hits taken before the first eventOpened are not the
        // event of the last run's last note.
        if (held.event != 0) (void)journal_->appendEvent({});
    }
}

std::optional<std::uint64_t> TSystemInterface::journalLengthAtStart() const { return journalLengthAtStart_; }

TSystemInterface::~TSystemInterface() {
    stop();
    transport_->close();
}

bool TSystemInterface::start() {
    if (thread_.joinable()) return socketOpen_;
    portWanted_ = true;
    if (!socketOpen_) openPort();
    const bool open = socketOpen_;
    terminate_ = false;
    thread_ = std::thread([this] { loop(); });
    return open;
}

bool TSystemInterface::openPort() {
    int error = 0;
    const PortState state = transport_->open(options_.port, error);
    socketOpen_ = state == PortState::Open;
    nextPortAttempt_ = env_->nowMs() + static_cast<std::uint64_t>(std::max(options_.portRetryMs, 1));
    const LinkPortStatus now{state, socketOpen_ ? 0 : error, options_.port};
    bool changed = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        changed = now.state != portStatus_.state || now.error != portStatus_.error;
        portStatus_ = now;
    }
    if (changed) post(SE_PORT_STATE, static_cast<std::uint32_t>(state));
    return socketOpen_;
}

void TSystemInterface::retryPortWhenDue() {
    if (portWanted_ && !socketOpen_ && env_->nowMs() >= nextPortAttempt_) openPort();
}

LinkPortStatus TSystemInterface::portStatus() {
    std::lock_guard<std::mutex> guard(lock_);
    return portStatus_;
}

void TSystemInterface::stop() {
    terminate_ = true;
    if (thread_.joinable()) thread_.join();
    if (!journal_) return;
    HitJournal::Flush flush;
    {
        std::lock_guard<std::mutex> guard(lock_);
        flush = journal_->takeFlush();
    }
    int error = 0;
    (void)journal_->runFlush(flush, error); // the main thread's last notes
}

void TSystemInterface::loop() {
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::milliseconds(options_.passPeriodMs);
    auto nextService = clock::now() + period;
    bool passDue = true;  // the greeting is checked once per pass, not on every datagram
    bool backlog = false; // the last turn stopped at its bound with datagrams still waiting
    while (!terminate_) {
        if (passDue) {
            retryPortWhenDue();
            const std::int64_t now = env_->pcClockSeconds();
            if (!greeted_ || now - lastGreeting_ >= 10) sendDiscovery();
            passDue = false;
        }
        // Sleep until the next pass (not while a backlog is taken), the wait rounded up to
        // whole ms: rounding down would end in a run of zero-timeout polls during the last
        // fraction of a millisecond.
        auto now = clock::now();
        if (now < nextService) {
            const auto left = backlog ? 0 : std::chrono::ceil<std::chrono::milliseconds>(nextService - now).count();
            backlog = false;
            if (transport_->waitReadable(int(left))) {
                std::uint8_t buffer[NODE_DATAGRAM_MAX + 1];
                NodeAddress from;
                // Drain what is waiting, a bounded number per turn so the schedules keep their pace.
                int taken = 0;
                for (; taken < 512; ++taken) {
                    const long n = transport_->receive(buffer, NODE_DATAGRAM_MAX, from);
                    if (n < 0) break;
                    buffer[n] = 0;
                    receiveDatagram(buffer, std::size_t(n), from);
                }
                backlog = taken == 512;
            }
            now = clock::now();
        }
        // The hits taken share one flush, then their acknowledgements go out. A backlog is
        // taken whole first (a burst costs a flush per pass period, not per 512 datagrams),
        // unless the pass period is up.
        if (!backlog || now >= nextService) commitHits();
        if (now >= nextService) {
            servicePass();
            nextService = now + period;
            passDue = true;
        }
    }
}

void TSystemInterface::runPass() {
    retryPortWhenDue();
    {
        const std::int64_t now = env_->pcClockSeconds();
        if (!greeted_ || now - lastGreeting_ >= 10) sendDiscovery();
    }
    std::uint8_t buffer[NODE_DATAGRAM_MAX + 1];
    NodeAddress from;
    for (;;) {
        const long n = transport_->receive(buffer, NODE_DATAGRAM_MAX, from);
        if (n < 0) break;
        buffer[n] = 0;
        receiveDatagram(buffer, std::size_t(n), from);
    }
    commitHits();
    servicePass();
}

std::string journalFailingText(const std::string& reason) {
    return "Журнал отметок не записывается (" + reason + "): отметки не подтверждаются узлам, узлы пришлют их снова";
}

std::string journalFailingText(int error) { return journalFailingText(std::string(std::strerror(error))); }

void TSystemInterface::commitHits() {
    HitJournal::Flush flush;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (acks_.empty()) return;
        if (journal_) flush = journal_->takeFlush();
    }
    // The flush may take milliseconds: the main thread's pops do not wait for it. The
    // descriptor lives as long as the link, or until HitJournal::rewrite replaces it (the
    // flush then finds its work done and leaves the descriptor alone).
    int error = 0;
    const bool flushed = !journal_ || journal_->runFlush(flush, error);
    Pending out;
    // Built under the lock (the frame counter), sent after it: a burst's acknowledgements
    // take milliseconds to send, and the main thread's pops do not wait for them.
    std::vector<std::pair<NodeFrameBytes, NodeAddress>> frames;
    bool fresh = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        bool onDisk = true, failed = false, wrote = false;
        if (journal_) {
            if (!flushed) journal_->flushFailed(error);
            // Another flush that failed since the last pass may have dropped these lines.
            onDisk = flushed && journal_->flushFailures() == flushFailures_;
            flushFailures_ = journal_->flushFailures();
        }
        // From here until they join the queue the pass's new hits wait in releasing_, where
        // hitsLogged sees them: the journal is never marked done over a hit the main thread has
        // not taken yet.
        releasing_.insert(releasing_.end(), passHits_.begin(), passHits_.end());
        passHits_.clear();
        bool rejournalled = false; // a hit taken before has its line on the disk now
        for (const Ack& a : acks_) {
            if (a.written && onDisk) {
                if (a.to.known()) frames.emplace_back(buildTransmitFrame(transmitCounter_.next(), a.message), a.to);
                if (unjournalled_.erase(a.hit) && !releasingHit(a.hit)) rejournalled = true;
                wrote = true;
                continue;
            }
            // Queued all the same, a command of the track too (the track does not wait for
            // the disk); only its acknowledgement waits for the copy the node sends again.
            failed = true;
            unjournalled_.try_emplace(a.hit, a.arrival); // a repeat writes its line again
        }
        acks_.clear();
        fresh = !releasing_.empty();
        forgetOldKeys();
        if (failed && !journalFailing_) {
            journalFailing_ = true;
            out.logLines.push_back(journalFailingText(journal_->error()));
            out.post(SE_JOURNAL_FAILING, std::uint32_t(journal_->errorNumber()));
        } else if (!failed && wrote && journalFailing_) {
            journalFailing_ = false;
            out.logLines.push_back("Журнал отметок снова записывается");
            out.post(SE_JOURNAL_WRITING, 0);
        }
        // The line of a hit the main thread took before is written after its notes, maybe
        // after its event was left: the main thread says soon what is logged, so that the
        // line does not wait as a hit to feed again (into whatever event a restart opens).
        if (rejournalled) out.post(SE_HITS_ON_DISK, 0);
    }
    for (const auto& [frame, to] : frames) sendRaw(frame.data(), frame.size(), to);
    // Only now the main thread may take the pass's new hits: their lines are on the disk and
    // their acknowledgements out, so emptying the journal once hitlog.txt holds them can
    // never drop a hit a node will send again.
    if (fresh) {
        std::lock_guard<std::mutex> guard(lock_);
        for (const TSignalHit& hit : releasing_) {
            const auto at = std::upper_bound(hits_.begin(), hits_.end(), hit.time,
                                             [](std::uint64_t t, const TSignalHit& h) { return t < h.time; });
            hits_.insert(at, hit);
        }
        releasing_.clear();
        out.post(SE_NEW_HITS, 0);
    }
    deliver(out);
}

void TSystemInterface::servicePass() {
    Pending out;
    {
        std::lock_guard<std::mutex> guard(lock_);
        serviceRetries(out);
        markOffline();
        if (scanRequested_ && lastSender_.known()) {
            scanRequested_ = 0;
            sendToNode(TNodeMessage::make(NODE_START, MSG_CHANNEL_SCAN), lastSender_);
        }
    }
    deliver(out);
}

void TSystemInterface::sendDiscovery() {
    greeted_ = true;
    lastGreeting_ = env_->pcClockSeconds();
    for (const BroadcastInterface& i : env_->interfaces()) {
        if (!i.up || !i.broadcast) continue;
        if (!options_.interfaces.empty() &&
            std::find(options_.interfaces.begin(), options_.interfaces.end(), i.name) == options_.interfaces.end())
            continue;
        sendRaw(reinterpret_cast<const std::uint8_t*>(NODE_GREETING.data()), NODE_GREETING.size(),
                NodeAddress{i.broadcastAddress(), options_.port});
    }
}

void TSystemInterface::handleDatagram(const std::uint8_t* data, std::size_t length, const NodeAddress& from) {
    receiveDatagram(data, length, from);
    commitHits();
}

void TSystemInterface::receiveDatagram(const std::uint8_t* data, std::size_t length, const NodeAddress& from) {
    Pending out;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Our own greeting comes back to the socket that broadcast it: it names no node.
        const bool ownGreeting =
            length == NODE_GREETING.size() && std::equal(data, data + length, NODE_GREETING.begin());
        if (!ownGreeting) lastSender_ = from;
        ItemSink sink(*this, from, out);
        parseDatagramItems(data, std::min(length, NODE_DATAGRAM_MAX), sink);
    }
    deliver(out);
}

void TSystemInterface::deliver(Pending& out) {
    if (!out.boardMessages.empty()) {
        // The delivery lock (not the link lock) keeps the receiver alive while it is
        // called: setRadioBoards(nullptr) waits for a call in progress.
        std::lock_guard<std::mutex> delivering(boardsLock_);
        RadioBoardReceiver* boards = nullptr;
        {
            std::lock_guard<std::mutex> guard(lock_);
            boards = radioBoards_;
        }
        if (boards)
            for (const auto& [m, from] : out.boardMessages) boards->onReply(m, from);
    }
    ScoreboardLineHandler lineHandler;
    if (!out.scoreboardLines.empty()) {
        std::lock_guard<std::mutex> guard(lock_);
        lineHandler = scoreboardLine_;
    }
    if (lineHandler)
        for (const auto& [line, from] : out.scoreboardLines) lineHandler(line, from);
    LinkLogHandler logHandler;
    if (!out.logLines.empty()) {
        std::lock_guard<std::mutex> guard(lock_);
        logHandler = logHandler_;
    }
    if (logHandler)
        for (const std::string& line : out.logLines) logHandler(line);
    for (const auto& [code, wParam] : out.events) post(code, wParam);
}

void TSystemInterface::post(int code, std::uint32_t wParam) {
    if (sink_) sink_(code, wParam);
}

void TSystemInterface::handleNodeMessage(const TNodeMessage& m, const NodeAddress& from, Pending& out) {
    if (!m.acceptedByConsole()) return;
    switch (m.from) {
    case NODE_DISPLAY_LEFT:
    case NODE_DISPLAY_RIGHT: handleDisplayAnswer(m.from == NODE_DISPLAY_LEFT ? 0 : 1); return;
    case NODE_RADIO_BOARD_LEFT:
    case NODE_RADIO_BOARD_RIGHT:
        if (radioBoards_) out.boardMessages.emplace_back(m, from);
        return;
    default: break;
    }

    switch (m.type) {
    case MSG_STATUS: handleNodeStatus(m, from, out); break;
    case MSG_HIT: handleHitMessage(m, from, out); break;
    case MSG_TIMEOUTS: handleTimeoutsEcho(m); break;
    case MSG_START_GIVEN: handleStartGiven(out); break;
    case MSG_START_LIGHTS: out.post(SE_START_LIGHTS, m.param); break;
    case MSG_RADIO_LEVELS:
        for (TSystemNode& n : nodes_) n.reportedRssi = reportedLevelFor(m, n.id);
        break;
    case MSG_COMMAND37:
        command37Active_ = 0;
        command37Reach_ = {};
        break;
    case MSG_START_SIGNAL_MODE:
        signalModeDue_ = 0;
        signalModeRetries_ = 0;
        signalModeReach_ = {};
        break;
    case MSG_TAG_AT_START: out.post(SE_TAG_AT_START, std::uint32_t(m.from) | (std::uint32_t(m.param) << 8)); break;
    default: break;
    }
}

void TSystemInterface::handleDisplayAnswer(int lane) {
    displayRetries_[lane] = 0;
    displayDue_[lane] = 0;
    displayReach_[lane] = {};
}

void TSystemInterface::handleNodeStatus(const TNodeMessage& m, const NodeAddress& from, Pending& out) {
    auto it = std::find_if(nodes_.begin(), nodes_.end(), [&](const TSystemNode& n) { return n.id == m.from; });
    if (it == nodes_.end()) {
        TSystemNode fresh;
        fresh.id = m.from;
        nodes_.push_back(fresh);
        it = nodes_.end() - 1;
    }
    TSystemNode& node = *it;
    node.synced = (m.param & STATUS_SYNCED) ? 1 : 0;
    node.nodeClock = m.data;
    if (m.from != NODE_START) {
        node.rssi = static_cast<std::int16_t>(m.aux);
        if (m.from == NODE_START_READER) nodes_.front().rssi = node.rssi;
    }
    static constexpr int bits[6] = {0, 2, 1, 3, 4, 5};
    for (int k = 0; k < 6; ++k) node.sensors[k] = (m.param >> bits[k]) & 1;
    node.clockRequest = m.param & STATUS_CLOCK_REQUEST;
    updateNodeStatus(node, from, out);
}

void TSystemInterface::handleHitMessage(const TNodeMessage& m, const NodeAddress& from, Pending& out) {
    TSignalHit hit;
    hit.node = m.from;
    hit.signal = m.param;
    hit.time = std::uint64_t(m.data) * 1000u + m.aux;
    // The acknowledgement repeats signal, seconds and milliseconds exactly as received.
    handleSignalHit(hit, TNodeMessage::make(m.from, MSG_HIT, m.param, m.data, m.aux), from, out);
}

void TSystemInterface::handleTimeoutsEcho(const TNodeMessage& m) {
    for (TSystemNode& n : nodes_) {
        if (m.from == NODE_START && n.id == NODE_START_READER && n.online) {
            n.echoRepeatTimeout = m.param;
            n.echoDetectorTimeout = m.aux;
        }
        if (n.id == m.from) {
            n.echoRepeatTimeout = m.param;
            n.echoDetectorTimeout = m.aux;
            if (m.from != NODE_START) break;
        }
    }
}

void TSystemInterface::handleStartGiven(Pending& out) {
    startDue_ = 0;
    startRetries_ = 0;
    startReach_ = {};
    autoStartState_ = AUTOSTART_IDLE;
    out.post(SE_START_GIVEN, 0);
}

void TSystemInterface::updateNodeStatus(TSystemNode& node, const NodeAddress& from, Pending& out) {
    if (node.id == NODE_START) {
        gateway_ = from;
        // A start-unit mode decided before the gateway was known (the track's block taken at
        // start-up, say) goes now.
        if (const auto mode = std::exchange(heldStartUnitMode_, std::nullopt))
            sendOnce(TNodeMessage::make(NODE_START, MSG_START_UNIT_MODE, *mode), kStartUnitMode, out);
        if (node.clockRequest)
            sendToNode(TNodeMessage::make(NODE_START, MSG_SET_CLOCK, 1, std::uint32_t(env_->pcClockSeconds())), from);
        if (timeoutsPushRequested_) {
            sendToNode(TNodeMessage::make(NODE_START, MSG_TIMEOUTS_PUSH, repeatTimeout_, 0, detectorTimeout_), from);
            timeoutsPushRequested_ = 0;
        }
        advanceAutoStart(node, out);
    }
    if (timeoutsEnabled_ && (node.echoRepeatTimeout == 0 || node.echoDetectorTimeout == 0 || !node.online))
        sendToNode(TNodeMessage::make(std::uint8_t(node.id), MSG_TIMEOUTS, repeatTimeout_, 0, detectorTimeout_), from);
    node.online = 1;
    node.lastStatusTime = env_->pcClockSeconds();
}

void TSystemInterface::handleSignalHit(const TSignalHit& hit, const TNodeMessage& ack, const NodeAddress& from,
                                       Pending& out) {
    // A hit taken in before (queued, taken or logged in whatever event, or held by the
    // journal at start): acknowledged with the pass once its line is on the disk, never
    // queued again; one whose line is not there gets it now.
    if (known_.count(hit)) {
        const auto line = unjournalled_.find(hit);
        const std::uint64_t arrival = line == unjournalled_.end() ? 0 : line->second;
        const bool written = line == unjournalled_.end() || journalLine(hit, arrival);
        acks_.push_back({hit, ack, from, written, arrival});
        return;
    }
    if (hits_.size() + passHits_.size() + releasing_.size() >= options_.hitQueueCap) {
        if (!refusing_)
            out.logLines.push_back("Очередь отметок заполнена (" + std::to_string(hits_.size()) +
                                   "): новые отметки не подтверждаются, узлы пришлют их снова");
        refusing_ = true;
        return;
    }
    if (refusing_) {
        refusing_ = false;
        out.logLines.push_back("Очередь отметок снова принимает отметки");
    }
    // Queued at the pass's end, line or not: only the acknowledgement waits for the disk.
    const std::uint64_t arrival = env_->utcNowMs();
    const bool written = journalLine(hit, arrival);
    passHits_.push_back(hit);
    remember(hit, env_->nowMs());
    if (!written) unjournalled_.emplace(hit, arrival);
    acks_.push_back({hit, ack, from, written, arrival});
}

bool TSystemInterface::releasingHit(const TSignalHit& hit) const {
    return std::find(releasing_.begin(), releasing_.end(), hit) != releasing_.end();
}

void TSystemInterface::remember(const TSignalHit& hit, std::uint64_t at) {
    if (!known_.insert(hit).second) return;
    remembered_.emplace_back(at, hit);
}

// Keys older than the memory, or beyond its cap, are forgotten, oldest first; a hit still
// in the queue keeps its key (it leaves the queue within moments).
void TSystemInterface::forgetOldKeys() {
    const std::uint64_t now = env_->nowMs();
    while (!remembered_.empty()) {
        const auto& [at, hit] = remembered_.front();
        if (remembered_.size() <= kRepeatMemoryCap && now < at + kRepeatMemoryMs) break;
        known_.erase(hit);
        unjournalled_.erase(hit);
        remembered_.pop_front();
    }
}

bool TSystemInterface::journalLine(const TSignalHit& hit, std::uint64_t arrival) {
    return !journal_ || journal_->append(hit, arrival);
}

void TSystemInterface::advanceAutoStart(const TSystemNode& unit, Pending& out) {
    // Sensor states in the order of the expected states: left stage, left pre-stage,
    // left start, right stage, right pre-stage, right start.
    const std::array<int, 6> actual = {unit.sensors[2], unit.sensors[4], unit.sensors[0],
                                       unit.sensors[3], unit.sensors[5], unit.sensors[1]};
    auto allMatch = [&] {
        for (int k = 0; k < 6; ++k)
            if (expected_[k] != 2 && expected_[k] != actual[k]) return false;
        return true;
    };
    switch (autoStartState_) {
    case AUTOSTART_ARMED:
        if (allMatch()) {
            autoStartState_ = AUTOSTART_COUNTDOWN;
            scheduleEnded(startReach_, kStartCommand, startMessage_, out); // a START still resent gives way
            startIsAuto_ = true;
            startMessage_ = TNodeMessage::make(NODE_START, std::uint8_t(autoStartCode_), std::uint16_t(autoStartParam_),
                                               0, std::uint16_t(autoStartAux_));
            startDue_ = env_->nowMs() + 2600 + 100u * std::uint64_t(env_->randomInt(16));
            startRetries_ = 5;
        }
        break;
    case AUTOSTART_COUNTDOWN:
        if (!allMatch()) {
            autoStartState_ = AUTOSTART_ABORTED;
            startRetries_ = 0;
            scheduleEnded(startReach_, kStartCommand, startMessage_, out);
            out.post(SE_AUTOSTART_ABORTED, 0);
        }
        break;
    case AUTOSTART_ABORTED: {
        bool allOne = true;
        for (int k = 0; k < 6; ++k)
            if (expected_[k] != 2 && actual[k] != 1) allOne = false;
        if (allOne) autoStartState_ = AUTOSTART_ARMED;
        break;
    }
    default: break;
    }
}

void TSystemInterface::serviceRetries(Pending& out) {
    const std::uint64_t now = env_->nowMs();
    if (startDue_ && now >= startDue_ && startRetries_ > 0) {
        --startRetries_;
        if (autoStartState_ != AUTOSTART_IDLE) out.events.emplace_back(SE_START_RESENT, 0);
        sendScheduled(startMessage_, startReach_);
        startDue_ = now + 500;
        if (startRetries_ == 0) {
            autoStartState_ = AUTOSTART_IDLE;
            scheduleEnded(startReach_, kStartCommand, startMessage_, out);
        }
    }
    if (signalModeDue_ && now >= signalModeDue_ && signalModeRetries_ > 0) {
        --signalModeRetries_;
        sendScheduled(signalModeMessage_, signalModeReach_);
        signalModeDue_ = now + 500;
        if (signalModeRetries_ == 0) scheduleEnded(signalModeReach_, kStartSignalMode, signalModeMessage_, out);
    }
    for (int lane = 0; lane < 2; ++lane) {
        if (displayRetries_[lane] > 0 && now >= displayDue_[lane]) {
            sendScheduled(displayMessage_[lane], displayReach_[lane]);
            displayDue_[lane] = now + 250;
            if (--displayRetries_[lane] == 0)
                scheduleEnded(displayReach_[lane], kDisplayContent, displayMessage_[lane], out, false);
        }
    }
    if (command37Active_ && now - command37Last_ > 300) {
        const TNodeMessage m = command37Message();
        sendScheduled(m, command37Reach_);
        command37Last_ = now;
        if (--command37Left_ <= 0) {
            command37Active_ = 0;
            scheduleEnded(command37Reach_, kCommand37, m, out);
        }
    }
}

// ---- what reaches no node ----

std::string TSystemInterface::unsentLine(const std::string& what, const TNodeMessage& message, bool fields) const {
    return messageLine(what, message, fields, "не отправлено: " + unsentReason());
}

std::string TSystemInterface::unsentReason() const {
    return gateway_.known() ? "сеть не приняла датаграмму"
                            : "адрес шлюза неизвестен, стартовый блок ещё не выходил на связь";
}

void TSystemInterface::sendOnce(const TNodeMessage& message, const std::string& what, Pending& out, bool fields) {
    if (!sendToNode(message, gateway_)) out.logLines.push_back(unsentLine(what, message, fields));
}

void TSystemInterface::sendScheduled(const TNodeMessage& message, Reach& reach) {
    ++reach.sends;
    if (sendToNode(message, gateway_)) reach.reached = true;
}

void TSystemInterface::scheduleEnded(Reach& reach, const std::string& what, const TNodeMessage& message, Pending& out,
                                     bool fields) {
    if (reach.sends > 0 && !reach.reached)
        out.logLines.push_back(
            messageLine(what, message, fields,
                        "не отправлено ни разу (попыток: " + std::to_string(reach.sends) + "): " + unsentReason()));
    reach = {};
}

void TSystemInterface::dropStart(Pending& out) {
    scheduleEnded(startReach_, kStartCommand, startMessage_, out);
    startMessage_ = TNodeMessage{};
    startDue_ = 0;
    startRetries_ = 0;
    startIsAuto_ = false;
}

void TSystemInterface::markOffline() {
    const std::int64_t now = env_->pcClockSeconds();
    for (TSystemNode& n : nodes_)
        if (now - n.lastStatusTime >= 3) n.online = 0;
}

// ---- sending ----

bool TSystemInterface::sendRaw(const std::uint8_t* data, std::size_t length, const NodeAddress& to) {
    if (!to.known()) return false; // never to 0.0.0.0
    return transport_->send(NodeAddress{to.ip, options_.port}, data, length);
}

bool TSystemInterface::sendToNode(const TNodeMessage& message, const NodeAddress& to) {
    if (!to.known()) return false;
    const NodeFrameBytes frame = buildTransmitFrame(transmitCounter_.next(), message);
    return sendRaw(frame.data(), frame.size(), to);
}

bool TSystemInterface::sendAsReceivedPacket(const TNodeMessage& message, const NodeAddress& to) {
    if (!to.known()) return false;
    const NodeFrameBytes frame = buildReceiveFrame(receiveCounter_.next(), message);
    return sendRaw(frame.data(), frame.size(), to);
}

// ---- consumers ----

bool TSystemInterface::journalOutgrows(std::size_t keep) {
    std::lock_guard<std::mutex> guard(lock_);
    return journal_ && rewriteDue(keep);
}

// The keys of the memory are rewritten with the hits to keep: the rule counts both (the
// old keys forgotten first).
bool TSystemInterface::rewriteDue(std::size_t keep) {
    forgetOldKeys();
    return rewritePays(journal_->lines(), remembered_.size() + keep);
}

std::size_t TSystemInterface::hitCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return hits_.size();
}

bool TSystemInterface::tryPopHit(TSignalHit& hit) {
    std::lock_guard<std::mutex> guard(lock_);
    if (hits_.empty()) return false;
    hit = hits_.front();
    hits_.pop_front();
    return true;
}

void TSystemInterface::hitsLogged(const std::vector<TSignalHit>& keep) {
    Pending out;
    std::optional<HitJournal::Rewrite> rewrite;
    std::vector<HitJournal::Key> keys;
    std::unordered_set<TSignalHit, TSignalHitHash> kept;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A hit still queued or waiting for its acknowledgement keeps the journal as it is.
        if (!journal_ || !journalReplayed_ || !hits_.empty() || !passHits_.empty() || !releasing_.empty() ||
            !acks_.empty())
            return;
        const bool pays = rewriteDue(keep.size());
        if (!pays && (!keep.empty() || journal_->empty())) return;
        if (pays) {
            // The keys the link remembers, each with its time of taking, then the lines of
            // the hits to keep (which tell their own keys: a key noted alone would make a
            // restart drop the copy of a hit no file holds).
            kept.insert(keep.begin(), keep.end());
            keys.reserve(remembered_.size());
            for (const auto& [at, hit] : remembered_)
                if (!kept.count(hit)) keys.push_back({hit, at});
            rewrite = journal_->beginRewrite();
        } else {
            noteJournalDone(journal_->appendDone(env_->nowMs()), out);
        }
    }
    if (rewrite) {
        // The bulk without the lock: the link goes on taking and acknowledging hits, whose
        // lines the rewrite's end copies over.
        journal_->writeRewrite(*rewrite, keys, kept);
        std::lock_guard<std::mutex> guard(lock_);
        bool done = journal_->finishRewrite(*rewrite);
        // Marked done all the same where it cannot be rewritten.
        if (!done && keep.empty()) done = journal_->appendDone(env_->nowMs());
        noteJournalDone(done, out);
    }
    deliver(out);
}

// Whether marking or rewriting the journal worked (under the lock): said once per spell of
// failures.
void TSystemInterface::noteJournalDone(bool done, Pending& out) {
    if (!done && !clearFailing_) out.logLines.push_back("Журнал отметок не очищается (" + journal_->error() + ")");
    clearFailing_ = !done;
}

void TSystemInterface::hitsTaken(const std::string& eventFolder, const std::vector<TSignalHit>& hits) {
    std::lock_guard<std::mutex> guard(lock_);
    // A failing journal has been told when hits were written to it. The note needs no
    // flush of its own: the hits are in the mode's file under a flushed "writing" note,
    // and the next such note's flush takes it along.
    if (journal_) (void)journal_->appendTaken(eventFolder, hits);
}

// Notes written under the link lock, then one flush outside it: on the disk before the
// file they describe can hold their hits.
void TSystemInterface::flushedNotes(const std::function<bool(HitJournal&)>& write) {
    if (!journal_) return;
    HitJournal::Flush flush;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!write(*journal_)) return;
        flush = journal_->takeFlush();
    }
    int error = 0;
    if (!journal_->runFlush(flush, error)) {
        std::lock_guard<std::mutex> guard(lock_);
        journal_->flushFailed(error);
    }
}

void TSystemInterface::hitsWriting(const std::vector<JournalWrite>& writes) {
    // On the disk before the bytes it describes can be: else a power cut could leave the
    // hits in the mode's file and their lines in the journal with no note, and the restart
    // would take them a second time. One flush per write of the batch, outside the lock.
    if (!writes.empty()) flushedNotes([&](HitJournal& j) { return j.appendWriting(writes); });
}

void TSystemInterface::hitsLogging(const std::string& eventFolder, const std::vector<TSignalHit>& hits) {
    std::lock_guard<std::mutex> guard(lock_);
    if (journal_) (void)journal_->appendLogged(eventFolder, hits);
}

void TSystemInterface::flushJournal() {
    flushedNotes([](HitJournal&) { return true; });
}

void TSystemInterface::journalReplayed() {
    std::lock_guard<std::mutex> guard(lock_);
    journalReplayed_ = true;
}

void TSystemInterface::eventOpened(const std::string& eventFolder) {
    std::lock_guard<std::mutex> guard(lock_);
    // A note that fails stays with the journal, ahead of its next line; the hits' lines
    // tell a failing journal.
    if (journal_) (void)journal_->appendEvent(eventFolder);
}

std::vector<TSystemNode> TSystemInterface::nodes() {
    std::lock_guard<std::mutex> guard(lock_);
    return nodes_;
}

std::array<std::uint8_t, CHANNEL_COUNT> TSystemInterface::channelLevels() {
    std::lock_guard<std::mutex> guard(lock_);
    return channelLevels_;
}

NodeAddress TSystemInterface::gateway() {
    std::lock_guard<std::mutex> guard(lock_);
    return gateway_;
}

int TSystemInterface::autoStartState() {
    std::lock_guard<std::mutex> guard(lock_);
    return autoStartState_;
}

void TSystemInterface::setRadioBoards(RadioBoardReceiver* boards) {
    std::lock_guard<std::mutex> delivering(boardsLock_);
    std::lock_guard<std::mutex> guard(lock_);
    radioBoards_ = boards;
}

void TSystemInterface::setScoreboardLineHandler(ScoreboardLineHandler handler) {
    std::lock_guard<std::mutex> guard(lock_);
    scoreboardLine_ = std::move(handler);
}

void TSystemInterface::setLogHandler(LinkLogHandler handler) {
    std::lock_guard<std::mutex> guard(lock_);
    logHandler_ = std::move(handler);
}

// ---- commands ----

void TSystemInterface::runCommand(const std::function<void(Pending&)>& work) {
    Pending out;
    {
        std::lock_guard<std::mutex> guard(lock_);
        work(out);
    }
    deliver(out);
}

void TSystemInterface::sendStartCommand(std::uint8_t code, std::uint16_t param, std::uint16_t aux) {
    runCommand([&](Pending& out) {
        autoStartState_ = AUTOSTART_IDLE;
        scheduleEnded(startReach_, kStartCommand, startMessage_, out); // the start it replaces
        startIsAuto_ = false;
        startMessage_ = TNodeMessage::make(NODE_START, code, param, 0, aux);
        sendScheduled(startMessage_, startReach_);
        startDue_ = env_->nowMs() + 500;
        startRetries_ = 5;
    });
}

void TSystemInterface::sendStartSignalMode(std::uint16_t value) {
    runCommand([&](Pending& out) {
        scheduleEnded(signalModeReach_, kStartSignalMode, signalModeMessage_, out);
        signalModeMessage_ = TNodeMessage::make(NODE_START, MSG_START_SIGNAL_MODE, value, 0, 1);
        sendScheduled(signalModeMessage_, signalModeReach_);
        signalModeDue_ = env_->nowMs() + 500;
        signalModeRetries_ = 5;
    });
}

void TSystemInterface::armCommand37() {
    runCommand([&](Pending& out) {
        // NEXT or "Подготовить" prepares another run: the automatic start of the run before
        // ends, its countdown's start included, which must not start the start unit while the
        // official is asked for the new run's racers.
        autoStartState_ = AUTOSTART_IDLE;
        if (startIsAuto_) dropStart(out);
        if (command37Active_) scheduleEnded(command37Reach_, kCommand37, command37Message(), out);
        command37Active_ = 1;
        command37Last_ = 0;
        command37Left_ = 50;
    });
}

void TSystemInterface::armAutoStart(int leftLane, int rightLane, int code, int param, int aux) {
    if (!leftLane && !rightLane) return;
    std::lock_guard<std::mutex> guard(lock_);
    // Per lane: stage, pre-stage, start.
    const std::array<int, 3> taken = {0, 0, 1};
    const std::array<int, 3> free = {2, 2, 2};
    const auto& l = leftLane ? taken : free;
    const auto& r = rightLane ? taken : free;
    expected_ = {l[0], l[1], l[2], r[0], r[1], r[2]};
    autoStartCode_ = code;
    autoStartParam_ = param;
    autoStartAux_ = aux;
    autoStartState_ = AUTOSTART_ARMED;
}

void TSystemInterface::disarmAutoStart() {
    std::lock_guard<std::mutex> guard(lock_);
    autoStartState_ = AUTOSTART_IDLE;
}

bool TSystemInterface::stopAutoStart() {
    bool stopped = false;
    runCommand([&](Pending& out) {
        stopped = autoStartState_ != AUTOSTART_IDLE || (startIsAuto_ && startRetries_ > 0);
        autoStartState_ = AUTOSTART_IDLE;
        if (startIsAuto_) dropStart(out);
    });
    return stopped;
}

void TSystemInterface::sendStartUnitMode(std::uint16_t value) {
    runCommand([&](Pending& out) {
        const TNodeMessage m = TNodeMessage::make(NODE_START, MSG_START_UNIT_MODE, value);
        if (gateway_.known()) {
            heldStartUnitMode_.reset();
            sendOnce(m, kStartUnitMode, out);
            return;
        }
        heldStartUnitMode_ = value; // the latest decided goes
        out.logLines.push_back(
            messageLine(kStartUnitMode, m, true, "отложено до первого ответа стартового блока: " + unsentReason()));
    });
}

void TSystemInterface::sendWinner(std::uint16_t lane) {
    runCommand([&](Pending& out) { sendOnce(TNodeMessage::make(NODE_START, MSG_WINNER, lane), "победитель", out); });
}

void TSystemInterface::sendDisplayBrightness(std::uint16_t brightness, std::uint8_t node) {
    runCommand([&](Pending& out) {
        const TNodeMessage m = TNodeMessage::make(node, MSG_DISPLAY_BRIGHTNESS, brightness, 0x55555555u, 0x5555);
        if (node != NODE_DISPLAY_LEFT && node != NODE_DISPLAY_RIGHT) {
            sendOnce(m, kDisplayBrightness, out);
            return;
        }
        std::optional<std::uint16_t>& unsent = brightnessUnsent_[node == NODE_DISPLAY_LEFT ? 0 : 1];
        if (sendToNode(m, gateway_)) {
            unsent.reset();
            return;
        }
        if (unsent == brightness) return; // the timer's repeat of a value already said
        unsent = brightness;
        out.logLines.push_back(unsentLine(kDisplayBrightness, m, true));
    });
}

void TSystemInterface::sendDisplay(const std::array<std::uint8_t, 9>& content, int lane) {
    const int k = lane == 0 ? 0 : 1;
    runCommand([&](Pending& out) {
        scheduleEnded(displayReach_[k], kDisplayContent, displayMessage_[k], out, false); // the one it replaces
        displayMessage_[k] = TNodeMessage::displayContent(k == 0 ? NODE_DISPLAY_LEFT : NODE_DISPLAY_RIGHT, content);
        displayRetries_[k] = 25;
        displayDue_[k] = env_->nowMs() + 250;
    });
}

void TSystemInterface::clearDisplay(int lane) { sendDisplay({}, lane); }

void TSystemInterface::sendCommand37() {
    runCommand([&](Pending& out) { sendOnce(command37Message(), kCommand37, out); });
}

void TSystemInterface::sendLightBrightness(std::uint16_t value) {
    runCommand([&](Pending& out) {
        sendOnce(TNodeMessage::make(NODE_START, MSG_LIGHT_BRIGHTNESS, value), "яркость светофора", out);
    });
}

void TSystemInterface::sendCommand53() {
    runCommand([&](Pending& out) { sendOnce(TNodeMessage::make(NODE_START, MSG_COMMAND53), "команда 53", out); });
}

void TSystemInterface::setTimeouts(int repeat, int detector) {
    std::lock_guard<std::mutex> guard(lock_);
    timeoutsEnabled_ = 0;
    repeatTimeout_ = std::uint16_t(repeat);
    detectorTimeout_ = std::uint16_t(detector);
    for (TSystemNode& n : nodes_) {
        n.echoRepeatTimeout = 0;
        n.echoDetectorTimeout = 0;
    }
    timeoutsEnabled_ = 1;
}

void TSystemInterface::requestTimeoutsPush() {
    std::lock_guard<std::mutex> guard(lock_);
    timeoutsPushRequested_ = 1;
}

void TSystemInterface::requestChannelScan() {
    std::lock_guard<std::mutex> guard(lock_);
    scanRequested_ = 1;
}

} // namespace velmaro
