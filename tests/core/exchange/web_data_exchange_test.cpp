// The web data exchange against the test double of the exchange library: what goes out
// and in which order, what the incoming messages do, and the messages that must be
// skipped without losing the ones around them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/app/console.h"
#include "core/bracket/bracket_pages.h"
#include "core/drag/drag_run.h"
#include "core/drag/drag_runs.h"
#include "core/drag/fake_drag_host.h"
#include "core/exchange/web_data_exchange.h"
#include "core/platform/program_folder.h"
#include "core/registration/racer_export.h"
#include "core/registration/registry.h"
#include "core/results/drag_results.h"
#include "core/results/results_export.h"
#include "core/results/results_grid.h"
#include "core/results/results_port_fake.h"
#include "fakes/hang_deadline.h"
#include "fakes/recording_opener.h"
#include "fakes/scripted_operator.h"
#include "fakes/temp_folder.h"

namespace velmaro::test {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;

// Stands in for the window side of the exchange: it counts grid repaints, and its mustWait flag is
// what incomingMustWait reports, so a test can make the exchange leave incoming messages waiting
// in the library.
class RecordingPort : public WebExchangePort {
public:
    int repaints = 0;
    bool mustWait = false;
    void repaintRunGrid() override { ++repaints; }
    bool incomingMustWait() override { return mustWait; }
};

// The registry's window side as the console connects it: the race information goes out.
class SendingSink : public ClassPageSink {
public:
    // The registry calls sendRaceInfo through this sink, so a change to the racers or classes
    // makes the registry send race information through the console's exchange.
    SendingSink(Console& console, const TRegistry& registry) : console_(console), registry_(registry) {}
    void sendRaceInfo() override { velmaro::sendRaceInfo(console_, registry_); }
    void notifyResultsThread() override {}

private:
    Console& console_;
    const TRegistry& registry_;
};

// The results thread's documents go to the exchange library, as in the console.
class ExchangeResultsPort : public FakeDragResultsPort {
public:
    explicit ExchangeResultsPort(Console& console) : console_(console) {}
    // Forwards each results document, with its kind, to the exchange library loaded in the
    // console, so the results thread's documents show up in the test double's log.
    void sendData(const std::string& text, const char* kind) override { console_.exchange.send(text, kind); }
    bool proStartSignal() override { return console_.proStart; }
    std::string eventName() override { return console_.eventName; }

private:
    Console& console_;
};

// One "exchange sendData" line of the test double's log: data and kind.
struct Sent {
    // The data and kind fields of one send; the defaulted equality lets EXPECT_EQ compare a whole
    // send at once.
    std::string data, kind;
    bool operator==(const Sent&) const = default;
};
// gtest uses this to print a Sent in a failure message; the data is cut to its first 60 bytes to
// keep long JSON documents out of the output.
void PrintTo(const Sent& s, std::ostream* os) { *os << s.kind << ": " << s.data.substr(0, 60); }

class ExchangeTest : public ::testing::Test {
protected:
    // Members are built in their declaration order, not the order of this list, so op, console,
    // reg, results and runs all exist before scoped, sink, resultsPort and exchange take
    // references to them.
    ExchangeTest()
        : scoped(op), sink(console, reg), resultsPort(console), exchange(console, port, results, reg, op, runs) {
        // The program folder is the temp folder: openLibrary copies the library variants under it,
        // and the racer database lives there too.
        setProgramFolder(home.path());
        Console& c = console;
        // The quotes in the event name check that raceName is escaped in the JSON that goes out.
        c.eventName = "Кубок \"Осень\"";
        c.raceGuid = "{0A1B2C3D-0000-4000-8000-00000000000E}";
        // racers.txt and the CSV exports are written to this event folder, and the tests read them
        // back from there.
        c.eventFolder = home / "CHALLENGES/E";
        std::filesystem::create_directories(c.eventFolder);
        reg.setEventFolder(c.eventFolder);
        reg.setDatabaseFile(home / "DB/racersdb.txt");
        // Without the sink, a merge or removal would not send race information back.
        reg.setSink(&sink);
        // The classes get ids 0 and 1 in the order they are added, which is the order kClasses
        // expects.
        reg.addClass("Стрит");
        reg.addClass("Pro");
        // Racer 12 is in class 0 and racer 7 is in class 1, matching the racersList text the first
        // test expects.
        addRacer(12, "Иванов", "{A}", 0);
        addRacer(7, "Петров", "{B}", 1);
        ::setenv("VELMARO_FAKE_LIBS_LOG", (home / "calls.log").c_str(), 1);
        ::setenv("VELMARO_FAKE_EXCHANGE_INBOX", (home / "inbox.txt").c_str(), 1);
        // Counts each WM_EXCHANGE_DATA the library posts to the main window; post() uses this
        // count to check that the library signalled.
        c.mainWindow.attach([this](unsigned message, std::uintptr_t, std::intptr_t) {
            if (message == WM_EXCHANGE_DATA) ++notifications;
        });
    }
    // Clears the port's pointer before the worker is destroyed, then closes the library (which
    // logs DEINIT) and detaches the window handler.
    ~ExchangeTest() override {
        resultsPort.worker = nullptr;
        resultsWorker.reset();
        Console& c = console;
        c.exchange.close();
        c.mainWindow.detach();
        ::unsetenv("VELMARO_FAKE_LIBS_LOG");
        ::unsetenv("VELMARO_FAKE_EXCHANGE_INBOX");
    }

