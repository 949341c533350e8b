#include "core/intake/journal_replay.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>

#include "core/link/hit_journal.h"
#include "core/platform/files.h"

namespace velmaro {

bool sameEventFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    return normalFolder(a) == normalFolder(b);
}

namespace {

// Each event the notes name, once: its folder, and whether it is the open event.
class EventNames {
public:
    struct Name {
        std::filesystem::path folder; // normal form; empty: names no event (or a file)
        bool open = false;
        bool outside = false; // a name that is no event: its hits are set aside
        bool read = false;
    };

    EventNames(const std::filesystem::path& journal, const HitJournal::Contents& contents,
               const std::filesystem::path& eventFolder)
        : journal_(journal), noted_(contents.names),
          open_(eventFolder.empty() ? std::filesystem::path() : normalFolder(eventFolder)),
          names_(contents.names.size()) {}

    // Reads the name of index `i` the first time it comes (0: none).
    void read(std::uint32_t i) {
        if (i == 0 || names_[i].read) return;
        Name& name = names_[i];
        name.read = true;
        const std::filesystem::path folder = HitJournal::eventFolder(journal_, noted_[i]);
        name.outside = folder.empty();
        if (name.outside) return;
        name.folder = normalFolder(folder);
        name.open = !open_.empty() && name.folder == open_;
    }
    const Name& operator[](std::uint32_t i) const { return names_[i]; }

private:
    const std::filesystem::path& journal_;
    const std::vector<std::string>& noted_;
    const std::filesystem::path open_;
    std::vector<Name> names_;
};

// The events the "T", "L" and "P" notes name.
void readNotedNames(const HitJournal::Contents& contents, EventNames& names) {
    for (const auto* notes : {&contents.taken, &contents.logged})
        for (const HitJournal::Note& n : *notes) names.read(n.name);
    for (const HitJournal::WriteNote& w : contents.writes) names.read(w.event);
}

// The event each hit was last noted for ("T" or "L"; an older console's notes name none).
class HitNotes {
public:
    explicit HitNotes(const HitJournal::Contents& contents) {
        owners_.reserve(contents.taken.size() + contents.logged.size());
        notedAny_.reserve(contents.taken.size() + contents.logged.size());
        notedTaken_.reserve(contents.taken.size());
        for (const auto* notes : {&contents.taken, &contents.logged})
            for (const HitJournal::Note& n : *notes) {
                if (n.name != 0) owners_.push_back({n.hit, n.name});
                notedAny_.push_back(n.hit);
                if (notes == &contents.taken) notedTaken_.push_back(n.hit);
            }
        std::sort(notedAny_.begin(), notedAny_.end(), hitBefore);
        std::sort(notedTaken_.begin(), notedTaken_.end(), hitBefore);
        // A hit's notes all name one event (it is logged in one): any of them tells it.
        std::sort(owners_.begin(), owners_.end(),
                  [](const Owner& a, const Owner& b) { return hitBefore(a.hit, b.hit); });
    }

    // The event a "T" or "L" note names `hit` as taken or logged in (0: none).
    std::uint32_t ownerOf(const TSignalHit& hit) const {
        auto it = std::lower_bound(owners_.begin(), owners_.end(), hit,
                                   [](const Owner& o, const TSignalHit& h) { return hitBefore(o.hit, h); });
        return it == owners_.end() || !(it->hit == hit) ? 0 : it->name;
    }
    // Whether a "T" or "L" note (of any console) names `hit`.
    bool noted(const TSignalHit& hit) const {
        return std::binary_search(notedAny_.begin(), notedAny_.end(), hit, hitBefore);
    }
    // Whether a "T" note names `hit`.
    bool notedTaken(const TSignalHit& hit) const {
        return std::binary_search(notedTaken_.begin(), notedTaken_.end(), hit, hitBefore);
    }

private:
    struct Owner {
        TSignalHit hit;
        std::uint32_t name;
    };
    std::vector<Owner> owners_;
    // Every hit a "T" or "L" note names (of any console), and those a "T" note names.
    std::vector<TSignalHit> notedAny_, notedTaken_;
};

// Whether the file a "P" note names, in its event's folder (an older console's note:
// the open event's), holds the bytes noted. A write is noted once per hit it carries,
// every note alike: checked once (a file read per note made the replay after whole
// rewrites cost the file's size per hit). A note whose check fails in any way names a
// write that did not happen.
class WriteChecks {
public:
    WriteChecks(const HitJournal::Contents& contents, const EventNames& names, const std::filesystem::path& eventFolder)
        : contents_(contents), names_(names), eventFolder_(eventFolder) {}

