// The link's hit journal and the bounds of its hit queue: a hit is in the journal, flushed,
// before its acknowledgement leaves, a hit that does not fit or whose line does not reach
// the disk is not acknowledged, and the journal is emptied only when everything it holds
// has been logged.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "core/link/hit_journal.h"
#include "core/platform/files.h"
#include "fakes/pipe_release.h"
#include "fakes/temp_folder.h"
#include "link_fakes.h"

using namespace velmaro;
using namespace velmaro::test;

namespace {

const NodeAddress kGateway{0x0AD50002, 1309};

TNodeMessage hitMessage(int node, int signal, std::uint64_t timeMs) {
    return LinkRig::fromNode(node, MSG_HIT, std::uint16_t(signal), std::uint32_t(timeMs / 1000),
                             std::uint16_t(timeMs % 1000));
}

struct JournalRig {
    TempFolder folder;
    std::filesystem::path file = folder / "hit_journal.txt";
    std::vector<std::string> logLines;
    std::unique_ptr<LinkRig> rig;

    explicit JournalRig(std::size_t cap = 20000) {
        LinkOptions o;
        o.journal = file;
        o.hitQueueCap = cap;
        rig = std::make_unique<LinkRig>(o);
        rig->link->setLogHandler([this](const std::string& line) { logLines.push_back(line); });
    }
    std::vector<TSignalHit> journal() const { return HitJournal::read(file); }
    // One datagram a hit of each node at `timeMs`, waiting for the next pass.
    void waitingHits(std::initializer_list<int> nodes, std::uint64_t timeMs) {
        for (int node : nodes) {
            const NodeFrameBytes f = buildReceiveFrame(1, hitMessage(node, 0, timeMs));
            rig->transport->incoming.push_back({kGateway, std::vector<std::uint8_t>(f.begin(), f.end())});
        }
    }
};

} // namespace

// Lines that do not read (torn, foreign, numbers out of range, a note with no file) are
// skipped and counted, each on its own: the lines after them are read.
TEST(HitJournalFile, CompleteLinesAreReadAndTheRestSkippedAndCounted) {
    TempFolder folder;
    folder.write("j.txt", "2,0,1700000000123\nxx\n\nT,\nP,ev,,0,1,2,4,2,1700000000500\n"
                          "P,drag.txt,0,99999999999999999999999,0,4,2,1700000000500\n4,2,1700000000500\n"
                          "L,ev,4,2,1700000000500\n5,1,17000");
    const HitJournal::Contents c = HitJournal::readAll(folder / "j.txt");
    EXPECT_EQ(c.hits, (std::vector<TSignalHit>{{2, 0, 1700000000123ull}, {4, 2, 1700000000500ull}}));
    EXPECT_EQ(c.logged.size(), 1u);
    EXPECT_TRUE(c.writes.empty());
    EXPECT_EQ(c.skipped, 6u); // the last line, cut short, among them
    EXPECT_TRUE(HitJournal::read(folder / "missing.txt").empty());
    EXPECT_EQ(HitJournal::line({2, 0, 1700000000123ull}), "2,0,1700000000123\n");
}

// A line a crash cut in its write is cut off when the journal opens, so what is appended
// next is not glued to it (and lost with it at the following restart); the new length goes
// to the disk with the next flush.
TEST(HitJournalFile, OpenCutsOffALastLineWithNoEnd) {
    const TSignalHit a{2, 0, 1797047534000ull}, b{2, 2, 1797047534201ull};
    const struct {
        const char* what;
        std::string text;
        std::vector<TSignalHit> before;
    } cases[] = {
        {"after whole lines", HitJournal::line(a) + "2,0,17970", {a}},
        {"the only line", "2,0,17970", {}},
        {"a cut note", HitJournal::line(a) + "T,/ev,2,0,179", {a}},
        {"nothing cut", HitJournal::line(a), {a}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        folder.write("j.txt", c.text);
        HitJournal j(folder / "j.txt");
        ASSERT_TRUE(j.open());
        EXPECT_EQ(j.takeFlush().fd >= 0, c.text.back() != '\n');
        EXPECT_EQ(j.lines(), c.before.size());
        ASSERT_TRUE(j.append(b));
        ASSERT_TRUE(j.appendTaken("/ev", {b}));
        std::vector<TSignalHit> expected = c.before;
        expected.push_back(b);
        const HitJournal::Contents read = HitJournal::readAll(folder / "j.txt");
        EXPECT_EQ(read.hits, expected);
        ASSERT_EQ(read.taken.size(), 1u);
        EXPECT_EQ(read.taken[0].hit, b);
        EXPECT_EQ(read.skipped, 0u);
    }
}

// A disk that fills in the middle of a line (here: the file size limit of the process)
// leaves no piece of it that reads as another line: a hit at another time, a note of
// another event. The line is cut off; the next append, with room again, goes in whole.
TEST(HitJournalFile, ALineTheDiskCutsShortLeavesNoPieceThatReads) {
    const TSignalHit a{2, 0, 1797047534000ull}, b{2, 2, 1797047534201ull};
    const struct {
        const char* what;
        std::size_t room; // bytes the disk takes of the line
        std::function<bool(HitJournal&)> append;
    } cases[] = {
        {"a hit line cut in its time", 7, [&](HitJournal& j) { return j.append(b, 1797047534300ull); }},
        {"a hit line cut in its arrival", 22, [&](HitJournal& j) { return j.append(b, 1797047534300ull); }},
        {"an event note", 8, [](HitJournal& j) { return j.appendEvent("/ev/trial"); }},
    };
    struct sigaction ignore {
    }, former{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &former); // a write past the limit is short, not fatal
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        folder.write("j.txt", HitJournal::line(a));
        HitJournal j(folder / "j.txt");
        ASSERT_TRUE(j.open());
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit full = limit;
        limit.rlim_cur = std::filesystem::file_size(folder / "j.txt") + c.room;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool written = c.append(j);
        ::setrlimit(RLIMIT_FSIZE, &full);
        EXPECT_FALSE(written);
        const HitJournal::Contents cut = HitJournal::readAll(folder / "j.txt");
        EXPECT_EQ(cut.hits, std::vector<TSignalHit>{a});
        EXPECT_EQ(cut.event, 0u) << "a piece of a note read as one";
        EXPECT_EQ(cut.skipped, 0u);
        EXPECT_EQ(j.lines(), 1u);
        ASSERT_TRUE(j.append(b, 1797047534300ull));
        EXPECT_EQ(HitJournal::readAll(folder / "j.txt").hits, (std::vector<TSignalHit>{a, b}));
    }
    ::sigaction(SIGXFSZ, &former, nullptr);
}
TEST(HitJournalLink, NotesOfHitsTakenAndBeingWrittenAreReadApartFromTheHits) {
    JournalRig j;
    j.rig->receive(hitMessage(2, 0, 1000), kGateway);
    j.rig->receive(hitMessage(4, 2, 2000), kGateway);
    j.rig->link->hitsTaken("/ev", {{2, 0, 1000}});
    j.rig->receive(hitMessage(5, 1, 3000), kGateway);
    EXPECT_EQ(j.journal(), (std::vector<TSignalHit>{{2, 0, 1000}, {4, 2, 2000}, {5, 1, 3000}}));
    EXPECT_EQ(HitJournal::readTaken(j.file), (std::vector<TSignalHit>{{2, 0, 1000}}));
    j.rig->link->hitsWriting({{"drag.txt", 120, 37, 99999999999ull, 4, 2, 2000}});
    EXPECT_EQ(HitJournal::readWriting(j.file),
              (std::vector<JournalWrite>{{"drag.txt", 120, 37, 99999999999ull, 4, 2, 2000}}));
    EXPECT_EQ(j.journal().size(), 3u); // neither kind of note reads as a hit
    // Emptied with the hits once everything is logged.
    j.rig->link->journalReplayed();
    TSignalHit h;
    while (j.rig->link->tryPopHit(h)) {
    }
    j.rig->link->hitsLogged();
    EXPECT_TRUE(HitJournal::readTaken(j.file).empty());
    EXPECT_TRUE(HitJournal::readWriting(j.file).empty());
}