    // Each racer is built with exactly one class id.
    void addRacer(std::uint32_t number, const std::string& name, const std::string& guid, std::int32_t cls) {
        reg.racers.push_back(std::make_unique<TRacerItem>(number));
        reg.racers.back()->name = name;
        reg.racers.back()->guid = guid;
        reg.racers.back()->classIds = {cls};
    }
    // Puts a variant of the test double into the program folder and loads it.
    void openLibrary(const std::string& variant = "full") {
        // Variants used here are "full", "no_send" and "no_get"; each is copied into its own
        // subfolder of the program folder and loaded from there.
        const std::filesystem::path file = home / variant / "wsadapter.so";
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::copy_file(std::filesystem::path(VELMARO_FAKE_LIBS_DIR) / variant / "wsadapter.so", file);
        // Opening logs INIT, so INIT is the first send every test sees. Because this is an ASSERT
        // inside a helper, a failure only leaves the helper; the test itself goes on.
        ASSERT_TRUE(console.exchange.open(file, console.mainWindow.window()));
    }
    // Messages waiting in the library, one per line.
    void inbox(const std::vector<std::string>& messages) {
        // The file is opened for appending, so messages pile up across calls. A test that reopens
        // the library removes the file first, or the old messages would be read again.
        std::ofstream out(home / "inbox.txt", std::ios::binary | std::ios::app);
        for (const auto& m : messages) out << m << '\n';
    }
    // The library signals waiting messages, as the web service makes it do.
    void post() {
        // The test double posts the notification during the send. The assertion requires exactly
        // one notification before send returns, and then the exchange is handed the notification
        // as the window would hand it over.
        const int before = notifications;
        console.exchange.send("POST", "");
        ASSERT_EQ(notifications, before + 1);
        exchange.onExchangeData();
    }
    // Reads the whole log each time; sent() skips what it has already returned.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::ifstream in(home / "calls.log");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // What was sent since the last call, INIT and POST included.
    std::vector<Sent> sent() {
        // Each line has the form "exchange sendData <data> <middle> <kind>". Splitting from the
        // right keeps data whole even when it holds spaces, as raceName does. For example,
        // `{"a":"x y"} 7 race_info` gives data `{"a":"x y"}` and kind race_info. For POST the kind
        // is empty, so the line ends in a space and kind comes out as "".
        std::vector<Sent> out;
        const auto lines = calls();
        for (std::size_t i = seen; i < lines.size(); ++i) {
            const std::string prefix = "exchange sendData ";
            if (lines[i].rfind(prefix, 0) != 0) continue;
            const std::string rest = lines[i].substr(prefix.size());
            const auto kindAt = rest.rfind(' ');
            const auto argAt = rest.rfind(' ', kindAt - 1);
            out.push_back({rest.substr(0, argAt), rest.substr(kindAt + 1)});
        }
        // Moves the mark, so the next call returns only sends made after this one.
        seen = lines.size();
        return out;
    }
    // A results worker that has rebuilt from one run of racers 12 and 7.
    void startResults() {
        // No pause between rebuilds: the worker rebuilds as often as it is handed runs.
        resultsWorker = std::make_unique<TDragResultsCntr>(
            brackets, nullptr, [](std::chrono::steady_clock::time_point, const std::function<bool()>&) {});
        // The port reaches the worker through this pointer. One run is then handed to the results
        // container, and the loop waits, with no time bound, for its first rebuild so that
        // getResults has documents to give.
        resultsPort.worker = resultsWorker.get();
        TDragRaceItem run;
        run.runId = 1;
        run.racer = {12, 7};
        // Lane by lane: racer 12 is in class 0 and racer 7 is in class 1.
        run.classId = {0, 1};
        run.et = {9520, 9980};
        run.rt = {380, 420};
        runs.dragRuns() = {run};
        runs.currentRunIndex() = 0;
        results.dragResultsCntr()->setEventRuns(runs.dragRuns(), results.sampleResultsOptions());
        while (results.dragResultsCntr()->rebuildCount() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A complete racersData record; every record built here names class 1.
    static json record(const std::string& guid, int num, const std::string& name) {
        return json{
            {"guid", guid},         {"num", num},           {"pilotName", name},          {"carModel", "Модель"},
            {"pilotCity", "Город"}, {"passedToRace", true}, {"classes", json::array({1})}};
    }
    // With overwriteAll set, the message replaces the whole racer list instead of merging by guid.
    static std::string racersData(const json& records, bool overwriteAll = false) {
        return json{
            {"event", "data"}, {"dataKind", "racersData"}, {"overwriteAll", overwriteAll}, {"racersData", records}}
            .dump();
    }

    Console console; // fresh for each case
    TempFolder home;
    ScriptedOperator op;
    // Routes save-report log lines to op, whose logLines the tests count.
    ScopedSaveReportLog scoped;
    TRegistry reg; // the console's racers and classes
    SendingSink sink;
    ExchangeResultsPort resultsPort;
    BracketPages brackets;
    DragResults results{resultsPort, brackets, reg};
    std::unique_ptr<TDragResultsCntr> resultsWorker; // startResults
    RecordingPort port;
    test::FakeDragHost dragHost;
    DragRuns runs{dragHost};
    // Declared last, so everything it is given a reference to is built before it.
    WebDataExchange exchange;
    // Notifications seen by the main window handler.
    int notifications = 0;
    // Index of the first log line sent() has not yet returned.
    std::size_t seen = 0;
};

// The exact classesList text, with ids 0 and 1 in the order the classes were added.
const char* const kClasses = R"([{"classId":0,"className":"Стрит"},{"classId":1,"className":"Pro"}])";

// Race information goes out three times. The first carries no racer list. The second, with
// sendRacersList set, carries one. A racersAccepted message then clears the flag, so the third is
// plain again. Handling racersAccepted sends nothing itself: out[3] is only the POST.
TEST_F(ExchangeTest, RaceInformation_ExactTextWithTheRacerListUntilAccepted) {
    openLibrary();
    sendRaceInfo(console, reg);
    console.sendRacersList = true; // a class split
    sendRaceInfo(console, reg);
    inbox({R"({"event":"racersAccepted"})"});
    post();
    sendRaceInfo(console, reg);

    // The expected text lists object keys alphabetically, both at the top and inside each racer.
    // Fields the racer lacks go out as empty strings.
    const std::string head = std::string(R"({"classesList":)") + kClasses +
                             R"(,"raceGuid":"{0A1B2C3D-0000-4000-8000-00000000000E}","raceName":"Кубок \"Осень\"")";
    const std::string racers =
        R"([{"carModel":"","classes":[0],"guid":"{A}","num":12,"passedToRace":true,"pilotCity":"","pilotName":"Иванов","team":""},)"
        R"({"carModel":"","classes":[1],"guid":"{B}","num":7,"passedToRace":true,"pilotCity":"","pilotName":"Петров","team":""}])";
    const auto out = sent();
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].data, "INIT");
    EXPECT_EQ(out[1], (Sent{head + "}", "race_info"}));
    EXPECT_EQ(out[2], (Sent{head + R"(,"racersList":)" + racers + "}", "race_info"}));
    EXPECT_EQ(out[3].data, "POST");
    EXPECT_EQ(out[4], (Sent{head + "}", "race_info"}));
    // Parsing the document back shows that the quotes in the event name survived escaping.
    const json doc = json::parse(out[2].data);
    EXPECT_EQ(doc["raceName"], "Кубок \"Осень\"");
    EXPECT_EQ(doc["racersList"][1]["pilotName"], "Петров");
    EXPECT_FALSE(console.sendRacersList);
}

