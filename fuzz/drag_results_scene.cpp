/*
 * Drives a drag event through single edits and, after each one, checks a kept DragResultsModel
 * against a whole rebuild of the same inputs. Run edits change runs_ in place. Registry edits go
 * through publishRegistry, which swaps options_.registry for a new snapshot and may set
 * wholeNext_. Bracket edits change pages_ under its bracket lock. rebuild works out which run
 * indices changed, passes them to the kept model, builds the same inputs whole with
 * TDragResultsCntr::buildResults, and reports any difference as text through dragResultsText and
 * firstDifference.
 */
#include "drag_results_scene.h"

#include <algorithm>
#include <cstdio>

namespace velmaro::fuzz {

namespace {

// Compares both class maps, the grid width, rank and the four documents. dragResultsText prints no
// rank, so two views that differ only there give equal texts and an empty firstDifference.
bool sameView(const TDragResultsView& a, const TDragResultsView& b) {
    return a.resultsByClass == b.resultsByClass && a.qualByClass == b.qualByClass && a.maxAttempts == b.maxAttempts &&
           a.rank == b.rank && a.allDragResults == b.allDragResults && a.practiceResults == b.practiceResults &&
           a.qualResults == b.qualResults && a.raceResults == b.raceResults;
}

} // namespace

DragEditScene::DragEditScene(int classes, int racers) : classes_(classes), racers_(racers) {
    for (int c = 1; c <= classes; ++c) {
        base_.classes.emplace_back(c, "Class " + std::to_string(c));
        // Only class 2 gets a breakout limit (95); every other class has 0.
        base_.classes.back().breakoutLimit = c == 2 ? 95 : 0;
    }
    for (int n = 1; n <= racers; ++n) {
        TRacerItem r(static_cast<std::uint32_t>(n));
        r.name = "Racer " + std::to_string(n);
        r.classIds = {1 + n % classes};
        // With 3 classes, racer 7 is in class 1 + 7 % 3 = 2 and, as a seventh, also in 1 + 8 % 3 =
        // 3. With one class the second entry would repeat the first, so it is skipped.
        if (n % 7 == 0 && classes > 1) r.classIds.push_back(1 + (n + 1) % classes);
        base_.racers.push_back(std::move(r));
    }
    // The first snapshot is the unedited base_; publishRegistry compares each later snapshot with
    // the one stored here.
    options_.registry = std::make_shared<const TRegistrySnapshot>(base_);
    // The kept model is given pages_, the same bracket pages the whole rebuild reads.
    model_ = std::make_unique<DragResultsModel>(pages_);
    (void)rebuild();
}

// std::vector::at throws std::out_of_range for an index past the end.
TDragRaceItem& DragEditScene::editRun(std::size_t run) { return runs_.at(run); }

std::int32_t DragEditScene::firstClassOf(std::int32_t racer) const {
    // Numbers 0 and below are never looked up. An unregistered number such as racers + 1, or a
    // racer left with no class after removals, gives -1. The current snapshot is read, so a moved
    // racer's new class is used.
    const TRacerItem* r = racer > 0 ? options_.registry->findRacer(static_cast<std::uint32_t>(racer)) : nullptr;
    return r && !r->classIds.empty() ? r->classIds.front() : -1;
}

std::size_t DragEditScene::addRun(std::int32_t runMode) {
    TDragRaceItem run;
    // Ids follow the count, so a new run can repeat an id: with runs 1, 2, 3 and the first
    // deleted, the next run gets id 3 again.
    run.runId = static_cast<std::int32_t>(runs_.size()) + 1;
    run.runMode = runMode;
    runs_.push_back(std::move(run));
    return runs_.size() - 1;
}

void DragEditScene::setLane(std::size_t run, int lane, std::int32_t racer, std::int32_t et, std::int32_t rt) {
    TDragRaceItem& r = editRun(run);
    r.racer[lane] = racer;
    r.classId[lane] = firstClassOf(racer);
    r.et[lane] = et;
    r.rt[lane] = rt;
    // For et 9600 and rt 60: dirty time 9660, sixty feet 2400, speed 110 + 500 / 10 = 160.0, no
    // foul, and a breakout since 9600 % 5 == 0. A zero et zeroes dirty time and speed but still
    // counts as a breakout.
    r.dirtyTime[lane] = et == 0 ? 0 : et + rt;
    r.sixtyFeet[lane] = et / 4;
    r.speed[lane] = et == 0 ? 0.0 : 110.0 + et % 700 / 10.0;
    r.foul[lane] = rt < 0;
    r.breakout[lane] = et % 5 == 0;
}

void DragEditScene::setNumber(std::size_t run, int lane, std::int32_t racer) {
    TDragRaceItem& r = editRun(run);
    r.racer[lane] = racer;
    // The class follows the new racer; et, rt and the derived figures stay.
    r.classId[lane] = firstClassOf(racer);
}

void DragEditScene::clearTime(std::size_t run, int lane) {
    TDragRaceItem& r = editRun(run);
    // Only et and dirty time are cleared; rt, speed, sixty feet, foul and breakout keep their
    // values.
    r.et[lane] = 0;
    r.dirtyTime[lane] = 0;
}

void DragEditScene::setRunMode(std::size_t run, std::int32_t runMode) { editRun(run).runMode = runMode; }
void DragEditScene::setRunId(std::size_t run, std::int32_t runId) { editRun(run).runId = runId; }
void DragEditScene::setPenalty(std::size_t run, int lane, std::int32_t ms) { editRun(run).penalty[lane] = ms; }
void DragEditScene::setWinner(std::size_t run, std::int32_t winner) { editRun(run).winner = winner; }

// Erasing shifts every later run down one index, so rebuild sees each of them as changed. With
// fewer runs than built_, it expects no incremental build.
void DragEditScene::deleteRun(std::size_t run) { runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(run)); }

