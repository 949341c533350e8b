#include "fuzz_targets.h"

#include "edit_targets.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "core/app/console.h"
#include "core/app/events.h"
#include "core/app/settings.h"
#include "core/bracket/bracket_pages.h"
#include "core/bracket/final_bracket_file.h"
#include "core/drag/drag_file.h"
#include "core/drag/receipt_lines.h"
#include "core/intake/hit_intake.h"
#include "core/intake/journal_replay.h"
#include "core/lap/lap_events.h"
#include "core/link/hit_journal.h"
#include "core/link/system_interface.h"
#include "core/platform/files.h"
#include "core/platform/operator.h"
#include "core/registration/registry.h"

namespace velmaro::fuzz {

// What the targets ask or log is dropped: a fuzzing run would pile it up.
static velmaro::Operator& quietOperator() {
    struct Quiet final : velmaro::Operator {
        void message(const std::string&, const std::string&, Icon) override {}
        bool askYesNo(const std::string&, const std::string&, Icon) override { return false; }
        bool inputQuery(const std::string&, const std::string&, std::string&) override { return false; }
        int pick(const std::string&, const std::vector<std::string>&) override { return -1; }
        void log(const std::string&) override {}
    };
    static Quiet quiet;
    return quiet;
}

namespace {

std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A reader and its writer that disagree: stop here, so the input is kept as a crash.
void require(bool holds, const char* what, std::string_view detail = {}) {
    if (holds) return;
    std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, std::string(detail).c_str());
    std::abort();
}

// A link whose socket is never opened: nothing is sent, every datagram comes from the fuzzer.
class SilentTransport final : public LinkTransport {
public:
    PortState open(std::uint16_t, int&) override { return PortState::Failed; }
    void close() override {}
    bool send(const NodeAddress&, const std::uint8_t*, std::size_t) override { return true; }
    long receive(std::uint8_t*, std::size_t, NodeAddress&) override { return -1; }
    bool waitReadable(int) override { return false; }
};

int nodeDatagram(const std::uint8_t* data, std::size_t size) {
    static TSystemInterface link(nullptr, LinkOptions{}, nullptr, std::make_unique<SilentTransport>());
    link.handleDatagram(data, size, NodeAddress{0x7F000002u, NODE_UDP_PORT});
    for (TSignalHit h; link.tryPopHit(h);) {
    }
    return 0;
}

int settings(const std::uint8_t* data, std::size_t size) {
    Console console;
    for (const std::string& line : splitSettingsLines(bytesOf(data, size))) (void)applySettingsLine(console, line);
    (void)formatSettings(console, {{0, 1}}, true);
    return 0;
}

int raceJson(const std::uint8_t* data, std::size_t size) {
    (void)parseRaceGuid(bytesOf(data, size));
    return 0;
}

// Every line the parser takes is written again; that text must read back to itself.
template <class Parse, class Write>
void lineRoundTrip(const std::uint8_t* data, std::size_t size, Parse parse, Write write, const char* what) {
    for (const std::string& line : splitTextLines(bytesOf(data, size))) {
        const auto record = parse(line);
        if (!record) continue;
        const std::string written = write(*record);
        const auto back = parse(written);
        require(back != nullptr && write(*back) == written, what, written);
    }
}

int classes(const std::uint8_t* data, std::size_t size) {
    lineRoundTrip(data, size, TRegistry::parseClassLine, TRegistry::classLine, "classes.txt line");
    return 0;
}

int racers(const std::uint8_t* data, std::size_t size) {
    lineRoundTrip(data, size, TRegistry::parseRacerLine, TRegistry::racerLine, "racers.txt line");
    return 0;
}

int racersDb(const std::uint8_t* data, std::size_t size) {
    lineRoundTrip(data, size, TRegistry::parseRacerDbLine, TRegistry::racerDbLine, "racersdb.txt line");
    return 0;
}

int dragFile(const std::uint8_t* data, std::size_t size) {
    const std::string written = formatDragFile(parseDragFile(splitTextLines(bytesOf(data, size))));
    require(formatDragFile(parseDragFile(splitTextLines(written))) == written, "drag.txt", written);
    return 0;
}

int lapSingle(const std::uint8_t* data, std::size_t size) {
    for (const std::string& line : splitTextLines(bytesOf(data, size))) {
        TRaceItem item;
        if (!parseLapLine(line, item)) continue;
        const std::string written = formatLapLine(item);
        TRaceItem back;
        require(parseLapLine(written, back) && formatLapLine(back) == written, "lap_single.txt line", written);
    }
    return 0;
}

int finalBracket(const std::uint8_t* data, std::size_t size) {
    // Pages for classes 0..3, so blocks of those classes are installed and written again.
    static std::vector<std::unique_ptr<TClassItem>> classList;
    if (classList.empty())
        for (int id = 0; id < 4; ++id) classList.push_back(std::make_unique<TClassItem>(id, "C" + std::to_string(id)));
    BracketPages pages;
    auto lock = pages.lockBrackets();
    for (const auto& cls : classList) pages.addBracketPage(cls.get());
    const TFindRunById findRun = [](std::int32_t runId) {
        TDragRaceItem run;
        run.runId = runId;
        return run;
    };
    const TFindClassById findClass = [](std::int32_t id) -> TClassItem* {
        return id >= 0 && id < static_cast<std::int32_t>(classList.size()) ? classList[id].get() : nullptr;
    };
    readFinalBracketLines(pages, splitTextLines(bytesOf(data, size)), findRun, findClass);
    const std::string written = finalBracketText(pages.bracketPages());
    for (auto& page : pages.bracketPages()) (void)setPageBracket(*page, nullptr);
    readFinalBracketLines(pages, splitTextLines(written), findRun, findClass);
    const std::string again = finalBracketText(pages.bracketPages());
    require(again == written, "final_bracket.txt", written + "---- read back as ----\n" + again);
    return 0;
}

int hitLog(const std::uint8_t* data, std::size_t size) {
    std::vector<THitRecord> list = parseHitLog(bytesOf(data, size));
    const std::string written = formatHitLog(list);
    require(formatHitLog(parseHitLog(written)) == written, "hitlog.txt", written);
    removeDuplicateHits(list);
    for (std::size_t i = 1; i < list.size(); ++i) require(compareHits(list[i - 1], list[i]) < 0, "hit list order");
    return 0;
}

// The registration JSON of the web service: "racersData" merged (or, when the first
// byte is odd, replacing the list) and "removeList" applied, into a registry whose files
// live in a folder of this process only.
int registrationJson(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = [] {
        char pattern[] = "/tmp/velmaro_fuzz_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::filesystem::path(made ? made : "/tmp");
    }();
    Operator& quiet = quietOperator();
    static TRegistry registry;
    static const bool once = [] {
        registry.setEventFolder(folder);
        registry.setDatabaseFile(folder / "racersdb.txt");
        for (int id = 0; id < 3; ++id) registry.addClass("C" + std::to_string(id));
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
        return true;
    }();
    (void)once;
    const auto json = nlohmann::json::parse(bytesOf(data, size), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return 0;
    const bool overwriteAll = size > 0 && (data[0] & 1) != 0;
    if (auto it = json.find("racersData"); it != json.end())
        (void)registry.importRacersJson(*it, false, overwriteAll, quiet);
    if (auto it = json.find("removeList"); it != json.end()) (void)registry.removeRacersJson(*it, quiet);
    if (registry.racers.size() > 2000) registry.clearRacers();
    return 0;
}

// printlogo.bmp: the reader takes a file, so the bytes go to one of this process first.
int printLogo(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file = [] {
        char pattern[] = "/tmp/velmaro_fuzz_logo_XXXXXX";
        const int fd = ::mkstemp(pattern);
        if (fd >= 0) ::close(fd);
        return std::filesystem::path(pattern);
    }();
    // Registered once `file` is made, so it runs before `file` is destroyed.
    static const bool once = [] {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove(file, ec);
        });
        return true;
    }();
    (void)once;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc); // no flush to the disk: quick
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        require(out.good(), "print logo not written");
    }
    const ReceiptLogo logo = readReceiptLogo(file, quietOperator());
    const bool none = logo.width == 0 && logo.height == 0;
    require(none || (logo.width >= 1 && logo.width <= kMaxReceiptLogoSide && logo.height >= 1 &&
                     logo.height <= kMaxReceiptLogoSide),
            "print logo size", std::to_string(logo.width) + " x " + std::to_string(logo.height));
    return 0;
}

