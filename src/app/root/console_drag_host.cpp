/*
 * Implements DragHost by forwarding each call to the console's settings, the registry, the class
 * pages' brackets, the node link, the drag results, the optional grid view and the root's start
 * sequence. Settings are read from the Console on every call, not stored. Grid calls do nothing
 * while no view is set, and runsRemoved does nothing while the start controls do not exist.
 */
#include "app/root/console_drag_host.h"

#include "core/app/console.h"
#include "core/bracket/bracket_pages.h"
#include "core/bracket/final_bracket_file.h"
#include "core/drag/drag_hits.h"
#include "core/drag/drag_runs.h"
#include "core/link/node_link.h"
#include "core/registration/registry.h"
#include "core/results/drag_results.h"
#include "core/start/start_sequence.h"

namespace velmaro {

int ConsoleDragHost::raceMode() const { return static_cast<int>(console_.raceMode); }
std::filesystem::path ConsoleDragHost::eventFolder() const { return console_.eventFolder; }
bool ConsoleDragHost::proStartSignal() const { return console_.proStart; }
float ConsoleDragHost::speedTrapDistance() const { return console_.speedTrapDistance; }
int ConsoleDragHost::blockFinishTimeout() const { return console_.blockFinishTimeout; }
// False while no view is set.
bool ConsoleDragHost::blockStDown() const { return view_ && view_->blockStDown(); }
// Only a value of 1 shows the dirty time, while invertScoreboard turns any nonzero setting into 1.
bool ConsoleDragHost::showDirtyTime() const { return console_.showDirtyTimeSB == 1; }
int ConsoleDragHost::invertScoreboard() const { return console_.invertScoreboard != 0 ? 1 : 0; }

std::optional<DragRacerInfo> ConsoleDragHost::findRacer(int32_t number) const {
    // Numbers of zero or below are refused before the cast to unsigned, which would turn -1 into a
    // large number.
    if (number <= 0) return std::nullopt;
    const TRacerItem* racer = registry_.findRacer(static_cast<std::uint32_t>(number));
    if (!racer) return std::nullopt;
    return DragRacerInfo{racer->name, racer->city, racer->classIds};
}

std::optional<int32_t> ConsoleDragHost::classBreakoutLimit(int32_t classId) const {
    const TClassItem* cls = registry_.findClass(classId);
    if (!cls) return std::nullopt;
    return cls->breakoutLimit;
}

std::vector<int32_t> ConsoleDragHost::bracketClassIds() const {
    std::vector<int32_t> ids;
    // The brackets lock is held while the pages are walked; pages that are empty or hold no
    // bracket are skipped.
    auto lock = brackets_.lockBrackets();
    for (const auto& page : brackets_.bracketPages())
        if (page && page->bracket) ids.push_back(page->bracket->classId);
    return ids;
}

// The lane is narrowed to 16 bits for the link.
void ConsoleDragHost::sendWinner(int lane) { link_.sendWinner(static_cast<std::uint16_t>(lane)); }

void ConsoleDragHost::sendDisplay(const std::array<uint8_t, 9>& buffer, int lane) { link_.sendDisplay(buffer, lane); }

void ConsoleDragHost::showRadioResult(const std::array<int32_t, 10>& values, int lane) {
    RadioResultValues v{};
    // Copied element by element into the link's own value type.
    for (size_t i = 0; i < v.size(); ++i) v[i] = values[i];
    link_.radioShowResult(v, lane);
}

TScoreboardController* ConsoleDragHost::scoreboard() { return console_.scoreboard; }

int ConsoleDragHost::gridRowCount() const { return view_ ? view_->gridRowCount() : 0; }
void ConsoleDragHost::setGridRowCount(int rows) {
    if (view_) view_->setGridRowCount(rows);
}
void ConsoleDragHost::gridCursorToLastRow() {
    if (view_) view_->gridCursorToLastRow();
}
void ConsoleDragHost::repaintGrid() {
    if (view_) view_->repaintGrid();
}
void ConsoleDragHost::refreshActivePage() {
    if (view_) view_->refreshActivePage();
}

void ConsoleDragHost::notifyResultsThread(DragRuns& runs) { results_.notifyResultsThread(runs); }
void ConsoleDragHost::notifyRunChanged(DragRuns& runs, std::size_t index) { results_.notifyRunChanged(runs, index); }

void ConsoleDragHost::loadFinalBracketFile(DragRuns& runs) {
    // When the file becomes readable again, the callback calls this method again and asks for a
    // rebuild, so runs must outlive any callback still pending.
    velmaro::loadFinalBracketFile(brackets_, console_.eventFolder, registry_, runs.dragRuns(), [this, &runs] {
        // Readable again: its brackets go on their pages and are worked out from the runs.
        loadFinalBracketFile(runs);
        notifyResultsThread(runs);
    });
}

void ConsoleDragHost::runsRemoved() {
    // Lets the start sequence follow its armed run once runs are gone.
    if (start_) start_->followArmedRun();
}

} // namespace velmaro