TEST_F(ExchangeTest, InitMessages_AnswerInTheirOrder) {
    openLibrary();
    startResults();
    // Five messages are sent. The lower-case RegistrationPost init is answered with race
    // information, the four results documents, and the registration list request. TitlesScreen
    // init is answered with one online document. "Init" and clientType "Other" get no answer and
    // no log line. resendResults is answered with the four results again.
    inbox({R"({"clientType":"RegistrationPost","event":"init"})", R"({"clientType":"TitlesScreen","event":"init"})",
           R"({"clientType":"RegistrationPost","event":"Init"})", R"({"clientType":"Other","event":"init"})",
           R"({"event":"resendResults"})"});
    post();
    const auto out = sent();
    std::vector<std::string> kinds;
    for (const Sent& s : out) {
        kinds.push_back(s.data == "INIT" || s.data == "POST" ? s.data : s.kind);
        // Every document that goes out is JSON.
        if (s.kind != "") {
            EXPECT_TRUE(json::accept(s.data)) << s.data;
        }
    }
    EXPECT_THAT(kinds, ElementsAre("INIT", "POST", "race_info", "results", "results", "results", "results", "race_info",
                                   "online", "results", "results", "results", "results"));
    EXPECT_EQ(out[2].data.rfind(R"({"classesList":)", 0), 0u);
    // The results documents go out in this order. The resent ones repeat the first four byte for
    // byte.
    const char* names[] = {"allDragResults", "practiceResults", "qualResults", "raceResults"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out[3 + i].data, results.dragResultsCntr()->getResults(names[i]));
        EXPECT_TRUE(json::parse(out[3 + i].data).contains(names[i]));
        EXPECT_EQ(out[9 + i].data, out[3 + i].data);
    }
    EXPECT_EQ(out[7].data, kRegistrationListRequest);
    EXPECT_EQ(out[7].data, R"({"request":"get_registration_list"})");
    EXPECT_EQ(json::parse(out[8].data)["runId"], 1);
    // The two messages that were ignored left no log line.
    EXPECT_TRUE(op.logLines.empty());
    // All five messages were handled within the one notification.
    EXPECT_FALSE(exchange.pending());
}

