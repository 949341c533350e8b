// The kept lap results: groups per racer and class, their totals and cell texts, and
// the assembly of the results table, the HTML table and the class result lists.
#include "core/lap/lap_results_model.h"

#include <algorithm>

#include "core/lap/lap_events.h"

namespace velmaro {

namespace {

// The columns before the lap columns: place, number, name, city, team, model, time and two columns
// that stay empty in the HTML rows.
constexpr int kFixedColumns = 9;
// Width of every lap column, one per event of the group with the most events.
constexpr int kLapColumnWidth = 116;

// The sum is done in unsigned arithmetic so that an overflow wraps around instead of being
// undefined behaviour; wrapSub does the same for differences.
int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Twenty characters hold the largest uint64_t. The do-while writes at least one digit, so 0 gives
// "0". The digits are gathered lowest first and then appended in reverse.
void appendDecimal(std::string& out, uint64_t v) {
    char buf[20];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) out += buf[--n];
}

// Two digits, as "%02d" of 0..99.
void appendTwoDigits(std::string& out, int v) {
    // Only correct for 0..99; a larger value would give a first character past '9'.
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
}

// The racer goes in the high 32 bits and the bit pattern of the class in the low 32, so every
// (racer, class) pair gets its own key; class -1 becomes 0xFFFFFFFF.
uint64_t groupKey(uint32_t racer, int32_t classId) {
    return (static_cast<uint64_t>(racer) << 32) | static_cast<uint32_t>(classId);
}

// "s.mmm" (class sections) or "s.hh" (overall section and lap cells) of a penalty, signed.
void appendPenalty(std::string& out, int32_t p, bool hundredths) {
    // Widened to 64 bits so that negating INT32_MIN does not overflow. Example: -2500 gives
    // "-2.500", or "-2.50" with hundredths, where the last millisecond digit is dropped without
    // rounding.
    int64_t v = p;
    if (v < 0) {
        out += '-';
        v = -v;
    }
    appendDecimal(out, static_cast<uint64_t>(v / 1000));
    out += '.';
    const int rest = static_cast<int>(v % 1000);
    if (hundredths) {
        appendTwoDigits(out, rest / 10);
    } else {
        out += static_cast<char>('0' + rest / 100);
        appendTwoDigits(out, rest % 100);
    }
}

// The penalty suffix appears only for a nonzero penalty. Example: t = 65000 and p = 2000 with
// hundredths give "1:05.000 (+2.00)".
void appendTimeWithPenalty(std::string& out, int32_t t, int32_t p, bool hundredths) {
    appendResultTime(out, t);
    if (p != 0) {
        out += " (+";
        appendPenalty(out, p, hundredths);
        out += ')';
    }
}

// A cell of the HTML table: the text up to its first "|", escaped.
void appendCell(std::string& html, std::string_view text) {
    // The cut at "|" happens in appendHtmlText, so the index that lap cells carry after their bar
    // never reaches the HTML.
    html += "<td>";
    appendHtmlText(html, text);
    html += "</td>";
}

} // namespace

// Minutes without an upper limit, then seconds and milliseconds. Example: 83456 ms gives
// "1:23.456", and -83456 gives "-1:23.456". The 64-bit copy keeps INT32_MIN negatable.
void appendResultTime(std::string& out, int32_t ms) {
    int64_t v = ms;
    if (v < 0) {
        out += '-';
        v = -v;
    }
    appendDecimal(out, static_cast<uint64_t>(v / 60000));
    out += ':';
    appendTwoDigits(out, static_cast<int>(v % 60000 / 1000));
    out += '.';
    const int milli = static_cast<int>(v % 1000);
    out += static_cast<char>('0' + milli / 100);
    appendTwoDigits(out, milli % 100);
}

void appendHtmlText(std::string& out, std::string_view text) {
    // Only the part before the first bar is written, because table cells may carry a "|"-suffixed
    // tag.
    const size_t bar = text.find('|');
    if (bar != std::string_view::npos) text = text.substr(0, bar);
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
}

// A racer number of 0 means no racer, so the event never counts. A retirement always counts. A lap
// or penalty lap counts only when one of its times is nonzero; every other kind is left out.
bool countsForLapResults(const TRaceItem& e) {
    if (e.racer == 0) return false;
    if (e.kind == TRaceItem::FAIL) return true;
    if (e.kind != TRaceItem::LAP && e.kind != TRaceItem::PLAP) return false;
    return e.lap != 0 || e.fromStart != 0;
}

