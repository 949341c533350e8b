// What a restart takes from the node link's journal: the hits of the event open now and
// those no event took, which of them its files hold already, and the hits the journal
// names as another event's, for that event's own hitlog.txt.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/intake/journal_replay.h"
#include "core/link/hit_journal.h"
#include "core/platform/files.h"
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
        EXPECT_EQ(r.others[0].second, (std::vector<TSignalHit>{c, d}));
    }

    // With no event open the named hits still go to their own events, and none counts as taken.
    const JournalReplay r = readJournalReplay(home / "hit_journal.txt", {});
    EXPECT_EQ(r.hits, (std::vector<TSignalHit>{e, f}));
    EXPECT_TRUE(r.taken.empty());
    EXPECT_EQ(r.others.size(), 2u);
}