TEST_F(ExchangeTest, WithoutResultsThreadOrSendData_OnlyWhatCanGoOut) {
    openLibrary();
    inbox({R"({"clientType":"RegistrationPost","event":"init"})"});
    post();
    auto out = sent();
    // With no results worker, no results documents go out. The order is INIT, POST, race
    // information, then the request.
    ASSERT_EQ(out.size(), 4u); // INIT, POST, race_info, request: no results without the worker
    EXPECT_EQ(out[3].data, kRegistrationListRequest);

    // A library without sendData still hands messages over: the registry takes them.
    console.exchange.close();
    // The inbox is removed first, or the new library would read the init message again.
    std::filesystem::remove(home / "inbox.txt");
    openLibrary("no_send");
    inbox({racersData(json::array({record("{C}", 30, "Сидоров")}))});
    // The no_send variant cannot send POST, so the notification is handed to the exchange
    // directly.
    exchange.onExchangeData();
    ASSERT_EQ(reg.racers.size(), 3u);
    EXPECT_EQ(sent().size(), 1u); // DEINIT of the first library only
}

TEST_F(ExchangeTest, RacersData_MergesSavesAndSendsTheListsBack) {
    openLibrary();
    console.sendRacersList = true;
    // Kept so the test can check that a merge by guid changes the existing racer object and does
    // not replace it.
    TRacerItem* ivanov = reg.racers[0].get();
    // {A} is already known and gets a new number and name. {C} is new and is appended at the end.
    inbox({racersData(json::array({record("{A}", 15, "Иванов-2"), record("{C}", 30, "Сидоров")}))});
    post();
    ASSERT_EQ(reg.racers.size(), 3u);
    EXPECT_EQ(reg.racers[0].get(), ivanov); // changed in place
    EXPECT_EQ(ivanov->number, 15u);
    EXPECT_EQ(reg.racers[2]->guid, "{C}");
    EXPECT_NE(home.read("CHALLENGES/E/racers.txt").find("30,Сидоров"), std::string::npos);
    // One merge leads to one repaint of the run grid.
    EXPECT_EQ(port.repaints, 1);
    const auto out = sent();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2].kind, "race_info");
    // sendRacersList was set, so the race information sent back carries the list, with the new
    // racer at index 2.
    EXPECT_EQ(json::parse(out[2].data)["racersList"][2]["pilotName"], "Сидоров");

    // overwriteAll replaces the whole list.
    inbox({racersData(json::array({record("{D}", 40, "Новый")}), true)});
    post();
    ASSERT_EQ(reg.racers.size(), 1u);
    EXPECT_EQ(reg.racers[0]->guid, "{D}");
    // The overwrite also rewrote racers.txt, dropping racers that are no longer listed.
    EXPECT_EQ(home.read("CHALLENGES/E/racers.txt").find("Сидоров"), std::string::npos);
}