// Copies the fields the results need and stamps the event with its position in the list. The model
// sorts and searches groups by that index.
LapEventValue lapEventValue(const TRaceItem& e, int32_t index) {
    return LapEventValue{index, e.racer, e.kind, e.lap, e.fromStart, e.classId, e.penalty, e.current};
}

// One racer in one class: its counted events and the totals, best event and cell texts derived
// from them. The derived part is valid only while dirty is false.
struct LapResultsModel::Group {
    uint32_t racer = 0;
    int32_t classId = -1;
    std::vector<LapEventValue> events; // in list order
    // True for a new group, so that its first build recomputes it.
    bool dirty = true;

    // Kept from the last recompute (events and options).
    std::vector<int32_t> carry; // penalty-lap carry of every event
    int32_t sum = 0;
    int32_t penaltySum = 0;
    int32_t lapCount = 0;
    // Indices into events of the best event under clear time and under time from start. A
    // retirement can sit here when no lap was chosen.
    size_t bestClean = 0;
    size_t bestFromStart = 0;
    // OR of the current flags of all events; any nonzero flag makes the class-section place end in
    // "|1".
    uint8_t current = 0;
    std::vector<std::string> lapCells; // "text|index"
    std::string lapHtml;               // "<td>text</td>" of every lap cell
    std::string timeInClass;           // the time cell of the class sections
    std::string timeOverall;           // the time cell of the overall section

    // Set by each build.
    int classPosition = 0;
    // Null for class -1 and for an unregistered class. The overall section uses it for the class
    // name, so it is reset before each build.
    const LapClassInfo* cls = nullptr; // the registered class, found by the class sections

    void recompute(const TLapRankOptions& o);
    // Kept apart from recompute so that a changed current flag can be taken without rebuilding the
    // cached cells.
    void recomputeCurrent() {
        current = 0;
        for (const LapEventValue& e : events) current |= e.current;
    }
    // Needs a non-empty events; build skips empty groups before calling it.
    const LapEventValue& best(const TLapRankOptions& o) const {
        return events[o.clearTime ? bestClean : bestFromStart];
    }
    int32_t bestCarry(const TLapRankOptions& o) const { return carry[o.clearTime ? bestClean : bestFromStart]; }
    std::string timeCell(const TLapRankOptions& o, bool overall) const;
};

void LapResultsModel::Group::recompute(const TLapRankOptions& o) {
    dirty = false;
    const size_t n = events.size();
    // Every entry is reset to 0, so a lap with no penalty laps before it, and every event that is
    // not a lap, keep a carry of 0.
    carry.assign(n, 0);
    sum = 0;
    penaltySum = 0;
    lapCount = 0;
    // Set before the loop, so that nothing of the events before survives it.
    bestClean = 0;
    bestFromStart = 0;
    // The keys start at the first event's times and a lap must be strictly lower to take over, so
    // on ties the earlier event stays best.
    int32_t cleanKey = n > 0 ? events[0].lap : 0;
    int32_t dirtyKey = n > 0 ? events[0].fromStart : 0;
    for (size_t i = 0; i < n; ++i) {
        const LapEventValue& e = events[i];
        const bool isLap = e.kind == TRaceItem::LAP;
        if (isLap) {
            sum = wrapAdd(sum, o.clearTime ? e.lap : e.fromStart);
            penaltySum = wrapAdd(penaltySum, e.penalty);
            ++lapCount;
        }
        // A retirement replaces the best only while the slot does not hold a lap; once a lap was
        // chosen, retirements no longer move it.
        if (e.kind == TRaceItem::FAIL) {
            if (events[bestClean].kind != TRaceItem::LAP) bestClean = i;
            if (events[bestFromStart].kind != TRaceItem::LAP) bestFromStart = i;
        }
        // Walks back to the previous lap, adding the penalties of the penalty laps in between.
        // Example: LAP, PLAP(2000), PLAP(3000), LAP gives the last lap a carry of 5000.
        if (isLap && i > 0) {
            for (size_t k = i; k-- > 0;) {
                const LapEventValue& p = events[k];
                if (p.kind == TRaceItem::LAP) break;
                if (p.kind == TRaceItem::PLAP) carry[i] = wrapAdd(carry[i], p.penalty);
            }
        }
        // A lap is ranked by its time plus the carried penalties; a lap whose time is 0 is never
        // chosen.
        if (isLap && e.lap != 0 && wrapAdd(e.lap, carry[i]) < cleanKey) {
            bestClean = i;
            cleanKey = wrapAdd(e.lap, carry[i]);
        }
        if (isLap && e.fromStart != 0 && wrapAdd(e.fromStart, carry[i]) < dirtyKey) {
            bestFromStart = i;
            dirtyKey = wrapAdd(e.fromStart, carry[i]);
        }
    }
    recomputeCurrent();

    // One cell per event, in the same order as events; this is also the number of lap columns this
    // row fills.
    lapCells.resize(n);
    lapHtml.clear();
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        const LapEventValue& e = events[i];
        text.clear();
        if (e.kind == TRaceItem::FAIL) {
            text = "Сход";
        } else {
            int32_t c = 0;
            // After a penalty lap, the shown time counts from that penalty lap's own time minus
            // its penalty. Example with clear time: PLAP lap 70000, penalty 5000 gives c = 65000;
            // a LAP at 130000 with no penalty shows "1:05.000".
            if (i > 0 && (e.kind == TRaceItem::LAP || e.kind == TRaceItem::PLAP) &&
                events[i - 1].kind == TRaceItem::PLAP) {
                const LapEventValue& prev = events[i - 1];
                c = wrapSub(o.clearTime ? prev.lap : prev.fromStart, prev.penalty);
            }
            // The event's own penalty is taken out of the shown time and shown after it, in
            // hundredths.
            appendTimeWithPenalty(text, wrapSub(wrapSub(o.clearTime ? e.lap : e.fromStart, c), e.penalty), e.penalty,
                                  true);
        }
        lapHtml += "<td>";
        lapHtml += text;
        lapHtml += "</td>";
        std::string& cell = lapCells[i];
        cell.clear();
        cell += text;
        cell += '|';
        // The list index goes after the bar as unsigned digits, so the grid cell can point back at
        // its event; HTML cuts it off.
        appendDecimal(cell, static_cast<uint64_t>(static_cast<uint32_t>(e.index)));
    }
    timeInClass = timeCell(o, false);
    timeOverall = timeCell(o, true);
}

