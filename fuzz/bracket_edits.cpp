#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "bracket_edit_script.h"
#include "core/bracket/bracket_pages.h"
#include "core/bracket/bracket_pair_commands.h"
#include "core/bracket/final_bracket_file.h"
#include "core/platform/files.h"
#include "core/registration/registry.h"
#include "edit_targets.h"

namespace velmaro::fuzz {

namespace {

constexpr std::int32_t kClassId = 7;
constexpr const char* kClassName = "Класс";

// The inputs of the kept bracket besides the bracket itself: the runs, the next run id and
// the forced winners the official set, kept apart from the bracket's own; and the run id
// the official last tied to each pair (a run deleted from the list is forgotten by both).
struct EditState {
    std::shared_ptr<TFinalBracket> bracket;
    TDragRunMap runs;
    std::int32_t nextRunId = 1;
    TForcedWinners forced;
    std::map<TPairPlace, std::int32_t> tied;
};

// Every existing pair with its place: upper rounds first, then lower.
std::vector<std::pair<TPairPlace, TFinalPair*>> placedPairs(const TFinalBracket& b) {
    std::vector<std::pair<TPairPlace, TFinalPair*>> pairs;
    for (const bool lower : {false, true}) {
        const auto& rounds = lower ? b.lowerRounds : b.upperRounds;
        for (std::size_t r = 0; r < rounds.size(); ++r)
            if (rounds[r])
                for (std::size_t k = 0; k < rounds[r]->pairs.size(); ++k)
                    pairs.push_back({{lower, std::int32_t(r), std::int32_t(k)}, rounds[r]->pairs[k].get()});
    }
    return pairs;
}

std::pair<TPairPlace, TFinalPair*> pickPair(const TFinalBracket& b, std::uint8_t target) {
    const auto pairs = placedPairs(b);
    return pairs.empty() ? std::pair<TPairPlace, TFinalPair*>{} : pairs[target % pairs.size()];
}

TDragRaceItem* pickRun(TDragRunMap& runs, std::uint8_t target) {
    if (runs.empty()) return nullptr;
    return &std::next(runs.begin(), static_cast<std::ptrdiff_t>(target % runs.size()))->second;
}

std::int32_t laneWinner(unsigned v) { return std::array<std::int32_t, 3>{0, 1, -1}[v % 3]; }

// Lane times from the variant bits; the right lane may have none.
void setTimes(TDragRaceItem& run, unsigned v) {
    run.et = {9000 + 10 * std::int32_t(v % 7), 9050 + 10 * std::int32_t((v >> 2) % 5)};
    if (v & 16) run.et[1] = 0;
    run.dirtyTime = {run.et[0] ? run.et[0] + 300 : 0, run.et[1] ? run.et[1] + 250 : 0};
}

// The same run with the racers in the other lanes; with `sameWinner` the winning lane
// follows its racer, else the other racer wins.
void swapLanes(TDragRaceItem& run, bool sameWinner) {
    std::swap(run.racer[0], run.racer[1]);
    std::swap(run.et[0], run.et[1]);
    std::swap(run.dirtyTime[0], run.dirtyTime[1]);
    if (sameWinner && run.winner >= 0) run.winner = 1 - run.winner;
}

void tie(EditState& s, const TPairPlace& place, TFinalPair& pair, TDragRaceItem run) {
    s.runs[run.runId] = run;
    s.tied[place] = run.runId;
    pair.run = std::move(run);
}

// A new run of the pair's racers as its slots hold them now (0 for none).
TDragRaceItem runOfSlots(EditState& s, const TFinalPair& pair) {
    TDragRaceItem run;
    run.runId = s.nextRunId++;
    run.runMode = 1;
    for (int lane = 0; lane < 2; ++lane) run.racer[lane] = pair.racers[lane] ? pair.racers[lane]->number : 0;
    return run;
}

void giveRun(EditState& s, const TPairPlace& place, TFinalPair& pair, unsigned v) {
    TDragRaceItem run = runOfSlots(s, pair);
    run.winner = laneWinner(v >> 1);
    setTimes(run, v);
    if (v & 1) swapLanes(run, true);
    tie(s, place, pair, std::move(run));
}

// The race the official runs next: one of the pairs of two racers without a winner (a pair
// whose run no longer decides it included) gets a run with a winner.
void nextRace(EditState& s, std::uint8_t target, unsigned v) {
    std::vector<std::pair<TPairPlace, TFinalPair*>> ready;
    for (const auto& [place, p] : placedPairs(*s.bracket))
        if (p->winner == -1 && p->racers[0] && p->racers[1] && p->racers[0]->number > 0 && p->racers[1]->number > 0)
            ready.push_back({place, p});
    if (ready.empty()) return;
    const auto& [place, pair] = ready[target % ready.size()];
    TDragRaceItem run = runOfSlots(s, *pair);
    run.winner = std::int32_t(v & 1);
    setTimes(run, v >> 2);
    if (v & 2) swapLanes(run, true);
    tie(s, place, *pair, std::move(run));
}

// The pair's run again under a new id (the old one kept or deleted), or a first run.
void rerun(EditState& s, const TPairPlace& place, TFinalPair& pair, unsigned v) {
    auto it = s.runs.find(pair.run.runId);
    if (pair.run.runId == 0 || it == s.runs.end()) return giveRun(s, place, pair, v);
    TDragRaceItem run = it->second;
    if (v & 4) s.runs.erase(it);
    run.runId = s.nextRunId++;
    run.winner = laneWinner(v);
    tie(s, place, pair, std::move(run));
}

// A restart: the bracket read back from its final_bracket.txt goes on in place of the kept
// one.
void restart(EditState& s) {
    if (std::shared_ptr<TFinalBracket> anew = rebuiltBracket(s.bracket, s.runs)) s.bracket = std::move(anew);
}

// A correction of a run: its winner and times, sometimes a lane's racer number.
void editRun(EditState& s, TDragRaceItem& run, unsigned v) {
    run.winner = laneWinner(v);
    setTimes(run, v >> 1);
    if (v & 16) run.racer[v & 1] = 1 + std::int32_t(v % std::max(1, s.bracket->size));
}

// A pair command of the bracket window; the forced winners it sets or clears and the runs
// it unties are the official's.
void pairCommand(EditState& s, TFinalPair& pair, unsigned v) {
    std::vector<std::pair<std::int32_t, std::int32_t>> before;
    for (const auto& [place, p] : placedPairs(*s.bracket)) before.push_back({p->forceWinner, p->run.runId});
    switch (v % 3) {
    case 0: resetPair(&pair); break;
    case 1: clearPairRunData(&pair); break;
    default: applyTechnicalResult(pair, int((v >> 2) & 1), ((v >> 3) & 1) != 0, "тех."); break;
    }
    std::size_t i = 0;
    for (const auto& [place, p] : placedPairs(*s.bracket)) {
        const auto [forced, runId] = before[i++];
        if (p->run.runId == 0 && runId != 0) s.tied.erase(place);
        if (p->forceWinner == forced) continue;
        if (p->forceWinner == -1)
            s.forced.erase(place);
        else
            s.forced[place] = p->forceWinner;
    }
}

void force(EditState& s, const TPairPlace& place, TFinalPair& pair, std::int32_t slot) {
    pair.forceWinner = slot;
    if (slot == -1)
        s.forced.erase(place);
    else
        s.forced[place] = slot;
}

// A round made on demand that an update took away takes its forced winners and runs with
// it; a run deleted from the list is untied.
void dropGone(EditState& s) {
    const auto pairs = placedPairs(*s.bracket);
    std::set<TPairPlace> places;
    for (const auto& [place, p] : pairs) places.insert(place);
    std::erase_if(s.forced, [&](const auto& f) { return !places.count(f.first); });
    std::erase_if(s.tied, [&](const auto& t) { return !places.count(t.first) || !s.runs.count(t.second); });
}

void applyEdit(EditState& s, BracketEdit e) {
    const unsigned v = e.kind >> 3;
    const auto [place, pair] = pickPair(*s.bracket, e.target);
    TDragRaceItem* run = pickRun(s.runs, e.target);
    switch (e.kind & 7) {
    case 0:
        if (pair) giveRun(s, place, *pair, v);
        break;
    case 1:
        if (run) editRun(s, *run, v);
        break;
    case 2:
        if (v % 4 == 3)
            nextRace(s, e.target, v >> 2);
        else if (run)
            s.runs.erase(run->runId);
        break;
    case 3:
        if (run) swapLanes(*run, (v & 1) != 0);
        break;
    case 4:
        if (pair) force(s, place, *pair, std::int32_t(v & 1));
        break;
    case 5:
        if (v % 4 == 3)
            restart(s);
        else if (pair)
            force(s, place, *pair, -1);
        break;
    case 6:
        if (pair) rerun(s, place, *pair, v);
        break;
    default:
        if (pair) pairCommand(s, *pair, v);
        break;
    }
}

// Names of a bracket's pairs by place ("U3.1", "L0.0") and of what a slot holds.
struct BracketNames {
    const TFinalBracket& b;
    std::map<const TFinalPair*, std::string> pairs;

