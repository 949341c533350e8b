#pragma once
// A single-lane event edited step by step (hits, penalties, kinds, deletions, the
// registry's racers, the options) with the kept lap results fed the changes the lap timing
// hands over (a hit appended with the current flags it moved, anything else the whole
// list) and checked after every step against a build of the whole list by a model made
// anew. The lap results edit fuzz target drives it from the fuzzer's bytes, the
// randomised test from a seeded generator, both through lapEdit.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/lap/lap_events.h"
#include "core/lap/lap_results_model.h"
#include "edit_source.h"

namespace velmaro::fuzz {

class LapEditScene {
public:
    // Classes 1..classes (one named with markup); racers 1..racers, racer n in class
    // 1 + n % classes. Number racers + 1 is nobody's. No events yet.
    LapEditScene(int classes, int racers);
    LapEditScene(const LapEditScene&) = delete;
    LapEditScene& operator=(const LapEditScene&) = delete;

    // A hit appended to the events; a current one takes the flag from the racer's
    // earlier events.
    void hit(const TRaceItem& event);
    void setCurrent(std::size_t event, bool current); // a flag moved alone
    // Edits of the list, each handed over as the whole list.
    void setPenalty(std::size_t event, std::int32_t ms);
    void setKind(std::size_t event, std::uint32_t kind);
    void setRacer(std::size_t event, std::uint32_t racer, std::int32_t classId);
    void deleteEvents(std::size_t first, std::size_t count);
    // The registry, handed over with the whole list.
    void moveRacer(std::uint32_t number, std::int32_t classId); // the racer's only class from now on
    void removeRacer(std::uint32_t number);
    void restoreRacer(std::uint32_t number);
    // Options of the results window, handed over with the whole list or with no event.
    void setOptions(bool clearTime, bool sumTime, bool wholeList);

    // Builds the kept results and those of a model made anew from the whole list: what
    // differs, empty when nothing does.
    std::string rebuild();

    std::size_t eventCount() const { return items_.size(); }
    int classCount() const { return classes_; }
    int racerCount() const { return racers_; }

private:
    LapResultsChange change(LapResultsChange::Kind kind) const; // without events
    LapResultsChange wholeList() const;
    void handWhole();
    void publishRegistry();

    int classes_, racers_;
    std::vector<TRaceItem> items_;
    LapRegistryView base_;
    std::map<std::uint32_t, std::int32_t> moved_; // racer -> its class
    std::set<std::uint32_t> removed_;             // racers taken out
    std::shared_ptr<const LapRegistryView> registry_;
    TLapRankOptions options_;
    LapResultsModel kept_;
};

// One edit of the scene, chosen by `source`: a hit (a racer known or not, in a class
// known or not, any kind), several hits in one build, a penalty, kind or racer changed,
// events deleted, a current flag moved, a racer moved, removed or brought back, the options.
// At most `maxEvents` events.
void lapEdit(LapEditScene& scene, EditSource& source, std::size_t maxEvents);

// A build as text: the column widths, the table a row per line, the HTML table and the
// class result lists.
std::string lapResultsText(const LapResultsOutput& out);

} // namespace velmaro::fuzz
