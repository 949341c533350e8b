#include <gtest/gtest.h>

#include "console_fixture.h"
#include "core/app/events.h"
#include "core/app/settings.h"
#include "core/platform/unread_files.h"
#include "fakes/unreadable_file.h"

namespace velmaro::test {
namespace {

class EventsTest : public ConsoleTest {
protected:
    // Every loader of loadEvent appends its name to the trace.
    void wireLoaders() {
        ConsoleHooks& h = ports.hooks;
        h.registryExists = [] { return true; };
        h.freeClasses = step("freeClasses");
        h.removeClassPages = step("removeClassPages");
        h.loadClassesAndRacers = step("loadClassesAndRacers");
        h.loadLapSingle = step("loadLapSingle");
        h.loadDragFile = step("loadDragFile");
        h.selectLastDragRow = step("selectLastDragRow");
        h.loadHitLog = step("loadHitLog");
        h.sendRaceInfo = [this] { trace.push_back("sendRaceInfo " + console.raceGuid); };
    }
};

TEST_F(EventsTest, EventNamesThatLeaveChallengesAreRefused) {
    for (const char* bad : {"", ".", "..", "a/b", "/abs", "..\\up", "a\\b", "x..y", "tab\there", "nl\n", "del\x7f"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(validateEventName(bad).ok());
    }
    EXPECT_FALSE(validateEventName(std::string(256, 'a')).ok());
    for (const char* good : {"05_07_2024", "Кубок 2.0", "a b", ".hidden", "x.", "Этап: финал"}) {
        SCOPED_TRACE(good);
        EXPECT_TRUE(validateEventName(good).ok());
    }
}

TEST_F(EventsTest, DateNameIsDayMonthYear) {
    std::tm tm{};
    tm.tm_mday = 5;
    tm.tm_mon = 6;
    tm.tm_year = 124;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    EXPECT_EQ(dateEventName(std::mktime(&tm)), "05_07_2024");
}

TEST_F(EventsTest, RaceJsonCases) {
    ASSERT_TRUE(setEventName(console, "E").ok());
    Console& c = console;

    // Missing: a new GUID, written as the only member.
    loadRaceGuid(console);
    std::string made = c.raceGuid;
    ASSERT_EQ(made.size(), 38u);
    EXPECT_EQ(home.read("CHALLENGES/E/race.json"), "{\"raceGuid\":\"" + made + "\"}");

    // Written by us: the same GUID on the next load.
    c.raceGuid.clear();
    loadRaceGuid(console);
    EXPECT_EQ(c.raceGuid, made);

    // Someone else's valid file keeps its GUID (and other members) untouched.
    home.write("CHALLENGES/E/race.json", R"({"name":"x","raceGuid":"{ABC}"})");
    loadRaceGuid(console);
    EXPECT_EQ(c.raceGuid, "{ABC}");
    EXPECT_EQ(home.read("CHALLENGES/E/race.json"), R"({"name":"x","raceGuid":"{ABC}"})");

    struct Row {
        const char* name;
        std::string content;
    } rows[] = {
        {"garbage", "not json at all"},
        {"truncated", "{\"raceGuid\":\"{A"},
        {"no member", "{\"other\":1}"},
        {"null member", "{\"raceGuid\":null}"},
        {"number member", "{\"raceGuid\":12}"},
        {"object member", "{\"raceGuid\":{}}"},
        {"array document", "[1,2]"},
        {"empty file", ""},
        {"invalid utf-8", "{\"raceGuid\":\"\xff\xfe\"}"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        home.write("CHALLENGES/E/race.json", row.content);
        loadRaceGuid(console);
        EXPECT_EQ(c.raceGuid.size(), 38u);
        EXPECT_NE(c.raceGuid, made);
        EXPECT_EQ(parseRaceGuid(home.read("CHALLENGES/E/race.json")), c.raceGuid); // rewritten with the new one
    }
}

TEST_F(EventsTest, ModesSwitchGridsAndRunTheirLoaders) {
    wireLoaders();
    ASSERT_TRUE(setEventName(console, "E").ok());
    const std::vector<std::string> common = {"freeClasses", "removeClassPages", "loadClassesAndRacers"};
    for (unsigned mode = 0; mode <= 9; ++mode) {
        SCOPED_TRACE(mode);
        trace.clear();
        view.shownMode = -1;
        setMode(console, ports, mode);
        std::vector<std::string> expected;
        if (mode <= 8) expected.push_back("showMode " + std::to_string(mode));
        expected.insert(expected.end(), common.begin(), common.end());
        if (mode == 1 || mode == 4 || mode == 6) {
            expected.push_back("loadLapSingle");
        } else if (mode <= 8) {
            expected.push_back("loadDragFile");
            expected.push_back("selectLastDragRow");
        }
        expected.push_back("loadHitLog");
        expected.push_back("sendRaceInfo " + console.raceGuid);
        EXPECT_EQ(trace, expected);
        EXPECT_EQ(console.raceMode, mode);
        EXPECT_EQ(view.shownMode, mode <= 8 ? static_cast<int>(mode) : -1);
    }
    EXPECT_TRUE(isSingleLaneMode(4));
    EXPECT_FALSE(isTwoLaneMode(9));
}

TEST_F(EventsTest, ModeMenuItemSavesTheMode) {
    wireLoaders();
    ASSERT_TRUE(setEventName(console, "E").ok());
    selectMode(console, ports, 3);
    EXPECT_NE(home.read("velmaro.ini").find("Mode:3\n"), std::string::npos);
}

TEST_F(EventsTest, NothingLoadsBeforeTheRegistryExists) {
    wireLoaders();
    bool exists = false;
    ports.hooks.registryExists = [&] { return exists; };
    ASSERT_TRUE(setEventName(console, "E").ok());
    setMode(console, ports, 0);
    EXPECT_EQ(trace, std::vector<std::string>{"showMode 0"});
    EXPECT_FALSE(std::filesystem::exists(home / "CHALLENGES/E/race.json"));
}

TEST_F(EventsTest, NewEventCopiesTemplateClassesOnlyWhenTheEventHasNone) {
    wireLoaders();
    home.write("defaultclasses.txt", "template\n");

    op.inputs = {std::string("Весна")};
    newEvent(console, ports, op);
    Console& c = console;
    EXPECT_EQ(c.eventName, "Весна");
    EXPECT_EQ(view.caption, "Velmaro v3.6 - Весна");
    EXPECT_EQ(home.read("CHALLENGES/Весна/classes.txt"), "template\n");
    EXPECT_NE(home.read("velmaro.ini").find("EventName:Весна\n"), std::string::npos);
    EXPECT_FALSE(trace.empty()); // loaded

    // An existing event keeps its own classes.
    home.write("CHALLENGES/Осень/classes.txt", "own\n");
    op.inputs = {std::string("Осень")};
    newEvent(console, ports, op);
    EXPECT_EQ(home.read("CHALLENGES/Осень/classes.txt"), "own\n");

    // Without a template the event simply has no classes.txt, and nobody is told.
    std::filesystem::remove(home / "defaultclasses.txt");
    op.inputs = {std::string("Зима")};
    newEvent(console, ports, op);
    EXPECT_TRUE(std::filesystem::is_directory(home / "CHALLENGES/Зима"));
    EXPECT_FALSE(std::filesystem::exists(home / "CHALLENGES/Зима/classes.txt"));
    EXPECT_TRUE(op.shown.size() == 3u); // the three prompts, no message
}

TEST_F(EventsTest, NewEventRefusesBadNamesAndCancel) {
    ASSERT_TRUE(setEventName(console, "Keep").ok());
    op.inputs = {std::string("../../etc"), std::string(""), std::nullopt};
    newEvent(console, ports, op);
    newEvent(console, ports, op);
    newEvent(console, ports, op);
    Console& c = console;
    EXPECT_EQ(c.eventName, "Keep");
    EXPECT_EQ(c.eventFolder, home / "CHALLENGES" / "Keep");
    // Two refusals were reported (after their prompts); the cancel was not.
    EXPECT_EQ(op.shown.size(), 5u);
    EXPECT_FALSE(std::filesystem::exists(home / "etc"));
    EXPECT_FALSE(std::filesystem::exists(home / "velmaro.ini"));
}

TEST_F(EventsTest, OpenEventTakesOnlyADirectChildOfChallenges) {
    wireLoaders();
    std::filesystem::create_directories(home / "CHALLENGES/Лето/sub");
    openEvent(console, ports, home / "CHALLENGES/Лето/sub", op);
    EXPECT_EQ(console.eventName, "");
    ASSERT_EQ(op.shown.size(), 1u);
    openEvent(console, ports, home.path(), op);
    EXPECT_EQ(console.eventName, "");

    openEvent(console, ports, home / "CHALLENGES/Лето/", op);
    EXPECT_EQ(console.eventName, "Лето");
    EXPECT_EQ(console.eventFolder, home / "CHALLENGES" / "Лето");
    EXPECT_EQ(view.caption, "Velmaro v3.6 - Лето");
    EXPECT_NE(home.read("velmaro.ini").find("EventName:Лето\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(home / "CHALLENGES/Лето/race.json"));

    // An event folder that is a symbolic link (the event kept on another disk) is followed.
    std::filesystem::create_directories(home / "elsewhere/Зима");
    std::filesystem::create_directory_symlink(home / "elsewhere/Зима", home / "CHALLENGES/Зима");
    const std::size_t refusals = op.shown.size();
    openEvent(console, ports, home / "CHALLENGES/Зима", op);
    EXPECT_EQ(console.eventName, "Зима");
    EXPECT_EQ(console.eventFolder, home / "CHALLENGES" / "Зима");
    EXPECT_TRUE(std::filesystem::exists(home / "elsewhere/Зима/race.json"));
    EXPECT_EQ(op.shown.size(), refusals);
}

// An event folder that is a symbolic link is followed, except back to CHALLENGES itself or
// a folder above it, where the event's files would land among the events or above them:
// such a name is refused as one outside CHALLENGES is, by every door an event comes in by.
TEST_F(EventsTest, AnEventFolderLinkedBackToChallengesOrAboveIsRefused) {
    const TempFolder disk; // another disk, outside the program folder
    std::filesystem::create_directories(home / "CHALLENGES/Лето");
    const struct {
        const char* name;
        std::filesystem::path target;
        bool opens;
    } rows[] = {
        {"self", ".", false},
        {"up", "..", false},
        {"root", "/", false},
        {"home", home.path(), false},
        {"chain", "self", false}, // a link to such a link
        {"disk", disk.path(), true},
        {"summer", "Лето", true}, // another event's folder: under CHALLENGES, not above it
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::create_directory_symlink(row.target, home / "CHALLENGES" / row.name);
        EXPECT_EQ(applySettingsLine(console, std::string("EventName:") + row.name), row.opens); // velmaro.ini
        for (const bool chosen : {true, false}) { // "Открыть мероприятие", "Новое мероприятие"
            ASSERT_TRUE(setEventName(console, "Keep").ok());
            const std::size_t shown = op.shown.size();
            if (chosen) {
                openEvent(console, ports, home / "CHALLENGES" / row.name, op);
            } else {
                op.inputs = {std::string(row.name)};
                newEvent(console, ports, op);
            }
            EXPECT_EQ(console.eventName, row.opens ? row.name : "Keep");
            EXPECT_EQ(console.eventFolder, home / "CHALLENGES" / (row.opens ? row.name : "Keep"));
            ASSERT_EQ(op.shown.size(), shown + (chosen ? 0u : 1u) + (row.opens ? 0u : 1u));
            if (!row.opens) {
                EXPECT_EQ(op.shown.back(), "Мероприятие должно быть папкой внутри папки CHALLENGES.");
            }
        }
    }
}

// An event change takes no hit from after the open event is left (its rest finished
// first) to the end of the new event's load; a reload alone holds them for the load. The
// hold ends on every way out.
TEST_F(EventsTest, HitsAreHeldFromTheLeavingOfAnEventToTheEndOfItsLoad) {
    wireLoaders();
    int held = 0;
    ports.hooks.holdHits = [&] { ++held; };
    ports.hooks.releaseHits = [&] { --held; };
    ports.hooks.leavingEvent = [&] { trace.push_back("leavingEvent held " + std::to_string(held)); };
    ports.hooks.loadHitLog = [&] { trace.push_back("loadHitLog held " + std::to_string(held > 0)); };
    std::filesystem::create_directories(home / "CHALLENGES/B");
    const std::vector<std::string> leftAndLoaded = {"leavingEvent held 0", "loadHitLog held 1"};
    struct Row {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> steps;
    } rows[] = {
        {"a mode", [&] { setMode(console, ports, 0); }, leftAndLoaded},
        {"a new event",
         [&] {
             op.inputs = {std::string("A")};
             newEvent(console, ports, op);
         },
         leftAndLoaded},
        {"an opened event", [&] { openEvent(console, ports, home / "CHALLENGES/B", op); }, leftAndLoaded},
        {"a reload", [&] { loadEvent(console, ports); }, {"loadHitLog held 1"}},
        {"a refused name",
         [&] {
             op.inputs = {std::string("a/b")};
             newEvent(console, ports, op);
         },
         {}},
        {"a load that throws",
         [&] {
             ports.hooks.loadDragFile = [] { throw std::runtime_error("drag.txt"); };
             EXPECT_THROW(setMode(console, ports, 0), std::runtime_error);
         },
         {"leavingEvent held 0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        trace.clear();
        row.change();
        std::vector<std::string> steps;
        for (const std::string& step : trace)
            if (step.starts_with("leavingEvent") || step.starts_with("loadHitLog")) steps.push_back(step);
        EXPECT_EQ(steps, row.steps);
        EXPECT_EQ(held, 0);
    }
}

TEST_F(EventsTest, RefreshClassesByMode) {
    Console& c = console;
    ports.hooks.refreshRaceItemClasses = step("laps");
    ports.hooks.refreshRunClasses = step("runs");
    std::string seen;
    for (unsigned mode = 0; mode <= 8; ++mode) {
        trace.clear();
        c.raceMode = mode;
        refreshClasses(console, ports);
        seen += trace.empty() ? "-" : trace[0].substr(0, 1);
    }
    EXPECT_EQ(seen, "rlrrlr--r");
}

} // namespace
} // namespace velmaro::test

namespace velmaro::test {
namespace {

// A race.json that is there but cannot be read keeps the event's GUID: none is made over
// it, and it is read once it can be.
TEST_F(EventsTest, UnreadRaceJsonKeepsItsGuid) {
    ASSERT_TRUE(setEventName(console, "E").ok());
    const std::string held = R"({"raceGuid":"{11111111-2222-3333-4444-555555555555}"})";
    home.write("CHALLENGES/E/race.json", held);
    {
        Unreadable unreadable(console.eventFolder / "race.json");
        ASSERT_TRUE(unreadable.ok());
        loadRaceGuid(console);
        EXPECT_TRUE(console.raceGuid.empty());
        EXPECT_TRUE(isUnread(console.eventFolder / "race.json"));
        EXPECT_FALSE(retryUnreadFiles());
    }
    EXPECT_EQ(home.read("CHALLENGES/E/race.json"), held);
    EXPECT_TRUE(retryUnreadFiles());
    EXPECT_EQ(console.raceGuid, "{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(home.read("CHALLENGES/E/race.json"), held);
}

} // namespace
} // namespace velmaro::test

namespace velmaro::test {
namespace {

// Without an event folder no race.json is read or made, in the working folder neither.
TEST_F(EventsTest, NoEventFolderNoRaceJson) {
    const TempFolder work;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(work.path());
    console.eventFolder.clear();
    console.raceGuid = "{OLD}";
    loadRaceGuid(console);
    std::filesystem::current_path(before);
    EXPECT_TRUE(console.raceGuid.empty());
    EXPECT_FALSE(std::filesystem::exists(work / "race.json"));
}

} // namespace
} // namespace velmaro::test