    explicit BracketNames(const TFinalBracket& bracket) : b(bracket) {
        for (int lower = 0; lower < 2; ++lower) {
            const auto& rounds = lower ? b.lowerRounds : b.upperRounds;
            for (std::size_t r = 0; r < rounds.size(); ++r)
                if (rounds[r])
                    for (std::size_t k = 0; k < rounds[r]->pairs.size(); ++k)
                        pairs[rounds[r]->pairs[k].get()] =
                            (lower ? "L" : "U") + std::to_string(r) + "." + std::to_string(k);
        }
    }
    std::string pair(const TFinalPair* p) const {
        if (!p) return "-";
        auto it = pairs.find(p);
        return it == pairs.end() ? "?" : it->second;
    }
    std::string racer(const TFinalRacer* r) const {
        if (!r) return "-";
        if (r == b.placeholder.get()) return "ph";
        const auto index = r - b.racers.data();
        if (index < 0 || index >= std::ptrdiff_t(b.racers.size())) return "?";
        return "#" + std::to_string(r->number) + "@" + std::to_string(index);
    }
};

std::string pairState(const BracketNames& n, const TFinalPair& p) {
    std::string s = "[" + n.racer(p.racers[0]) + " " + n.racer(p.racers[1]) + "]";
    s += " winner " + std::to_string(p.winner) + " forced " + std::to_string(p.forceWinner) + " series " +
         std::to_string(p.seriesWinner) + " run " + std::to_string(p.run.runId) + "/" + std::to_string(p.run.winner);
    s += " next " + n.pair(p.nextPair) + "/" + std::to_string(p.nextSlot) + " loser " + n.pair(p.loserPair) + "/" +
         std::to_string(p.loserSlot) + " from " + n.pair(p.sourcePairs[0]) + "," + n.pair(p.sourcePairs[1]);
    s += " seeds " + std::to_string(p.seedPos[0]) + "," + std::to_string(p.seedPos[1]) + " notes '" + p.comments[0] +
         "' '" + p.comments[1] + "'";
    return s;
}

std::string racerState(const TFinalRacer& r) {
    return "#" + std::to_string(r.number) + " place " + std::to_string(r.place) + " time " +
           std::to_string(r.timeKey) + " seed " + std::to_string(r.seedIndex);
}

std::string differs(const std::string& what, const std::string& kept, const std::string& anew) {
    return what + ": kept " + kept + " | built anew " + anew;
}

std::string roundsDifference(const TFinalBracket& kept, const TFinalBracket& anew, bool lower) {
    const BracketNames nk(kept), na(anew);
    const auto& rk = lower ? kept.lowerRounds : kept.upperRounds;
    const auto& ra = lower ? anew.lowerRounds : anew.upperRounds;
    if (rk.size() != ra.size()) return differs("round count", std::to_string(rk.size()), std::to_string(ra.size()));
    for (std::size_t r = 0; r < rk.size(); ++r) {
        const std::string name = (lower ? "L" : "U") + std::to_string(r);
        if (!rk[r] != !ra[r]) return differs(name, rk[r] ? "made" : "absent", ra[r] ? "made" : "absent");
        if (!rk[r]) continue;
        if (rk[r]->count != ra[r]->count)
            return differs(name + " pairs", std::to_string(rk[r]->count), std::to_string(ra[r]->count));
        for (std::int32_t k = 0; k < rk[r]->count; ++k) {
            const std::string a = pairState(nk, *rk[r]->pairs[k]), b = pairState(na, *ra[r]->pairs[k]);
            if (a != b) return differs(name + "." + std::to_string(k), a, b);
        }
    }
    return {};
}

// A pair whose run is not the one the official last tied to it: only the official unties a
// run (a pair command, a deletion from the list), never the update.
std::string tiedRunDifference(const EditState& s) {
    const BracketNames n(*s.bracket);
    for (const auto& [place, p] : placedPairs(*s.bracket)) {
        const auto it = s.tied.find(place);
        const std::int32_t tied = it == s.tied.end() ? 0 : it->second;
        if (p->run.runId != tied)
            return n.pair(p) + " " + pairState(n, *p) + ": holds run " + std::to_string(p->run.runId) +
                   ", the official tied run " + std::to_string(tied) + " to it";
    }
    return {};
}

std::string stepDifference(const EditState& s, std::size_t step) {
    std::string d = bracketInvariantFault(*s.bracket);
    if (d.empty()) d = tiedRunDifference(s);
    if (d.empty()) {
        const std::shared_ptr<TFinalBracket> anew = rebuiltBracket(s.bracket, s.runs, &s.forced);
        d = anew ? bracketDifference(*s.bracket, *anew) : "no bracket read back";
    }
    return d.empty() ? d : "after edit " + std::to_string(step) + ": " + d;
}

} // namespace

std::vector<std::int32_t> scatteredSlots(std::int32_t size, std::int32_t seeded, std::uint32_t scatter) {
    if (scatter == 0) return {};
    std::vector<std::int32_t> slots(std::size_t(std::max(size, 0)));
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = std::int32_t(i);
    // A shuffle by a linear congruential sequence: the same slots on every platform.
    std::uint32_t x = scatter * 2654435761u;
    for (std::size_t i = slots.size(); i > 1; --i) {
        x = x * 1664525u + 1013904223u;
        std::swap(slots[i - 1], slots[(x >> 8) % i]);
    }
    slots.resize(std::size_t(std::clamp(seeded, 0, size)));
    return slots;
}

BracketEditScript readBracketEditScript(const std::uint8_t* data, std::size_t size) {
    auto byte = [&](std::size_t i) -> std::uint8_t { return i < size ? data[i] : 0; };
    BracketEditScript script;
    script.type = byte(0) % kBracketTypeCount;
    script.size = 2 << ((byte(1) & 7) % 6);
    script.seeded = byte(2) % (script.size + 1);
    script.slots = scatteredSlots(script.size, script.seeded, byte(1) >> 3);
    for (std::size_t i = 3; i + 1 < size && script.edits.size() < kMaxBracketEdits; i += 2)
        script.edits.push_back({data[i], data[i + 1]});
    return script;
}

std::shared_ptr<TFinalBracket> rebuiltBracket(const std::shared_ptr<TFinalBracket>& kept, const TDragRunMap& runs,
                                              const TForcedWinners* forced) {
    TClassItem cls(kept->classId, kept->title);
    auto keptPage = std::make_shared<TBracketPage>();
    keptPage->classItem = &cls;
    keptPage->classId = cls.id;
    keptPage->bracket = kept;
    const std::string text = finalBracketText({keptPage});

    BracketPages pages;
    auto lock = pages.lockBrackets();
    const std::shared_ptr<TBracketPage> page = pages.addBracketPage(&cls);
    auto findRun = [&](std::int32_t id) {
        auto it = runs.find(id);
        return it == runs.end() ? TDragRaceItem{} : it->second;
    };
    auto findClass = [&](std::int32_t id) { return id == cls.id ? &cls : nullptr; };
    readFinalBracketLines(pages, splitTextLines(text), findRun, findClass);
    std::shared_ptr<TFinalBracket> anew = page->bracket;
    if (!anew) return nullptr;
    anew->classItem = nullptr; // the class record lives only here
    for (std::size_t i = 0; i < anew->racers.size() && i < kept->racers.size(); ++i)
        anew->racers[i].seedIndex = kept->racers[i].seedIndex;
    if (forced)
        for (const auto& [place, p] : placedPairs(*anew)) {
            auto it = forced->find(place);
            p->forceWinner = it == forced->end() ? -1 : it->second;
        }
    anew->update(runs);
    return anew;
}

std::string bracketDifference(const TFinalBracket& kept, const TFinalBracket& anew) {
    if (kept.type != anew.type || kept.size != anew.size)
        return differs("shape", std::to_string(kept.type) + "/" + std::to_string(kept.size),
                       std::to_string(anew.type) + "/" + std::to_string(anew.size));
    for (const bool lower : {false, true})
        if (std::string d = roundsDifference(kept, anew, lower); !d.empty()) return d;
    for (std::size_t i = 0; i < kept.racers.size(); ++i) {
        const std::string a = racerState(kept.racers[i]), b = racerState(anew.racers[i]);
        if (a != b) return differs("slot " + std::to_string(i), a, b);
    }
    if (kept.svg != anew.svg) return "the SVG differs";
    return {};
}

std::string bracketInvariantFault(const TFinalBracket& b) {
    const BracketNames n(b);
    const auto pairs = placedPairs(b);
    // The pairs that send a racer into each pair: its winner's and its loser's way.
    std::map<const TFinalPair*, std::vector<const TFinalPair*>> feeders;
    for (const auto& [place, p] : pairs) {
        if (p->nextPair) feeders[p->nextPair].push_back(p);
        if (p->loserPair && p->loserPair != p->nextPair) feeders[p->loserPair].push_back(p);
    }
    const auto real = [](const TFinalRacer* r) { return r && r->number > 0; };
    const TFinalRacer* ph = b.placeholder.get();
    // A pair without a winning racer still waits, and sends somebody later when it holds
    // somebody. The official's forced winner on an empty slot is his to make sense of: the
    // pairs after it may wait for it or not.
    const auto forcedToNobody = [](const TFinalPair* f) { return f->forceWinner >= 0 && !f->winningRacer(); };
    const auto waits = [&](const TFinalPair* f) { return !f->winningRacer() && f->hasRacers() && !forcedToNobody(f); };
    const auto describe = [&](const TFinalPair* p) { return n.pair(p) + " " + pairState(n, *p); };
    for (const auto& [place, p] : pairs) {
        const std::vector<const TFinalPair*>& from = feeders[p];
        // A slot waits for a racer only while a pair that feeds it waits, or sent the
        // placeholder on (the official's forced winner on a waiting slot).
        if (p->racers[0] == ph || p->racers[1] == ph) {
            if (std::none_of(from.begin(), from.end(), [&](const TFinalPair* f) {
                    return waits(f) || forcedToNobody(f) || f->winningRacer() == ph || f->losingRacer() == ph;
                }))
                return describe(p) + ": waits for a racer no pair will send";
        }
        if (!p->winningRacer()) continue;
        if (p->forceWinner == 0 || p->forceWinner == 1 || p->seriesWinner == 0 || p->seriesWinner == 1) continue;
        if (real(p->racers[0]) && real(p->racers[1])) {
            const TDragRaceItem& run = p->run;
            const std::int32_t a = p->racers[0]->number, c = p->racers[1]->number;
            const bool sameRacers =
                (run.racer[0] == a && run.racer[1] == c) || (run.racer[0] == c && run.racer[1] == a);
            const bool won = run.winner == 0 || run.winner == 1;
            if (run.runId == 0 || !sameRacers || !won || run.racer[run.winner] != p->racers[p->winner]->number)
                return describe(p) + ": won through run " + std::to_string(run.runId) + " of #" +
                       std::to_string(run.racer[0]) + " and #" + std::to_string(run.racer[1]) + ", lane " +
                       std::to_string(run.winner) + " won";
            continue;
        }
        if (p->racers[0] == ph || p->racers[1] == ph)
            return describe(p) + ": won while a slot still waits for its racer";
        for (const TFinalPair* f : from)
            if (waits(f)) return describe(p) + ": won by a bye while " + describe(f) + " still waits";
    }
    return {};
}

std::string firstBracketEditDifference(const BracketEditScript& script) {
    EditState s;
    s.bracket = std::make_shared<TFinalBracket>(script.size, script.type, kClassId, script.seeded, kClassName);
    for (std::int32_t i = 0; i < script.seeded; ++i)
        s.bracket->setRacer(i + 1, kClassId, std::size_t(i) < script.slots.size() ? script.slots[std::size_t(i)] : i);
    s.bracket->update(s.runs);
    if (std::string d = stepDifference(s, 0); !d.empty()) return d;
    for (std::size_t i = 0; i < script.edits.size(); ++i) {
        applyEdit(s, script.edits[i]);
        s.bracket->update(s.runs);
        dropGone(s);
        if (std::string d = stepDifference(s, i + 1); !d.empty()) return d;
    }
    return {};
}

int bracketEdits(const std::uint8_t* data, std::size_t size) {
    const BracketEditScript script = readBracketEditScript(data, size);
    const std::string d = firstBracketEditDifference(script);
    if (d.empty()) return 0;
    std::fprintf(stderr, "bracket type %d, %d slots, %d racers, %zu edits\n%s\n", script.type, script.size,
                 script.seeded, script.edits.size(), d.c_str());
    std::abort();
}

} // namespace velmaro::fuzz