// The index is not checked here; rebuild drops any index that a delete has since put past the end.
void DragEditScene::handAgain(std::size_t run) { handed_.push_back(run); }

void DragEditScene::moveRacer(std::int32_t number, std::int32_t classId) {
    // A later move of the same racer replaces the earlier one. Moves are never dropped, so every
    // later snapshot applies them.
    moved_[number] = classId;
    publishRegistry();
}

void DragEditScene::removeClass(std::int32_t classId) {
    removed_.insert(classId);
    publishRegistry();
}

void DragEditScene::restoreClass(std::int32_t classId) {
    // Restoring a class that was never removed still publishes a snapshot. That snapshot equals
    // the current one, so no whole rebuild is forced.
    removed_.erase(classId);
    publishRegistry();
}

// A new snapshot of the base registry with the moves and removals; the kept model is
// to rebuild whole when it reads differently from the last one.
void DragEditScene::publishRegistry() {
    auto s = std::make_shared<TRegistrySnapshot>(base_);
    for (TRacerItem& r : s->racers) {
        auto move = moved_.find(static_cast<std::int32_t>(r.number));
        // A move replaces the whole class list before removals apply. A racer moved into a removed
        // class therefore has no class, and its later lanes get -1.
        if (move != moved_.end()) r.classIds = {move->second};
        std::erase_if(r.classIds, [this](std::int32_t c) { return removed_.count(c) != 0; });
    }
    std::erase_if(s->classes, [this](const TClassItem& c) { return removed_.count(c.id) != 0; });
    // Only a real difference forces a whole rebuild. Lanes set earlier keep the class they were
    // given.
    if (s->racers != options_.registry->racers || s->classes != options_.registry->classes) wholeNext_ = true;
    options_.registry = std::move(s);
}