// With sumTime the total comes from every lap and no single best event exists, so the retirement
// text only applies to the two best-event modes.
std::string LapResultsModel::Group::timeCell(const TLapRankOptions& o, bool overall) const {
    int32_t t = 0;
    int32_t p = 0;
    const LapEventValue* b = nullptr;
    // sum already holds the penalties, so the shown time is sum minus penaltySum with penaltySum
    // in parentheses, and the two add back to sum.
    if (o.sumTime) {
        t = wrapSub(sum, penaltySum);
        p = penaltySum;
    } else if (o.clearTime) {
        b = &events[bestClean];
        t = wrapSub(b->lap, b->penalty);
        p = b->penalty;
    } else {
        b = &events[bestFromStart];
        t = wrapSub(b->fromStart, b->penalty);
        // From-start ranking also adds the carried penalty-lap penalties to the shown penalty;
        // clear time shows only the event's own.
        p = wrapAdd(b->penalty, carry[bestFromStart]);
    }
    if (b && b->kind == TRaceItem::FAIL) return "Сход";
    std::string out;
    appendTimeWithPenalty(out, t, p, overall);
    return out;
}

namespace {

// A template over the group type, so the anonymous namespace can use the private Group. The key
// holds lap count, sum, the best event's kind and times, and its carry.
template <class G>
LapRankKey rankKey(const G& g, const TLapRankOptions& o) {
    const LapEventValue& best = g.best(o);
    return LapRankKey{g.lapCount, g.sum, best.kind, best.lap, best.fromStart, g.bestCarry(o)};
}

// The order within a class (and of the overall section); negative when a goes first.
template <class G>
int compareGroups(const G& a, const G& b, const TLapRankOptions& o) {
    return compareLapRankKeys(rankKey(a, o), rankKey(b, o), o);
}

} // namespace

LapResultsModel::LapResultsModel() = default;
LapResultsModel::~LapResultsModel() = default;

// Used when the options change, because every cached cell and total depends on them.
void LapResultsModel::markAllDirty() {
    for (auto& [key, g] : groups_) g->dirty = true;
}

// operator[] inserts an empty pointer for a new key, which is then filled, so the call never fails
// to find a group.
LapResultsModel::Group& LapResultsModel::groupOf(uint32_t racer, int32_t classId) {
    std::unique_ptr<Group>& g = groups_[groupKey(racer, classId)];
    if (!g) {
        g = std::make_unique<Group>();
        g->racer = racer;
        g->classId = classId;
    }
    return *g;
}