TEST(HitJournalLink, AHitIsInTheJournalBeforeItsAcknowledgementLeaves) {
    JournalRig j;
    std::vector<std::size_t> journalAtAck;
    j.rig->transport->onSend = [&](const SentDatagram& d) {
        if (d.isFrame() && d.message().type == MSG_HIT) journalAtAck.push_back(j.journal().size());
    };
    j.rig->receive(hitMessage(2, 0, 1'700'000'000'100ull), kGateway);
    j.rig->receive(hitMessage(2, 0, 1'700'000'000'100ull), kGateway); // a repeat: acknowledged, not written again
    j.rig->receive(hitMessage(4, 2, 1'700'000'000'050ull), kGateway);
    EXPECT_EQ(journalAtAck, (std::vector<std::size_t>{1, 1, 2}));
    const std::vector<TSignalHit> expected{{2, 0, 1'700'000'000'100ull}, {4, 2, 1'700'000'000'050ull}};
    EXPECT_EQ(j.journal(), expected);
}

TEST(HitJournalLink, TheJournalIsMarkedDoneOnlyAfterTheReplayAndWhenNothingWaits) {
    JournalRig j;
    j.rig->receive(hitMessage(2, 0, 1000), kGateway);
    j.rig->receive(hitMessage(2, 2, 2000), kGateway);
    TSignalHit h;
    ASSERT_TRUE(j.rig->link->tryPopHit(h));
    j.rig->link->hitsLogged(); // before the replay of an earlier run: kept
    EXPECT_EQ(j.journal().size(), 2u);
    j.rig->link->journalReplayed();
    j.rig->link->hitsLogged(); // one hit still queued: kept
    EXPECT_EQ(j.journal().size(), 2u);
    ASSERT_TRUE(j.rig->link->tryPopHit(h));
    EXPECT_FALSE(j.rig->link->tryPopHit(h)); // empty: h untouched, false
    EXPECT_EQ(h, (TSignalHit{2, 2, 2000}));
    j.rig->link->hitsLogged();
    EXPECT_TRUE(j.journal().empty());
    EXPECT_EQ(HitJournal::readAll(j.file).keys.size(), 2u); // their keys stay
    // Later hits are appended after the mark.
    j.rig->receive(hitMessage(5, 0, 3000), kGateway);
    EXPECT_EQ(j.journal(), (std::vector<TSignalHit>{{5, 0, 3000}}));
}

TEST(HitJournalLink, AHitBeyondTheCapIsNotAcknowledgedAndTheLogHearsOncePerRun) {
    JournalRig j(3);
    for (int k = 0; k < 5; ++k) j.rig->receive(hitMessage(2, 0, 1000 + std::uint64_t(k)), kGateway);
    EXPECT_EQ(j.rig->link->hitCount(), 3u);
    auto acks = j.rig->transport->messages();
    EXPECT_EQ(acks.size(), 3u);
    EXPECT_EQ(j.journal().size(), 3u); // refused hits are not journalled either
    ASSERT_EQ(j.logLines.size(), 1u);
    EXPECT_NE(j.logLines[0].find("Очередь отметок заполнена"), std::string::npos);
    // A queued hit's repeat still gets its acknowledgement.
    j.rig->transport->takeSent();
    j.rig->receive(hitMessage(2, 0, 1000), kGateway);
    EXPECT_EQ(j.rig->transport->messages().size(), 1u);

    // Room again: the node's resend is taken and acknowledged; the log hears the end.
    TSignalHit h;
    ASSERT_TRUE(j.rig->link->tryPopHit(h));
    j.rig->receive(hitMessage(2, 0, 1003), kGateway);
    EXPECT_EQ(j.rig->link->hitCount(), 3u);
    EXPECT_EQ(j.logLines.size(), 2u);
    j.rig->receive(hitMessage(2, 0, 1004), kGateway); // full again: one more line
    EXPECT_EQ(j.logLines.size(), 3u);
}

