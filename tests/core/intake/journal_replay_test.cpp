// What a restart takes from the node link's journal: the hits of the event open now and
// those no event took, which of them its files hold already, and the hits the journal
// names as another event's, for that event's own hitlog.txt.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/intake/hit_intake.h"
#include "core/intake/journal_replay.h"
#include "core/link/hit_journal.h"
#include "core/platform/files.h"
#include "core/platform/timing_mode.h"
#include "fakes/fake_hit_intake_host.h"
#include "fakes/temp_folder.h"

using namespace velmaro;
using velmaro::test::TempFolder;
namespace fs = std::filesystem;

// The program folder with its journal and events, read where it was written and again
// after it was moved: the notes name the events inside it relative to it.
TEST(JournalReplay, EachHitGoesToTheEventItsNotesName) {
    TempFolder disk;
    const fs::path home = disk / "home", moved = disk / "moved";
    fs::create_directories(home / "CHALLENGES/trial");
    fs::create_directories(home / "CHALLENGES/other, 2");
    disk.write("home/CHALLENGES/trial/drag.txt", "abcdef");
    const TSignalHit a{2, 0, 1000}, b{4, 0, 2000}, c{5, 0, 3000}, d{6, 0, 4000}, e{7, 0, 5000}, f{8, 0, 6000};
    {
        HitJournal j(home / "hit_journal.txt");
        ASSERT_TRUE(j.open());
        for (const TSignalHit& h : {a, b, c, d, e, f}) ASSERT_TRUE(j.append(h));
        const std::string trial = (home / "CHALLENGES/trial").string(), other = (home / "CHALLENGES/other, 2").string();
        EXPECT_EQ(j.eventName(trial), "CHALLENGES/trial");
        ASSERT_TRUE(j.appendLogged(trial, {a}));      // the open event's, not taken
        ASSERT_TRUE(j.appendTaken(trial + "/", {b})); // the open event's (spelled apart), taken
        ASSERT_TRUE(j.appendLogged(other, {c}));      // another event's
        ASSERT_TRUE(j.appendTaken(other, {d}));       // another event's, taken there
        ASSERT_TRUE(j.appendWriting({{"drag.txt", 2, 3, contentChecksum("cde"), e}})); // in the open event's file
        // f: named by no note, a hit no event took before the stop: the open event's.
    }
    fs::copy(home, moved, fs::copy_options::recursive);
    for (const fs::path& at : {home, moved}) {
        SCOPED_TRACE(at.string());
        JournalReplay r = readJournalReplay(at / "hit_journal.txt", at / "CHALLENGES/trial");
        EXPECT_EQ(r.hits, (std::vector<TSignalHit>{a, b, e, f}));
        std::sort(r.taken.begin(), r.taken.end(), hitBefore);
        EXPECT_EQ(r.taken, (std::vector<TSignalHit>{b, e}));
        ASSERT_EQ(r.others.size(), 1u);
        EXPECT_TRUE(sameEventFolder(r.others[0].first, at / "CHALLENGES/other, 2"));
        EXPECT_EQ(r.others[0].second.hits, (std::vector<TSignalHit>{c, d}));
    }

    // With no event open the named hits still go to their own events, and none counts as taken.
    const JournalReplay r = readJournalReplay(home / "hit_journal.txt", {});
    EXPECT_EQ(r.hits, (std::vector<TSignalHit>{e, f}));
    EXPECT_TRUE(r.taken.empty());
    EXPECT_EQ(r.others.size(), 2u);
}