    bool held(const HitJournal::WriteNote& w) {
        auto [it, added] = checked_.try_emplace(Write{w.event, w.name, w.offset, w.length, w.checksum}, false);
        if (!added) return it->second;
        // A name that is no event is never looked into.
        const std::filesystem::path& folder = w.event == 0 ? eventFolder_ : names_[w.event].folder;
        if (folder.empty()) return false;
        try {
            it->second = fileHoldsAt(folder / contents_.names[w.name], w.offset, w.length, w.checksum);
        } catch (const std::exception&) {
            it->second = false;
        }
        return it->second;
    }

private:
    using Write = std::tuple<std::uint32_t, std::uint32_t, std::uint64_t, std::uint64_t, std::uint64_t>;
    const HitJournal::Contents& contents_;
    const EventNames& names_;
    const std::filesystem::path& eventFolder_;
    std::map<Write, bool> checked_;
};

// The event that took each hit a "P" note names.
struct WriteOwner {
    std::uint32_t name = 0;
    bool held = false;
};
using WriteOwners = std::unordered_map<TSignalHit, WriteOwner, TSignalHitHash>;

// A hit no "T" or "L" note names and a "P" note of its event names was being written
// there: that event's. Where its notes name several, the event whose file holds the
// write took it; else the last named.
WriteOwners readWriteOwners(const HitJournal::Contents& contents, const HitNotes& notes, WriteChecks& checks) {
    WriteOwners owners;
    for (const HitJournal::WriteNote& w : contents.writes) {
        if (w.event == 0 || notes.noted(w.hit)) continue;
        const bool isHeld = checks.held(w);
        WriteOwner& o = owners[w.hit];
        if (isHeld || !o.held) o = {w.event, isHeld};
    }
    return owners;
}

// The event of each hit: the one its "T" or "L" notes name, else its "P" notes', else the
// "E" note's before its first line.
class HitEvents {
public:
    HitEvents(const HitJournal::Contents& contents, EventNames& names, const HitNotes& notes, WriteChecks& checks)
        : contents_(contents), names_(names), notes_(notes), writeOwners_(readWriteOwners(contents, notes, checks)) {}

    // The event (a name's index; 0: none) of `hit`, whose first line is `firstLine`.
    std::uint32_t eventOf(const TSignalHit& hit, std::size_t firstLine) {
        std::uint32_t owner = notes_.ownerOf(hit);
        if (owner == 0 && !writeOwners_.empty())
            if (auto it = writeOwners_.find(hit); it != writeOwners_.end()) owner = it->second.name;
        if (owner != 0) return owner;
        // A hit no note names is the event's of the "E" note before its line: the event open
        // when the link acknowledged it. With none (an older journal), or one naming none, the
        // open event's (the first event to take it: this one).
        owner = contents_.hitEvents[firstLine];
        names_.read(owner);
        return owner;
    }

private:
    const HitJournal::Contents& contents_;
    EventNames& names_;
    const HitNotes& notes_;
    const WriteOwners writeOwners_;
};

// Adds `hit` to the list of `key` in `lists`, begun (named `label`) on the key's first hit.
template <typename Key, typename Label>
void addToList(std::vector<std::pair<Label, JournalHits>>& lists, std::map<Key, std::size_t>& index, const Key& key,
               const Label& label, const TSignalHit& hit, std::uint64_t arrival) {
    auto [it, added] = index.try_emplace(key, lists.size());
    if (added) lists.emplace_back(label, JournalHits{});
    lists[it->second].second.add(hit, arrival);
}

// Each hit to the open event (its own, or no event's), to another event's list, or set
// aside as a name's that is no event.
void handOutHits(const HitJournal::Contents& contents, const EventNames& names, HitEvents& events, JournalReplay& out) {
    // A hit's first line tells its "E" note and its arrival: a second line is a repeat's,
    // written after the first one's flush failed, maybe in another event.
    std::unordered_map<TSignalHit, std::size_t, TSignalHitHash> firstLine;
    firstLine.reserve(contents.hits.size());
    std::map<std::filesystem::path, std::size_t> otherIndex;
    std::map<std::uint32_t, std::size_t> outsideIndex;
    out.hits.reserve(contents.hits.size());
    out.arrivals.reserve(contents.hits.size());
    for (std::size_t k = 0; k < contents.hits.size(); ++k) {
        const TSignalHit& hit = contents.hits[k];
        const std::size_t line = firstLine.try_emplace(hit, k).first->second;
        const std::uint64_t arrival = contents.arrivals[line];
        const std::uint32_t owner = events.eventOf(hit, line);
        if (owner == 0 || names[owner].open) {
            out.hits.push_back(hit);
            out.arrivals.push_back(arrival);
        } else if (names[owner].outside) {
            addToList(out.outside, outsideIndex, owner, contents.names[owner], hit, arrival);
        } else {
            addToList(out.others, otherIndex, names[owner].folder, names[owner].folder, hit, arrival);
        }
    }
}

// What the open event took before the stop.
void takenByOpenEvent(const HitJournal::Contents& contents, const EventNames& names, const HitNotes& notes,
                      WriteChecks& checks, std::vector<TSignalHit>& taken) {
    // Taken in the open event: noted so (an older console's note: the open event's).
    for (const HitJournal::Note& n : contents.taken)
        if (n.name == 0 || names[n.name].open) taken.push_back(n.hit);
    // Or written into the open event's file, a crash coming before the "T" note (the
    // console opens no other event before its batch ends). Only a hit not noted as taken
    // needs its write checked.
    for (const HitJournal::WriteNote& w : contents.writes) {
        if (w.event != 0 && !names[w.event].open) continue;
        if (notes.notedTaken(w.hit)) continue;
        if (checks.held(w)) taken.push_back(w.hit);
    }
}

} // namespace

JournalReplay readJournalReplay(const std::filesystem::path& journal, const std::filesystem::path& eventFolder,
                                std::optional<std::uint64_t> upTo) {
    const HitJournal::Contents contents =
        HitJournal::readAll(journal, upTo.value_or(std::numeric_limits<std::uint64_t>::max()));
    JournalReplay out;
    out.skipped = contents.skipped;

    EventNames names(journal, contents, eventFolder);
    readNotedNames(contents, names);
    const HitNotes notes(contents);
    WriteChecks checks(contents, names, eventFolder);
    HitEvents events(contents, names, notes, checks);
    handOutHits(contents, names, events, out);
    // With no event open, nothing counts as taken.
    if (eventFolder.empty()) return out;
    takenByOpenEvent(contents, names, notes, checks, out.taken);
    return out;
}

} // namespace velmaro