TEST(HitJournalLink, FallingTimesAreQueuedInOrderAndRepeatsFoundAnywhere) {
    JournalRig j;
    const int n = 2000;
    for (int k = n; k > 0; --k) j.rig->receive(hitMessage(2, k % 4, 1'000'000 + std::uint64_t(k)), kGateway);
    for (int k = 1; k <= n; k += 7) j.rig->receive(hitMessage(2, k % 4, 1'000'000 + std::uint64_t(k)), kGateway);
    ASSERT_EQ(j.rig->link->hitCount(), std::size_t(n));
    TSignalHit h;
    std::uint64_t last = 0;
    while (j.rig->link->tryPopHit(h)) {
        EXPECT_GT(h.time, last);
        last = h.time;
    }
}

// Where the journal fails, each way: the hits are timed, none is acknowledged (the node
// keeps them and sends them again), and the official hears it once for the spell.
TEST(HitJournalLink, HitsWhoseLinesDoNotReachTheDiskAreTimedButNotAcknowledged) {
    TempFolder folder;
    const std::filesystem::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const struct {
        const char* what;
        std::filesystem::path journal;
        int error;
        bool full = false; // the file may grow no more (RLIMIT_FSIZE), as on a full disk
    } cases[] = {
        {"a folder that does not exist", folder / "no-such-folder" / "hit_journal.txt", ENOENT},
        {"a full disk", folder / "hit_journal.txt", EFBIG, true},
        {"a device in its place", "/dev/full", ENXIO},
        {"a named pipe in its place (never waited on)", fifo, ENXIO},
    };
    struct sigaction ignore {
    }, former{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &former); // a write past the limit fails, not fatal
    const bool inTime = endsWithoutWaitingOn({fifo}, [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            LinkOptions o;
            o.journal = c.journal;
            LinkRig rig(o);
            std::vector<std::string> lines;
            rig.link->setLogHandler([&](const std::string& line) { lines.push_back(line); });
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            const rlimit unlimited = limit;
            limit.rlim_cur = 0;
            if (c.full) ::setrlimit(RLIMIT_FSIZE, &limit);
            rig.receive(hitMessage(2, 0, 1000), kGateway);
            rig.receive(hitMessage(2, 2, 2000), kGateway);
            rig.receive(hitMessage(2, 0, 1000), kGateway); // the node sends it again
            ::setrlimit(RLIMIT_FSIZE, &unlimited);
            EXPECT_EQ(rig.link->hitCount(), 2u);
            EXPECT_TRUE(rig.transport->messages().empty());
            EXPECT_EQ(rig.count(SE_JOURNAL_FAILING), 1);
            EXPECT_TRUE(std::count(rig.events.begin(), rig.events.end(),
                                   std::pair<int, std::uint32_t>(SE_JOURNAL_FAILING, std::uint32_t(c.error))));
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].rfind("Журнал отметок не записывается (", 0), 0u) << lines[0];
            EXPECT_NE(lines[0].find("): отметки не подтверждаются узлам, узлы пришлют их снова"), std::string::npos);
        }
    });
    EXPECT_TRUE(inTime) << "waited on the pipe";
    ::sigaction(SIGXFSZ, &former, nullptr);
    EXPECT_EQ(journalFailingText(ENOSPC), std::string("Журнал отметок не записывается (") + std::strerror(ENOSPC) +
                                              "): отметки не подтверждаются узлам, узлы пришлют их снова");
}

// The spell ends when a line reaches the disk again: a queued hit's next copy gets its
// line and its acknowledgement.
TEST(HitJournalLink, AHitIsAcknowledgedOnceALaterCopysLineIsOnTheDisk) {
    TempFolder folder;
    LinkOptions o;
    o.journal = folder / "program" / "hit_journal.txt";
    LinkRig rig(o);
    std::vector<std::string> lines;
    rig.link->setLogHandler([&](const std::string& line) { lines.push_back(line); });
    rig.receive(hitMessage(2, 0, 1000), kGateway);
    rig.receive(hitMessage(2, 2, 2000), kGateway);
    EXPECT_TRUE(rig.transport->messages().empty());
    std::filesystem::create_directories(folder / "program");
    rig.receive(hitMessage(2, 0, 1000), kGateway); // queued, its line missing: written now
    EXPECT_EQ(rig.transport->messages(), (std::vector<TNodeMessage>{TNodeMessage::make(2, MSG_HIT, 0, 1, 0)}));
    EXPECT_EQ(HitJournal::read(o.journal), (std::vector<TSignalHit>{{2, 0, 1000}}));
    EXPECT_EQ(rig.link->hitCount(), 2u); // not queued twice
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Журнал отметок снова записывается");
    rig.receive(hitMessage(2, 0, 1000), kGateway); // its line is on the disk: acknowledged again, not written
    EXPECT_EQ(rig.transport->messages().size(), 2u);
    EXPECT_EQ(HitJournal::read(o.journal).size(), 1u);
    EXPECT_EQ(rig.count(SE_JOURNAL_FAILING), 1);
}