void LapResultsModel::apply(LapResultsChange change) {
    // The first change always marks everything dirty, because no options were known before it.
    if (!haveOptions_ || change.options != options_) {
        markAllDirty();
        options_ = change.options;
        haveOptions_ = true;
    }
    enabled_ = change.enabled;
    // Without a registry an empty view is used, so build can always dereference registry_.
    registry_ = change.registry ? std::move(change.registry) : std::make_shared<const LapRegistryView>();
    tableFile_ = std::move(change.tableFile);

    // Whole replaces every group. Groups absent from the change are erased, and a group whose
    // events compare equal keeps its cached results and stays clean.
    if (change.kind == LapResultsChange::Kind::Whole) {
        std::unordered_map<uint64_t, std::vector<LapEventValue>> fresh;
        for (const LapEventValue& e : change.events) fresh[groupKey(e.racer, e.classId)].push_back(e);
        for (auto it = groups_.begin(); it != groups_.end();) {
            if (fresh.find(it->first) == fresh.end())
                it = groups_.erase(it);
            else
                ++it;
        }
        for (auto& [key, events] : fresh) {
            Group& g = groupOf(events.front().racer, events.front().classId);
            // current is part of LapEventValue, so a changed current flag also counts as a change
            // here and forces a recompute.
            if (g.events != events) {
                g.events = std::move(events);
                g.dirty = true;
            }
        }
        return;
    }
    // Otherwise the events are appended to their groups in the order given. The events of a group
    // must stay in ascending index order for the lower_bound below.
    for (const LapEventValue& e : change.events) {
        Group& g = groupOf(e.racer, e.classId);
        g.events.push_back(e);
        g.dirty = true;
    }
    for (const LapResultsChange::CurrentFlag& f : change.currentFlags) {
        auto found = groups_.find(groupKey(f.racer, f.classId));
        if (found == groups_.end()) continue;
        Group& g = *found->second;
        // Binary search by list index. A flag for an unknown group or for an index the group does
        // not hold is ignored.
        auto at = std::lower_bound(g.events.begin(), g.events.end(), f.index,
                                   [](const LapEventValue& e, int32_t index) { return e.index < index; });
        if (at == g.events.end() || at->index != f.index) continue;
        at->current = f.current;
        // Only the OR of the flags is refreshed and the group stays clean; current is read only at
        // build time for the place suffix.
        g.recomputeCurrent();
    }
}

// The registry's racers and classes as one build looks them up.
struct LapResultsModel::RegistryIndex {
    // Unregistered classes get classCount as their position, so they sort after every registered
    // class.
    explicit RegistryIndex(const LapRegistryView& reg) : classCount(static_cast<int>(reg.classes.size())) {
        racers.reserve(reg.racers.size());
        for (const LapRacerInfo& r : reg.racers) racers.emplace(r.number, &r); // the first of one number
        for (size_t k = 0; k < reg.classes.size(); ++k) {
            positions[reg.classes[k].id] = static_cast<int>(k);    // the later of equal ids
            classById.emplace(reg.classes[k].id, &reg.classes[k]); // the first of equal ids
        }
    }
    const LapRacerInfo* racerOf(const Group& g) const {
        const auto r = racers.find(g.racer);
        return r == racers.end() ? nullptr : r->second;
    }
    const LapClassInfo* classOf(int32_t id) const {
        const auto found = classById.find(id);
        return found == classById.end() ? nullptr : found->second;
    }
    // The place of a class in the display order; unregistered classes after all.
    int positionOf(int32_t id) const {
        const auto pos = positions.find(id);
        return pos == positions.end() ? classCount : pos->second;
    }

    // Non-owning pointers into the registry; valid only while registry_ holds that view, that is
    // for one build.
    std::unordered_map<uint32_t, const LapRacerInfo*> racers;
    std::unordered_map<int32_t, int> positions;
    std::unordered_map<int32_t, const LapClassInfo*> classById;
    int classCount = 0;
};

