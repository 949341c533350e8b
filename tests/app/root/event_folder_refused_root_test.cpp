// The day's date-named event folder a symbolic link back to CHALLENGES ("."), with no event
// named in velmaro.ini: the start refuses it as any event's name. Through the root, the
// main window comes up, its red line says why, a hit taken stays in the node link's journal,
// and nothing lands in CHALLENGES or the program folder; the real program comes up the same
// and closes on SIGTERM with status 0. Runs in the private network namespace
// (VELMARO_NETNS).
#include <gtest/gtest.h>

#include <QLabel>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/root/console_program.h"
#include "app/root/console_root.h"
#include "core/app/console.h"
#include "core/app/events.h"
#include "core/intake/hit_intake.h"
#include "core/link/hit_journal.h"
#include "core/link/node_link.h"
#include "fakes/scripted_operator.h"
#include "fakes/temp_folder.h"
#include "fakes/test_slot.h"
#include "nodesim/node_simulator.h"
#include "root_test_app.h"
#include "test_event.h"
#include "ui/app/main_form.h"

namespace velmaro::test {
namespace {

namespace fs = std::filesystem;

// Every name below `home` with the size of each file, but the program's own files, which
// any start writes (the settings, the node link's journal, the library doubles' log).
std::vector<std::string> listing(const fs::path& home) {
    const std::set<std::string> own = {"calls.log", "velmaro.ini", ConsoleRoot::kHitJournalFile};
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(home)) {
        const std::string name = e.path().lexically_relative(home).string();
        if (own.contains(name)) continue;
        names.push_back(name + (e.is_regular_file() ? " " + std::to_string(e.file_size()) : std::string()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(EventFolderRefused, ADateNamedFolderLinkedToChallengesStartsWithNothingWrittenThere) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    TempFolder home;
    const std::uint16_t port = useTestProgramFolder(home.path());
    fs::create_directories(home / "CHALLENGES");
    fs::create_directories(home / "DB");
    // Today's name, and tomorrow's should the test cross midnight.
    const std::time_t now = std::time(nullptr);
    const std::string today = dateEventName(now);
    for (const std::time_t day : {now, now + 86400})
        fs::create_directory_symlink(".", home / "CHALLENGES" / dateEventName(day));
    home.write("velmaro.ini", "Mode:0\n");
    const std::vector<std::string> before = listing(home.path());

    {
        SimTrack track(TestSlot::network(), port);
        ASSERT_TRUE(track.ok());
        ScriptedOperator op;
        ConsoleRoot root(op);
        root.launch();
        EXPECT_TRUE(root.mainForm()->isVisible());
        EXPECT_NE(root.console().eventRefused, "");
        QLabel* trouble = root.mainForm()->lFileTrouble;
        const std::string said = "Папка мероприятия " + (home / "CHALLENGES" / today).string() + " не открыта";
        EXPECT_TRUE(eventually([&] { return trouble->text().toStdString().starts_with(said); }))
            << trouble->text().toStdString();
        EXPECT_TRUE(trouble->isVisibleTo(root.mainForm()));

        // A hit taken meanwhile stays in the journal: its event's files cannot be written.
        ASSERT_TRUE(eventually([&] { return root.nodeLink().gateway().ip == track.net.simIp(); }));
        const TSignalHit hit{5, 0, 1'700'000'000'000ULL};
        track.sim.sendHit(5, 0, hit.time);
        ASSERT_TRUE(eventually([&] { return track.sim.waitAllAcked(0) && root.hitIntake().hitList().size() == 1; }));
        EXPECT_FALSE(root.hitIntake().hitLogSaved());
        const std::vector<TSignalHit> held = HitJournal::read(home / ConsoleRoot::kHitJournalFile);
        EXPECT_EQ(std::count(held.begin(), held.end(), hit), 1);
        root.shutDown();
    }
    EXPECT_EQ(listing(home.path()), before);

    // The real program: the window comes up, SIGTERM closes it with status 0. (The hit
    // held above would be set aside at this start, as a gone event's: not this test's.)
    fs::remove(home / ConsoleRoot::kHitJournalFile);
    const fs::path calls = home / "calls.log";
    fs::remove(calls);
    {
        Program console(home.path(), port, "lo", {"VELMARO_FAKE_LIBS_LOG=" + calls.string()});
        ASSERT_TRUE(console.started());
        EXPECT_TRUE(waitFor([&] { return windowUp(calls, today) || windowUp(calls, dateEventName(now + 86400)); }))
            << "the window never came up";
        console.signal(SIGTERM);
        const std::optional<int> status = console.ended(kHangDeadline);
        ASSERT_TRUE(status) << "still running a minute after SIGTERM";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
    }
    EXPECT_EQ(listing(home.path()), before);
}

} // namespace
} // namespace velmaro::test
