// A named pipe where an event's hitlog.txt should be, as the real program starts: the
// hitlog.txt of another event that the journal owes a hit to, or the open event's own. The
// start neither reads nor writes the pipe nor waits on it: the main window comes up,
// SIGTERM closes the console with status 0, and the journal keeps the hit; once a regular
// file stands there, the next start writes the hit into it. Runs in the private network
// namespace (VELMARO_NETNS), the node link on loopback with no node.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>

#include "app/root/console_program.h"
#include "app/root/console_root.h"
#include "core/intake/hit_intake.h"
#include "core/link/hit_journal.h"
#include "core/platform/files.h"
#include "fakes/temp_folder.h"
#include "fakes/test_slot.h"
#include "test_event.h"

namespace velmaro::test {
namespace {

namespace fs = std::filesystem;

// Starts the console on `home`, waits for its window and for `ready`, and closes it by
// SIGTERM: its exit status (nothing when it never ended).
std::optional<int> startAndClose(const TempFolder& home, const std::string& event,
                                 const std::function<bool()>& ready = [] { return true; }) {
    const fs::path calls = home / "calls.log";
    fs::remove(calls);
    Program console(home.path(), TestSlot::port(), "lo", {"VELMARO_FAKE_LIBS_LOG=" + calls.string()});
    EXPECT_TRUE(console.started());
    EXPECT_TRUE(waitFor([&] { return windowUp(calls, event); })) << "the window never came up";
    EXPECT_TRUE(waitFor(ready));
    console.signal(SIGTERM);
    return console.ended(kHangDeadline);
}

std::size_t held(const std::vector<TSignalHit>& hits, const TSignalHit& hit) {
    return std::size_t(std::count(hits.begin(), hits.end(), hit));
}

TEST(PipeInPlace, TheConsoleStartsAndClosesAndTheHitWaitsForARegularFile) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "the open event's hitlog.txt a pipe" : "another event's hitlog.txt a pipe");
        TempFolder home;
        copyFakeLibraries(home.path());
        fs::create_directories(home / "CHALLENGES/piped");
        fs::create_directories(home / "CHALLENGES/other");
        const std::string open = own ? "piped" : "other";
        home.write("velmaro.ini", "EventName:" + open + "\nMode:0\n");
        const fs::path hitlog = home / "CHALLENGES/piped/hitlog.txt", journal = home / ConsoleRoot::kHitJournalFile;
        ASSERT_EQ(::mkfifo(hitlog.c_str(), 0644), 0);
        const TSignalHit owed{5, 0, 1'700'000'000'000ULL};
        {
            HitJournal j(journal);
            ASSERT_TRUE(j.open());
            ASSERT_TRUE(j.append(owed));
            ASSERT_TRUE(j.appendTaken((home / "CHALLENGES/piped").string(), {owed}));
        }

        std::optional<int> status = startAndClose(home, open);
        ASSERT_TRUE(status) << "still running a minute after SIGTERM";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
        EXPECT_EQ(fs::symlink_status(hitlog).type(), fs::file_type::fifo);
        EXPECT_EQ(held(HitJournal::read(journal), owed), 1u);

        fs::remove(hitlog);
        home.write("CHALLENGES/piped/hitlog.txt", "");
        const auto logged = [&] {
            std::string text;
            std::vector<TSignalHit> hits;
            if (readFile(hitlog, text).ok())
                for (const THitRecord& r : parseHitLog(text)) hits.push_back(r.hit());
            return hits;
        };
        status = startAndClose(home, open, [&] { return held(HitJournal::read(journal), owed) == 0; });
        ASSERT_TRUE(status) << "still running a minute after SIGTERM";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
        EXPECT_EQ(logged(), std::vector<TSignalHit>{owed});
    }
}

} // namespace
} // namespace velmaro::test
