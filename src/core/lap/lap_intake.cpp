// Hit intake of the single-lane modes, the queues of racers on the course, START and
// NEXT, and the scoreboard output of new laps.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "core/app/scoreboard_controller.h"
#include "core/intake/hit_intake.h"
#include "core/lap/lap_timing.h"
#include "core/platform/numbers.h"
#include "core/platform/operator.h"

namespace velmaro {

namespace {

// Takes timing hits from the single-lane modes (one-gate laps, start-finish and gymkhana),
// classifies each into a race item kind, inserts it into the race item list and gives racer-less
// events a racer, either from the number pending after START or NEXT or from the queues of racers
// on course. processHit runs the steps in a fixed order: classify, drop duplicates, insert, give
// the pending racer, queue or assign, recalculate, show on the scoreboard, then schedule one grid
// refresh and one save per batch through the hit intake. The course and finish queues are kept
// incrementally in tail_, which records how far the list was scanned and the last item seen, so an
// unchanged prefix is extended instead of walked again. A change to any event before the newest
// must drop that state through forgetLapTail.
bool sameRacer(const TRaceItem& a, const TRaceItem& b) { return a.racer == b.racer && a.classId == b.classId; }
bool isStart(const TRaceItem& e) { return e.kind == TRaceItem::STSIG || e.kind == TRaceItem::FRST; }
bool isLapKind(const TRaceItem& e) { return e.kind == TRaceItem::LAP || e.kind == TRaceItem::PLAP; }

// True for every kind that is neither a lap crossing nor a retirement, so starts and any other
// kind end the run of laps and retirements at the list's tail.
bool tailBoundaryKind(const TRaceItem& e) { return !isLapKind(e) && e.kind != TRaceItem::FAIL; }

// With a null source the event gets racer 0 and class -1, the values of an event with no racer.
void takeRacerOf(TRaceItem& e, const TRaceItem* from) {
    e.racer = from ? from->racer : 0;
    e.classId = from ? from->classId : -1;
}

// A line signal of a start gate in start-finish timing (hitKind takes the finish gate).
bool isStartGateHit(TimingMode mode, int node, int signal) {
    return mode == TimingMode::StartFinish && signal != 6 &&
           (signal == 0 || signal == 2 || signal == 7 || signal == 8) && (node == kNodeStart || node == kNodeStart2);
}

} // namespace

// True when the first count items are still the ones last scanned, judged by the identity of the
// item at count-1; a count of 0 is always kept and a list shorter than count never is. Since only
// that one pointer is compared, changes inside the prefix must be reported through forgetLapTail.
bool LapTiming::prefixKept(size_t count, const TRaceItem* last) const {
    if (!raceItems_ || count > raceItems_->size()) return false;
    return count == 0 || (*raceItems_)[count - 1].get() == last;
}

// Brings tail_ up to the end of the list: boundary is the index of the newest non-lap,
// non-retirement event and failsAfter holds the retirements after it. The cached state is reused
// only if the scanned prefix and the boundary item are unchanged; otherwise scanning starts again
// at index 0.
void LapTiming::advanceTail() {
    const TRaceItemList& list = *raceItems_;
    const bool kept = tail_.valid && prefixKept(tail_.scanned, tail_.lastScanned) &&
                      (tail_.boundary == LapTail::kNone || list[tail_.boundary].get() == tail_.boundaryItem);
    if (!kept) { // walked once more from the start
        tail_.valid = true;
        tail_.scanned = 0;
        tail_.boundary = LapTail::kNone;
        tail_.failsAfter.clear();
    }
    // Example: START, LAP, FAIL, START, FAIL gives boundary 3 and only the last FAIL in
    // failsAfter, because the first FAIL was cleared when index 3 was reached.
    for (size_t i = tail_.scanned; i < list.size(); ++i) {
        const TRaceItem& e = *list[i];
        if (tailBoundaryKind(e)) {
            tail_.boundary = i;
            tail_.failsAfter.clear();
        } else if (e.kind == TRaceItem::FAIL) {
            tail_.failsAfter.push_back(&e);
        }
    }
    tail_.scanned = list.size();
    // Kept so the next call can tell whether the item at boundary is still the same object.
    tail_.boundaryItem = tail_.boundary == LapTail::kNone ? nullptr : list[tail_.boundary].get();
    tail_.lastScanned = list.empty() ? nullptr : list.back().get();
}

// The starts of the newest group of starters, newest first: from the newest start back
// to the lap crossing before it. Retirements are passed over, never taken as a start.
// `kept`: take the newest start from what the intake keeps instead of walking back.
std::vector<TRaceItem*> LapTiming::courseGroup(bool kept) {
    std::vector<TRaceItem*> group;
    if (!raceItems_) return group;
    const TRaceItemList& list = *raceItems_;
    size_t from = list.size();
    if (kept) {
        advanceTail();
        from = tail_.boundary;
    } else {
        // The post-decrement leaves from at size_t(-1) when the walk finds no boundary.
        while (from-- > 0)
            if (tailBoundaryKind(*list[from])) break;
    }
    if (from == static_cast<size_t>(-1)) return group;
    // Walks back from the boundary inclusive, collecting starts until the first lap crossing and
    // skipping everything else. Example: LAP, FRST, FAIL, STSIG gives from=3 and the group {STSIG,
    // FRST}, stopping at the LAP.
    for (size_t i = from + 1; i-- > 0;) {
        TRaceItem& e = *list[i];
        if (isStart(e)) group.push_back(&e);
        if (isLapKind(e)) break;
    }
    return group;
}

// The starts of the group whose racer did not retire after them. The list is in time
// order, so the retirements later than a start all lie after the oldest start.
// `kept`: the group came from what the intake keeps (courseGroup(true)).
std::vector<TRaceItem*> LapTiming::stillOnCourse(const std::vector<TRaceItem*>& group, bool kept) const {
    std::vector<TRaceItem*> q;
    if (group.empty()) return q;
    // The smallest start time of the group bounds the backward walk below.
    uint64_t oldest = group.front()->time;
    for (const TRaceItem* s : group) oldest = std::min(oldest, s->time);
    std::vector<const TRaceItem*> retirements;
    // The retirements later than the oldest start: those after the group's newest start
    // are kept by the intake; before it only the group itself is walked.
    size_t walkFrom = raceItems_->size();
    // With kept set, the retirements after the boundary come from tail_.failsAfter and the walk
    // covers only the indices up to the boundary; otherwise the whole list is walked back from its
    // end.
    if (kept) {
        for (const TRaceItem* f : tail_.failsAfter)
            if (f->time > oldest) retirements.push_back(f);
        walkFrom = tail_.boundary + 1;
    }
    for (size_t i = walkFrom; i-- > 0;) {
        const TRaceItem& e = *(*raceItems_)[i];
        // Stops at the first event not later than the oldest start, which holds only because the
        // list is in time order.
        if (e.time <= oldest) break;
        if (e.kind == TRaceItem::FAIL) retirements.push_back(&e);
    }
    // A start is dropped when the same racer and class has a retirement later than it. Example:
    // starts of racer 5 at t=100 and racer 7 at t=200 with a FAIL of racer 5 at t=300 leave only
    // racer 7's start.
    for (TRaceItem* s : group) {
        const bool retired = std::any_of(retirements.begin(), retirements.end(),
                                         [&](const TRaceItem* f) { return f->time > s->time && sameRacer(*f, *s); });
        if (!retired) q.push_back(s);
    }
    return q;
}

// Folds one event into the finish queue: a start joins it, a lap or retirement takes the
// racer's oldest start out.
void LapTiming::foldIntoFinishQueue(TRaceItem& e) {
    if (isStart(e)) {
        finishQueue_.push_back(&e);
    } else if (e.kind == TRaceItem::LAP || e.kind == TRaceItem::FAIL) {
        auto it = std::find_if(finishQueue_.begin(), finishQueue_.end(),
                               [&](const TRaceItem* s) { return sameRacer(*s, e); });
        if (it != finishQueue_.end()) finishQueue_.erase(it);
    }
}

void LapTiming::finishQueueCounted() {
    // Publishes the finish queue's length to the host and to cntOnLane_; every rebuild and advance
    // of the finish queue ends here.
    host_.setOnCourseListCount(static_cast<int>(finishQueue_.size()));
    cntOnLane_ = static_cast<int>(finishQueue_.size());
}

// rebuildFinishQueue for the intake: only the events appended since the last time.
void LapTiming::advanceFinishQueue() {
    // Falls back to a full rebuild when no finish scan was recorded or the prefix it covered has
    // changed.
    if (!tail_.finishValid || !prefixKept(tail_.finishScanned, tail_.finishLast)) {
        rebuildFinishQueue();
        return;
    }
    const TRaceItemList& list = *raceItems_;
    for (size_t i = tail_.finishScanned; i < list.size(); ++i) foldIntoFinishQueue(*list[i]);
    tail_.finishScanned = list.size();
    tail_.finishLast = list.empty() ? nullptr : list.back().get();
    finishQueueCounted();
}

// rebuildCourseQueue for the intake.
void LapTiming::advanceCourseQueue() {
    // Start-finish timing tracks its racers in the finish queue instead of the course queue.
    if (lapMode() == TimingMode::StartFinish) {
        advanceFinishQueue();
        return;
    }
    courseQueue_ = stillOnCourse(courseGroup(true), true);
    cntOnLane_ = static_cast<int>(courseQueue_.size());
}

// The time from the start when the host shows dirty time, otherwise the lap time.
int32_t LapTiming::scoreboardTime(const TRaceItem& e) const { return host_.showDirtyTime() ? e.fromStart : e.lap; }

// Shows the list's last item, which is the new lap only when it was appended; the board type codes
// choose what is shown and the final display state.
void LapTiming::showNewLap(TimingMode mode) {
    TScoreboardController* sb = host_.scoreboard();
    if (!sb || !raceItems_ || raceItems_->empty()) return;
    const TRaceItemList& list = *raceItems_;
    const TRaceItem& newest = *list.back();
    if (mode == TimingMode::LapOneGate) {
        int type = sb->getType();
        std::vector<const TRaceItem*> shown{&newest};
        // These two board types are reset and show only the newest lap; on the others the event
        // before it is shown as well when it is also a LAP.
        if (type == 142 || type == 153) {
            sb->reset(0);
        } else if (list.size() >= 2 && list[list.size() - 2]->kind == TRaceItem::LAP) {
            shown.push_back(list[list.size() - 2].get());
        }
        if (sb->getType() == 156) {
            sb->showResult(1, 1, static_cast<int>(newest.racer), scoreboardTime(newest), 0, 0, 0, 0);
        } else {
            bool dirty = host_.showDirtyTime();
            // With two entries, orders them by the time being shown, so the smaller of the last
            // two times comes first.
            std::stable_sort(shown.begin(), shown.end(), [dirty](const TRaceItem* a, const TRaceItem* b) {
                return dirty ? lessRaceItemFromStart(a, b) : lessRaceItemLap(a, b);
            });
            for (size_t i = 0; i < shown.size(); ++i)
                sb->showResult(1, static_cast<int>(i) + 1, static_cast<int>(shown[i]->racer), scoreboardTime(*shown[i]),
                               0, 0, 0, 0);
        }
        switch (sb->getType()) {
        case 122: break;
        case 118: sb->setDisplayState(0, 3); break;
        case 132:
            sb->showResult(1, 1, static_cast<int>(newest.racer), scoreboardTime(newest), 0, 0, 0, 0);
            sb->setDisplayState(0, -1);
            break;
        default: sb->setDisplayState(0, 0); break;
        }
    } else if (mode == TimingMode::StartFinish) {
        // Boards of type 117 get nothing here; showLastLapsOnScoreboard writes only to that type.
        if (sb->getType() == 117) return;
        sb->showResult(1, 1, static_cast<int>(newest.racer), scoreboardTime(newest), 0, 0, 0, 0);
        int type = sb->getType();
        if (type == 122) return;
        sb->setDisplayState(0, type == 132 ? -1 : 0);
    }
}

// The kind of a hit; nullopt when it is ignored. Moves the start state.
std::optional<uint32_t> LapTiming::hitKind(TimingMode mode, int signal) {
    // Signal 6 is a start signal in every mode and sets the start state to 2, so the next line hit
    // becomes STLIN.
    if (signal == 6) {
        lapStartState_ = 2;
        return TRaceItem::STSIG;
    }
    // Gymkhana accepts signals 0 to 99 except 15 as line hits; the other modes accept only 0, 2, 7
    // and 8.
    bool line = mode == TimingMode::Gymkhana ? (signal >= 0 && signal < 100 && signal != 15)
                                             : (signal == 0 || signal == 2 || signal == 7 || signal == 8);
    if (!line) return std::nullopt;
    // Mode 4 reaches here only with the finish gate (the start gates are decided by the caller).
    if (mode == TimingMode::StartFinish) return TRaceItem::LAP;
    // State 1 (after NEXT) gives FRST, state 2 (after START or a start signal) gives STLIN,
    // otherwise LAP; the state is used up either way.
    uint32_t kind = lapStartState_ == 1 ? TRaceItem::FRST : lapStartState_ == 2 ? TRaceItem::STLIN : TRaceItem::LAP;
    lapStartState_ = 0;
    return kind;
}

// A start gate: FRST or STLIN depending on the start state and a start signal near it.
std::optional<uint32_t> LapTiming::startGateKind(uint64_t time, int racer) {
    uint32_t kind;
    // State 2 gives STLIN at once; with state 1 or a racer carried by the hit, a STSIG that
    // hasKindWithin finds within 5000 of time makes it STLIN, otherwise FRST. A start gate hit
    // with state 0 and no racer is ignored.
    if (lapStartState_ == 2) {
        kind = TRaceItem::STLIN;
    } else if (lapStartState_ == 1 || racer != 0) {
        kind = hasKindWithin(TRaceItem::STSIG, time, 5000) ? TRaceItem::STLIN : TRaceItem::FRST;
    } else {
        return std::nullopt;
    }
    lapStartState_ = 0;
    return kind;
}

// Returns the index where insertRaceItem placed the new item; processHit reads the item back
// through that index.
int LapTiming::insertHit(uint32_t kind, uint64_t time, int racer, int classId) {
    auto item = std::make_unique<TRaceItem>();
    item->racer = static_cast<uint32_t>(racer);
    item->kind = kind;
    item->time = time;
    item->classId = classId;
    return insertRaceItem(std::move(item));
}

// The modes differ in when the pending number is used up. In one-gate laps only a STLIN clears it,
// so the same number keeps going to racer-less FRST and STSIG starts; in start-finish a STLIN
// always clears it and another start clears it unless the start state is 2; gymkhana clears it at
// every start.
void LapTiming::givePendingRacer(TimingMode mode, int index, TRaceItem& e, bool noRacer) {
    if (mode == TimingMode::LapOneGate) {
        if (e.kind == TRaceItem::STLIN) {
            if (noRacer) {
                applyRaceItemRacer(index, pendingRacer_, pendingClass_);
                pendingRacer_ = 0;
            }
        } else if (isStart(e) && noRacer) {
            applyRaceItemRacer(index, pendingRacer_, pendingClass_);
        }
    } else if (mode == TimingMode::StartFinish) {
        if (e.kind == TRaceItem::STLIN) {
            if (noRacer) applyRaceItemRacer(index, pendingRacer_, pendingClass_);
            pendingRacer_ = 0;
        } else if (isStart(e)) {
            if (noRacer) applyRaceItemRacer(index, pendingRacer_, pendingClass_);
            if (lapStartState_ != 2) pendingRacer_ = 0;
        }
    } else if (mode == TimingMode::Gymkhana && isStart(e)) {
        // Overwrites the hit's own racer and class too, even when the hit carried one;
        // applyRaceItemRacer runs only for racer-less hits.
        e.racer = static_cast<uint32_t>(pendingRacer_);
        e.classId = pendingClass_;
        if (noRacer) applyRaceItemRacer(index, pendingRacer_, pendingClass_);
        pendingRacer_ = 0;
    }
}

// Updates the queues after insertion and picks the racer of a racer-less lap: from the course
// rotation in one-gate laps, from the finish queue in start-finish unless transponders are in use,
// and from the event just before in gymkhana.
void LapTiming::queueHit(TimingMode mode, int index, const TRaceItem& e, bool noRacer) {
    switch (e.kind) {
    case TRaceItem::STSIG:
        advanceCourseQueue();
        // Outside gymkhana a start signal is paired with a racer-less STLIN right after it.
        if (mode != TimingMode::Gymkhana) pairSignalWithNextLine(index);
        break;
    case TRaceItem::FRST: advanceCourseQueue(); break;
    case TRaceItem::LAP:
        if (mode == TimingMode::LapOneGate) {
            if (noRacer)
                assignFromCourse(index, true);
            else
                advanceCourseQueue();
        } else if (mode == TimingMode::StartFinish) {
            // assignFromFinish gives the queue's front racer to the lap before folding it, so the
            // fold then removes that racer's start.
            if (noRacer && !host_.transpondersInUse())
                assignFromFinish(index, true);
            else
                advanceFinishQueue();
        } else if (noRacer) {
            assignFromPreviousEvent(index);
        }
        break;
    case TRaceItem::STLIN:
        // A STLIN takes the racer of a STSIG right after it, always in gymkhana and elsewhere only
        // when no number is pending.
        if (mode == TimingMode::Gymkhana || pendingRacer_ == 0) pairLineWithNextSignal(index);
        break;
    default: break;
    }
}

void LapTiming::recalcAfterHit(int index, const TRaceItem& e) {
    // A hit at the end of the list (the usual case) changes only itself and the current
    // flags: recalculated, handed to the results and saved as that much.
    const bool appended = index == eventCount() - 1 && e.kind != TRaceItem::STSIG;
    if (appended)
        recalcAppendedRaceItem(*raceItems_);
    else
        recalcRaceItems(*raceItems_);
}

void LapTiming::refreshAfterHits() {
    // The grid's rows, its cursor (following the last row when it was there) and its
    // paint change once per batch of hits: moving the cursor costs a round trip to the
    // display. Like the file, under this lap timing's own key.
    const std::string file = lapFilePath("lap_single.txt").string();
    // Set before the batch callback runs, so a cursor on the last row at any hit of the batch
    // makes it follow; the callback clears the flag.
    if (!host_.editingNumber() && host_.gridCurrentRow() == eventCount() - 1) gridFollows_ = true;
    intake_.afterHits((file + " grid").c_str(), [this] {
        const int count = eventCount();
        host_.setGridRowCount(count + 1);
        // std::exchange reads and resets the flag in one step, so the next batch starts from
        // false.
        if (std::exchange(gridFollows_, false) && !host_.editingNumber()) host_.setGridCurrentRow(count);
        host_.repaintGrid();
    });
    // Once per batch of hits (see the hit intake), under the file's own path: another
    // lap timing's file in the same batch is written too.
    intake_.afterHits(file.c_str(), [this] { (void)saveLapSingleAfterHits(); });
}

// Returns 0 when the hit is blocked or ignored and 1 when it was taken or was a duplicate.
int LapTiming::processHit(TimingMode mode, int node, int signal, uint64_t time, int racer, int classId) {
    owner_.assertOwner();
    ensureRaceItems();
    // While the host blocks start hits, only a start-finish hit at the finish gate that carries a
    // racer gets through.
    if (host_.blockStDown() && !(mode == TimingMode::StartFinish && node == kNodeFinish && racer != 0)) return 0;

    // Start gates of start-finish timing go through startGateKind and all other hits through
    // hitKind; either may change the start state even when the hit is then found to be a
    // duplicate.
    const std::optional<uint32_t> kind =
        isStartGateHit(mode, node, signal) ? startGateKind(time, racer) : hitKind(mode, signal);
    if (!kind) return 0;
    if (isDuplicateRaceItem(*kind, time)) return 1;

    const int index = insertHit(*kind, time, racer, classId);
    TRaceItem& e = *(*raceItems_)[static_cast<size_t>(index)];
    const bool noRacer = racer == 0;
    givePendingRacer(mode, index, e, noRacer);
    queueHit(mode, index, e, noRacer);
    recalcAfterHit(index, e);
    if (e.kind == TRaceItem::LAP) showNewLap(mode);
    refreshAfterHits();
    return 1;
}

// Clears the board, stops its timing when asked, and writes the pending number as text; START and
// NEXT use it for text boards.
void LapTiming::showPendingOnTextBoard(TScoreboardController& sb, bool stopTiming) {
    sb.reset(1);
    if (stopTiming) sb.stopTiming();
    sb.showText(std::to_string(pendingRacer_), 0, 3, 0, 3, 16);
}

// ---- hit handlers

int LapTiming::processHitLapSingle(int node, int signal, uint64_t time, int racer, int classId) {
    return processHit(TimingMode::LapOneGate, node, signal, time, racer, classId);
}
int LapTiming::processHitStartFinish(int node, int signal, uint64_t time, int racer, int classId) {
    return processHit(TimingMode::StartFinish, node, signal, time, racer, classId);
}
int LapTiming::processHitGymkhana(int node, int signal, uint64_t time, int racer, int classId) {
    return processHit(TimingMode::Gymkhana, node, signal, time, racer, classId);
}

// ---- queues

void LapTiming::rebuildCourseQueue() {
    // The full counterpart of advanceCourseQueue, walking the list back instead of using tail_.
    if (lapMode() == TimingMode::StartFinish) {
        rebuildFinishQueue();
        return;
    }
    courseQueue_ = stillOnCourse(courseGroup());
    cntOnLane_ = static_cast<int>(courseQueue_.size());
}

// Refolds every event from the beginning and records where the scan ended so advanceFinishQueue
// can continue from there; with no list finishValid is false and the queue stays empty.
void LapTiming::rebuildFinishQueue() {
    finishQueue_.clear();
    tail_.finishValid = raceItems_ != nullptr;
    tail_.finishScanned = 0;
    tail_.finishLast = nullptr;
    if (raceItems_) {
        for (const auto& p : *raceItems_) foldIntoFinishQueue(*p);
        tail_.finishScanned = raceItems_->size();
        tail_.finishLast = raceItems_->empty() ? nullptr : raceItems_->back().get();
    }
    finishQueueCounted();
}

// Drops the incremental state by restoring LapTail's defaults; called whenever an event before the
// newest changes.
void LapTiming::forgetLapTail() { tail_ = LapTail{}; }

// Gives the lap at index the racer due next in rotation among the newest group of starters,
// walking back from the event before it; if the walk reaches the start of the list without
// deciding, the lap keeps its racer.
void LapTiming::assignFromCourse(int index, bool kept) {
    TRaceItem* e = getRaceItem(index);
    if (!e) return;
    const std::vector<TRaceItem*> group = courseGroup(kept); // every start of the group, newest first
    const std::vector<TRaceItem*> onCourse = stillOnCourse(group, kept);
    auto isOnCourse = [&](const TRaceItem* s) {
        return std::find(onCourse.begin(), onCourse.end(), s) != onCourse.end();
    };
    for (int i = index - 1; i >= 0; --i) {
        const TRaceItem& p = *(*raceItems_)[static_cast<size_t>(i)];
        if (isLapKind(p)) {
            // The racer who started after the one who made the previous lap; after the
            // newest start comes the oldest again. Retired racers are passed.
            int found = -1;
            for (int k = static_cast<int>(group.size()) - 1; k >= 0; --k)
                if (sameRacer(*group[static_cast<size_t>(k)], p)) {
                    found = k;
                    break;
                }
            // A previous lap whose racer is not in the group leaves the new lap with no racer.
            if (found < 0) {
                takeRacerOf(*e, nullptr);
                return;
            }
            const int n = static_cast<int>(group.size());
            for (int step = 1; step <= n; ++step) {
                // The group is newest first, so stepping down one index moves to the next newer
                // start and index 0 wraps to the oldest. Example: group {C, B, A} with A oldest
                // and the previous lap by A (found=2): step 1 gives B, and step 2 gives C if B
                // retired; with the previous lap by C (found=0), step 1 wraps to index 2, A.
                const TRaceItem* s = group[static_cast<size_t>(((found - step) % n + n) % n)];
                if (isOnCourse(s)) {
                    takeRacerOf(*e, s);
                    return;
                }
            }
            takeRacerOf(*e, nullptr);
            return;
        }
        if (p.kind == TRaceItem::FAIL) continue;
        // Before any previous lap is met, the oldest start still on course is taken, since
        // onCourse keeps the group's newest-first order; an empty onCourse keeps the walk going
        // back.
        if (!onCourse.empty()) {
            takeRacerOf(*e, onCourse.back());
            return;
        }
    }
}

void LapTiming::assignFromFinish(int index, bool kept) {
    TRaceItem* e = getRaceItem(index);
    if (!e) return;
    // First in, first out: the lap goes to the oldest queued start, or to no racer when the queue
    // is empty; the queue update that follows folds this lap and removes that start.
    takeRacerOf(*e, finishQueue_.empty() ? nullptr : finishQueue_.front());
    if (kept)
        advanceFinishQueue();
    else
        rebuildFinishQueue();
}

void LapTiming::assignFromPreviousEvent(int index) {
    TRaceItem* e = getRaceItem(index);
    if (!e) return;
    // When getRaceItem returns null for the previous index, the racer is cleared.
    takeRacerOf(*e, getRaceItem(index - 1));
}

void LapTiming::pairSignalWithNextLine(int index) {
    TRaceItem* signal = getRaceItem(index);
    TRaceItem* next = getRaceItem(index + 1);
    // Copies only from a STLIN without a racer, so the signal's racer becomes 0 and it takes that
    // line's class.
    if (signal && next && next->kind == TRaceItem::STLIN && next->racer == 0) takeRacerOf(*signal, next);
}

void LapTiming::pairLineWithNextSignal(int index) {
    TRaceItem* line = getRaceItem(index);
    TRaceItem* next = getRaceItem(index + 1);
    // The line takes the racer and class of a start signal right after it.
    if (line && next && next->kind == TRaceItem::STSIG) takeRacerOf(*line, next);
}

// ---- START and NEXT

int LapTiming::askLapRacerNumber(int number) {
    // Cleared first, so a cancelled query leaves nothing pending and returns -1.
    pendingRacer_ = 0;
    pendingClass_ = -1;
    if (number == 0) {
        std::string text;
        if (!op_.inputQuery("Задать номер", "Номер", text)) return -1;
        // Text that does not parse as an integer in range gives 0.
        number = static_cast<int>(parseIntegerInRange(text, 0, 2147483647).value_or(0));
    }
    if (LapRegistry* reg = host_.registry()) {
        // A racer with exactly one class gets it; with two or more, pickRacerClass chooses and no
        // choice leaves -1; an unknown number keeps class -1.
        if (std::optional<LapRacerInfo> racer = reg->findRacer(static_cast<uint32_t>(number))) {
            if (racer->classIds.size() == 1) {
                pendingClass_ = racer->classIds.front();
            } else if (racer->classIds.size() >= 2) {
                if (std::optional<int32_t> id = pickRacerClass(*racer)) pendingClass_ = *id;
            }
        }
    }
    // The number is kept even when the registry does not know it.
    pendingRacer_ = number;
    return 0;
}

void LapTiming::lapNext(int number) {
    owner_.assertOwner();
    // NEXT: state 1 makes the next line hit FRST, and a start gate hit FRST or STLIN, with the
    // asked number pending.
    lapStartState_ = 1;
    pendingRacer_ = 0;
    (void)askLapRacerNumber(number);
    TScoreboardController* sb = host_.scoreboard();
    if (pendingRacer_ == 0 || !sb) return;
    switch (sb->getType()) {
    case 120: showPendingOnTextBoard(*sb, true); break;
    case 122: showPendingOnTextBoard(*sb, false); break;
    case 117:
    case 118: break;
    default:
        sb->reset(1);
        sb->showResult(1, 1, pendingRacer_, 0, 0, 0, 0, 0);
        sb->setDisplayState(0, 2);
        break;
    }
}

int LapTiming::lapStart(int number) {
    owner_.assertOwner();
    // START: state 2 makes the next line or start gate hit STLIN.
    lapStartState_ = 2;
    // A given number that differs from the pending one replaces it without asking; the same number
    // keeps the class already chosen.
    if (number != 0 && number != pendingRacer_) {
        // A racer reported at the start line brings his own (first) class.
        pendingClass_ = -1;
        if (LapRegistry* reg = host_.registry())
            if (auto racer = reg->findRacer(static_cast<uint32_t>(number)); racer && !racer->classIds.empty())
                pendingClass_ = racer->classIds.front();
        pendingRacer_ = number;
    }
    // With nothing pending the number is asked for; cancelling returns -1 and leaves the start
    // state at 2.
    if (pendingRacer_ == 0) {
        if (askLapRacerNumber(number) == -1) return -1;
        TScoreboardController* sb = host_.scoreboard();
        if (sb && sb->getType() == 120) showPendingOnTextBoard(*sb, true);
    }
    TScoreboardController* sb = host_.scoreboard();
    if (sb) {
        int type = sb->getType();
        if (type == 120 || type == 122) sb->startTiming();
    }
    return 0;
}

void LapTiming::applyRaceItemRacer(int index, int racer, int classId) {
    TRaceItem* e = getRaceItem(index);
    if (!e) return;
    e->racer = static_cast<uint32_t>(racer);
    e->classId = classId;
    // Class -2 means look the class up: the racer is found in the registry by number, one class is
    // taken, several go to pickRacerClass, and an unknown racer or no choice leaves -1.
    if (classId == -2) {
        e->classId = -1; // a class that cannot be read is no class, never the "ask" marker
        LapRegistry* reg = host_.registry();
        std::optional<LapRacerInfo> found;
        if (reg) {
            for (const LapRacerInfo& r : reg->racers())
                if (r.number == static_cast<uint32_t>(racer)) {
                    found = r;
                    break;
                }
        }
        if (found) {
            if (found->classIds.size() == 1)
                e->classId = found->classIds.front();
            else if (found->classIds.size() >= 2)
                e->classId = pickRacerClass(*found).value_or(-1);
        }
    }
    // A start signal passes its racer and class to a start event right after it, which becomes a
    // STLIN.
    if (e->kind == TRaceItem::STSIG) {
        TRaceItem* next = getRaceItem(index + 1);
        if (next && (next->kind == TRaceItem::STLIN || next->kind == TRaceItem::FRST)) {
            next->racer = e->racer;
            next->classId = e->classId;
            next->kind = TRaceItem::STLIN;
        }
    }
    // An event before the newest changed (this one, or the one after it above).
    if (static_cast<size_t>(index) + 1 != raceItems_->size()) forgetLapTail();
}

// Applies the racer, rebuilds the finish queue in full in start-finish timing, and ends the change
// with finishLapChange.
void LapTiming::setRaceItemRacer(int index, int racer, int classId) {
    if (!getRaceItem(index)) return;
    applyRaceItemRacer(index, racer, classId);
    if (lapMode() == TimingMode::StartFinish) rebuildFinishQueue();
    finishLapChange();
}

// ---- scoreboard texts

std::string formatLapTime(int32_t ms) {
    // Milliseconds as m:ss.mmm with a leading minus for negative values; widened to 64 bits so
    // negating INT32_MIN cannot overflow. Example: 83456 gives 1:23.456 and -5 gives -0:00.005.
    int64_t v = ms;
    bool negative = v < 0;
    if (negative) v = -v;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%d:%02d.%03d", negative ? "-" : "", static_cast<int>(v / 60000),
                  static_cast<int>(v % 60000 / 1000), static_cast<int>(v % 1000));
    return buf;
}