TEST_F(ExchangeTest, RacersDeleted_RemovesSavesAndSendsTheListsBack) {
    openLibrary();
    // {nobody} matches no racer and is skipped. The second message has dataKind "other", so its
    // removeList is not applied and {B} stays.
    inbox({R"({"event":"data","dataKind":"racersDeleted","removeList":["{A}","{nobody}"]})",
           R"({"event":"data","dataKind":"other","removeList":["{B}"]})"});
    post();
    ASSERT_EQ(reg.racers.size(), 1u);
    EXPECT_EQ(reg.racers[0]->guid, "{B}");
    EXPECT_EQ(home.read("CHALLENGES/E/racers.txt").find("{A}"), std::string::npos);
    // Only the deletion repaints; the message with the other dataKind does not.
    EXPECT_EQ(port.repaints, 1);
    const auto out = sent();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(json::parse(out[2].data)["classesList"].size(), 2u);
    // Class 0 lost its only racer, and its count shows it.
    EXPECT_EQ(reg.findClass(0)->racerCount, 0);
}

// Each bad message is skipped with one log line; the sound message after it still counts.
TEST_F(ExchangeTest, MalformedMessages_AreSkippedAndNothingIsLost) {
    openLibrary();
    // 100000 opening brackets; the parser is expected to refuse this nesting like any other bad
    // message, as one log line.
    const std::string deep(100000, '[');
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"truncated", R"({"event":"data","dataKind":"racersData","racersData":[{"guid":"{X}")"},
        {"empty", ""},
        {"not an object", R"(["event","init"])"},
        {"event not a text", R"({"event":5})"},
        {"clientType not a text", R"({"clientType":["RegistrationPost"],"event":"init"})"},
        {"dataKind not a text", R"({"event":"data","dataKind":{"k":1}})"},
        {"overwriteAll not a boolean",
         R"({"event":"data","dataKind":"racersData","overwriteAll":"yes","racersData":[]})"},
        {"racersData missing", R"({"event":"data","dataKind":"racersData","overwriteAll":true})"},
        {"racersData an object", R"({"event":"data","dataKind":"racersData","racersData":{"guid":"{X}"}})"},
        {"removeList not texts", R"({"event":"data","dataKind":"racersDeleted","removeList":["{A}",5]})"},
        {"removeList missing", R"({"event":"data","dataKind":"racersDeleted"})"},
        {"num beyond 32 bits", R"({"event":"data","dataKind":"racersData","racersData":[{"guid":"{X}",)"
                               R"("num":99999999999999999999999,"pilotName":"X","carModel":"","pilotCity":"",)"
                               R"("passedToRace":true,"classes":[]}]})"},
        {"number overflow", R"({"event":"data","dataKind":"racersData","racersData":[{"num":1e400}]})"},
        {"invalid UTF-8", "{\"event\":\"data\",\"dataKind\":\"racersData\",\"racersData\":[{\"guid\":\"{X}\",\"num\":3,"
                          "\"pilotName\":\"\xD0\",\"carModel\":\"\",\"pilotCity\":\"\",\"classes\":[]}]}"},
        {"overlong UTF-8", "{\"event\":\"\xC0\xAF\"}"},
        {"deep nesting", deep},
        {"one bad record among sound ones",
         racersData(json::array({record("{Y}", 50, "Y"), json{{"guid", "{Z}"}, {"num", 51}}}))},
    };
    std::vector<std::string> messages;
    // Each bad message is followed by a sound one. For index i, the sound message adds guid {Ni}
    // with number 100+i (for example {N0} with number 100), so a lost or reordered message shows
    // in the numbers.
    for (std::size_t i = 0; i < bad.size(); ++i) {
        messages.push_back(bad[i].second);
        messages.push_back(
            racersData(json::array({record("{N" + std::to_string(i) + "}", 100 + static_cast<int>(i), "Гонщик")})));
    }
    inbox(messages);
    // There are 34 messages, and one notification takes at most one batch. The ticks take the rest
    // until nothing waits.
    post();
    while (exchange.pending()) exchange.tick();

    // One line per bad message, and every sound message merged, in order.
    ASSERT_EQ(op.logLines.size(), bad.size()) << ::testing::PrintToString(op.logLines);
    for (const std::string& line : op.logLines)
        EXPECT_TRUE(line.rfind("Веб-обмен: ", 0) == 0 || line.rfind("Список участников: ", 0) == 0) << line;
    // A record-level fault is named by the registry.
    EXPECT_NE(op.logLines.back().find("racersData[1]"), std::string::npos) << op.logLines.back();
    ASSERT_EQ(reg.racers.size(), 2 + bad.size());
    for (std::size_t i = 0; i < bad.size(); ++i) EXPECT_EQ(reg.racers[2 + i]->number, 100 + i);
    // A message with one bad record merges none of its records, not even the sound {Y}.
    EXPECT_EQ(reg.findRacerByGuid("{Y}"), nullptr);
    EXPECT_EQ(reg.findRacerByGuid("{X}"), nullptr);
    // Each of the 17 sound messages repaints once, and no bad message repaints.
    EXPECT_EQ(port.repaints, static_cast<int>(bad.size()));
}