void DragEditScene::addBracketPage(std::int32_t classId, const std::vector<std::int32_t>& seeds) {
    auto lock = pages_.lockBrackets();
    const auto count = static_cast<std::int32_t>(seeds.size());
    // Up to four seeds give a bracket of 4, more give 8. dragEdit passes at most four seeds, so
    // its brackets are always of 4; no seeds leave the bracket empty.
    auto bracket = std::make_shared<TFinalBracket>(count <= 4 ? 4 : 8, BRACKET_SINGLE_THIRD, classId, count,
                                                   "Class " + std::to_string(classId));
    for (std::int32_t k = 0; k < count; ++k) (void)bracket->setRacer(seeds[k], classId, k);
    // The page is made without a class item, so its classId is set by hand.
    auto page = pages_.addBracketPage(nullptr);
    page->classId = classId;
    (void)setPageBracket(*page, std::move(bracket));
}

void DragEditScene::removeBracketPage(std::size_t page) {
    auto lock = pages_.lockBrackets();
    // The index is checked by at(), and the page is removed by its pointer.
    pages_.removeBracketPage(pages_.bracketPages().at(page).get());
}

std::size_t DragEditScene::pageCount() {
    // Even a count takes the lock, so this method cannot be const.
    auto lock = pages_.lockBrackets();
    return pages_.bracketPages().size();
}

int DragEditScene::tieFinalRuns() {
    int added = 0;
    auto lock = pages_.lockBrackets();
    for (const auto& page : pages_.bracketPages())
        for (const auto& round : page->bracket->upperRounds) {
            if (!round) continue;
            for (const auto& p : round->pairs) {
                // Pairs that already have a run (nonzero runId) or lack a racer are skipped. A
                // second call therefore adds runs only for pairs filled since the first.
                if (p->run.runId != 0 || !p->racers[0] || !p->racers[1]) continue;
                TDragRaceItem run;
                // runs_ grows inside the loop, so each new run takes the next id. One call can add
                // several runs, whatever the caller's run limit.
                run.runId = static_cast<std::int32_t>(runs_.size()) + 1;
                run.runMode = RUN_MODE_FINAL;
                for (int lane : {0, 1}) {
                    run.racer[lane] = p->racers[lane]->number;
                    run.classId[lane] = page->bracket->classId;
                    // Run 5 gives lane 0 et 9000 + 185 % 900 = 9185 with rt 40, dirty time 9225.
                    // Lane 1 gets et 9000 + 276 = 9276 with rt 70, dirty time 9346, so lane 0
                    // wins.
                    run.et[lane] = 9000 + (run.runId * 37 + lane * 91) % 900;
                    run.rt[lane] = 40 + lane * 30;
                    run.dirtyTime[lane] = run.et[lane] + run.rt[lane];
                }
                // Equal dirty times go to lane 0.
                run.winner = run.dirtyTime[0] <= run.dirtyTime[1] ? 0 : 1;
                // The pair is tied before run is moved into runs_, while run still holds its
                // figures.
                pages_.tieRun(*p, run);
                runs_.push_back(std::move(run));
                ++added;
            }
        }
    return added;
}

void DragEditScene::setClearTime(bool clearTime) {
    // Only a real change of the option forces a whole rebuild.
    if (options_.rank.clearTime != clearTime) wholeNext_ = true;
    options_.rank.clearTime = clearTime;
}

