/*
 * Accepts timing hits for two-lane runs. handleHit drops hits that cannot be taken, records a
 * green start signal, or asks the placer for the current mode which lane list and hit type the hit
 * gets; a placer returns nullopt to refuse. finishAcceptedHit then appends the hit, grows the
 * run's grid block, recalculates the run, updates the scoreboards and reports the winner once. It
 * collects changed runs in batchRuns_ so that the hit intake saves them after the batch. The
 * public add*Hit methods only pick the handler.
 */
#include "core/drag/drag_hits.h"

#include <algorithm>
#include <optional>

#include "core/drag/drag_file.h"
#include "core/drag/drag_host.h"
#include "core/drag/drag_runs.h"
#include "core/drag/drag_scoreboard.h"
#include "core/drag/drag_selection.h"
#include "core/intake/hit_intake.h"

namespace velmaro {

namespace {

// Node numbers the placers turn into hit types; placeDragHit and placeRollersHit refuse any other
// node.
constexpr int kNodeStart = 1;
constexpr int kNodeFinish = 2;
constexpr int kNodeSpeedTrap = 4;
constexpr int kNode60ft = 5;

using Handler = DragRuns::Handler;
using Placement = DragRuns::Placement;

} // namespace

// The run a hit goes to: the current run; a hit fed from the hit log's "Вкл. в расчет"
// goes to the run selected in the grid when one is.
std::optional<size_t> DragRuns::targetRun(int source) const {
    // A selection that is -1 or out of range falls back to the current run instead of refusing the
    // hit.
    if (source == HIT_FROM_LOG_SELECTED && selectedRun_ != -1 && isValidRunIndex(selectedRun_))
        return static_cast<size_t>(selectedRun_);
    // currentRun_ is range-checked as well; nullopt makes handleHit refuse the hit.
    if (isValidRunIndex(currentRun_)) return static_cast<size_t>(currentRun_);
    return std::nullopt;
}

int32_t DragRuns::launchWindow() const {
    return host_.proStartSignal() ? PRO_LAUNCH_WINDOW_MS : COMMON_LAUNCH_WINDOW_MS;
}

// Only the plain left and right signals give a lane; combined start signals give -1, which the
// parallel and lap placers refuse.
static int laneBySignal(int signal) {
    if (signal == SIG_LEFT) return LANE_LEFT;
    if (signal == SIG_RIGHT) return LANE_RIGHT;
    return -1;
}

// ---- lane and hit type per handler; nullopt = refused

std::optional<DragRuns::Placement> DragRuns::placeDragHit(const TDragRaceItem& run, int node, int signal, uint64_t time,
                                                          int source) const {
    Placement p;
    // Drag also accepts the combined start signals, mapping each to its side.
    if (signal == SIG_LEFT || signal == SIG_COMB_START_LEFT)
        p.lane = LANE_LEFT;
    else if (signal == SIG_RIGHT || signal == SIG_COMB_START_RIGHT)
        p.lane = LANE_RIGHT;
    else
        return std::nullopt;

    switch (node) {
    case kNodeStart: p.type = HIT_TYPE_RT; break;
    case kNodeFinish: p.type = HIT_TYPE_ET; break;
    case kNodeSpeedTrap: p.type = HIT_TYPE_SPEED; break;
    case kNode60ft: p.type = HIT_TYPE_60FEET; break;
    default: return std::nullopt;
    }

    // A hit fed from the log for the selected run skips both checks below, so it may add a second
    // hit of a type or land inside the block timeout.
    const auto& hits = run.hits[p.lane];
    if (source != HIT_FROM_LOG_SELECTED) {
        if (hasHitOfType(hits, p.type)) return std::nullopt;
        // RT hits skip the block timeout, so an RT is refused here only as a duplicate.
        if (p.type != HIT_TYPE_RT && isWithinBlockTimeout(hits, time)) return std::nullopt;
    }
    // The startTime > window test keeps the unsigned subtraction from wrapping. Example: startTime
    // 10000 and window 500 give a limit of 9500, so an RT at 9400 is refused and one at 9500 is
    // kept.
    if (p.type == HIT_TYPE_RT && source == HIT_FROM_DEVICE && run.startTime != 0) {
        const uint64_t window = static_cast<uint64_t>(launchWindow());
        // Earlier than one launch window before the start signal: not a launch of this run.
        if (run.startTime > window && time < run.startTime - window) return std::nullopt;
    }
    return p;
}

// Signal plays no part. Qualification uses only the left lane, with RT from the start node and ET
// from the finish node. A final puts start-node hits as left ET and finish-node hits as right ET.
static std::optional<Placement> placeRollersHit(const TDragRaceItem& run, int node) {
    Placement p;
    if (run.runMode == RUN_MODE_QUALIFICATION) {
        if (node == kNodeStart)
            p = {LANE_LEFT, HIT_TYPE_RT};
        else if (node == kNodeFinish)
            p = {LANE_LEFT, HIT_TYPE_ET};
        else
            return std::nullopt;
    } else if (run.runMode == RUN_MODE_FINAL) {
        if (node == kNodeStart)
            p = {LANE_LEFT, HIT_TYPE_ET};
        else if (node == kNodeFinish)
            p = {LANE_RIGHT, HIT_TYPE_ET};
        else
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Duplicates are refused whatever the source, and there is no block timeout here.
    if (hasHitOfType(run.hits[p.lane], p.type)) return std::nullopt;
    return p;
}

// The signal's lane takes RT first, then ET.
static std::optional<Placement> placeParallelHit(TDragRaceItem& run, int signal, bool mode8) {
    const int own = laneBySignal(signal);
    if (own < 0) return std::nullopt;
    auto& ownList = run.hits[own];
    auto& otherList = run.hits[1 - own];
    if (ownList.empty()) return Placement{own, HIT_TYPE_RT};
    if (!hasHitOfType(ownList, HIT_TYPE_ET)) return Placement{own, HIT_TYPE_ET};
    // In mode 8 a lane stops at RT plus one ET, and later hits are refused.
    if (mode8) return std::nullopt;
    // A new finish: the earlier finishes of this lane, and the other lane's finishes at
    // the same positions, become laps.
    for (size_t i = ownList.size(); i-- > 0;) {
        if (ownList[i].type != HIT_TYPE_ET) continue;
        ownList[i].type = HIT_TYPE_PLAP;
        if (i < otherList.size() && otherList[i].type == HIT_TYPE_ET) otherList[i].type = HIT_TYPE_PLAP;
    }
    return Placement{own, HIT_TYPE_ET};
}

static std::optional<Placement> placeCrossoverLapHit(const TDragRaceItem& run, int signal) {
    const int own = laneBySignal(signal);
    if (own < 0) return std::nullopt;
    const int other = 1 - own;
    const auto& ownList = run.hits[own];
    const auto& otherList = run.hits[other];
    const bool ownSet = run.racer[own] != 0;
    const bool otherSet = run.racer[other] != 0;

    // racer != 0 marks a lane with a racer. With only the other racer set, every hit finishes the
    // other lane.
    if (ownSet && otherSet && ownList.empty()) return Placement{own, HIT_TYPE_RT};
    if (ownSet && !otherSet) return Placement{own, ownList.empty() ? HIT_TYPE_RT : HIT_TYPE_PLAP};
    if (!ownSet && otherSet) return Placement{other, HIT_TYPE_ET};
    if (ownList.empty()) return std::nullopt;
    // With both racers set or neither, the own lane's last hit decides: after RT a lap on the own
    // lane, after a lap a finish for the other lane.
    switch (ownList.back().type) {
    case HIT_TYPE_RT: return Placement{own, HIT_TYPE_PLAP};
    case HIT_TYPE_PLAP: return Placement{other, HIT_TYPE_ET};
    case HIT_TYPE_ET:
        if (otherList.empty()) return std::nullopt;
        if (otherList.back().type == HIT_TYPE_PLAP) {
            // Example: own lane [RT, PLAP, ET] and other lane [RT, PLAP] give the other lane its
            // ET. An other lane of four hits ending in PLAP gives the own lane a lap instead.
            if (otherList.size() < ownList.size()) return Placement{other, HIT_TYPE_ET};
            return Placement{own, HIT_TYPE_PLAP};
        }
        return std::nullopt;
    default: return std::nullopt;
    }
}

static std::optional<Placement> placeHeadOnLapHit(const TDragRaceItem& run, int signal) {
    const int own = laneBySignal(signal);
    if (own < 0) return std::nullopt;
    const int other = 1 - own;
    const auto& ownList = run.hits[own];
    const auto& otherList = run.hits[other];
    const bool ownSet = run.racer[own] != 0;
    const bool otherSet = run.racer[other] != 0;

    // Head-on: a lane alone with a racer takes RT, then ET. With only the other racer set, each
    // hit is a lap for the other lane.
    if (ownSet && otherSet && ownList.empty()) return Placement{own, HIT_TYPE_RT};
    if (ownSet && !otherSet) return Placement{own, ownList.empty() ? HIT_TYPE_RT : HIT_TYPE_ET};
    if (!ownSet && otherSet) return Placement{other, HIT_TYPE_PLAP};
    if (ownList.empty()) return std::nullopt;
    // After the own lane's RT the other lane gets a lap. After a lap, the other lane gets laps
    // while it is shorter, else the own lane finishes. A last ET is refused.
    switch (ownList.back().type) {
    case HIT_TYPE_RT: return Placement{other, HIT_TYPE_PLAP};
    case HIT_TYPE_PLAP:
        if (otherList.size() < ownList.size()) return Placement{other, HIT_TYPE_PLAP};
        return Placement{own, HIT_TYPE_ET};
    default: return std::nullopt;
    }
}

// ---- the tail

void DragRuns::adjustGridRows(size_t index) {
    TDragRaceItem& run = runs_[index];
    // A block is two rows plus one per hit of the longer lane; lanes of 3 and 1 hits give 5 rows.
    const int32_t rows = 2 + static_cast<int32_t>(std::max(run.hits[0].size(), run.hits[1].size()));
    if (rows == run.gridRows) return;
    const int32_t diff = rows - run.gridRows;
    DragHost& host = host_;
    // The grid total and the first row of every later run shift by the same difference, keeping
    // the blocks contiguous.
    host.setGridRowCount(host.gridRowCount() + diff);
    run.gridRows = rows;
    for (size_t i = index + 1; i < runs_.size(); ++i) runs_[i].gridRow += diff;
}

void DragRuns::showLanes(std::initializer_list<int> lanes) {
    // runSelector 0 makes sendRunToScoreboards show the last run of the list, with time and speed.
    for (int lane : lanes) sendRunToScoreboards(1, 1, 0, lane, 0, 0);
}

void DragRuns::updateScoreboards(Handler handler, const TDragRaceItem& run, const std::optional<Placement>& hit,
                                 int signal) {
    switch (handler) {
    case Handler::Drag:
        // Drag start signal: both lanes are shown only once either lane has a reaction time.
        // Combined start signals show nothing.
        if (!hit) {
            if (run.rt[0] != 0 || run.rt[1] != 0) showLanes({LANE_LEFT, LANE_RIGHT});
        } else if (signal == SIG_LEFT) {
            showLanes({LANE_LEFT});
        } else if (signal == SIG_RIGHT) {
            showLanes({LANE_RIGHT});
        }
        break;
    case Handler::Rollers:
        if (hit && hit->type == HIT_TYPE_ET)
            sendRunToScoreboards(run.et[LANE_LEFT] != 0 ? 1 : 0, 0, 0, LANE_LEFT, 0, 0);
        break;
    case Handler::Parallel:
    case Handler::Crossover:
        if (hit && hit->type == HIT_TYPE_ET) {
            // Both lanes are shown, the signal's lane first, even when the crossover placer
            // credited the finish to the other lane.
            if (signal == SIG_LEFT)
                showLanes({LANE_LEFT, LANE_RIGHT});
            else
                showLanes({LANE_RIGHT, LANE_LEFT});
        }
        break;
    case Handler::HeadOn:
        if (hit && hit->type == HIT_TYPE_ET) showLanes({signal == SIG_LEFT ? LANE_LEFT : LANE_RIGHT});
        break;
    }
}

// Everything after the hit was placed (hit == nullopt: a start signal).
void DragRuns::finishAcceptedHit(Handler handler, size_t index, const std::optional<Placement>& hit, int signal,
                                 uint64_t time, int source) {
    DragHost& host = host_;
    // A start signal appends nothing, so the grid rows cannot change.
    if (hit) {
        TLineHit lineHit;
        lineHit.type = hit->type;
        lineHit.time = time;
        runs_[index].hits[hit->lane].push_back(lineHit);
        adjustGridRows(index);
    }
    // Device hits move the cursor; log hits for the current run move it only in drag racing.
    const bool moveCursor = source == HIT_FROM_DEVICE || (handler == Handler::Drag && source == HIT_FROM_LOG_CURRENT);
    if (moveCursor) host.gridCursorToLastRow();

    TDragRaceItem& run = runs_[index];
    // Recalculating first lets the scoreboards and the winner check see the new hit.
    run.recalculate(host_);
    updateScoreboards(handler, run, hit, signal);

    // The start node hears the winner of a run once, even if a later change moves it.
    const bool reports = source == HIT_FROM_DEVICE || (handler == Handler::Drag && source == HIT_FROM_LOG_CURRENT);
    // winnerReported latches at 1, so a later change of winner sends nothing.
    if (reports && run.winnerReported == 0 && run.winner != -1) {
        run.winnerReported = 1;
        host.sendWinner(run.winner);
    }
    host.refreshActivePage();
    // Once per batch of hits, after the last: drag.txt saved (the runs the batch marked),
    // the results thread told (of the one run changed, or of all when several were), the
    // grid repainted.
    markRunChanged(index);
    // Each run enters the batch once. When the batch holds only this run, commit tells the results
    // thread of it alone.
    if (std::find(batchRuns_.begin(), batchRuns_.end(), index) == batchRuns_.end()) batchRuns_.push_back(index);
    host_.hitIntake().afterHits("drag.txt", [this] {
        // The vector is moved out and cleared before commit, so runs changed afterwards start a
        // new batch.
        const std::vector<size_t> runs = std::move(batchRuns_);
        batchRuns_.clear();
        commit(SaveScope::MarkedRuns, runs);
    });
}

int DragRuns::handleHit(Handler handler, int node, int signal, uint64_t time, int source, bool mode8) {
    // While drag.txt is unread no run is in memory, and none may be made: the hit stays in
    // the hit log alone.
    if (dragFileUnread()) return 0;
    const std::optional<size_t> target = targetRun(source);
    if (host_.blockStDown()) return 0;
    if (!target) return 0;
    TDragRaceItem& run = runs_[*target];
    if (handler == Handler::Drag && run.runId == 0) return 0;
    // Returning 0 leaves these signals to the intake.
    if (signal >= 100) // remote commands, handled by the hit intake itself
        return 0;
    if ((handler == Handler::Parallel || handler == Handler::Crossover || handler == Handler::HeadOn) &&
        signal == SIG_STAGE_RELEASE)
        return 0;
    // In mode 8 a finish-node hit counts for the right lane, whatever signal it carries.
    if (handler == Handler::Parallel && mode8 && node == kNodeFinish) signal = SIG_RIGHT;

    if (signal == SIG_GREEN) {
        // Only the first green sets startTime; it then goes through finishAcceptedHit like a hit,
        // so it is recalculated, shown and saved.
        if (run.startTime != 0) return 0;
        run.startTime = time;
        finishAcceptedHit(handler, *target, std::nullopt, signal, time, source);
        return 1;
    }

    std::optional<Placement> placement;
    switch (handler) {
    case Handler::Drag: placement = placeDragHit(run, node, signal, time, source); break;
    case Handler::Rollers: placement = placeRollersHit(run, node); break;
    case Handler::Parallel: placement = placeParallelHit(run, signal, mode8); break;
    case Handler::Crossover: placement = placeCrossoverLapHit(run, signal); break;
    case Handler::HeadOn: placement = placeHeadOnLapHit(run, signal); break;
    }
    // 1 means accepted and 0 refused. placeParallelHit retypes hits only on the path that returns
    // a placement, so a refusal changes nothing.
    if (!placement) return 0;
    finishAcceptedHit(handler, *target, placement, signal, time, source);
    return 1;
}

bool hasHitOfType(const std::vector<TLineHit>& hits, int32_t type) {
    return std::any_of(hits.begin(), hits.end(), [type](const TLineHit& h) { return h.type == type; });
}

bool DragRuns::isWithinBlockTimeout(const std::vector<TLineHit>& hits, uint64_t time) const {
    // Seconds become ms. A time before the RT wraps to a negative value and counts as within.
    // Example: a 2 s timeout and an RT at 5000 refuse a hit at 6800 but accept one at 7100.
    const int64_t window = static_cast<int64_t>(host_.blockFinishTimeout()) * 1000;
    return std::any_of(hits.begin(), hits.end(), [&](const TLineHit& h) {
        return h.type == HIT_TYPE_RT && static_cast<int64_t>(time - h.time) <= window;
    });
}

int DragRuns::addDragHit(int node, int signal, uint64_t time, int source) {
    return handleHit(Handler::Drag, node, signal, time, source, false);
}

int DragRuns::addRollersHit(int node, int signal, uint64_t time, int source) {
    return handleHit(Handler::Rollers, node, signal, time, source, false);
}

int DragRuns::addParallelHit(int node, int signal, uint64_t time, int source, int mode8) {
    // Any nonzero mode8 selects mode 8.
    return handleHit(Handler::Parallel, node, signal, time, source, mode8 != 0);
}

int DragRuns::addCrossoverLapHit(int node, int signal, uint64_t time, int source) {
    return handleHit(Handler::Crossover, node, signal, time, source, false);
}

int DragRuns::addHeadOnLapHit(int node, int signal, uint64_t time, int source) {
    return handleHit(Handler::HeadOn, node, signal, time, source, false);
}

} // namespace velmaro
