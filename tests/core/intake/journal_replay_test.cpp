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

TEST(JournalReplay, EachHitGoesToTheEventItsNotesName) {
    TempFolder home;
    const fs::path open = home / "CHALLENGES/trial", other = home / "CHALLENGES/other, 2";
    fs::create_directories(open);
    fs::create_directories(other);
    home.write("CHALLENGES/trial/drag.txt", "abcdef");
    const TSignalHit a{2, 0, 1000}, b{4, 0, 2000}, c{5, 0, 3000}, d{6, 0, 4000}, e{7, 0, 5000}, f{8, 0, 6000};
    {
        HitJournal j(home / "j.txt");
        ASSERT_TRUE(j.open());
        for (const TSignalHit& h : {a, b, c, d, e, f}) ASSERT_TRUE(j.append(h));
        ASSERT_TRUE(j.appendLogged(open.string(), {a}));       // the open event's, not taken
        ASSERT_TRUE(j.appendTaken(open.string() + "/", {b}));  // the open event's (spelled apart), taken
        ASSERT_TRUE(j.appendLogged(other.string(), {c}));      // another event's
        ASSERT_TRUE(j.appendWriting({{(other / "drag.txt").string(), 0, 3, 1, d}})); // another event's, by its write
        ASSERT_TRUE(j.appendWriting({{(open / "drag.txt").string(), 2, 3, contentChecksum("cde"), e}})); // in the file
        // f: named by no note, a hit no event took before the stop: the open event's.
    }
    JournalReplay r = readJournalReplay(home / "j.txt", open);
    EXPECT_EQ(r.hits, (std::vector<TSignalHit>{a, b, e, f}));
    std::sort(r.taken.begin(), r.taken.end(), hitBefore);
    EXPECT_EQ(r.taken, (std::vector<TSignalHit>{b, e}));
    ASSERT_EQ(r.others.size(), 1u);
    EXPECT_TRUE(sameEventFolder(r.others[0].first, other));
    EXPECT_EQ(r.others[0].second, (std::vector<TSignalHit>{c, d}));

    // With no event open the named hits still go to their own events, and none counts as taken.
    r = readJournalReplay(home / "j.txt", {});
    EXPECT_EQ(r.hits, std::vector<TSignalHit>{f});
    EXPECT_TRUE(r.taken.empty());
    EXPECT_EQ(r.others.size(), 2u);
}