// A hit no note names is the event's of the "E" note before its line, the event open when
// the link acknowledged it: another event's hitlog.txt gets it when another is open at the
// restart, and a name that is no event has it set aside. With no "E" note before it (an
// older journal), or after one naming none, it is the open event's. A hit's notes keep
// priority, and a hit's first line decides for a later copy. Each goes with its arrival.
TEST(JournalReplay, AHitNoNoteNamesIsTheEventsOpenWhenTheLinkTookIt) {
    TempFolder disk;
    const fs::path trial = disk / "CHALLENGES/trial", other = disk / "CHALLENGES/other";
    fs::create_directories(trial);
    fs::create_directories(other);
    const TSignalHit old{1, 0, 500}, a{2, 0, 1000}, b{3, 0, 2000}, c{4, 0, 3000}, d{5, 0, 4000}, e{6, 0, 5000},
        f{7, 0, 6000};
    {
        HitJournal j(disk / "hit_journal.txt");
        ASSERT_TRUE(j.open());
        ASSERT_TRUE(j.append(old)); // an older journal's: the open event's
        ASSERT_TRUE(j.appendEvent(trial.string()));
        ASSERT_TRUE(j.append(a, 11)); // trial's
        ASSERT_TRUE(j.append(b, 22)); // trial's, but logged in other: other's
        ASSERT_TRUE(j.appendEvent(other.string()));
        ASSERT_TRUE(j.append(c, 33)); // other's
        ASSERT_TRUE(j.appendLogged(other.string(), {b}));
        ASSERT_TRUE(j.appendEvent(trial.string()));
        ASSERT_TRUE(j.append(d, 44)); // trial's
        ASSERT_TRUE(j.appendEvent((disk / "elsewhere").string()));
        ASSERT_TRUE(j.append(e, 55)); // no event's name: set aside
        ASSERT_TRUE(j.appendEvent(""));
        ASSERT_TRUE(j.append(f, 66)); // none open: the open event's
        ASSERT_TRUE(j.append(d, 77)); // a copy of d: where its first line goes
    }
    const JournalReplay r = readJournalReplay(disk / "hit_journal.txt", other);
    EXPECT_EQ(r.hits, (std::vector<TSignalHit>{old, b, c, f}));
    EXPECT_EQ(r.arrivals, (std::vector<std::uint64_t>{0, 22, 33, 66}));
    ASSERT_EQ(r.others.size(), 1u);
    EXPECT_TRUE(sameEventFolder(r.others[0].first, trial));
    EXPECT_EQ(r.others[0].second.hits, (std::vector<TSignalHit>{a, d, d}));
    EXPECT_EQ(r.others[0].second.arrivals, (std::vector<std::uint64_t>{11, 44, 44}));
    ASSERT_EQ(r.outside.size(), 1u);
    EXPECT_EQ(r.outside[0].first, "elsewhere");
    EXPECT_EQ(r.outside[0].second.hits, std::vector<TSignalHit>{e});
    EXPECT_EQ(r.outside[0].second.arrivals, std::vector<std::uint64_t>{55});

    // Opened in trial, trial's hits are the open event's.
    const JournalReplay inTrial = readJournalReplay(disk / "hit_journal.txt", trial);
    EXPECT_EQ(inTrial.hits, (std::vector<TSignalHit>{old, a, d, f, d}));
    ASSERT_EQ(inTrial.others.size(), 1u);
    EXPECT_EQ(inTrial.others[0].second.hits, (std::vector<TSignalHit>{b, c}));
}

// A hit whose only notes are "P" notes is the event's they name, checked in that event's
// folder: written into the open event's file it counts as taken there; written into, or
// only noted for, another event's file it is that event's and never the open one's.
TEST(JournalReplay, AHitOnlyNotedAsBeingWrittenIsTheEventsItsNoteNames) {
    TempFolder disk;
    const fs::path open = disk / "CHALLENGES/open", other = disk / "CHALLENGES/other, 2";
    fs::create_directories(open);
    fs::create_directories(other);
    disk.write("CHALLENGES/open/lap_single.txt", "abcdef");
    disk.write("CHALLENGES/other, 2/lap_single.txt", "uvwxyz");
    const std::uint64_t inOpen = contentChecksum("cde"), inOther = contentChecksum("wxy");
    const TSignalHit h{2, 0, 1000};
    const auto write = [&](const fs::path& event, std::uint64_t sum) {
        return JournalWrite{"lap_single.txt", 2, 3, sum, h, event.string()};
    };
    enum Where { Open, OpenTaken, Other };
    const struct {
        const char* what;
        std::vector<JournalWrite> notes;
        Where where;
    } cases[] = {
        {"the open event's, written", {write(open, inOpen)}, OpenTaken},
        {"the open event's, not written", {write(open, inOther)}, Open},
        {"an older console's note: the open event's", {write({}, inOpen)}, OpenTaken},
        {"another event's, written there", {write(other, inOther)}, Other},
        {"another event's, not written", {write(other, inOpen)}, Other},
        {"noted for both, written in the other", {write(other, inOther), write(open, inOther)}, Other},
        {"noted for both, written in the open one", {write(other, inOpen), write(open, inOpen)}, OpenTaken},
        {"an absurd length", {{"lap_single.txt", 0, 99999999999999999ull, 0, h, open.string()}}, Open},
        {"an absurd offset", {{"lap_single.txt", ~0ull - 1, 3, inOpen, h, open.string()}}, Open},
        {"a missing file", {{"drag.txt", 2, 3, inOpen, h, open.string()}}, Open},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path journal = disk / "hit_journal.txt";
        fs::remove(journal);
        {
            HitJournal j(journal);
            ASSERT_TRUE(j.open());
            ASSERT_TRUE(j.append(h));
            ASSERT_TRUE(j.appendWriting(c.notes));
        }
        const JournalReplay r = readJournalReplay(journal, open);
        EXPECT_EQ(r.hits, c.where == Other ? std::vector<TSignalHit>{} : std::vector<TSignalHit>{h});
        EXPECT_EQ(r.taken, c.where == OpenTaken ? std::vector<TSignalHit>{h} : std::vector<TSignalHit>{});
        ASSERT_EQ(r.others.size(), c.where == Other ? 1u : 0u);
        if (c.where == Other) {
            EXPECT_TRUE(sameEventFolder(r.others[0].first, other));
            EXPECT_EQ(r.others[0].second.hits, std::vector<TSignalHit>{h});
        }
    }
}

