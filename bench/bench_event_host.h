#pragma once
// The window's side of the hit slices for the benchmarks that run them, the link's queue
// they take hits from, and their one command-line option.
#include <cstdlib>
#include <deque>
#include <string_view>

#include "ui/link/system_events.h"

namespace velmaro::bench {

// The node link as a queue the benchmark fills.
class QueueLink : public ui::SystemEventLink {
public:
    std::deque<TSignalHit> queue;
    std::size_t hitCount() override { return queue.size(); }
    bool tryPopHit(TSignalHit& h) override {
        if (queue.empty()) return false;
        h = queue.front();
        queue.pop_front();
        return true;
    }
    void hitsLogged(const std::vector<TSignalHit>&) override {}
    bool journalOutgrows(std::size_t) override { return false; }
    void disarmAutoStart() override {}
    std::array<std::uint8_t, CHANNEL_COUNT> channelLevels() override { return {}; }
};

// The number given as "<name>N" on the command line ("--reps=3"), else `fallback`.
inline int intOption(int argc, char** argv, std::string_view name, int fallback) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with(name)) return std::atoi(argv[i] + name.size());
    return fallback;
}

// The window's side of the hit slices: no start armed, no Block ST, a new console's mode.
class IdleEventHost : public ui::SystemEventHost {
public:
    bool startArmed() override { return false; }
    void setStartArmed(bool) override {}
    void releaseBlockSt() override {}
    void trackCommand(int, bool) override {}
    void showStartGiven() override {}
    void setChannelLevels(const std::array<std::uint8_t, CHANNEL_COUNT>&) override {}
    int racerNumberByTag(int tag) override { return tag; }
    unsigned raceMode() override { return 1; }
    void setRacerAtStart(int) override {}
};

} // namespace velmaro::bench
