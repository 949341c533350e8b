#pragma once
// What a restart feeds to the hit intake from the node link's hit journal: the hits for the
// event open at the restart (those it logged before the stop, and those no event took),
// those of them its files already hold (HitIntake::queueReplay), and the hits of other
// events, for their own hitlog.txt only; each with the time the link took it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/link/hits.h"

namespace velmaro {

// Hits of the journal, in journal order, each with when the link took it (`arrivals`, one
// per hit: PC UTC ms; 0: not noted, an older journal's line).
struct JournalHits {
    std::vector<TSignalHit> hits;
    std::vector<std::uint64_t> arrivals;
    void add(const TSignalHit& hit, std::uint64_t arrival) {
        hits.push_back(hit);
        arrivals.push_back(arrival);
    }
};

struct JournalReplay {
    // The open event's, and when the link took each (see JournalHits).
    std::vector<TSignalHit> hits;
    std::vector<std::uint64_t> arrivals;
    // Taken before the stop: noted so, or noted as being written to a file of `eventFolder`
    // that holds what was being written.
    std::vector<TSignalHit> taken;
    // The hits the journal names as another event's (by a "T" or "L" note, or, with none,
    // by a "P" note, or, with none, by the "E" note they come after): that event's folder
    // and its hits. They go to that event's hitlog.txt, never into the open event.
    std::vector<std::pair<std::filesystem::path, JournalHits>> others;
    // The hits the journal names as those of a name that is no event (one that is not a
    // folder directly under CHALLENGES/, or is a symbolic link back to CHALLENGES/ or above
    // it: HitJournal::eventFolder), the name as noted, in journal order. Nothing is written
    // where such a name points: they are set aside as a missing event's.
    std::vector<std::pair<std::string, JournalHits>> outside;
    // The journal's lines that did not read (HitJournal::Contents::skipped).
    std::size_t skipped = 0;
};

// The journal read once; each noted write is checked in its file once, however many hits
// it was noted for, and only where it decides something: a hit not noted as taken, in the
// open event, or one whose only notes are "P" notes naming other events. With an empty
// `eventFolder` (no event open) nothing counts as taken. A hit with several lines (a copy
// a node sent again, written again after its first line failed) goes where its first line
// does, with that line's arrival: each hit goes to exactly one place. With `upTo`, only
// the journal's first `upTo` bytes are read (TSystemInterface::journalLengthAtStart: what
// the last run left).
JournalReplay readJournalReplay(const std::filesystem::path& journal, const std::filesystem::path& eventFolder,
                                std::optional<std::uint64_t> upTo = std::nullopt);

// One folder in the journal's and the console's spellings: `a` and `b` name the same
// folder (compared as absolute, normalised paths, a trailing separator ignored).
bool sameEventFolder(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace velmaro