// Lines that do not read are counted and stop nothing; a "P" note's numbers beyond any
// file, written by hand or torn, are a write that did not happen.
TEST(JournalReplay, LinesThatDoNotReadOrCannotBeTrueStopNothing) {
    TempFolder disk;
    fs::create_directories(disk / "CHALLENGES/ev");
    disk.write("CHALLENGES/ev/drag.txt", "abc");
    const std::string held = "P,drag.txt,0,3," + std::to_string(contentChecksum("abc")) + ",4,0,2000\n";
    disk.write("hit_journal.txt",
               std::string("2,0,1000\nP,drag.txt,0,99999999999999999,0,2,0,1000\n?\n"
                           "P,CHALLENGES/ev,drag.txt,18446744073709551615,18446744073709551615,0,2,0,1000\n"
                           "4,0,2000\n") +
                   held + "5,0,30");
    const JournalReplay r = readJournalReplay(disk / "hit_journal.txt", disk / "CHALLENGES/ev");
    EXPECT_EQ(r.hits, (std::vector<TSignalHit>{{2, 0, 1000}, {4, 0, 2000}}));
    EXPECT_EQ(r.taken, (std::vector<TSignalHit>{{4, 0, 2000}}));
    EXPECT_EQ(r.skipped, 2u);
}

// Lap mode, a crash after lap_single.txt was written and before its hits were noted as
// taken, and the next start opens another event: the hits go to their own event's
// hitlog.txt, as records, and are never timed in the event open now.
TEST(JournalReplay, ACrashAfterTheLapFileGivesItsHitsToTheirEventOnly) {
    TempFolder disk;
    const fs::path first = disk / "CHALLENGES/first", second = disk / "CHALLENGES/second";
    fs::create_directories(first);
    fs::create_directories(second);
    const fs::path journal = disk / "hit_journal.txt", atCrash = disk / "at_crash.txt";
    const TSignalHit h{2, 0, 1'700'000'000'500ull};
    {
        HitJournal j(journal);
        ASSERT_TRUE(j.open());
        test::FakeHitIntakeHost host;
        host.mode = 1;
        host.folder = first;
        host.journal = &j;
        HitIntake intake(host);
        intake.handlers().setLapHandler(TimingMode::LapOneGate, [&](int, int, std::uint64_t, int, int) {
            const std::string text = "a lap\n";
            intake.noteHitsWriting("lap_single.txt", 0, text);
            ASSERT_TRUE(writeFileAtomic(first / "lap_single.txt", text).ok());
            fs::copy_file(journal, atCrash); // what the journal holds at the crash
        });
        intake.loadHitLog();
        ASSERT_TRUE(j.append(h)); // the link's line
        intake.processHit(int(h.node), int(h.signal), h.time, HIT_FROM_DEVICE);
    }
    fs::remove(first / "hitlog.txt"); // the crash came before it

    test::FakeHitIntakeHost host;
    host.mode = 1;
    host.folder = second;
    HitIntake intake(host);
    int timed = 0;
    intake.handlers().setLapHandler(TimingMode::LapOneGate, [&](int, int, std::uint64_t, int, int) { ++timed; });
    intake.loadHitLog();
    ASSERT_TRUE(intake.recoverJournal(atCrash));
    intake.replayRest();
    EXPECT_EQ(timed, 0);
    EXPECT_TRUE(intake.hitList().empty());
    const std::vector<THitRecord> theirs = parseHitLog(disk.read("CHALLENGES/first/hitlog.txt"));
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(theirs[0].time(), h.time);
}