// The results table and the HTML table, written side by side row by row: the titles,
// row 1 (the first class header or empty), the further class headers, the class rows,
// the overall header and the overall rows.
class LapResultsModel::TableWriter {
public:
    // Both tables sized for `order` (the class sections' order) and their titles written.
    TableWriter(LapResultsOutput& out, const TLapRankOptions& o, const std::vector<Group*>& order)
        : table_(out.table), html_(out.html) {
        // This count walks the groups exactly as writeClassSections does: class -1 is skipped
        // without resetting previous. Rows and headers therefore match what is written later.
        size_t totalEvents = 0;
        size_t classRows = 0;
        size_t classHeaders = 0;
        int32_t previous = -1;
        for (const Group* g : order) {
            maxEvents_ = std::max(maxEvents_, g->events.size());
            totalEvents += g->events.size();
            if (g->classId == -1) continue;
            if (g->classId != previous) ++classHeaders;
            previous = g->classId;
            ++classRows;
        }
        const size_t columns = kFixedColumns + maxEvents_;
        table_.columnWidths = {60, 60, 220, 100, 100, 150, 150, 100, 100};
        table_.columnWidths.resize(columns, kLapColumnWidth);
        // Titles and row 1, the other class headers, the class rows, the overall header, and every
        // group once more. Example: classes of 3 and 2 racers plus one group of class -1 give 2 +
        // 1 + 5 + 1 + 6 = 15 rows.
        const size_t rows = 2 + (classHeaders > 0 ? classHeaders - 1 : 0) + classRows + 1 + order.size();
        table_.texts.resize(rows * columns);
        const char* titles[] = {"Место",
                                "№",
                                "Имя",
                                "Город",
                                "Команда",
                                "Модель",
                                o.sumTime ? "Суммарное время(+штраф)" : "Лучшее время(+штраф)",
                                "Лучшее RT",
                                "Макс. скосроть"};
        for (int c = 0; c < kFixedColumns; ++c) table_.cell(0, c) = titles[c];
        for (size_t i = 0; i < maxEvents_; ++i)
            table_.cell(0, kFixedColumns + static_cast<int>(i)) = "Круг " + std::to_string(i + 1);

        // A rough size estimate so the HTML does not reallocate row by row.
        html_.reserve(totalEvents * 2 * 20 + order.size() * 2 * 300 + 1024);
        html_ += "<table class='race_results'>\n<tr class='race_results_header'>";
        for (size_t c = 0; c < columns; ++c) {
            html_ += "<th>";
            appendHtmlText(html_, table_.cell(0, static_cast<int>(c)));
            html_ += "</th>";
        }
        html_ += "</tr>\n";
        // The header rows span every column of the table.
        colspan_ = std::to_string(columns);
    }

    // A class section's header: row 1 for the first one.
    void classHeader(std::string title) {
        // The first header fills row 1, which was kept free; later headers take the next free row.
        std::string& cell = table_.cell(firstHeader_ ? 1 : rowsUsed_++, 2);
        firstHeader_ = false;
        cell = std::move(title);
        headerHtml(cell);
    }
    // The overall section's header (row 1 stays empty without class sections: a header
    // row with no text).
    void overallHeader() {
        // Without class sections, row 1 is still emitted in the HTML as an empty header row, so
        // the HTML rows line up with the table rows.
        if (firstHeader_) headerHtml(std::string());
        table_.cell(rowsUsed_++, 2) = "Абсолютный зачет";
        headerHtml("Абсолютный зачет");
    }
    void dataRow(const Group& g, std::string place, std::string_view placeSuffix, const LapRacerInfo* racer,
                 const std::string* className, const std::string& time) {
        const int row = rowsUsed_++;
        html_ += "<tr onClick='select_line(this)' class='race_class_result'>";
        // The HTML place is written before the suffix is added, so "|1" or "|0" reaches only the
        // table cell.
        appendCell(html_, place);
        place += placeSuffix;
        table_.cell(row, 0) = std::move(place);
        std::string& number = table_.cell(row, 1);
        number = std::to_string(g.racer);
        appendCell(html_, number);
        if (racer) {
            std::string& name = table_.cell(row, 2);
            name = gridCellText(racer->name);
            if (className) {
                name += " (";
                name += gridCellText(*className);
                name += ')';
            }
            table_.cell(row, 3) = gridCellText(racer->city);
            table_.cell(row, 4) = gridCellText(racer->team);
            table_.cell(row, 5) = gridCellText(racer->carModel);
        }
        // Columns 2 to 5 are always written to the HTML, empty when the racer is not registered.
        for (int c = 2; c <= 5; ++c) appendCell(html_, table_.cell(row, c));
        table_.cell(row, 6) = time;
        appendCell(html_, time);
        html_ += "<td></td><td></td>";
        // The lap cells go into the row from the first lap column on. They fit because a group
        // never has more events than maxEvents_.
        std::copy(g.lapCells.begin(), g.lapCells.end(), &table_.cell(row, kFixedColumns));
        html_ += g.lapHtml;
        // Pads the HTML row to the full column count.
        for (size_t i = g.events.size(); i < maxEvents_; ++i) html_ += "<td></td>";
        html_ += "</tr>\n";
    }
    void finish() { html_ += "</table>\n"; }

private:
    void headerHtml(const std::string& text) {
        html_ += "<tr class='race_class_header'><td colspan='";
        html_ += colspan_;
        html_ += "'>";
        appendHtmlText(html_, text);
        html_ += "</td></tr>\n";
    }