// A racer list longer than any event is cut while it is read: the registry merges its
// first records and says once that the rest were skipped.
TEST_F(ExchangeTest, OversizedRacerList_IsCutAtTheCapWithOneLogLine) {
    const std::size_t cap = TRegistry::kMaxIncomingRacers;
    json records = json::array();
    for (std::size_t i = 0; i < cap + 50; ++i)
        records.push_back(record("{G" + std::to_string(i) + "}", 100 + static_cast<int>(i), "Гонщик"));
    // If this empty object were read, it would be a bad record and would reject the whole message,
    // as {Y} was rejected above. The merge of the first cap records shows that reading stops at
    // the cap.
    records.push_back(json::object()); // beyond the cap: not even read
    // handleMessage takes the text straight, without the library.
    ASSERT_TRUE(exchange.handleMessage(racersData(records)).ok());
    ASSERT_EQ(reg.racers.size(), 2 + cap);
    // Records 0 through cap-1 were merged. The last one merged is {G<cap-1>}.
    EXPECT_EQ(reg.racers.back()->guid, "{G" + std::to_string(cap - 1) + "}");
    ASSERT_EQ(op.logLines.size(), 1u);
    EXPECT_NE(op.logLines[0].find(std::to_string(cap)), std::string::npos) << op.logLines[0];
    EXPECT_EQ(port.repaints, 1);
}

