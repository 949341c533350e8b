#include "core/intake/journal_replay.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>

#include "core/link/hit_journal.h"
#include "core/platform/files.h"

namespace velmaro {

bool sameEventFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    return normalFolder(a) == normalFolder(b);
}

JournalReplay readJournalReplay(const std::filesystem::path& journal, const std::filesystem::path& eventFolder) {
    const HitJournal::Contents contents = HitJournal::readAll(journal);
    JournalReplay out;

    // Each event the notes name, once: its folder, and whether it is the open event.
    const std::filesystem::path open = eventFolder.empty() ? std::filesystem::path() : normalFolder(eventFolder);
    struct Name {
        std::filesystem::path folder; // normal form; empty: names no event
        bool open = false;
    };
    std::vector<Name> names(contents.names.size());
    for (std::size_t i = 1; i < contents.names.size(); ++i) {
        names[i].folder = normalFolder(HitJournal::eventFolder(journal, contents.names[i]));
        names[i].open = !open.empty() && names[i].folder == open;
    }

    // The event each hit was last noted for ("T" or "L"; an older console's notes name none).
    struct Owner {
        TSignalHit hit;
        std::uint32_t name;
    };
    std::vector<Owner> owners;
    owners.reserve(contents.taken.size() + contents.logged.size());
    for (const auto* notes : {&contents.taken, &contents.logged})
        for (const HitJournal::Note& n : *notes)
            if (n.name != 0) owners.push_back({n.hit, n.name});
    // A hit's notes all name one event (it is logged in one): any of them tells it.
    std::sort(owners.begin(), owners.end(), [](const Owner& a, const Owner& b) { return hitBefore(a.hit, b.hit); });
    const auto ownerOf = [&](const TSignalHit& hit) -> const Name* {
        if (owners.empty()) return nullptr;
        auto it = std::lower_bound(owners.begin(), owners.end(), hit,
                                   [](const Owner& o, const TSignalHit& h) { return hitBefore(o.hit, h); });
        if (it == owners.end() || !(it->hit == hit)) return nullptr;
        return &names[it->name];
    };
    // The open event's hits, and those no note names (the first event to take them: this one).
    std::map<std::filesystem::path, std::size_t> otherIndex;
    out.hits.reserve(contents.hits.size());
    for (const TSignalHit& hit : contents.hits) {
        const Name* owner = ownerOf(hit);
        if (!owner || owner->open) {
            out.hits.push_back(hit);
            continue;
        }
        auto [it, added] = otherIndex.try_emplace(owner->folder, out.others.size());
        if (added) out.others.emplace_back(owner->folder, std::vector<TSignalHit>{});
        out.others[it->second].second.push_back(hit);
    }
    if (eventFolder.empty()) return out;

    // Taken in the open event: noted so (an older console's note: the open event's).
    for (const HitJournal::Note& n : contents.taken)
        if (n.name == 0 || names[n.name].open) out.taken.push_back(n.hit);
    // Only a hit not noted as taken needs its write checked (a crash between the two
    // notes, in the event open now: no other is opened in between), and a write is noted
    // once per hit it carries, every note alike: checked once. A file read per note made
    // the replay after whole rewrites cost the file's size per hit.
    std::vector<TSignalHit> noted;
    noted.reserve(contents.taken.size());
    for (const HitJournal::Note& n : contents.taken) noted.push_back(n.hit);
    std::sort(noted.begin(), noted.end(), hitBefore);
    using Write = std::tuple<std::uint32_t, std::uint64_t, std::uint64_t, std::uint64_t>;
    std::map<Write, bool> held;
    for (const HitJournal::WriteNote& w : contents.writes) {
        if (std::binary_search(noted.begin(), noted.end(), w.hit, hitBefore)) continue;
        auto [it, added] = held.try_emplace(Write{w.name, w.offset, w.length, w.checksum}, false);
        if (added) it->second = fileHoldsAt(eventFolder / contents.names[w.name], w.offset, w.length, w.checksum);
        if (it->second) out.taken.push_back(w.hit);
    }
    return out;
}

} // namespace velmaro