    LapResultsTable& table_;
    std::string& html_;
    // The largest event count of any group: the number of lap columns.
    size_t maxEvents_ = 0;
    std::string colspan_;
    int rowsUsed_ = 2; // row 1 is kept for the first class header
    bool firstHeader_ = true;
};

std::optional<LapResultsOutput> LapResultsModel::build() {
    // A disabled model builds nothing and returns no output.
    if (!enabled_) return std::nullopt;
    const RegistryIndex index(*registry_);
    std::vector<Group*> order = groupsInClassOrder(index);

    LapResultsOutput out;
    out.tableFile = tableFile_;
    // The class sections must come first: they give each group its registered class, which the
    // overall rows use for the class name. The overall section then re-sorts order in place.
    TableWriter writer(out, options_, order);
    writeClassSections(writer, order, index, out.classResults);
    writeOverallSection(writer, order, index);
    writer.finish();
    return out;
}

// The groups with events, recomputed where they changed, in the class sections' order
// (the order of their first event within equals: the order a gathering pass makes).
std::vector<LapResultsModel::Group*> LapResultsModel::groupsInClassOrder(const RegistryIndex& index) {
    const TLapRankOptions& o = options_;
    std::vector<Group*> order;
    order.reserve(groups_.size());
    for (auto& [key, g] : groups_) {
        // Groups without events are skipped, so recompute and best() always have an event to
        // index.
        if (g->events.empty()) continue;
        if (g->dirty) g->recompute(o);
        // Reset so that a group of class -1, which the class sections skip, shows no class name in
        // the overall section.
        g->cls = nullptr;
        g->classPosition = index.positionOf(g->classId);
        order.push_back(g.get());
    }
    // Orders the groups by the list index of their first event before the sort by class and rank.
    std::sort(order.begin(), order.end(),
              [](const Group* a, const Group* b) { return a->events.front().index < b->events.front().index; });

    // Class sections first sorted, so that the rows can be counted before they are written.
    std::sort(order.begin(), order.end(), [&](const Group* a, const Group* b) {
        if (a->classPosition != b->classPosition) return a->classPosition < b->classPosition;
        return compareGroups(*a, *b, o) < 0;
    });
    return order;
}

// The class sections: the racers of each class in their class's order, its registered
// class given to each group; the class result lists.
void LapResultsModel::writeClassSections(TableWriter& writer, const std::vector<Group*>& order,
                                         const RegistryIndex& index,
                                         std::vector<std::pair<int32_t, uint32_t>>& classResults) {
    int32_t previousClass = -1;
    const LapClassInfo* cls = nullptr;
    int place = 1;
    for (Group* g : order) {
        // Groups without a class appear only in the overall section.
        if (g->classId == -1) continue;
        if (g->classId != previousClass) {
            previousClass = g->classId;
            place = 1;
            cls = index.classOf(g->classId);
            // A class missing from the registry is titled with its numeric id.
            writer.classHeader(cls ? gridCellText(cls->name) : std::to_string(g->classId));
        }
        g->cls = cls;
        // Places restart at 1 for each class. The suffix marks whether any event of the group is
        // current.
        writer.dataRow(*g, std::to_string(place++), g->current ? "|1" : "|0", index.racerOf(*g), nullptr,
                       g->timeInClass);
        // Only registered classes enter the class result lists.
        if (cls) classResults.emplace_back(cls->id, g->racer);
    }
}

// The overall section: every group in the overall order, named with its class.
void LapResultsModel::writeOverallSection(TableWriter& writer, std::vector<Group*>& order, const RegistryIndex& index) {
    const TLapRankOptions& o = options_;
    // The overall order ranks every group by the same comparison, ignoring class positions.
    std::sort(order.begin(), order.end(), [&](const Group* a, const Group* b) { return compareGroups(*a, *b, o) < 0; });
    writer.overallHeader();
    int place = 1;
    for (const Group* g : order)
        writer.dataRow(*g, std::to_string(place++), {}, index.racerOf(*g), g->cls ? &g->cls->name : nullptr,
                       g->timeOverall);
}

} // namespace velmaro