std::string DragEditScene::rebuild() {
    std::vector<std::size_t> changed;
    // Handed-over runs count as changed even when they equal their built copy, so an index can
    // appear more than once.
    for (std::size_t i : handed_)
        if (i < runs_.size()) changed.push_back(i);
    handed_.clear();
    // Only indices present both now and at the last build are compared; runs added since are
    // counted through the size difference.
    for (std::size_t i = 0; i < runs_.size() && i < built_.size(); ++i)
        if (!(runs_[i] == built_[i])) changed.push_back(i);
    // A few runs changed or added, with the same options and registry: no cause to rebuild whole.
    const bool fewRuns = runs_.size() >= built_.size() && changed.size() + (runs_.size() - built_.size()) <= 8;
    // Example: 10 runs were built and now there are 11, two of them edited: 2 + 1 = 3, at most 8,
    // so without wholeNext_ an incremental build is expected. Any drop in the run count rules that
    // out.
    const bool incrementalDue = !wholeNext_ && fewRuns;
    std::vector<const TDragRaceItem*> list;
    for (const TDragRaceItem& run : runs_) list.push_back(&run);
    // Comparing fullCount before and after shows whether build chose a whole rebuild.
    const std::uint64_t wholeBefore = model_->fullCount();
    // changed holds indices into list, which mirrors runs_ one to one.
    const std::shared_ptr<const TDragResultsView> kept = model_->build(list, options_, &changed);
    built_ = runs_;
    wholeNext_ = false;

    std::string problem;
    // heldCopy_ is the held view's value when it was taken, so any later change made to a view
    // already handed out shows here.
    if (held_ && !sameView(*held_, heldCopy_))
        problem += "a rebuild a reader holds changed at " +
                   firstDifference(dragResultsText(*held_), dragResultsText(heldCopy_)) + '\n';
    if (incrementalDue && model_->fullCount() != wholeBefore) problem += "rebuilt whole after a few runs changed\n";
    // The whole rebuild gets a copy, so runs_ stays as edited.
    std::vector<TDragRaceItem> copy = runs_;
    const std::shared_ptr<const TDragResultsView> whole = TDragResultsCntr::buildResults(copy, options_, pages_);
    if (!sameView(*kept, *whole))
        problem += "kept and whole rebuilds differ at " +
                   firstDifference(dragResultsText(*kept), dragResultsText(*whole)) + '\n';
    last_ = kept;
    // Every third rebuild (3, 6, 9, ...) takes a new held view and a by-value copy of it.
    if (++rebuilds_ % 3 == 0) {
        held_ = kept;
        heldCopy_ = *kept;
    }
    return problem;
}

