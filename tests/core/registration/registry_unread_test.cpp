// The registry's three files when one is there but cannot be read: nothing that would
// write it changes anything, and once it can be read it is read back whole.
#include <sys/stat.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "core/platform/unread_files.h"
#include "core/registration/registration_edits.h"
#include "registry_fixture.h"

namespace velmaro::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* kClasses = "1:Pro\t40,110,0\n2:Street\t0,0,0\n";
constexpr const char* kRacers = "7,Иванов,ВАЗ,Тверь,1:1,,Ракета,0,{A},1\n"
                                "12,Петров,Audi,Клин,1:2,,,0,{B},1\n";
constexpr const char* kDb = "Иванов,ВАЗ,Тверь,Ракета\nСидоров,Лада,Москва,Старт, вторая\n";

// What the registry holds, to see that a refused command changed nothing.
struct Lists {
    std::vector<TClassItem> classes;
    std::vector<TRacerItem> racers;
    std::vector<TRacerItem> db;
    bool operator==(const Lists&) const = default;
};

struct Command;

class UnreadRegistryTest : public RegistryTest {
protected:
    UnreadRegistryTest() {
        writeEventFile("classes.txt", kClasses);
        writeEventFile("racers.txt", kRacers);
        tmp.write("DB/racersdb.txt", kDb);
    }
    ~UnreadRegistryTest() override { forgetAllUnread(); }

    fs::path file(const std::string& name) const {
        return name == "racersdb.txt" ? reg.databaseFile() : reg.eventFolder() / name;
    }
    // A named pipe in the file's place (the file kept aside): nobody reads it, root
    // included, and no read waits on it.
    void hide(const std::string& name) {
        fs::rename(file(name), fs::path(file(name)) += ".aside");
        ASSERT_EQ(::mkfifo(file(name).c_str(), 0644), 0);
    }
    void restore(const std::string& name) {
        fs::remove(file(name));
        fs::rename(fs::path(file(name)) += ".aside", file(name));
    }
    std::string onDisk(const std::string& name) const {
        return name == "racersdb.txt" ? tmp.read("DB/racersdb.txt") : eventFile(name);
    }
    void load() {
        (void)reg.loadRacerDb();
        reg.loadClassesAndRacers();
    }
    Lists lists() const {
        Lists l;
        for (const auto& c : reg.classes) l.classes.push_back(*c);
        for (const auto& r : reg.racers) l.racers.push_back(*r);
        for (const auto& e : reg.racerDb) l.db.push_back(*e);
        return l;
    }
    std::vector<std::string> dbNames() const {
        std::vector<std::string> names;
        for (const auto& e : reg.racerDb) names.push_back(e->name);
        return names;
    }
    // Each of `commands` refused while `hidden` is unread: one refusal naming it, no
    // question before it, the lists and the other files as they were.
    void expectEachRefused(const std::vector<Command>& commands, const std::string& hidden);
    static json incoming(const std::string& guid, int num, const std::string& name) {
        return json::array({{{"guid", guid},
                             {"num", num},
                             {"pilotName", name},
                             {"carModel", ""},
                             {"pilotCity", ""},
                             {"passedToRace", true},
                             {"classes", json::array()}}});
    }
};

// Every registration command that would write the file, each on a registry loaded
// with that file unread. Each must say so and leave lists and files as they were.
struct Command {
    const char* what;
    std::function<bool(TRegistry&, Operator&)> run;
};

const std::vector<Command>& classCommands() {
    static const std::vector<Command> commands = {
        {"add class",
         [](TRegistry& r, Operator& op) {
             return addClassFromFields(r, {"Новый", "", "", ""}, op);
         }},
    };
    return commands;
}

const std::vector<Command>& racerCommands() {
    static const std::vector<Command> commands = {
        {"add racer",
         [](TRegistry& r, Operator& op) {
             return addRacerFromFields(r, {"99", "", "Новиков", "", "", "", {}}, op);
         }},
        {"change racer",
         [](TRegistry& r, Operator& op) {
             RacerFields f = racerFieldsOf(r, *r.racers.at(0));
             f.carModel = "УАЗ";
             return changeRacerFromFields(r, 0, f, op);
         }},
        {"edit racer cell", [](TRegistry& r, Operator& op) { return editRacerCell(r, 0, kRacerColTeam, "Финиш", op); }},
        {"remove racer", [](TRegistry& r, Operator& op) { return removeRacerAt(r, 0, op); }},
        {"remove class", [](TRegistry& r, Operator& op) { return removeClassAt(r, 0, op); }},
        {"remove database entry", [](TRegistry& r, Operator& op) { return removeRacerDbEntryAt(r, 0, op); }},
    };
    return commands;
}