// The reproducer kept with the fuzz corpus: a web racer list whose texts a spreadsheet
// would run as formulas. Imported as they were typed, they reach no CSV as a formula.
TEST_F(ExchangeTest, RacerTextsThatWouldRunAsFormulas_AreNeutralisedInTheCsvFiles) {
    std::ifstream in(std::string(VELMARO_FUZZ_CORPUS) + "/registration_json/repro_csv_injection.json",
                     std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(text.empty());
    // The texts are stored exactly as they were typed.
    ASSERT_TRUE(exchange.handleMessage(text).ok());
    const TRacerItem* x = reg.findRacerByGuid("{X1}");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->name, R"x(=HYPERLINK("http://example.invalid";"open"))x");

    const std::filesystem::path folder = console.eventFolder;
    RecordingOpener opener;
    // In the expected line, each field that starts with =, + or @ gets a leading apostrophe. A
    // field that holds ';' or a quote is wrapped in quotes, with inner quotes doubled.
    ASSERT_TRUE(exportRacerList(reg, folder, "E", opener, op).ok());
    EXPECT_NE(home.read("CHALLENGES/E/racers.csv")
                  .find(R"x(1;5;;"'=HYPERLINK(""http://example.invalid"";""open"")";'+1-2;"'@SUM(1;2)";;)x"
                        "\n"),
              std::string::npos)
        << home.read("CHALLENGES/E/racers.csv");

    // The same result is put under the keys 0 and -1, and bestRt 410 must appear as 0.410 in the
    // results CSV.
    TDragResult result(5, 0);
    result.bestRt = 410;
    TDragResultsView view;
    view.resultsByClass[0] = {result};
    view.resultsByClass[-1] = {result};
    const ResultsTable table = dragResultsTable(view, reg);
    ASSERT_TRUE(exportResults(table, table.columnWidths, 0, folder, "E", ".", opener, op).ok());
    const std::string csv = home.read("CHALLENGES/E/E.csv");
    EXPECT_NE(csv.find(R"x(1;5;"'=HYPERLINK(""http://example.invalid"";""open"")";"'@SUM(1;2)";;'+1-2;;0.410;)x"),
              std::string::npos)
        << csv;
}

// A library that fills the whole buffer without the terminating zero.
const char* fillingGetData(char* buffer, int size) {
    // The counter is static, so it persists from call to call. It cycles through three answers:
    // the first fills the whole buffer with '{' and no terminating zero, the second gives a
    // racersAccepted message, and the third returns null, which ends the reading.
    static int call = 0;
    switch (call++ % 3) {
    case 0: std::memset(buffer, '{', static_cast<std::size_t>(size)); return buffer;
    case 1: std::strcpy(buffer, R"({"event":"racersAccepted"})"); return buffer;
    default: return nullptr;
    }
}

TEST_F(ExchangeTest, TextWithoutEndInTheBuffer_IsSkippedNotReadPast) {
    console.sendRacersList = true;
    // A getData function is installed directly, with no library opened.
    console.exchange.getData = fillingGetData;
    exchange.onExchangeData();
    ASSERT_EQ(op.logLines.size(), 1u);
    // The one log line for the unterminated text must name 4194304.
    EXPECT_NE(op.logLines[0].find("4194304"), std::string::npos);
    // The flag was cleared, so the message after the unterminated one was still read and handled.
    EXPECT_FALSE(console.sendRacersList); // the message after it was handled
    // Cleared again before teardown.
    console.exchange.getData = nullptr;
}

std::atomic<int> gGetCalls{0};
// The library's own getData, saved so that the counting wrapper can forward to it.
vlm_get_data_fn gLibraryGetData = nullptr;
const char* countingGetData(char* buffer, int size) {
    ++gGetCalls;
    return gLibraryGetData(buffer, size);
}
std::atomic<int> gOnlineSends{0};
// Replaces the library's sendData. It counts online documents and drops everything else, so 10,000
// answers write no log.
void countingSendData(const char*, intptr_t, const char* kind) {
    if (std::strcmp(kind, "online") == 0) ++gOnlineSends;
}

// 10,000 waiting messages are taken a batch per notification or timer tick, in order,
// and none is lost.
TEST_F(ExchangeTest, Flood_IsTakenOneBatchPerTick) {
    openLibrary();
    ::unsetenv("VELMARO_FAKE_LIBS_LOG");
    // One run, made current, is there so that each TitlesScreen init has a run to answer with an
    // online document.
    runs.dragRuns().assign(1, TDragRaceItem{});
    runs.currentRunIndex() = 0;
    std::vector<std::string> messages(9999, R"({"clientType":"TitlesScreen","event":"init"})");
    messages.push_back(racersData(json::array({record("{LAST}", 99, "Последний")})));
    inbox(messages);
    gLibraryGetData = console.exchange.getData;
    console.exchange.getData = countingGetData;
    console.exchange.sendData = countingSendData;
    gGetCalls = 0;
    gOnlineSends = 0;

    exchange.onExchangeData();
    // The notification takes exactly one batch and leaves the rest waiting.
    EXPECT_EQ(gGetCalls, WebDataExchange::kBatchSize);
    EXPECT_TRUE(exchange.pending());
    int ticks = 0;
    while (exchange.pending()) {
        const int before = gGetCalls;
        exchange.tick();
        EXPECT_LE(gGetCalls - before, WebDataExchange::kBatchSize);
        ++ticks;
        // The last message waits for the very end.
        if (exchange.pending()) {
            // Messages are taken in order, so the racer list sent last cannot be merged while
            // anything still waits.
            ASSERT_EQ(reg.findRacerByGuid("{LAST}"), nullptr);
        }
    }
    EXPECT_EQ(ticks, 10000 / WebDataExchange::kBatchSize); // 312 full batches after the first, then the end
    EXPECT_EQ(gOnlineSends, 9999);
    EXPECT_NE(reg.findRacerByGuid("{LAST}"), nullptr);
    EXPECT_TRUE(op.logLines.empty());
    exchange.tick(); // nothing waits: no call
    // 10001 is one call for each of the 10,000 messages, plus the one call that found none. The
    // extra tick after the end makes no call.
    EXPECT_EQ(gGetCalls, 10001);
}