// Ops 0-3 set a lane, 4 renumbers a lane, 5 clears a time, 6 sets the session, 7 the id, 8 a
// penalty or winner, 9 sets several lanes, 10 adds a run, 11 deletes one, 12 edits the registry,
// 13 adds a page, 14 removes a page or ties finals, 15 sets the option.
void dragEdit(DragEditScene& scene, EditSource& source, std::size_t maxRuns) {
    // 0 and racerCount() + 1 can be picked: 0 is never looked up, and racerCount() + 1 is
    // nobody's.
    const auto racer = [&] { return source.pick(0, scene.racerCount() + 1); };
    const auto et = [&] {
        const int b = source.pick(0, 255);
        // A zero byte means no time; otherwise et runs from 8016 (b = 1) to 12080 (b = 255) in
        // steps of 16.
        return b == 0 ? 0 : 8000 + 16 * b;
    };
    const auto lane = [&] { return source.pick(0, 1); };
    const auto classId = [&] { return source.pick(1, scene.classCount()); };
    const std::size_t runs = scene.runs().size();
    // runs is counted before the edit. With no runs the range would be empty, which the next line
    // avoids for every op that calls this.
    const auto run = [&] { return static_cast<std::size_t>(source.pick(0, static_cast<int>(runs) - 1)); };
    int op = source.pick(0, 15);
    if (runs == 0 && op <= 11) op = 10; // no run to edit: one is added
    switch (op) {
    case 0:
    case 1:
    case 2:
    case 3: { // a hit: a lane's racer and figures
        const std::size_t r = run();
        const int l = lane();
        const std::int32_t number = racer(), time = et();
        // rt runs from -60 to 450 in steps of 2; negative values mark a foul.
        scene.setLane(r, l, number, time, source.pick(0, 255) * 2 - 60);
        break;
    }
    case 4: { // «Задать номер»
        const std::size_t r = run();
        const int l = lane();
        scene.setNumber(r, l, racer());
        break;
    }
    case 5: {
        const std::size_t r = run();
        scene.clearTime(r, lane());
        break;
    }
    case 6: {
        const std::size_t r = run();
        scene.setRunMode(r, source.pick(0, 2));
        break;
    }
    case 7: { // a run id given again: the later run stands for it in the brackets
        const std::size_t r = run();
        // Ids 0..runs can repeat another run's id or be 0.
        scene.setRunId(r, source.pick(0, static_cast<int>(runs)));
        break;
    }
    case 8: {
        const std::size_t r = run();
        if (source.pick(0, 1) == 0) {
            const int l = lane();
            // Penalties run from 0 to 2550 ms in steps of 10.
            scene.setPenalty(r, l, source.pick(0, 255) * 10);
        } else {
            scene.setWinner(r, source.pick(-1, 1));
        }
        break;
    }
    case 9: { // several lanes in one hand-over, each named twice
        const int count = source.pick(2, 4);
        for (int k = 0; k < count; ++k) {
            const std::size_t r = run();
            const int l = lane();
            const std::int32_t number = racer(), time = et();
            // Each lane uses the default rt of 60, and the run is also handed over again.
            scene.setLane(r, l, number, time);
            scene.handAgain(r);
        }
        break;
    }
    case 10:
        if (runs < maxRuns) {
            const std::size_t r = scene.addRun(source.pick(0, 2));
            for (int l : {0, 1}) {
                const std::int32_t number = racer(), time = et();
                scene.setLane(r, l, number, time);
            }
        }
        break;
    case 11: scene.deleteRun(run()); break;
    case 12: {
        const int which = source.pick(0, 2);
        const std::int32_t c = classId();
        if (which == 0)
            scene.moveRacer(source.pick(1, scene.racerCount()), c);
        else if (which == 1)
            scene.removeClass(c);
        else
            scene.restoreClass(c);
        break;
    }
    case 13: {
        const std::int32_t c = classId();
        // From 0 to 4 seeds, each possibly 0 or nobody's number.
        std::vector<std::int32_t> seeds(static_cast<std::size_t>(source.pick(0, 4)));
        for (std::int32_t& seed : seeds) seed = racer();
        scene.addBracketPage(c, seeds);
        break;
    }
    case 14:
        // A page is removed on a zero pick only when one exists. Otherwise final runs are tied
        // while below maxRuns.
        if (const std::size_t pages = scene.pageCount(); pages > 0 && source.pick(0, 1) == 0)
            scene.removeBracketPage(static_cast<std::size_t>(source.pick(0, static_cast<int>(pages) - 1)));
        else if (runs < maxRuns)
            scene.tieFinalRuns();
        break;
    // Only op 15 reaches here; a zero pick turns clearTime on.
    default: scene.setClearTime(source.pick(0, 1) == 0); break;
    }
}

// Both maps print under the same class headers, with no line marking where qualByClass begins.
std::string dragResultsText(const TDragResultsView& view) {
    std::string out = view.allDragResults + '\n' + view.practiceResults + '\n' + view.qualResults + '\n' +
                      view.raceResults + '\n' + std::to_string(view.maxAttempts) + '\n';
    char buf[160];
    for (const auto* map : {&view.resultsByClass, &view.qualByClass})
        for (const auto& [c, list] : *map) {
            out += "class " + std::to_string(c) + '\n';
            for (const TDragResult& r : list) {
                // Number, class, final points, qualifying place, best rt, the best legal and best
                // of any start as et/breakout, then the attempt count; snprintf cuts anything past
                // 160 bytes.
                std::snprintf(buf, sizeof buf, "%d %d fp=%d q=%d rt=%d A%d/%d B%d/%d n=%zu", r.num, r.clsId,
                              r.finalPoints, r.qualPos, r.bestRt, r.bestLegalStart.et, r.bestLegalStart.breakout,
                              r.bestAnyStart.et, r.bestAnyStart.breakout, r.attempts.size());
                out += buf;
                for (const TDragAttempt& a : r.attempts) {
                    std::snprintf(buf, sizeof buf, " (%d %d %d %d)", a.et, a.rt, a.breakout, a.win);
                    out += buf;
                }
                out += '\n';
            }
        }
    return out;
}

} // namespace velmaro::fuzz