void UnreadRegistryTest::expectEachRefused(const std::vector<Command>& commands, const std::string& hidden) {
    const std::pair<const char*, const char*> files[] = {
        {"classes.txt", kClasses}, {"racers.txt", kRacers}, {"racersdb.txt", kDb}};
    for (const Command& c : commands) {
        SCOPED_TRACE(c.what);
        op.shown.clear();
        op.yesNoAnswers = {true};
        const Lists before = lists();
        EXPECT_FALSE(c.run(reg, op));
        EXPECT_TRUE(lists() == before);
        ASSERT_EQ(op.shown.size(), 1u); // the refusal, and no question before it
        EXPECT_THAT(op.shown[0], HasSubstr("Изменения не внесены"));
        EXPECT_THAT(op.shown[0], HasSubstr(file(hidden).string()));
        for (const auto& [name, content] : files)
            if (name != hidden) EXPECT_EQ(onDisk(name), content) << name;
    }
}

TEST_F(UnreadRegistryTest, ClassesUnread_NothingWritesThemAndTheyAreReadBackWithTheirRacersCounts) {
    hide("classes.txt");
    load();
    EXPECT_TRUE(isUnread(file("classes.txt")));
    EXPECT_FALSE(isUnread(file("racers.txt")));
    EXPECT_THAT(reg.classes, IsEmpty());

    expectEachRefused(classCommands(), "classes.txt");
    EXPECT_FALSE(retryUnreadFiles()); // not readable yet

    restore("classes.txt");
    EXPECT_TRUE(retryUnreadFiles());
    EXPECT_FALSE(isUnread(file("classes.txt")));
    ASSERT_EQ(reg.classes.size(), 2u);
    EXPECT_EQ(reg.classes[0]->name, "Pro");
    EXPECT_EQ(reg.classes[0]->racerCount, 1);
    EXPECT_EQ(reg.classes[1]->racerCount, 1);
    EXPECT_THAT(sink.pages, ElementsAre("ТОП - Pro", "ТОП - Street"));
    EXPECT_EQ(eventFile("classes.txt"), kClasses);
    EXPECT_EQ(reg.racers.size(), 2u);

    // Writable again: a new class joins those read back.
    op.shown.clear();
    ASSERT_NE(addClassFromFields(reg, {"Новый", "", "", ""}, op), nullptr);
    EXPECT_THAT(op.shown, IsEmpty());
    EXPECT_EQ(eventFile("classes.txt"), std::string(kClasses) + "3:Новый\t0,0,0\n");
}

TEST_F(UnreadRegistryTest, RacersUnread_CommandsAndIncomingListsChangeNothingUntilTheyAreReadBack) {
    hide("racers.txt");
    load();
    EXPECT_TRUE(isUnread(file("racers.txt")));
    EXPECT_THAT(reg.racers, IsEmpty());
    ASSERT_EQ(reg.classes.size(), 2u);

    const Lists before = lists();
    for (const char* what : {"add racer", "remove class"}) {
        SCOPED_TRACE(what);
        const auto& commands = racerCommands();
        const Command& c = *std::find_if(commands.begin(), commands.end(),
                                         [&](const Command& k) { return std::string(k.what) == what; });
        op.shown.clear();
        op.yesNoAnswers = {true};
        EXPECT_FALSE(c.run(reg, op));
        EXPECT_TRUE(lists() == before);
        ASSERT_EQ(op.shown.size(), 1u);
        EXPECT_THAT(op.shown[0], HasSubstr(file("racers.txt").string()));
    }
    // Classes alone are still written: racers.txt is no part of them.
    EXPECT_TRUE(changeClassFromFields(reg, *reg.classes[1], {"Street", "", "12", ""}, op));
    const std::string classesNow = eventFile("classes.txt");

    // The web service's lists: refused with a line in the log, nothing merged.
    op.logLines.clear();
    EXPECT_FALSE(reg.importRacersJson(incoming("{C}", 30, "Веб"), true, false, op).ok());
    EXPECT_FALSE(reg.importRacersJson(incoming("{C}", 30, "Веб"), true, true, op).ok());
    EXPECT_FALSE(reg.removeRacersJson(json::array({"{A}"}), op).ok());
    EXPECT_THAT(reg.racers, IsEmpty());
    ASSERT_EQ(op.logLines.size(), 3u);
    EXPECT_THAT(op.logLines[0], HasSubstr("Список участников не принят"));
    EXPECT_THAT(op.logLines[2], HasSubstr("Список удаления не принят"));
    EXPECT_FALSE(sink.called("sendRaceInfo"));
    EXPECT_EQ(onDisk("racersdb.txt"), kDb);

    restore("racers.txt");
    EXPECT_TRUE(retryUnreadFiles());
    EXPECT_FALSE(isUnread(file("racers.txt")));
    ASSERT_EQ(reg.racers.size(), 2u);
    EXPECT_EQ(reg.racers[0]->guid, "{A}");
    EXPECT_EQ(reg.classes[1]->maxTime, 120); // the class changed meanwhile is read back as saved
    EXPECT_EQ(eventFile("classes.txt"), classesNow);
    EXPECT_EQ(eventFile("racers.txt"), kRacers);

    // The next list is merged into the racers read back.
    ASSERT_TRUE(reg.importRacersJson(incoming("{C}", 30, "Веб"), true, false, op).ok());
    ASSERT_EQ(reg.racers.size(), 3u);
    EXPECT_EQ(eventFile("racers.txt").rfind(kRacers, 0), 0u);
}

