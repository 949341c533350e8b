// The hit journal under a crash at any moment of a burst, as a kill and as a power cut
// leave the files (fakes/crash_cuts.h): a hit whose acknowledgement went out is in the
// journal, and a hit the event's files hold is never taken again at the restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/intake/journal_replay.h"
#include "core/link/hit_journal.h"
#include "core/platform/files.h"
#include "fakes/crash_cuts.h"
#include "fakes/temp_folder.h"
#include "link_fakes.h"

using namespace velmaro;
using namespace velmaro::test;

namespace {

namespace fs = std::filesystem;

const NodeAddress kGateway{0x0AD50002, 1309};
constexpr std::uint64_t kT = 1'700'000'000'000ull;

std::vector<std::uint8_t> hitFrames(const std::vector<TSignalHit>& hits) {
    std::vector<std::uint8_t> datagram;
    for (const TSignalHit& h : hits) {
        const NodeFrameBytes f =
            buildReceiveFrame(1, LinkRig::fromNode(int(h.node), MSG_HIT, std::uint16_t(h.signal),
                                                   std::uint32_t(h.time / 1000), std::uint16_t(h.time % 1000)));
        datagram.insert(datagram.end(), f.begin(), f.end());
    }
    return datagram;
}

template <class T>
bool holds(const std::vector<T>& all, const T& one) {
    return std::find(all.begin(), all.end(), one) != all.end();
}

// A link with its journal in a watched folder. Each acknowledgement of a hit is recorded
// and cut at; the mark of a cut is the number of the state (what was acknowledged and
// what the main thread had logged) it was taken in.
struct CutRig {
    TempFolder folder;
    fs::path run = folder / "run";
    fs::path cut = folder / "cut";
    std::vector<TSignalHit> acked;
    std::vector<TSignalHit> logged; // taken by the main thread into a flushed hitlog.txt
    struct State {
        std::size_t acked, logged;
    };
    std::vector<State> states{{0, 0}};
    std::unique_ptr<CrashCuts> watch;
    std::unique_ptr<LinkRig> rig;

    CutRig() {
        fs::create_directories(run);
        fs::create_directories(cut);
        watch = std::make_unique<CrashCuts>(run);
        LinkOptions o;
        o.journal = run / "hit_journal.txt";
        rig = std::make_unique<LinkRig>(o);
        rig->transport->onSend = [this](const SentDatagram& d) {
            if (!d.isFrame() || d.message().type != MSG_HIT) return;
            const TNodeMessage m = d.message();
            acked.push_back({m.to, m.param, std::uint64_t(m.data) * 1000 + m.aux});
            newState();
            watch->cutNow("after the acknowledgement of " + HitJournal::line(acked.back()));
        };
    }
    void newState() {
        states.push_back({acked.size(), logged.size()});
        watch->setMark(int(states.size() - 1));
    }
    // The datagrams waiting, then one pass of the link (the clock a little on each time).
    void pass(const std::vector<std::vector<TSignalHit>>& datagrams) {
        for (const auto& hits : datagrams) rig->transport->incoming.push_back({kGateway, hitFrames(hits)});
        rig->env->now += 60;
        rig->link->runPass();
    }
    std::vector<TSignalHit> popAll() {
        std::vector<TSignalHit> out;
        for (TSignalHit h; rig->link->tryPopHit(h);) out.push_back(h);
        return out;
    }
    std::vector<CrashCuts::Cut> finish() {
        watch->cutNow("the end");
        std::vector<CrashCuts::Cut> cuts = watch->cuts();
        rig.reset();
        watch.reset();
        return cuts;
    }
    static std::string shown(const std::vector<std::string>& faults, std::size_t of) {
        std::string text = std::to_string(faults.size()) + " of " + std::to_string(of) + " cuts, the first:\n";
        for (std::size_t i = 0; i < faults.size() && i < 8; ++i) text += faults[i] + "\n";
        return text;
    }
};

} // namespace

