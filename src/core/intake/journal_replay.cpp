#include "core/intake/journal_replay.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>

#include "core/link/hit_journal.h"
#include "core/platform/files.h"

namespace velmaro {

namespace {

std::filesystem::path normalFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(folder, ec);
    if (ec) p = folder;
    p = p.lexically_normal();
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    return p;
}

} // namespace

bool sameEventFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    return normalFolder(a) == normalFolder(b);
}

JournalReplay readJournalReplay(const std::filesystem::path& journal, const std::filesystem::path& eventFolder) {
    HitJournal::Contents contents = HitJournal::readAll(journal);
    JournalReplay out;

    // The event each hit was last noted for (an older console's notes name none). The
    // spellings are compared once each, not once per note.
    const std::filesystem::path open = eventFolder.empty() ? std::filesystem::path() : normalFolder(eventFolder);
    std::map<std::string, std::filesystem::path> folders; // spelling -> normal form
    const auto folderOf = [&](const std::string& spelling) -> const std::filesystem::path& {
        auto [it, added] = folders.try_emplace(spelling);
        if (added) it->second = normalFolder(spelling);
        return it->second;
    };
    // A "P" note's file: a full path names its event's folder; a bare name, the open event.
    const auto writeFolder = [](const JournalWrite& w) {
        const std::filesystem::path file(w.file);
        return file.is_absolute() ? file.parent_path().string() : std::string();
    };
    struct Owner {
        TSignalHit hit;
        std::size_t order; // the note's place: the last note wins
        std::string event;
    };
    std::vector<Owner> owners;
    std::size_t order = 0;
    for (const HitJournal::Note& n : contents.taken)
        if (!n.event.empty()) owners.push_back({n.hit, order++, n.event});
    for (const JournalWrite& w : contents.writes)
        if (std::string f = writeFolder(w); !f.empty()) owners.push_back({w.hit, order++, std::move(f)});
    for (const HitJournal::Note& n : contents.logged)
        if (!n.event.empty()) owners.push_back({n.hit, order++, n.event});
    std::stable_sort(owners.begin(), owners.end(), [](const Owner& a, const Owner& b) {
        return hitBefore(a.hit, b.hit) || (a.hit == b.hit && a.order < b.order);
    });
    // The open event's hits (a hit no note names: the first event to take it, this one).
    const auto ownerOf = [&](const TSignalHit& hit) -> const std::filesystem::path* {
        auto it = std::upper_bound(owners.begin(), owners.end(), hit,
                                   [](const TSignalHit& h, const Owner& o) { return hitBefore(h, o.hit); });
        if (it == owners.begin() || !((it - 1)->hit == hit)) return nullptr;
        return &folderOf((it - 1)->event);
    };
    std::map<std::filesystem::path, std::size_t> otherIndex;
    for (const TSignalHit& hit : contents.hits) {
        const std::filesystem::path* owner = ownerOf(hit);
        if (!owner || (!open.empty() && *owner == open)) {
            out.hits.push_back(hit);
            continue;
        }
        auto [it, added] = otherIndex.try_emplace(*owner, out.others.size());
        if (added) out.others.emplace_back(*owner, std::vector<TSignalHit>{});
        out.others[it->second].second.push_back(hit);
    }
    if (eventFolder.empty()) return out;

    // Taken in the open event: noted so (an older console's note: the open event's).
    for (const HitJournal::Note& n : contents.taken)
        if (n.event.empty() || folderOf(n.event) == open) out.taken.push_back(n.hit);
    // Only a hit not noted as taken needs its write checked (a crash between the two
    // notes), and a write is noted once per hit it carries, every note alike: checked once.
    // A file read per note made the replay after whole rewrites cost the file's size per hit.
    std::vector<TSignalHit> noted = out.taken;
    std::sort(noted.begin(), noted.end(), hitBefore);
    using Write = std::tuple<std::string, std::uint64_t, std::uint64_t, std::uint64_t>;
    std::map<Write, bool> held;
    for (const JournalWrite& w : contents.writes) {
        if (std::binary_search(noted.begin(), noted.end(), w.hit, hitBefore)) continue;
        if (const std::string f = writeFolder(w); !f.empty() && folderOf(f) != open) continue; // another event's file
        auto [it, added] = held.try_emplace(Write{w.file, w.offset, w.length, w.checksum}, false);
        if (added) it->second = fileHoldsAt(eventFolder / w.file, w.offset, w.length, w.checksum);
        if (it->second) out.taken.push_back(w.hit);
    }
    return out;
}

} // namespace velmaro