// One pass of the link thread: every hit's line written, one flush, then the
// acknowledgements, each to its sender, exactly as received.
TEST(HitJournalLink, APassFlushesItsLinesOnceBeforeAnyAcknowledgement) {
    JournalRig j;
    std::vector<std::string> order;
    setFileChangeObserver([&](const FileChange& c) {
        if (c.path == j.file && c.kind == FileChange::Kind::Write) order.push_back("line");
        if (c.path == j.file && c.kind == FileChange::Kind::Flush) order.push_back("flush");
    });
    j.rig->transport->onSend = [&](const SentDatagram& d) {
        if (d.isFrame() && d.message().type == MSG_HIT) order.push_back("ack " + std::to_string(d.message().to));
    };
    j.waitingHits({2, 4, 5}, 1'700'000'000'100ull);
    j.rig->link->runPass();
    setFileChangeObserver({});
    EXPECT_EQ(order, (std::vector<std::string>{"line", "line", "line", "flush", "ack 2", "ack 4", "ack 5"}));
    EXPECT_EQ(j.rig->transport->messages()[1], TNodeMessage::make(4, MSG_HIT, 0, 1'700'000'000u, 100));
}

// The acknowledgements of a pass go out after the link lock is let go: while a burst's
// acknowledgements are sent, the main thread takes hits from the queue.
TEST(HitJournalLink, AcknowledgementsGoOutWithoutTheLinkLock) {
    using namespace std::chrono_literals;
    JournalRig j;
    std::vector<std::thread> takers;
    int waited = 0; // acknowledgements during which the main thread could not reach the queue
    j.rig->transport->onSend = [&](const SentDatagram& d) {
        if (!d.isFrame() || d.message().type != MSG_HIT) return;
        auto reached = std::make_shared<std::atomic<bool>>(false);
        takers.emplace_back([&j, reached] {
            (void)j.rig->link->hitCount();
            *reached = true;
        });
        const auto until = std::chrono::steady_clock::now() + kHangDeadline;
        while (!*reached && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
        if (!*reached) ++waited;
    };
    j.waitingHits({2, 4, 5}, 1'700'000'000'100ull);
    j.rig->link->runPass();
    for (std::thread& t : takers) t.join();
    EXPECT_EQ(takers.size(), 3u);
    EXPECT_EQ(waited, 0);
}

// The main thread's "writing" note is on the disk before it goes on to write the bytes it
// describes.
TEST(HitJournalLink, AWritingNoteIsFlushedBeforeItReturns) {
    JournalRig j;
    j.rig->receive(hitMessage(2, 0, 1000), kGateway);
    std::vector<std::string> order;
    setFileChangeObserver([&](const FileChange& c) {
        if (c.kind == FileChange::Kind::Write) order.push_back(std::string("note ") + c.bytes.front());
        if (c.kind == FileChange::Kind::Flush) order.push_back("flush");
    });
    j.rig->link->hitsWriting({{"drag.txt", 0, 10, 1, {2, 0, 1000}}});
    j.rig->link->hitsTaken("/ev", {{2, 0, 1000}});   // needs none of its own
    j.rig->link->hitsLogging("/ev", {{2, 0, 1000}}); // flushed before the event is left
    j.rig->link->flushJournal();
    j.rig->link->flushJournal(); // nothing new
    setFileChangeObserver({});
    EXPECT_EQ(order, (std::vector<std::string>{"note P", "flush", "note T", "note L", "flush"}));
}

// The notes name the hits' event by its folder, which may hold commas; an older console's
// notes name none. Every note reads back as written.
TEST(HitJournalFile, NotesNameTheirEventEvenWithCommasInIt) {
    TempFolder folder;
    HitJournal j(folder / "j.txt");
    ASSERT_TRUE(j.open());
    const std::string event = "/home/CHALLENGES/Кубок, этап 2,3";
    ASSERT_TRUE(j.append({2, 0, 1000}));
    ASSERT_TRUE(j.appendTaken(event, {{2, 0, 1000}}));
    ASSERT_TRUE(j.appendLogged(event, {{2, 0, 1000}, {4, 2, 2000}}));
    ASSERT_TRUE(j.appendLogged("", {{5, 1, 3000}})); // no event open: names none
    ASSERT_TRUE(j.appendWriting({{"drag.txt", 120, 37, 99, {4, 2, 2000}, event},
                                 {"drag.txt", 0, 1, 2, {5, 1, 3000}}})); // no event open: names none
    std::ofstream(folder / "j.txt", std::ios::app) << "T,6,0,4000\nP,drag.txt,0,5,7,6,0,4000\n"; // an older console's
    const HitJournal::Contents c = HitJournal::readAll(folder / "j.txt");
    EXPECT_EQ(c.hits, (std::vector<TSignalHit>{{2, 0, 1000}}));
    const auto named = [&](const std::vector<HitJournal::Note>& notes) {
        std::vector<std::pair<std::string, TSignalHit>> out;
        for (const HitJournal::Note& n : notes) out.emplace_back(c.names[n.name], n.hit);
        return out;
    };
    using Named = std::vector<std::pair<std::string, TSignalHit>>;
    EXPECT_EQ(named(c.taken), (Named{{event, {2, 0, 1000}}, {"", {6, 0, 4000}}}));
    EXPECT_EQ(named(c.logged), (Named{{event, {2, 0, 1000}}, {event, {4, 2, 2000}}, {"", {5, 1, 3000}}}));
    std::vector<JournalWrite> writes;
    for (const HitJournal::WriteNote& w : c.writes) writes.push_back(c.write(w));
    EXPECT_EQ(writes, (std::vector<JournalWrite>{{"drag.txt", 120, 37, 99, {4, 2, 2000}, event},
                                                 {"drag.txt", 0, 1, 2, {5, 1, 3000}},
                                                 {"drag.txt", 0, 5, 7, {6, 0, 4000}}}));
    EXPECT_EQ(c.names.size(), 3u); // "", the event and the file: each read once
    EXPECT_EQ(c.skipped, 0u);
}

// A hit line tells when the link took the hit (an older journal's line: not recorded) and
// falls under the last "E" note before it, across marks; the event's name may hold commas,
// and a note naming none ends the event before it.
TEST(HitJournalFile, AHitLineTellsItsArrivalAndTheEventOpenWhenItCame) {
    TempFolder folder;
    const std::string cup = (folder / "CHALLENGES" / "Кубок, этап 2").string();
    const TSignalHit a{2, 0, 1000}, b{4, 2, 2000}, c{5, 1, 3000}, d{6, 0, 4000};
    {
        HitJournal j(folder / "j.txt");
        ASSERT_TRUE(j.open());
        ASSERT_TRUE(j.appendEvent(cup));
        EXPECT_TRUE(j.empty()); // a note of the event is no hit to log
        ASSERT_TRUE(j.append(a, 1'700'000'000'111ull));
        ASSERT_TRUE(j.appendDone(90'000));
        ASSERT_TRUE(j.append(b, 1'700'000'000'222ull));
        ASSERT_TRUE(j.appendEvent(""));
        ASSERT_TRUE(j.append(c, 1'700'000'000'333ull));
        ASSERT_TRUE(j.appendEvent(cup));
    }
    std::ofstream(folder / "j.txt", std::ios::app) << HitJournal::line(d); // an older journal's line
    EXPECT_EQ(folder.read("j.txt"), "E,CHALLENGES/Кубок, этап 2\n2,0,1000,1700000000111\nC,90000\n"
                                    "4,2,2000,1700000000222\nE,\n5,1,3000,1700000000333\n"
                                    "E,CHALLENGES/Кубок, этап 2\n6,0,4000\n");
    const HitJournal::Contents r = HitJournal::readAll(folder / "j.txt");
    EXPECT_EQ(r.hits, (std::vector<TSignalHit>{b, c, d}));
    EXPECT_EQ(r.arrivals, (std::vector<std::uint64_t>{1'700'000'000'222ull, 1'700'000'000'333ull, 0}));
    std::vector<std::string> events;
    for (const std::uint32_t e : r.hitEvents) events.push_back(r.names[e]);
    EXPECT_EQ(events, (std::vector<std::string>{"CHALLENGES/Кубок, этап 2", "", "CHALLENGES/Кубок, этап 2"}));
    EXPECT_EQ(r.names[r.event], "CHALLENGES/Кубок, этап 2");
    EXPECT_EQ(r.keys, (std::vector<HitJournal::Key>{{a, 90'000}}));
    EXPECT_EQ(r.skipped, 0u);
}

// A rewrite drops notes of the event and marks with the lines, yet keeps each kept line under
// the event it came in, and ends under the event in force: what is appended after it, in
// one step or in three, is that event's.
TEST(HitJournalFile, ARewriteKeepsTheEventEachLineCameIn) {
    TempFolder folder;
    const std::filesystem::path file = folder / "j.txt";
    const TSignalHit old{9, 0, 500}, a{2, 0, 1000}, c{5, 0, 3000}, f{7, 0, 6000}, g{8, 0, 7000}, h{3, 0, 8000};
    folder.write("j.txt", "9,0,500\nE,CHALLENGES/trial\n2,0,1000,11\n4,0,2000,22\nE,CHALLENGES/other\n"
                          "E,CHALLENGES/third\n5,0,3000,33\n6,0,4000,44\nE,CHALLENGES/fourth\n");
    const auto events = [&] {
        const HitJournal::Contents c = HitJournal::readAll(file);
        std::vector<std::pair<TSignalHit, std::string>> out;
        for (std::size_t k = 0; k < c.hits.size(); ++k) out.emplace_back(c.hits[k], c.names[c.hitEvents[k]]);
        return out;
    };
    using Events = std::vector<std::pair<TSignalHit, std::string>>;
    HitJournal j(file);
    ASSERT_TRUE(j.open());
    ASSERT_TRUE(j.rewrite({}, {old, a, c}));
    EXPECT_EQ(folder.read("j.txt"), "9,0,500\nE,CHALLENGES/trial\n2,0,1000,11\nE,CHALLENGES/third\n5,0,3000,33\n"
                                    "E,CHALLENGES/fourth\n");
    EXPECT_EQ(j.lines(), 6u);
    ASSERT_TRUE(j.append(f, 66));
    EXPECT_EQ(events(),
              (Events{{old, ""}, {a, "CHALLENGES/trial"}, {c, "CHALLENGES/third"}, {f, "CHALLENGES/fourth"}}));

    // In three steps, a hit the link appends meanwhile: under the event in force.
    ASSERT_TRUE(j.appendEvent((folder / "CHALLENGES" / "fifth").string()));
    HitJournal::Rewrite r = j.beginRewrite();
    j.writeRewrite(r, {}, {f});
    ASSERT_TRUE(j.append(g, 77));
    ASSERT_TRUE(j.finishRewrite(r)) << j.error();
    EXPECT_EQ(folder.read("j.txt"), "E,CHALLENGES/fourth\n7,0,6000,66\nE,CHALLENGES/fifth\n8,0,7000,77\n");
    EXPECT_EQ(j.lines(), 4u);

    // The event in force before a mark is still in force after it.
    ASSERT_TRUE(j.appendDone(90'000));
    ASSERT_TRUE(j.append(h, 88));
    ASSERT_TRUE(j.rewrite({{f, 95'000}}, {h}));
    EXPECT_EQ(folder.read("j.txt"), "A,7,0,6000,95000\nE,CHALLENGES/fifth\n3,0,8000,88\n");
    EXPECT_EQ(events(), (Events{{h, "CHALLENGES/fifth"}}));
}

// A mark turns every line before it into the keys of its hits, with the mark's time; the
// rest reads as before. rewrite writes the keys given, then the lines after the last mark
// of the hits asked for, every kind, in file order, in a file renamed over the old one;
// appends and flushes go on in the new file, and a flush taken before on the old
// descriptor finds its work done.
TEST(HitJournalFile, AMarkLeavesKeysAndRewriteKeepsTheKeysAndTheHitsAskedFor) {
    TempFolder folder;
    const std::filesystem::path file = folder / "j.txt";
    const TSignalHit a{2, 0, 1000}, b{4, 2, 2000}, c{5, 1, 3000}, d{6, 0, 4000}, e{7, 0, 500};
    const std::string event = (folder / "CHALLENGES" / "ev, 1").string();
    {
        HitJournal j(file);
        ASSERT_TRUE(j.open());
        ASSERT_TRUE(j.append(e));
        ASSERT_TRUE(j.appendLogged(event, {e}));
        ASSERT_TRUE(j.appendDone(90'000));
        EXPECT_TRUE(j.empty());
        for (const TSignalHit& h : {a, b, c}) ASSERT_TRUE(j.append(h));
        EXPECT_FALSE(j.empty());
        ASSERT_TRUE(j.appendWriting({{"lap_single.txt", 0, 9, 7, a, event}, {"lap_single.txt", 0, 9, 7, c, event}}));
        ASSERT_TRUE(j.appendTaken(event, {a, c}));
        ASSERT_TRUE(j.appendLogged(event, {b}));
    }
    std::ofstream(file, std::ios::app) << "xx\nA,9,0,700\n";
    const HitJournal::Contents before = HitJournal::readAll(file);
    EXPECT_EQ(before.hits, (std::vector<TSignalHit>{a, b, c}));
    EXPECT_EQ(before.keys, (std::vector<HitJournal::Key>{{e, 90'000}, {e, 90'000}, {{9, 0, 700}, 0}}));
    EXPECT_EQ(before.logged.size(), 1u);
    HitJournal j(file);
    ASSERT_TRUE(j.open());
    EXPECT_FALSE(j.empty());
    EXPECT_EQ(j.lines(), 13u);
    ASSERT_TRUE(j.append(d));
    EXPECT_EQ(j.lines(), 14u);
    const HitJournal::Flush flushBefore = j.takeFlush();
    ASSERT_GE(flushBefore.fd, 0);
    ASSERT_TRUE(j.rewrite({{e, 90'000}, {b, 95'000}}, {a, c, d})) << j.error();
    EXPECT_EQ(j.lines(), 9u);
    EXPECT_EQ(
        folder.read("j.txt"),
        "A,7,0,500,90000\nA,4,2,2000,95000\n2,0,1000\n5,1,3000\nP,CHALLENGES/ev, 1,lap_single.txt,0,9,7,2,0,1000\n"
        "P,CHALLENGES/ev, 1,lap_single.txt,0,9,7,5,1,3000\nT,CHALLENGES/ev, 1,2,0,1000\n"
        "T,CHALLENGES/ev, 1,5,1,3000\n6,0,4000\n");
    int error = 0;
    EXPECT_TRUE(j.runFlush(flushBefore, error));
    EXPECT_EQ(j.flushFailures(), 0u);
    EXPECT_LT(j.takeFlush().fd, 0); // the rewrite is on the disk
    ASSERT_TRUE(j.append(b));
    EXPECT_TRUE(j.runFlush(j.takeFlush(), error));
    EXPECT_EQ(j.flushFailures(), 0u);
    EXPECT_EQ(HitJournal::read(file), (std::vector<TSignalHit>{a, c, d, b}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1); // no temporary left
    ASSERT_TRUE(j.rewrite({}, {}));
    EXPECT_TRUE(j.empty());
    EXPECT_EQ(j.lines(), 0u);
    EXPECT_EQ(folder.read("j.txt"), "");

    // In steps: a hit appended while the new file is written beside the old one (the lock
    // let go) is copied over at the end, as a line still to log.
    HitJournal::Rewrite r = j.beginRewrite();
    j.writeRewrite(r, {{a, 99'000}}, {});
    ASSERT_TRUE(j.append(e));
    ASSERT_TRUE(j.finishRewrite(r)) << j.error();
    EXPECT_EQ(folder.read("j.txt"), "A,2,0,1000,99000\n7,0,500\n");
    EXPECT_EQ(j.lines(), 2u);
    EXPECT_FALSE(j.empty());
    ASSERT_TRUE(j.append(b));
    EXPECT_EQ(HitJournal::read(file), (std::vector<TSignalHit>{e, b}));

    // A file that cannot be read is left alone.
    HitJournal gone(folder / "sub" / "j.txt");
    std::filesystem::create_directories(folder / "sub");
    ASSERT_TRUE(gone.open());
    ASSERT_TRUE(gone.append(a));
    std::filesystem::remove_all(folder / "sub");
    EXPECT_FALSE(gone.rewrite({}, {a}));
    EXPECT_NE(gone.error().find("j.txt"), std::string::npos) << gone.error();
}

// A note names an event only as a folder directly under the program folder's CHALLENGES/.
TEST(HitJournalFile, ANoteNamesOnlyAnEventFolder) {
    const std::filesystem::path journal = "/home/velmaro/hit_journal.txt";
    for (const char* name : {"CHALLENGES/trial", "CHALLENGES/Кубок, этап 2", "CHALLENGES/..x"})
        EXPECT_EQ(HitJournal::eventFolder(journal, name), std::filesystem::path("/home/velmaro") / name) << name;
    for (const char* name :
         {"", "/home/velmaro/CHALLENGES/trial", "/tmp/x", "CHALLENGES/../../x", "CHALLENGES/..", "CHALLENGES/.",
          "CHALLENGES/", "CHALLENGES", "CHALLENGES/a/b", "DB", "../CHALLENGES/x", "challenges/x", "CHALLENGESx/y"})
        EXPECT_TRUE(HitJournal::eventFolder(journal, name).empty()) << name;
}

// One hit, one take: a copy of a hit the link took in is only acknowledged, whatever the
// main thread did with the first copy (taken, logged, the journal emptied since), until
// its key is older than the link's memory.
TEST(HitJournalLink, ARepeatIsOnlyAcknowledgedWhateverBecameOfTheFirstCopy) {
    JournalRig j;
    j.rig->link->journalReplayed();
    j.rig->receive(hitMessage(2, 0, 1000), kGateway);
    j.rig->receive(hitMessage(1, 102, 1500), kGateway);
    TSignalHit h;
    while (j.rig->link->tryPopHit(h)) {
    }
    j.rig->link->hitsLogged();
    ASSERT_TRUE(j.journal().empty());
    j.rig->receive(hitMessage(2, 0, 1000), kGateway);
    j.rig->receive(hitMessage(1, 102, 1500), kGateway);
    EXPECT_EQ(j.rig->transport->messages().size(), 4u);
    EXPECT_EQ(j.rig->link->hitCount(), 0u);
    EXPECT_TRUE(j.journal().empty());
    // Long after, the same key is a new hit.
    j.rig->env->now += TSystemInterface::kRepeatMemoryMs;
    j.rig->receive(hitMessage(5, 0, 9000), kGateway); // a pass: old keys are let go
    j.rig->receive(hitMessage(2, 0, 1000), kGateway);
    EXPECT_EQ(j.rig->link->hitCount(), 2u);
}

// After a restart the hits the journal holds (lines, notes and keys) are known, each key
// while its taking is within the memory: a node sending one again, its acknowledgement
// lost before the stop, gets it and nothing is queued. An older console's key tells no
// time of taking: it counts as taken at this start, whatever its node stamp (a late
// node's repeats, stamped an hour ago, on the day of the upgrade).
TEST(HitJournalLink, ARestartKnowsEveryHitTheJournalHolds) {
    TempFolder folder;
    const std::uint64_t now = 1'700'000'000'000ull; // the fake environment's clock
    const std::uint64_t old = now - TSystemInterface::kRepeatMemoryMs;
    const std::string lateNode = std::to_string(now - 59 * 60'000); // a node's buffer, taken a minute ago
    folder.write("hit_journal.txt", "5,0,3300\nL,CHALLENGES/trial,5,0,3300\nC," + std::to_string(now - 5000) +
                                        "\n2,0,1000\nT,CHALLENGES/trial,2,0,1000\n1,102,1500\nL,CHALLENGES/trial,4,0,"
                                        "2000\nA,3,0," +
                                        std::to_string(now - 1000) + "\nA,3,1," + std::to_string(old) + "\nA,7,0," +
                                        lateNode + "\nA,6,0," + lateNode + "," + std::to_string(now - 60'000) +
                                        "\nA,6,2," + lateNode + "," + std::to_string(old) + "\n");
    LinkOptions o;
    o.journal = folder / "hit_journal.txt";
    LinkRig rig(o);
    ASSERT_EQ(rig.env->now, now);
    for (const auto& [node, signal, time] : {std::tuple{2, 0, std::uint64_t(1000)},
                                             {1, 102, 1500},
                                             {4, 0, 2000},
                                             {3, 0, now - 1000},
                                             {5, 0, 3300},
                                             {6, 0, now - 59 * 60'000},
                                             {3, 1, old},
                                             {7, 0, now - 59 * 60'000}})
        rig.receive(hitMessage(node, signal, time), kGateway);
    EXPECT_EQ(rig.transport->messages().size(), 8u);
    EXPECT_EQ(rig.link->hitCount(), 0u);
    // Taken too long ago to be remembered: a new hit.
    rig.receive(hitMessage(6, 2, now - 59 * 60'000), kGateway);
    EXPECT_EQ(rig.link->hitCount(), 1u);
    // The untimed keys are remembered for the memory's time from this start.
    rig.env->now += TSystemInterface::kRepeatMemoryMs;
    rig.receive(hitMessage(5, 1, 9000), kGateway); // a pass: old keys are let go
    rig.receive(hitMessage(7, 0, now - 59 * 60'000), kGateway);
    EXPECT_EQ(rig.link->hitCount(), 3u);
}

// The memory of the hits taken survives a kill at any moment: the journal is marked done,
// not emptied, and rewritten to the keys with their times of taking. A hit a late node
// stamped long ago counts from its taking.
TEST(HitJournalLink, TheMemoryOfTheHitsTakenSurvivesAKill) {
    const std::uint64_t start = 1'700'000'000'000ull;
    const TSignalHit finish{2, 0, start - 59 * 60'000}, block{1, 102, start - 59 * 60'000 + 400};
    const struct {
        const char* what;
        bool rewritten; // the journal rewritten before the kill, not only marked
    } cases[] = {{"marked done", false}, {"rewritten", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        LinkOptions o;
        o.journal = folder / "hit_journal.txt";
        const std::string trial = (folder / "CHALLENGES" / "trial").string(); // as the console names it
        {
            LinkRig rig(o);
            rig.link->journalReplayed();
            for (const TSignalHit& h : {finish, block})
                rig.receive(hitMessage(int(h.node), int(h.signal), h.time), kGateway);
            TSignalHit h;
            while (rig.link->tryPopHit(h)) {
            }
            rig.link->hitsLogging(trial, {finish, block});
            rig.link->hitsLogged();
            if (c.rewritten) {
                for (std::uint64_t k = 0; k < TSystemInterface::kRewriteSlack; ++k) {
                    rig.env->now += 10;
                    rig.receive(hitMessage(5, 0, start + k), kGateway);
                    while (rig.link->tryPopHit(h)) {
                    }
                    rig.link->hitsTaken(trial, {h});
                    rig.link->hitsLogging(trial, {h});
                    rig.link->hitsLogged();
                }
                EXPECT_EQ(folder.read("hit_journal.txt").rfind("A,2,0,", 0), 0u); // rewritten to the keys
            }
            EXPECT_TRUE(HitJournal::read(o.journal).empty());
            // Killed: whatever the file holds now is all the next start has.
            std::filesystem::copy_file(o.journal, folder / "killed.txt");
        }
        std::filesystem::rename(folder / "killed.txt", o.journal);
        LinkRig next(o, start + 9 * 60'000);
        for (const TSignalHit& h : {finish, block})
            next.receive(hitMessage(int(h.node), int(h.signal), h.time), kGateway);
        EXPECT_EQ(next.transport->messages().size(), 2u);
        EXPECT_EQ(next.link->hitCount(), 0u);
        LinkRig later(o, start + TSystemInterface::kRepeatMemoryMs + 60'000);
        later.receive(hitMessage(int(finish.node), int(finish.signal), finish.time), kGateway);
        EXPECT_EQ(later.link->hitCount(), 1u); // long after its taking: a new hit
    }
}

// The journal stays within twice the keys of the last ten minutes (and the slack): keys
// older than the memory leave it at the next rewrite, and hits keep coming for hours.
TEST(HitJournalLink, TheJournalHoldsOnlyTheKeysOfTheMemory) {
    JournalRig j;
    j.rig->link->journalReplayed();
    // The event folder as the console names it: under the program folder, whatever folder
    // that is, so that the notes name it "CHALLENGES/trial".
    const std::string trial = (j.folder / "CHALLENGES" / "trial").string();
    std::size_t most = 0;
    TSignalHit h;
    // A hit every 3 s for an hour: 200 keys within the memory at any time.
    for (int k = 0; k < 1200; ++k) {
        j.rig->env->now += 3000;
        j.rig->receive(hitMessage(2, k % 2, 1'700'000'000'000ull + 3000ull * std::uint64_t(k)), kGateway);
        while (j.rig->link->tryPopHit(h)) {
        }
        j.rig->link->hitsLogging(trial, {h});
        j.rig->link->hitsLogged();
        most = std::max<std::size_t>(most, std::filesystem::file_size(j.file));
    }
    const HitJournal::Contents c = HitJournal::readAll(j.file);
    EXPECT_GE(c.keys.size(), 100u);
    std::size_t lines = c.keys.size();
    EXPECT_LE(lines, 2 * 200 + TSystemInterface::kRewriteSlack + 2);
    for (const HitJournal::Key& key : c.keys)
        EXPECT_GT(key.takenAt + TSystemInterface::kRepeatMemoryMs, j.rig->env->now - 600'000);
    EXPECT_LT(most, 40u * (2 * 200 + TSystemInterface::kRewriteSlack) + 1000);
}

// The main thread gets a pass's new hits only once their lines are on the disk and their
// acknowledgements out: the journal it empties never loses a hit a node will send again.
TEST(HitJournalLink, ANewHitReachesTheQueueOnlyAfterItsAcknowledgement) {
    JournalRig j;
    std::vector<std::size_t> queuedAtAck;
    j.rig->transport->onSend = [&](const SentDatagram& d) {
        if (d.isFrame() && d.message().type == MSG_HIT) queuedAtAck.push_back(j.rig->link->hitCount());
    };
    j.waitingHits({2, 4, 5}, 1'700'000'000'100ull);
    j.rig->link->runPass();
    EXPECT_EQ(queuedAtAck, (std::vector<std::size_t>{0, 0, 0}));
    EXPECT_EQ(j.rig->link->hitCount(), 3u);
    EXPECT_EQ(j.rig->count(SE_NEW_HITS), 1);
}

// A command of the track is queued as it comes, like every hit, while the journal fails:
// only its acknowledgement waits. The node's next copy, its line on the disk, is
// acknowledged and never queued again.
TEST(HitJournalLink, ACommandOfTheTrackDoesNotWaitForTheDisk) {
    TempFolder folder;
    LinkOptions o;
    o.journal = folder / "program" / "hit_journal.txt";
    LinkRig rig(o);
    rig.receive(hitMessage(1, 9, 1000), kGateway);
    rig.receive(hitMessage(2, 0, 2000), kGateway);
    EXPECT_TRUE(rig.transport->messages().empty());
    EXPECT_EQ(popHit(*rig.link), (TSignalHit{1, 9, 1000}));
    EXPECT_EQ(popHit(*rig.link), (TSignalHit{2, 0, 2000}));
    std::filesystem::create_directories(folder / "program");
    rig.receive(hitMessage(1, 9, 1000), kGateway);
    rig.receive(hitMessage(1, 9, 1000), kGateway);
    EXPECT_EQ(rig.transport->messages().size(), 2u);
    EXPECT_EQ(rig.link->hitCount(), 0u);
    EXPECT_EQ(HitJournal::read(o.journal), (std::vector<TSignalHit>{{1, 9, 1000}}));
    EXPECT_EQ(rig.count(SE_JOURNAL_WRITING), 1);
    // The main thread hears that a line of a hit it took before is on the disk now.
    EXPECT_EQ(rig.count(SE_HITS_ON_DISK), 1);
}

// With hits some hitlog.txt still lacks, the journal keeps their lines and notes (and the
// keys) alone once it holds twice as many lines and more, and is left as it is before that.
TEST(HitJournalLink, TheJournalKeepsOnlyTheHitsItIsToldToKeep) {
    JournalRig j;
    j.rig->link->journalReplayed();
    const std::vector<TSignalHit> keep{{2, 0, 1000}, {2, 0, 1001}, {2, 0, 1002}};
    const std::string event = (j.folder / "CHALLENGES" / "ev").string();
    // Hits noted taken (and logged) as the main thread does; a rewrite pays once the file
    // holds 2 (keys + 3) + slack lines.
    const auto take = [&](std::uint64_t from, std::size_t count, bool logged) {
        std::vector<TSignalHit> hits;
        for (std::size_t k = 0; k < count; ++k) {
            j.rig->receive(hitMessage(2, 0, from + k), kGateway);
            hits.push_back({2, 0, from + k});
        }
        TSignalHit h;
        while (j.rig->link->tryPopHit(h)) {
        }
        j.rig->link->hitsTaken(event, hits);
        if (logged) j.rig->link->hitsLogging(event, hits);
    };
    take(1000, 100, false); // 200 lines: not worth a rewrite yet
    j.rig->link->hitsLogged(keep);
    EXPECT_EQ(j.journal().size(), 100u);
    take(5000, 300, true); // 1100 lines, 400 keys
    j.rig->link->hitsLogged(keep);
    EXPECT_EQ(j.journal(), keep);
    const HitJournal::Contents c = HitJournal::readAll(j.file);
    EXPECT_EQ(c.taken.size(), 3u);                // their notes stay with them
    EXPECT_EQ(c.keys.size(), 400u - keep.size()); // the others' keys, with their times
    j.rig->link->hitsLogged();
    EXPECT_TRUE(j.journal().empty());
}

// The link notes each event opened between the hit lines it acknowledged before and after,
// each line with when the link took the hit (its UTC clock); a note that could not be
// written goes ahead of the next line, never after it. A start ends the event the journal
// last named: until an event is opened, its hits are no event's.
TEST(HitJournalLink, TheEventOpenedLandsBetweenTheHitLinesAcknowledgedBeforeAndAfterIt) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "program");
    folder.write("program/hit_journal.txt", "E,CHALLENGES/last\n2,0,500,1\n");
    LinkOptions o;
    o.journal = folder / "program" / "hit_journal.txt";
    {
        LinkRig rig(o);
        rig.receive(hitMessage(2, 0, 1000), kGateway);
        rig.link->eventOpened((folder / "program" / "CHALLENGES" / "trial").string());
        rig.env->now += 5;
        rig.receive(hitMessage(4, 0, 2000), kGateway);
        EXPECT_EQ(folder.read("program/hit_journal.txt"), "E,CHALLENGES/last\n2,0,500,1\nE,\n2,0,1000,1700000000000\n"
                                                          "E,CHALLENGES/trial\n4,0,2000,1700000000005\n");
    }
    o.journal = folder / "missing" / "hit_journal.txt";
    LinkRig rig(o);
    rig.link->eventOpened((folder / "missing" / "CHALLENGES" / "trial").string());
    std::filesystem::create_directories(folder / "missing");
    rig.receive(hitMessage(2, 0, 1000), kGateway);
    EXPECT_EQ(folder.read("missing/hit_journal.txt"), "E,CHALLENGES/trial\n2,0,1000,1700000000000\n");
    EXPECT_EQ(rig.transport->messages().size(), 1u);
}