TEST_F(UnreadRegistryTest, DatabaseUnread_RacerCommandsChangeNothingAndItIsReadBackWithTheEventsRacers) {
    hide("racersdb.txt");
    load();
    EXPECT_TRUE(isUnread(file("racersdb.txt")));
    ASSERT_EQ(reg.racers.size(), 2u);
    EXPECT_THAT(dbNames(), ElementsAre("Иванов", "Петров")); // the event's racers only

    expectEachRefused(racerCommands(), "racersdb.txt");
    restore("racersdb.txt");
    EXPECT_TRUE(retryUnreadFiles());
    EXPECT_FALSE(isUnread(file("racersdb.txt")));
    // The file's entries, and the event's racers merged in as at the start.
    EXPECT_THAT(dbNames(), ElementsAre("Иванов", "Петров", "Сидоров"));
    EXPECT_EQ(reg.racerDb[0]->team, "Ракета");
    EXPECT_EQ(reg.racerDb[2]->team, "Старт, вторая");
    EXPECT_EQ(onDisk("racersdb.txt"), kDb);

    // Writable again: a racer added is saved with every entry of the database.
    ASSERT_NE(addRacerFromFields(reg, {"99", "", "Новиков", "", "", "", {}}, op), nullptr);
    EXPECT_THAT(onDisk("racersdb.txt"), HasSubstr("Сидоров,Лада,Москва,Старт, вторая\n"));
    EXPECT_THAT(onDisk("racersdb.txt"), HasSubstr("Новиков,"));
}

// The console's side: no reread while it says the lists may not be replaced (a dialog is
// open), then the event reload it gives in place of the registry's own.
TEST_F(UnreadRegistryTest, RereadWaitsForTheConsoleAndReloadsTheEventThroughIt) {
    bool mayReload = false;
    int reloads = 0;
    reg.setRereadHooks([&] { return mayReload; },
                       [&] {
                           ++reloads;
                           reg.loadClassesAndRacers();
                       });
    hide("racers.txt");
    hide("racersdb.txt");
    load();
    restore("racers.txt");
    restore("racersdb.txt");

    (void)retryUnreadFiles();
    EXPECT_EQ(reloads, 0);
    EXPECT_TRUE(isUnread(file("racers.txt")));
    EXPECT_TRUE(isUnread(file("racersdb.txt")));
    EXPECT_THAT(reg.racers, IsEmpty());

    mayReload = true;
    EXPECT_TRUE(retryUnreadFiles());
    EXPECT_EQ(reloads, 1);
    EXPECT_THAT(unreadFiles(), IsEmpty());
    EXPECT_EQ(reg.racers.size(), 2u);
    EXPECT_THAT(dbNames(), ElementsAre("Иванов", "Петров", "Сидоров"));
}

// A file of an event no longer open is not waited on: its reread does not reload the
// event open now.
TEST_F(UnreadRegistryTest, AnotherEventsFileOnlyLosesItsMark) {
    int reloads = 0;
    reg.setRereadHooks({}, [&] { ++reloads; });
    hide("classes.txt");
    load();
    const fs::path old = file("classes.txt");
    ASSERT_TRUE(isUnread(old));
    restore("classes.txt");
    fs::create_directories(tmp.path() / "other");
    reg.setEventFolder(tmp.path() / "other");
    (void)retryUnreadFiles();
    EXPECT_EQ(reloads, 0);
    EXPECT_FALSE(isUnread(old));
}

} // namespace
} // namespace velmaro::test