// hit_journal.txt in a program folder of this process with two events, "open" (open at
// the restart) and "other, 2", each with a file the notes may name (the seeds' checksums
// are of some of their bytes). The replay puts every hit line in exactly one place: the
// open event's hits, one other event's, or one name's that is no event (set aside), every
// copy of a hit in the same place, each with an arrival; the journal rewritten with its
// keys, keeping every hit, reads back the same, each hit with its arrival and under the
// same event, and the same event in force at its end.
int hitJournal(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    static const fs::path folder = [] {
        char pattern[] = "/tmp/velmaro_fuzz_journal_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        const fs::path home(made ? made : "/tmp");
        std::error_code ec;
        fs::create_directories(home / "CHALLENGES" / "open", ec);
        fs::create_directories(home / "CHALLENGES" / "other, 2", ec);
        std::ofstream(home / "CHALLENGES" / "open" / "drag.txt") << "abcdef";
        std::ofstream(home / "CHALLENGES" / "other, 2" / "lap_single.txt") << "uvwxyz";
        return home;
    }();
    static const bool once = [] {
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folder, ec);
        });
        return true;
    }();
    (void)once;
    const fs::path file = folder / "hit_journal.txt", open = folder / "CHALLENGES" / "open";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc); // no flush to the disk: quick
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        require(out.good(), "journal not written");
    }
    const HitJournal::Contents read = HitJournal::readAll(file);

    const JournalReplay replay = readJournalReplay(file, open);
    std::vector<TSignalHit> placed;
    // Each hit's place: 0 the open event, then one per list.
    std::unordered_map<TSignalHit, std::size_t, TSignalHitHash> place;
    const auto put = [&](const std::vector<TSignalHit>& hits, const std::vector<std::uint64_t>& arrivals,
                         std::size_t where) {
        require(arrivals.size() == hits.size(), "a replayed hit without its arrival");
        for (const TSignalHit& h : hits)
            require(place.try_emplace(h, where).first->second == where, "a hit's copies in two places");
        placed.insert(placed.end(), hits.begin(), hits.end());
    };
    put(replay.hits, replay.arrivals, 0);
    std::set<fs::path> others;
    for (const auto& [event, theirs] : replay.others) {
        require(!sameEventFolder(event, open), "another event's hits are the open event's", event.string());
        require(others.insert(normalFolder(event)).second, "an event's hits in two lists", event.string());
        put(theirs.hits, theirs.arrivals, others.size());
    }
    std::set<std::string> outside;
    for (const auto& [name, theirs] : replay.outside) {
        require(!HitJournal::eventNameValid(name), "an event's hits set aside as no event's", name);
        require(outside.insert(name).second, "a name's hits in two lists", name);
        put(theirs.hits, theirs.arrivals, others.size() + outside.size());
    }
    std::vector<TSignalHit> lines = read.hits;
    std::sort(lines.begin(), lines.end(), hitBefore);
    std::sort(placed.begin(), placed.end(), hitBefore);
    require(placed == lines, "the replay's hits are not the journal's hit lines");
    require(replay.skipped == read.skipped, "the replay's count of skipped lines");

    std::unordered_set<TSignalHit, TSignalHitHash> every(read.hits.begin(), read.hits.end());
    for (const auto* notes : {&read.taken, &read.logged})
        for (const HitJournal::Note& n : *notes) every.insert(n.hit);
    for (const HitJournal::WriteNote& w : read.writes) every.insert(w.hit);
    {
        HitJournal journal(file);
        require(journal.open(), "journal not opened", journal.error());
        require(journal.rewrite(read.keys, every), "journal not rewritten", journal.error());
        // Every line kept, and the notes of the events they came in.
        std::ifstream in(file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto notes =
            read.keys.size() + read.hits.size() + read.taken.size() + read.logged.size() + read.writes.size();
        require(journal.lines() == std::size_t(std::count(text.begin(), text.end(), '\n')) && journal.lines() >= notes,
                "the journal's count of lines");
    }
    // The notes as they name their events and files (the list of names may differ: the
    // names of notes before a mark are gone).
    const auto named = [](const HitJournal::Contents& c) {
        std::vector<std::tuple<char, std::string, std::string, TSignalHit>> out;
        for (const HitJournal::Note& n : c.taken) out.emplace_back('T', c.names[n.name], "", n.hit);
        for (const HitJournal::Note& n : c.logged) out.emplace_back('L', c.names[n.name], "", n.hit);
        for (const HitJournal::WriteNote& w : c.writes)
            out.emplace_back('P', c.names[w.event],
                             c.names[w.name] + "," + std::to_string(w.offset) + "," + std::to_string(w.length) + "," +
                                 std::to_string(w.checksum),
                             w.hit);
        return out;
    };
    // Each hit line with its arrival and the event in force where it is.
    const auto hitLines = [](const HitJournal::Contents& c) {
        std::vector<std::tuple<TSignalHit, std::uint64_t, std::string>> out;
        for (std::size_t k = 0; k < c.hits.size(); ++k)
            out.emplace_back(c.hits[k], c.arrivals[k], c.names[c.hitEvents[k]]);
        return out;
    };
    const HitJournal::Contents back = HitJournal::readAll(file);
    require(back.keys == read.keys && back.skipped == 0 && hitLines(back) == hitLines(read) &&
                named(back) == named(read) && back.names[back.event] == read.names[read.event],
            "the journal rewritten with its keys, keeping every hit");
    return 0;
}

} // namespace

const std::vector<Target>& targets() {
    static const std::vector<Target> list = {
        {"node_datagram", nodeDatagram},
        {"settings", settings},
        {"race_json", raceJson},
        {"classes", classes},
        {"racers", racers},
        {"racersdb", racersDb},
        {"drag_file", dragFile},
        {"lap_single", lapSingle},
        {"final_bracket", finalBracket},
        {"hitlog", hitLog},
        {"registration_json", registrationJson},
        {"print_logo", printLogo},
        {"hit_journal", hitJournal},
        {"drag_results_edits", dragResultsEdits},
        {"lap_results_edits", lapResultsEdits},
        {"bracket_edits", bracketEdits},
    };
    return list;
}

TargetFunction findTarget(std::string_view name) {
    for (const Target& t : targets())
        if (t.name == name) return t.run;
    return nullptr;
}

} // namespace velmaro::fuzz