TEST_F(ExchangeTest, WhileADialogIsOpen_MessagesWaitInTheLibrary) {
    openLibrary();
    inbox({R"({"event":"data","dataKind":"racersDeleted","removeList":["{A}"]})"});
    port.mustWait = true;
    // While mustWait is set, neither the notification nor the tick takes anything, and the
    // deletion stays in the library.
    post();
    exchange.tick();
    EXPECT_EQ(reg.racers.size(), 2u);
    EXPECT_TRUE(exchange.pending());
    port.mustWait = false;
    // Once mustWait is cleared, the next tick takes the waiting message.
    exchange.tick();
    EXPECT_EQ(reg.racers.size(), 1u);
    EXPECT_FALSE(exchange.pending());
}

TEST_F(ExchangeTest, WithoutTheLibrary_NothingIsSentOrRead) {
    sendRaceInfo(console, reg);
    exchange.onExchangeData();
    exchange.tick();
    // With no library loaded, no call is made at all, so the log file is never created.
    EXPECT_TRUE(calls().empty());
    // A library without getData: the notification is ignored.
    openLibrary("no_get");
    inbox({R"({"event":"racersAccepted"})"});
    console.sendRacersList = true;
    exchange.onExchangeData();
    // Without getData, the racersAccepted message is never read and the flag stays set.
    EXPECT_TRUE(console.sendRacersList);
    EXPECT_FALSE(exchange.pending());
}

// Racers freed by incoming messages while the results worker rebuilds: the worker reads
// its own copy of the registry, and the documents follow the new names.
TEST_F(ExchangeTest, RacersReplacedWhileTheWorkerRebuilds) {
    openLibrary();
    ::unsetenv("VELMARO_FAKE_LIBS_LOG");
    startResults();
    // Each pass replaces the one racer {R} under a new name through overwriteAll, removes it on
    // every third pass, and hands the worker the runs again, so incoming messages and rebuilds
    // overlap.
    for (int i = 0; i < 200; ++i) {
        const std::string name = "Имя " + std::to_string(i);
        ASSERT_TRUE(exchange.handleMessage(racersData(json::array({record("{R}", 12, name)}), true)).ok());
        if (i % 3 == 0) {
            ASSERT_TRUE(
                exchange.handleMessage(R"({"event":"data","dataKind":"racersDeleted","removeList":["{R}"]})").ok());
        }
        results.dragResultsCntr()->setEventRuns(runs.dragRuns(), results.sampleResultsOptions());
    }
    // The worker goes on rebuilding from its copies (run under a sanitizer, a freed racer
    // read by it shows here).
    const std::uint64_t before = results.dragResultsCntr()->rebuildCount();
    results.dragResultsCntr()->setEventRuns(runs.dragRuns(), results.sampleResultsOptions());
    // The wait for one more rebuild is bounded by kHangDeadline, so a stuck worker fails the test
    // instead of hanging it.
    const auto until = std::chrono::steady_clock::now() + kHangDeadline;
    while (results.dragResultsCntr()->rebuildCount() <= before && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(results.dragResultsCntr()->rebuildCount(), before);
    ASSERT_EQ(reg.racers.size(), 1u);
    // 199 % 3 is 1, so the last pass does not delete {R}, and its name is the last one merged.
    EXPECT_EQ(reg.racers[0]->name, "Имя 199");
}

} // namespace
} // namespace velmaro::test