// Orderings by lap time and by time from start, used by showNewLap's stable_sort.
bool lessRaceItemLap(const TRaceItem* a, const TRaceItem* b) { return a->lap < b->lap; }
bool lessRaceItemFromStart(const TRaceItem* a, const TRaceItem* b) { return a->fromStart < b->fromStart; }

// For board type 117 only: the five newest LAP events, newest first, one per line as racer number
// and time, padded with lines of 13 spaces so the text always has five lines.
void LapTiming::showLastLapsOnScoreboard() {
    TScoreboardController* sb = host_.scoreboard();
    if (!sb || sb->getType() != 117) return;
    std::vector<const TRaceItem*> laps;
    if (raceItems_)
        for (size_t i = raceItems_->size(); i-- > 0 && laps.size() < 5;)
            if ((*raceItems_)[i]->kind == TRaceItem::LAP) laps.push_back((*raceItems_)[i].get());
    const bool dirty = host_.showDirtyTime();
    std::string text;
    for (size_t i = 0; i < 5; ++i) {
        if (i < laps.size()) {
            char num[32];
            // %2d pads one-digit racer numbers to two columns so the lines stay aligned.
            std::snprintf(num, sizeof num, "%2d ", static_cast<int>(laps[i]->racer));
            text += num;
            text += formatLapTime(dirty ? laps[i]->fromStart : laps[i]->lap);
            text += " \r\n";
        } else {
            text += std::string(13, ' ') + "\r\n";
        }
    }
    sb->showText(text, 0, 0, 0, 3, 13);
}

} // namespace velmaro
