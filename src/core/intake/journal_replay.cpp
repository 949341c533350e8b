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

JournalReplay readJournalReplay(const std::filesystem::path& journal, const std::filesystem::path& eventFolder,
                                std::optional<std::uint64_t> upTo) {
    const HitJournal::Contents contents =
        HitJournal::readAll(journal, upTo.value_or(std::numeric_limits<std::uint64_t>::max()));
    JournalReplay out;
    out.skipped = contents.skipped;

    // Each event the notes name, once: its folder, and whether it is the open event.
    const std::filesystem::path open = eventFolder.empty() ? std::filesystem::path() : normalFolder(eventFolder);
    struct Name {
        std::filesystem::path folder; // normal form; empty: names no event (or a file)
        bool open = false;
        bool outside = false; // a name that is no event: its hits are set aside
        bool read = false;
    };
    std::vector<Name> names(contents.names.size());
    const auto named = [&](std::uint32_t i) {
        if (i == 0 || names[i].read) return;
        names[i].read = true;
        const std::filesystem::path folder = HitJournal::eventFolder(journal, contents.names[i]);
        names[i].outside = folder.empty();
        if (names[i].outside) return;
        names[i].folder = normalFolder(folder);
        names[i].open = !open.empty() && names[i].folder == open;
    };
    for (const auto* notes : {&contents.taken, &contents.logged})
        for (const HitJournal::Note& n : *notes) named(n.name);
    for (const HitJournal::WriteNote& w : contents.writes) named(w.event);

    // The event each hit was last noted for ("T" or "L"; an older console's notes name none).
    struct Owner {
        TSignalHit hit;
        std::uint32_t name;
    };
    std::vector<Owner> owners;
    owners.reserve(contents.taken.size() + contents.logged.size());
    // Every hit a "T" or "L" note names (of any console), and those a "T" note names.
    std::vector<TSignalHit> notedAny, notedTaken;
    notedAny.reserve(contents.taken.size() + contents.logged.size());
    notedTaken.reserve(contents.taken.size());
    for (const auto* notes : {&contents.taken, &contents.logged})
        for (const HitJournal::Note& n : *notes) {
            if (n.name != 0) owners.push_back({n.hit, n.name});
            notedAny.push_back(n.hit);
            if (notes == &contents.taken) notedTaken.push_back(n.hit);
        }
    std::sort(notedAny.begin(), notedAny.end(), hitBefore);
    std::sort(notedTaken.begin(), notedTaken.end(), hitBefore);
    // A hit's notes all name one event (it is logged in one): any of them tells it.
    std::sort(owners.begin(), owners.end(), [](const Owner& a, const Owner& b) { return hitBefore(a.hit, b.hit); });
    const auto ownerOf = [&](const TSignalHit& hit) -> std::uint32_t {
        auto it = std::lower_bound(owners.begin(), owners.end(), hit,
                                   [](const Owner& o, const TSignalHit& h) { return hitBefore(o.hit, h); });
        return it == owners.end() || !(it->hit == hit) ? 0 : it->name;
    };

    // Whether the file a "P" note names, in its event's folder (an older console's note:
    // the open event's), holds the bytes noted. A write is noted once per hit it carries,
    // every note alike: checked once (a file read per note made the replay after whole
    // rewrites cost the file's size per hit). A note whose check fails in any way names a
    // write that did not happen.
    using Write = std::tuple<std::uint32_t, std::uint32_t, std::uint64_t, std::uint64_t, std::uint64_t>;
    std::map<Write, bool> checked;
    const auto held = [&](const HitJournal::WriteNote& w) {
        auto [it, added] = checked.try_emplace(Write{w.event, w.name, w.offset, w.length, w.checksum}, false);
        if (!added) return it->second;
        // A name that is no event is never looked into.
        const std::filesystem::path& folder = w.event == 0 ? eventFolder : names[w.event].folder;
        if (folder.empty()) return false;
        try {
            it->second = fileHoldsAt(folder / contents.names[w.name], w.offset, w.length, w.checksum);
        } catch (const std::exception&) {
            it->second = false;
        }
        return it->second;
    };

    // A hit no "T" or "L" note names and a "P" note of its event names was being written
    // there: that event's. Where its notes name several, the event whose file holds the
    // write took it; else the last named.
    struct WriteOwner {
        std::uint32_t name = 0;
        bool held = false;
    };
    std::unordered_map<TSignalHit, WriteOwner, TSignalHitHash> writeOwners;
    for (const HitJournal::WriteNote& w : contents.writes) {
        if (w.event == 0 || std::binary_search(notedAny.begin(), notedAny.end(), w.hit, hitBefore)) continue;
        const bool isHeld = held(w);
        WriteOwner& o = writeOwners[w.hit];
        if (isHeld || !o.held) o = {w.event, isHeld};
    }

    // A hit no note names is the event's of the "E" note before its line: the event open
    // when the link acknowledged it. With none (an older journal), or one naming none, the
    // open event's (the first event to take it: this one). A hit's first line tells its "E"
    // note and its arrival: a second line is a repeat's, written after the first one's
    // flush failed, maybe in another event.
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
        std::uint32_t owner = ownerOf(hit);
        if (owner == 0 && !writeOwners.empty())
            if (auto it = writeOwners.find(hit); it != writeOwners.end()) owner = it->second.name;
        if (owner == 0) {
            owner = contents.hitEvents[line];
            named(owner);
        }
        if (owner == 0 || names[owner].open) {
            out.hits.push_back(hit);
            out.arrivals.push_back(arrival);
            continue;
        }
        if (names[owner].outside) {
            auto [it, added] = outsideIndex.try_emplace(owner, out.outside.size());
            if (added) out.outside.emplace_back(contents.names[owner], JournalHits{});
            out.outside[it->second].second.add(hit, arrival);
            continue;
        }
        auto [it, added] = otherIndex.try_emplace(names[owner].folder, out.others.size());
        if (added) out.others.emplace_back(names[owner].folder, JournalHits{});
        out.others[it->second].second.add(hit, arrival);
    }
    if (eventFolder.empty()) return out;

    // Taken in the open event: noted so (an older console's note: the open event's).
    for (const HitJournal::Note& n : contents.taken)
        if (n.name == 0 || names[n.name].open) out.taken.push_back(n.hit);
    // Or written into the open event's file, a crash coming before the "T" note (the
    // console opens no other event before its batch ends). Only a hit not noted as taken
    // needs its write checked.
    for (const HitJournal::WriteNote& w : contents.writes) {
        if (w.event != 0 && !names[w.event].open) continue;
        if (std::binary_search(notedTaken.begin(), notedTaken.end(), w.hit, hitBefore)) continue;
        if (held(w)) out.taken.push_back(w.hit);
    }
    return out;
}

} // namespace velmaro
