/*
 * Keeps a lap event list and a racer registry, applies one edit at a time, and feeds the kept
 * LapResultsModel the change that edit produces. A new hit, a moved current flag or new options
 * alone go as an Append change. Every other edit goes as a Whole change, rebuilt from every event
 * that counts. rebuild compares the kept model's build with that of a model built anew from the
 * whole list. lapEdit picks one edit per call from an EditSource, and lapResultsText renders a
 * build as text so a difference can be located.
 */
#include "lap_results_scene.h"

#include <algorithm>

namespace velmaro::fuzz {

// Racer n gets class 1 + n % classes; with 3 classes, racer 4 is in class 2, and with 1 class
// every racer is in class 1. The closing handWhole gives kept_ the registry and options before any
// event exists.
LapEditScene::LapEditScene(int classes, int racers) : classes_(classes), racers_(racers) {
    for (int c = 1; c <= classes; ++c)
        base_.classes.push_back(LapClassInfo{c, c == 2 ? "Pro <X> & 'Co'|hidden" : "Class " + std::to_string(c)});
    for (int n = 1; n <= racers; ++n) {
        LapRacerInfo r;
        r.number = static_cast<std::uint32_t>(n);
        r.name = "Racer " + std::to_string(n);
        r.city = "City " + std::to_string(n % 4);
        r.classIds = {1 + n % classes};
        base_.racers.push_back(std::move(r));
    }
    // base_ stays as built; registry edits replace registry_ with a new view rather than change
    // this one.
    registry_ = std::make_shared<const LapRegistryView>(base_);
    handWhole();
}

// Every change carries the current options and registry, so even an Append hands both over.
LapResultsChange LapEditScene::change(LapResultsChange::Kind kind) const {
    LapResultsChange c;
    c.kind = kind;
    c.enabled = true;
    c.options = options_;
    c.registry = registry_;
    return c;
}

// The index passed is the event's position in items_, skipped events included, so it matches the
// indices that Append changes use: if events 0 and 2 count and 1 does not, the change holds
// indices 0 and 2.
LapResultsChange LapEditScene::wholeList() const {
    LapResultsChange c = change(LapResultsChange::Kind::Whole);
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (countsForLapResults(items_[i])) c.events.push_back(lapEventValue(items_[i], static_cast<std::int32_t>(i)));
    return c;
}

void LapEditScene::handWhole() { kept_.apply(wholeList()); }

// The cleared flags are gathered before the push, and the new event's index is items_.size() - 1
// after it. A hit that does not count still sends the Append with its flag changes.
void LapEditScene::hit(const TRaceItem& event) {
    LapResultsChange c = change(LapResultsChange::Kind::Append);
    if (event.current)
        for (std::size_t i = 0; i < items_.size(); ++i) {
            TRaceItem& e = items_[i];
            if (e.racer != event.racer || !e.current) continue;
            e.current = 0;
            if (countsForLapResults(e)) c.currentFlags.push_back({static_cast<std::int32_t>(i), e.racer, e.classId, 0});
        }
    items_.push_back(event);
    if (countsForLapResults(event))
        c.events.push_back(lapEventValue(event, static_cast<std::int32_t>(items_.size() - 1)));
    kept_.apply(std::move(c));
}

// at() throws on a bad index. Unlike hit, the racer's other events keep their flags.
void LapEditScene::setCurrent(std::size_t event, bool current) {
    TRaceItem& e = items_.at(event);
    e.current = current ? 1 : 0;
    LapResultsChange c = change(LapResultsChange::Kind::Append);
    if (countsForLapResults(e))
        c.currentFlags.push_back({static_cast<std::int32_t>(event), e.racer, e.classId, e.current});
    kept_.apply(std::move(c));
}

void LapEditScene::setPenalty(std::size_t event, std::int32_t ms) {
    items_.at(event).penalty = ms;
    handWhole();
}

void LapEditScene::setKind(std::size_t event, std::uint32_t kind) {
    items_.at(event).kind = kind;
    handWhole();
}

void LapEditScene::setRacer(std::size_t event, std::uint32_t racer, std::int32_t classId) {
    items_.at(event).racer = racer;
    items_.at(event).classId = classId;
    handWhole();
}

// Requires first <= size; count is clamped to what remains: with size 5, first 3 and count 3, two
// events go. Later indices shift, hence the whole list.
void LapEditScene::deleteEvents(std::size_t first, std::size_t count) {
    const auto from = items_.begin() + static_cast<std::ptrdiff_t>(first);
    items_.erase(from, from + static_cast<std::ptrdiff_t>(std::min(count, items_.size() - first)));
    handWhole();
}

void LapEditScene::moveRacer(std::uint32_t number, std::int32_t classId) {
    // A later move replaces the earlier class; removing keeps this entry, so a restored racer
    // comes back in its moved class.
    moved_[number] = classId;
    publishRegistry();
}

void LapEditScene::removeRacer(std::uint32_t number) {
    removed_.insert(number);
    publishRegistry();
}

void LapEditScene::restoreRacer(std::uint32_t number) {
    removed_.erase(number);
    publishRegistry();
}

// Built from base_ each time, so removals and moves are reapplied from scratch and restoring needs
// no undo step.
void LapEditScene::publishRegistry() {
    auto view = std::make_shared<LapRegistryView>(base_);
    std::erase_if(view->racers, [this](const LapRacerInfo& r) { return removed_.count(r.number) != 0; });
    for (LapRacerInfo& r : view->racers) {
        auto move = moved_.find(r.number);
        if (move != moved_.end()) r.classIds = {move->second};
    }
    registry_ = std::move(view);
    handWhole();
}

void LapEditScene::setOptions(bool clearTime, bool sumTime, bool wholeList) {
    options_ = TLapRankOptions{clearTime, sumTime};
    if (wholeList)
        handWhole();
    else
        kept_.apply(change(LapResultsChange::Kind::Append));
}

std::string LapEditScene::rebuild() {
    const std::optional<LapResultsOutput> kept = kept_.build();
    LapResultsModel fresh;
    fresh.apply(wholeList());
    const std::optional<LapResultsOutput> made = fresh.build();
    // Either build missing gives a report rather than a comparison.
    if (!kept || !made) return "no build\n";
    if (kept->table == made->table && kept->html == made->html && kept->classResults == made->classResults) return {};
    // The text forms only locate the first difference; equality is decided on the three fields
    // above.
    return "kept and whole builds differ at " + firstDifference(lapResultsText(*kept), lapResultsText(*made)) + '\n';
}

void lapEdit(LapEditScene& scene, EditSource& source, std::size_t maxEvents) {
    // LAP fills three of six slots, so it is picked half the time.
    static constexpr std::uint32_t kKinds[] = {TRaceItem::LAP,  TRaceItem::LAP,  TRaceItem::LAP,
                                               TRaceItem::PLAP, TRaceItem::FAIL, TRaceItem::FRST};
    const auto kind = [&] { return kKinds[source.pick(0, 5)]; };
    // 0 and racerCount() + 1 are numbers no registered racer has.
    const auto racer = [&] { return static_cast<std::uint32_t>(source.pick(0, scene.racerCount() + 1)); };
    const auto classId = [&] { // none, registered or not
        // 0 gives no class (-1), and classCount() + 1 is a class not registered.
        const int c = source.pick(0, scene.classCount() + 1);
        return c == 0 ? -1 : c;
    };
    const auto hit = [&] {
        // At the limit a hit is dropped, so op 11 may add fewer than it picked.
        if (scene.eventCount() >= maxEvents) return;
        TRaceItem e;
        e.racer = racer();
        e.classId = classId();
        e.kind = kind();
        // lap is a multiple of 250 up to 63750, and fromStart is never below it.
        e.lap = source.pick(0, 255) * 250;
        e.fromStart = e.lap + source.pick(0, 255) * 100;
        // Nonzero about one hit in four, a multiple of 20 up to 5100.
        e.penalty = source.pick(0, 3) == 0 ? source.pick(0, 255) * 20 : 0;
        e.current = static_cast<std::uint8_t>(source.pick(0, 1));
        scene.hit(e);
    };
    const std::size_t events = scene.eventCount();
    // Valid only while events > 0, which the remapping below keeps for ops 4 to 9.
    const auto event = [&] { return static_cast<std::size_t>(source.pick(0, static_cast<int>(events) - 1)); };
    int op = source.pick(0, 11);
    if (events == 0 && op >= 4 && op <= 9) op = 0; // nothing to edit: a hit
    switch (op) {
    case 4: {
        const std::size_t e = event();
        // From -2000 to 8200 in steps of 40, so negative penalties occur.
        scene.setPenalty(e, source.pick(0, 255) * 40 - 2000);
        break;
    }
    case 5: {
        const std::size_t e = event();
        scene.setKind(e, kind());
        break;
    }
    case 6: {
        const std::size_t e = event();
        scene.deleteEvents(e, static_cast<std::size_t>(source.pick(1, 3)));
        break;
    }
    case 7: {
        const std::size_t e = event();
        // The racer is picked before the class, because the order in which call arguments are
        // evaluated is unspecified and would change which byte feeds which choice.
        const std::uint32_t r = racer();
        scene.setRacer(e, r, classId());
        break;
    }
    case 8: {
        const int which = source.pick(0, 2);
        // Only registered numbers, 1 to racerCount().
        const auto number = static_cast<std::uint32_t>(source.pick(1, scene.racerCount()));
        if (which == 0)
            scene.moveRacer(number, classId());
        else if (which == 1)
            scene.removeRacer(number);
        else
            scene.restoreRacer(number);
        break;
    }
    case 9: {
        const std::size_t e = event();
        scene.setCurrent(e, source.pick(0, 1) == 1);
        break;
    }
    case 10: {
        // The declarators are evaluated in order; clean is true half the time, sum one time in
        // four.
        const bool clean = source.pick(0, 1) == 0, sum = source.pick(0, 3) == 0;
        scene.setOptions(clean, sum, source.pick(0, 1) == 0);
        break;
    }
    case 11: // several hits in one build
        for (int k = source.pick(2, 4); k > 0; --k) hit();
        break;
    default: hit(); break;
    }
}

// Column widths on one line, then one line per row with cells ending in ';', then the HTML, then
// one line per class result entry.
std::string lapResultsText(const LapResultsOutput& out) {
    std::string text;
    for (int w : out.table.columnWidths) text += std::to_string(w) + ' ';
    text += '\n';
    for (int r = 0; r < out.table.rowCount(); ++r) {
        for (int c = 0; c < out.table.columnCount(); ++c) text += out.table.cell(r, c) + ';';
        text += '\n';
    }
    text += out.html;
    for (const auto& [classId, racer] : out.classResults)
        text += "class " + std::to_string(classId) + " racer " + std::to_string(racer) + '\n';
    return text;
}

} // namespace velmaro::fuzz
