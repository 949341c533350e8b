#pragma once
// A drag event edited step by step (runs and lanes, the registry's racers and classes,
// the class pages' brackets, the options) with a kept results model rebuilt after every
// step, as the results thread keeps it, and checked against a whole rebuild of the same
// inputs. The drag results edit fuzz target drives it from the fuzzer's bytes, the
// randomised test from a seeded generator, both through dragEdit; tests call the edits
// by name.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/bracket/bracket_pages.h"
#include "core/drag/drag_run.h"
#include "core/registration/registry.h"
#include "core/results/drag_results.h"
#include "core/results/results_model.h"
#include "edit_source.h"

namespace velmaro::fuzz {

class DragEditScene {
public:
    // Classes 1..classes; racers 1..racers, racer n in class 1 + n % classes and every
    // seventh one also in the next class. Number racers + 1 is nobody's. No runs, no
    // brackets; the kept model has made its first rebuild.
    DragEditScene(int classes, int racers);
    DragEditScene(const DragEditScene&) = delete;
    DragEditScene& operator=(const DragEditScene&) = delete;

    // Runs. A lane's class is its racer's first class (-1 for nobody's).
    std::size_t addRun(std::int32_t runMode); // a run without racers at the end; its index
    void setLane(std::size_t run, int lane, std::int32_t racer, std::int32_t et, std::int32_t rt = 60);
    void setNumber(std::size_t run, int lane, std::int32_t racer); // another racer on the lane, its times kept
    void clearTime(std::size_t run, int lane);
    void setRunMode(std::size_t run, std::int32_t runMode);
    void setRunId(std::size_t run, std::int32_t runId);
    void setPenalty(std::size_t run, int lane, std::int32_t ms);
    void setWinner(std::size_t run, std::int32_t winner);
    void deleteRun(std::size_t run);
    void handAgain(std::size_t run); // handed over again, unchanged

    // The registry (each change a new snapshot, as the console hands over).
    void moveRacer(std::int32_t number, std::int32_t classId); // the racer's only class from now on
    void removeClass(std::int32_t classId);                    // the class and its racers' entries in it
    void restoreClass(std::int32_t classId);

    // Class pages: a page with a bracket of the class seeding `seeds` (none: an empty bracket).
    void addBracketPage(std::int32_t classId, const std::vector<std::int32_t>& seeds);
    void removeBracketPage(std::size_t page);
    // New final runs for the bracket pairs that have two racers and no run; how many.
    int tieFinalRuns();

    void setClearTime(bool clearTime);

    // Rebuilds the kept model (told which runs changed since its last rebuild) and a whole
    // model of the same inputs: what differs, empty when nothing does. A rebuild a reader
    // still holds must stay as it was, and after a few runs changed or added the kept model
    // must not rebuild whole unless an edit calls for it (fewer runs, other options or registry).
    std::string rebuild();

    const std::vector<TDragRaceItem>& runs() const { return runs_; }
    std::size_t pageCount();
    int classCount() const { return classes_; }
    int racerCount() const { return racers_; }
    const DragResultsModel& model() const { return *model_; }
    const TDragResultsView& lastView() const { return *last_; } // the kept model's last rebuild

private:
    TDragRaceItem& editRun(std::size_t run);
    std::int32_t firstClassOf(std::int32_t racer) const;
    void publishRegistry();

    int classes_, racers_;
    TRegistrySnapshot base_;                     // the registry before any racer moved or class went
    std::map<std::int32_t, std::int32_t> moved_; // racer -> its class
    std::set<std::int32_t> removed_;             // classes taken out
    TDragResultsOptions options_;
    std::vector<TDragRaceItem> runs_, built_; // now, and at the last rebuild
    std::vector<std::size_t> handed_;         // runs handed over again since
    BracketPages pages_;
    std::unique_ptr<DragResultsModel> model_;
    bool wholeNext_ = true; // an edit since the last rebuild calls for a whole one (the first does)
    std::shared_ptr<const TDragResultsView> last_, held_; // held_: as a reader holds one
    TDragResultsView heldCopy_;                           // what it was when taken
    std::uint64_t rebuilds_ = 0;
};

// One edit of the scene, chosen by `source`: a lane's hit, number, time or figures, a run
// added, deleted or given another session or id, a racer moved, a class removed or
// brought back, a bracket page added or removed, final runs for its pairs, the options.
// At most `maxRuns` runs.
void dragEdit(DragEditScene& scene, EditSource& source, std::size_t maxRuns);

// A rebuild as text: the four documents, the grid width and every class's lists, a
// line per result.
std::string dragResultsText(const TDragResultsView& view);

} // namespace velmaro::fuzz