// Passes of several datagrams, a multi-hit datagram, repeats of hits queued and of hits
// already taken, the main thread's notes and the journal emptied once everything was logged.
TEST(JournalCrash, EveryAcknowledgedHitIsInTheJournalAsAnyCutLeavesIt) {
    CutRig r;
    const auto hit = [](int node, int signal, std::uint64_t ms) {
        return TSignalHit{std::uint32_t(node), std::uint32_t(signal), kT + ms};
    };
    r.pass({{hit(2, 0, 100)}, {hit(4, 2, 150)}, {hit(5, 1, 90)}});
    r.pass({{hit(2, 0, 300), hit(2, 2, 310), hit(3, 0, 320), hit(3, 2, 330)}, {hit(4, 2, 150)}});
    std::vector<TSignalHit> taken = r.popAll();
    r.rig->link->hitsWriting({{"laps.txt", 0, 10, 1, taken.front()}});
    r.rig->link->hitsTaken(r.run.string(), taken);
    r.pass({{hit(2, 0, 100)}, {hit(6, 0, 400), hit(6, 2, 420)}}); // a repeat of a hit taken already
    taken = r.popAll();
    r.logged = r.acked; // hitlog.txt holds them all: the journal may go
    r.newState();
    r.rig->link->journalReplayed();
    r.rig->link->hitsLogged();
    r.pass({{hit(7, 0, 500)}, {hit(7, 2, 510)}, {hit(7, 0, 500)}});
    r.pass({{hit(8, 0, 600)}});
    const std::vector<CrashCuts::Cut> cuts = r.finish();
    ASSERT_GE(r.acked.size(), 14u);

    std::vector<std::string> faults;
    for (const CrashCuts::Cut& c : cuts) {
        CrashCuts::lay(r.cut, c.files);
        const std::vector<TSignalHit> journal = HitJournal::read(r.cut / "hit_journal.txt");
        const CutRig::State s = r.states[std::size_t(c.mark)];
        std::string fault;
        for (std::size_t k = 0; k < s.acked; ++k) {
            const TSignalHit& h = r.acked[k];
            if (!holds(journal, h) && !holds(std::vector<TSignalHit>(r.logged.begin(), r.logged.begin() + long(s.logged)), h))
                fault += " lost " + std::to_string(h.node) + "@" + std::to_string(h.time - kT) + ";";
        }
        if (!fault.empty()) faults.push_back(c.where + ":" + fault);
    }
    EXPECT_TRUE(faults.empty()) << CutRig::shown(faults, cuts.size());
}

// The main thread's side of some batches, as the intake does it: the "writing" notes, the
// mode's file (appended, or rewritten whole with the "taken" note once it is in place),
// the "taken" notes, hitlog.txt. At any cut, a hit the mode's file holds is either in
// hitlog.txt or known to the journal's replay as taken: the restart never takes it again.
TEST(JournalCrash, NoCutMakesTheRestartTakeAHitTheModesFileHolds) {
    CutRig r;
    const fs::path laps = r.run / "laps.txt", hitlog = r.run / "hitlog.txt";
    // The event is the journal's own folder: the notes name it so, and the restart finds it
    // in the folder each cut is laid in.
    const std::string event = r.run.string();
    std::string lapsText, hitlogText;
    std::vector<std::string> lapsWhole{""}; // laps.txt after each whole write
    std::uint64_t ms = 100;
    for (int batch = 0; batch < 6; ++batch) {
        std::vector<std::vector<TSignalHit>> datagrams;
        for (int k = 0; k < 2 + batch % 2; ++k, ms += 10)
            datagrams.push_back({TSignalHit{std::uint32_t(2 + batch % 3), 0, kT + ms}});
        r.pass(datagrams);
        const std::vector<TSignalHit> taken = r.popAll();
        ASSERT_FALSE(taken.empty());
        std::string lines;
        for (const TSignalHit& h : taken) lines += HitJournal::line(h);
        const bool whole = batch % 2 == 1;
        const std::uint64_t offset = whole ? 0 : lapsText.size();
        const std::string bytes = whole ? lapsText + lines : lines;
        std::vector<JournalWrite> writes;
        for (const TSignalHit& h : taken) writes.push_back({"laps.txt", offset, bytes.size(), contentChecksum(bytes), h});
        r.rig->link->hitsWriting(writes);
        FileStamp stamp;
        if (whole) {
            ASSERT_TRUE(writeFileAtomic(laps, bytes, [&] { r.rig->link->hitsTaken(event, taken); }).ok());
        } else {
            ASSERT_TRUE(appendFile(laps, bytes, stamp).ok());
            r.rig->link->hitsTaken(event, taken);
        }
        lapsText += lines;
        lapsWhole.push_back(lapsText);
        ASSERT_TRUE(appendFile(hitlog, lines, stamp).ok());
        hitlogText += lines;
    }
    const std::vector<CrashCuts::Cut> cuts = r.finish();

    std::vector<std::string> faults;
    for (const CrashCuts::Cut& c : cuts) {
        // A write of the mode's file cut in the middle is the mode's reader's matter, not the notes'.
        if (c.files.count("laps.txt") && !holds(lapsWhole, c.files.at("laps.txt"))) continue;
        CrashCuts::lay(r.cut, c.files);
        const JournalReplay replay = readJournalReplay(r.cut / "hit_journal.txt", r.cut);
        const std::vector<TSignalHit> inLaps = HitJournal::read(r.cut / "laps.txt");
        const std::vector<TSignalHit> inHitlog = HitJournal::read(r.cut / "hitlog.txt");
        std::string fault;
        for (const TSignalHit& h : replay.hits)
            if (holds(inLaps, h) && !holds(inHitlog, h) && !holds(replay.taken, h))
                fault += " taken again " + std::to_string(h.node) + "@" + std::to_string(h.time - kT) + ";";
        if (!fault.empty()) faults.push_back(c.where + ":" + fault);
    }
    EXPECT_TRUE(faults.empty()) << CutRig::shown(faults, cuts.size());
}
