// The runs the start controls make: new runs of the two-lane modes and roller slalom,
// and the final runs of bracket pairs. All of them go through createRun.
#include <algorithm>

#include "core/app/console.h"
#include "core/app/scoreboard_controller.h"
#include "core/bracket/bracket_pages.h"
#include "core/bracket/bracket_pair_commands.h"
#include "core/bracket/final_bracket.h"
#include "core/drag/drag_commands.h"
#include "core/drag/drag_file.h"
#include "core/drag/drag_host.h"
#include "core/drag/drag_run.h"
#include "core/drag/drag_runs.h"
#include "core/drag/drag_scoreboard.h"
#include "core/drag/drag_selection.h"
#include "core/platform/operator.h"
#include "core/platform/timing_mode.h"
#include "core/registration/registration_edits.h"
#include "core/start/start_sequence.h"

namespace velmaro {

namespace {

// Dialog captions and prompts, passed unchanged to the operator's input query, the lane choice
// dialog and refuseRunChange.
constexpr const char* kNumberCaption = "Задать номер";
constexpr const char* kLeftPrompt = "Номер участника на левой дорожке";
constexpr const char* kRightPrompt = "Номер участника на правой дорожке";
constexpr const char* kLanesCaption = "Расположение участников";
constexpr const char* kNewRunCaption = "Новый заезд";

// Asks a lane's racer number into the shared `text`: the number typed, `marker` for an
// entry that is not a whole number in range, nullopt on cancel.
std::optional<std::int32_t> askLaneNumber(Operator& op, const char* prompt, std::string& text, std::int32_t marker) {
    // Works on a copy, so a cancelled prompt leaves `text` as it was. On OK the shared text takes
    // the answer, so the right prompt opens with what was typed on the left (for example "12"). An
    // answer that parseRacerNumber gives no value for returns the lane's marker (-1 left, -2
    // right) rather than nullopt, so the lane is still set.
    std::string answer = text;
    if (!op.inputQuery(kNumberCaption, prompt, answer)) return std::nullopt;
    text = answer;
    const std::optional<std::uint32_t> number = parseRacerNumber(answer);
    return number ? static_cast<std::int32_t>(*number) : marker;
}

// A registered number gets the lane with name and city; an unknown one gets only the number with
// zero times.
void showNumberOnScoreboard(const DragHost& host, TScoreboardController& sb, int boardLane, std::int32_t number) {
    if (const auto racer = host.findRacer(number))
        sb.showLane(1, boardLane, number, 0, 0, 0, 0, 0, 0, racer->name, racer->city);
    else
        sb.showResult(1, boardLane, number, 0, 0, 0, 0, 0);
}

// Scoreboards that get reset(0) and the logo at a new run.
bool typeOneOfScoreboardLogo(int type) { return type == 135 || type == 148; }
// Scoreboards that need the start-unit mode before a bracket pair's run.
bool typeOneOfStartUnitBoards(int type) {
    // Scoreboard type codes as getType reports them.
    return type == 124 || type == 132 || type == 142 || type == 153 || type == 156;
}
// The start-unit mode those scoreboards get before a bracket pair's run.
std::uint16_t pairStartUnitMode(std::optional<TimingMode> mode) {
    // Comparing an empty optional with a mode is false, so an unknown timing mode falls through
    // every test and gives 3.
    if (mode == TimingMode::DragRacing || mode == TimingMode::ParallelRace) return 1;
    if (mode == TimingMode::LapOneGate) return 2;
    if (mode == TimingMode::StartFinish) return 0;
    return 3;
}

// Null or number-0 slots are blank in both texts; here an unregistered number is also blank, while
// startSlotText shows the bare number.
std::string prepareSlotText(const DragHost& host, const TFinalRacer* slot) {
    if (!slot || slot->number == 0) return {};
    if (const auto racer = host.findRacer(slot->number)) return std::to_string(slot->number) + " - " + racer->name;
    return {};
}

std::string startSlotText(const DragHost& host, const TFinalRacer* slot) {
    if (!slot || slot->number == 0) return {};
    if (const auto racer = host.findRacer(slot->number)) return std::to_string(slot->number) + " - " + racer->name;
    return std::to_string(slot->number);
}

} // namespace

void StartSequence::createRun(int runMode, bool select, const std::function<void(TDragRaceItem& run)>& fill) {
    // Every caller has asked refuseRunChange before its prompts; a run is never made over an
    // unread drag.txt.
    if (runs_.dragFileUnread()) return;
    // Kept so takeBackRun can restore the current run if the prompts are closed.
    const std::int32_t current = runs_.currentRunIndex();
    runs_.dragRuns().emplace_back();
    runs_.currentRunIndex() = static_cast<std::int32_t>(runs_.dragRuns().size()) - 1;
    TDragRaceItem& run = runs_.dragRuns().back();
    run.runMode = runMode;
    runs_.addRunGridRows(run);
    // The id is one above the largest id in the list, counting the new item: with ids 3, 7 and 5
    // the new run gets 8.
    std::int32_t largest = 0;
    for (const TDragRaceItem& r : runs_.dragRuns()) largest = std::max(largest, r.runId);
    run.runId = largest + 1;
    // The run is found again by this id after `fill`, for takeBackRun, selection and arm.
    const std::int32_t runId = run.runId;

    try {
        fill(run); // may run dialogs: `run` is not used after it
    } catch (const CloseAsked&) {
        takeBackRun(runId, current);
        throw;
    }

    // Only newRunPrompts asks for the new run to be selected; roller and bracket pair runs leave
    // the selection as it was.
    if (select) {
        TDragRaceItem key;
        key.runId = runId;
        runs_.selectRunById(key);
    }
    runs_.commit();
    arm(runId);
    // Cleared for every new run; prepareBracketPairRun sets it again after makePairRun returns, so
    // that order must stay.
    blockSt_.forRun = false;
}

void StartSequence::takeBackRun(std::int32_t runId, std::int32_t current) {
    const std::int32_t index = runs_.runIndexById(runId);
    if (index < 0) return;
    std::vector<TDragRaceItem>& list = runs_.dragRuns();
    list.erase(list.begin() + index);
    // Indexes after the erased run shift down by one, so a selection at or past it no longer
    // points at the same run.
    if (runs_.selectedRun() >= index) runs_.clearRunSelection();
    runs_.currentRunIndex() = current;
    // Hits taken while its prompt was open may have written it to drag.txt: the save
    // takes it out again (and writes nothing when it never got there).
    runs_.relayoutRuns();
    runs_.commit();
}

void StartSequence::newRun(int runMode) {
    if (busy_) return;
    asCommand([&] { newRunPrompts(runMode); });
}

void StartSequence::newRollersRun(int runMode) {
    if (busy_) return;
    asCommand([&] { newRollersRunPrompts(runMode); });
}

// A refusal returns before the exchange reset, so nothing is sent when no run is made.
void StartSequence::newRunPrompts(int runMode) {
    if (runs_.refuseRunChange(kNewRunCaption)) return;
    Console& c = console_;
    c.exchange.sendReset();
    createRun(runMode, true, [this, &c](TDragRaceItem&) {
        TScoreboardController* sb = c.scoreboard;
        if (sb) {
            // These two board types are reset with 0 and show the logo when the console asks for
            // it; all others are reset with 1.
            if (typeOneOfScoreboardLogo(sb->getType())) {
                sb->reset(0);
                if (c.showLogo != 0) sb->showLogo();
            } else {
                sb->reset(1);
            }
        }
        // Radio record: slot 0 carries the left racer's number, slot 5 the right's, the rest stay
        // zero.
        std::array<std::int32_t, 10> record{};
        int cancelled = 0;
        std::string text;
        // With invertScoreboard set, the left lane is shown on board lane 2 and the right lane on
        // board lane 1.
        const int boardLeft = c.invertScoreboard != 0 ? 2 : 1;
        const int boardRight = c.invertScoreboard != 0 ? 1 : 2;

        const auto left = askLaneNumber(desk_, kLeftPrompt, text, -1);
        // Checked after each prompt, so a close asked during the dialog ends the fill and
        // createRun takes the run back.
        endIfCloseAsked();
        if (const auto number = left) {
            runs_.setLaneRacer(*number, LANE_LEFT, -1);
            // The scoreboard pointer is read again after the dialog rather than reusing the one
            // from before it.
            if ((sb = c.scoreboard)) {
                showNumberOnScoreboard(runs_.host(), *sb, boardLeft, *number);
                sb->showResult(1, boardRight, 0, 0, 0, 0, 0, 0);
                if (sb->getType() != 118) sb->setDisplayState(1, 2);
            }
            // Markers (-1, -2) and 0 are set on the lane but never sent to the radio boards.
            if (*number > 0) {
                record[0] = *number;
                runs_.host().showRadioResult(record, 0);
                runs_.host().showRadioResult(record, 1);
            }
            runs_.showRacerNumber(*number, LANE_LEFT);
        } else {
            // After a cancelled left prompt the right prompt opens empty.
            text.clear();
            runs_.setLaneRacer(-1, LANE_LEFT, -1);
            // Bit 1 marks the left prompt cancelled and bit 2 the right; 3 means both, and the
            // board is reset again below.
            cancelled = 1;
        }

        const auto right = askLaneNumber(desk_, kRightPrompt, text, -2);
        endIfCloseAsked();
        if (const auto number = right) {
            runs_.setLaneRacer(*number, LANE_RIGHT, -1);
            if ((sb = c.scoreboard)) {
                showNumberOnScoreboard(runs_.host(), *sb, boardRight, *number);
                if (sb->getType() != 118) sb->setDisplayState(0, 2);
            }
            if (*number > 0) {
                record[5] = *number;
                runs_.host().showRadioResult(record, 1);
                runs_.host().showRadioResult(record, 0);
            }
            runs_.showRacerNumber(*number, LANE_RIGHT);
        } else {
            runs_.setLaneRacer(-2, LANE_RIGHT, -1);
            cancelled += 2;
        }
        if (cancelled == 3 && (sb = c.scoreboard)) sb->reset(1);
    });
}

// Unlike newRunPrompts there is no exchange reset, no logo and no scoreboard inversion: board
// lanes 1 and 2 are fixed.
void StartSequence::newRollersRunPrompts(int runMode) {
    if (runs_.refuseRunChange(kNewRunCaption)) return;
    Console& c = console_;
    createRun(runMode, false, [this, &c, runMode](TDragRaceItem&) {
        if (TScoreboardController* sb = c.scoreboard) sb->reset(1);
        std::string text;
        const char* leftPrompt = runMode == RUN_MODE_QUALIFICATION ? "Номер участника" : kLeftPrompt;
        const auto left = askLaneNumber(desk_, leftPrompt, text, -1);
        endIfCloseAsked();
        if (const auto number = left) {
            runs_.setLaneRacer(*number, LANE_LEFT, -1);
            if (TScoreboardController* sb = c.scoreboard) {
                sb->showResult(1, 1, *number, 0, 0, 0, 0, 0);
                if (sb->getType() != 118) sb->setDisplayState(0, 0);
            }
        } else {
            text.clear();
            runs_.setLaneRacer(-1, LANE_LEFT, -1);
        }
        // Only final runs have a right racer; qualification and practice roller runs ask for one
        // number.
        if (runMode == RUN_MODE_FINAL) {
            const auto right = askLaneNumber(desk_, kRightPrompt, text, -2);
            endIfCloseAsked();
            if (const auto number = right) {
                runs_.setLaneRacer(*number, LANE_RIGHT, -1);
                if (TScoreboardController* sb = c.scoreboard) {
                    sb->showResult(1, 2, *number, 0, 0, 0, 0, 0);
                    if (sb->getType() != 118) sb->setDisplayState(0, 1);
                }
            } else {
                runs_.setLaneRacer(-2, LANE_RIGHT, -1);
            }
        }
        // Read after the prompts, so it is the run that setLaneRacer filled.
        const TDragRaceItem* run = runs_.currentRun();
        TScoreboardController* sb = c.scoreboard;
        // Only for type 122 boards in qualification, and only when the left racer number is
        // positive.
        if (runMode == RUN_MODE_QUALIFICATION && sb && sb->getType() == 122 && run && run->racer[0] > 0)
            sb->showText(std::to_string(run->racer[0]), 30, 3, 0, 3, 16);
    });
}

// ---------------------------------------------------------------- bracket pairs

bool StartSequence::choosePairLanes(const std::shared_ptr<TFinalBracket>& bracket, TFinalPair*& pair, PairTexts kind,
                                    PairLanes& lanes) {
    if (!bracket || !pair) return false;
    // The pair is kept by its place across the dialog and found again after it.
    std::optional<TPairTarget> target;
    std::array<std::string, 2> slotText;
    {
        // The target and slot texts are taken under the bracket lock, before the dialog opens
        // without it.
        auto lock = brackets_.lockBrackets();
        target = pairTarget(bracket, pair);
        if (!target) return false;
        for (int k = 0; k < 2; ++k)
            slotText[std::size_t(k)] = kind == PairTexts::Prepare ? prepareSlotText(runs_.host(), pair->racers[k])
                                                                  : startSlotText(runs_.host(), pair->racers[k]);
    }
    // The dialog opens with the arrangement last stored in lanesSwapped_.
    int swapped = lanesSwapped_ != 0 ? 1 : 0;
    // The labels are ordered as the lanes would be, so a swapped arrangement shows slot 1 on the
    // left.
    const std::array<std::string, 2> texts = swapped ? std::array<std::string, 2>{slotText[1], slotText[0]} : slotText;
    bool chosen;
    {
        const QuestionScope open(desk_, kLanesCaption);
        chosen = ports_.chooseLanes(texts, swapped);
    }
    endIfCloseAsked();
    if (!chosen) return false;
    lanes.swapped = swapped != 0 ? 1 : 0;
    auto lock = brackets_.lockBrackets();
    pair = findPairTarget(brackets_, *target);
    if (!pair) {
        // The lock is released before the warning dialog, so the brackets are not held while it is
        // open.
        lock.unlock();
        desk_.message(kPairGoneText, kLanesCaption, Operator::Icon::Warning);
        return false;
    }
    // Slots map to lanes through the confirmed swap: with swapped 1, slot 0 (number 12) and slot 1
    // (number 7) give number[1] = 12 and number[0] = 7. An empty slot leaves its lane not present,
    // with number 0 and class -1.
    for (int k = 0; k < 2; ++k) {
        const TFinalRacer* slot = pair->racers[k];
        const std::size_t lane = std::size_t(lanes.swapped ? 1 - k : k);
        lanes.present[lane] = slot != nullptr;
        lanes.number[lane] = slot ? slot->number : 0;
        lanes.classId[lane] = slot ? slot->classId : -1;
    }
    return true;
}

void StartSequence::makePairRun(const std::shared_ptr<TFinalBracket>& bracket, TFinalPair* pair, const PairLanes& lanes,
                                bool displays) {
    createRun(RUN_MODE_FINAL, false, [&](TDragRaceItem& run) {
        {
            // The pair is tied to the run by its id; the results take the rest from the run list.
            auto lock = brackets_.lockBrackets();
            // The pair pointer was found under an earlier lock, so it is checked against the
            // bracket again before the run is tied to it.
            if (bracket->ownsPair(pair)) brackets_.tieRun(*pair, run);
        }
        // Slot 0 first, whichever lane it takes.
        for (int k = 0; k < 2; ++k) {
            // The same slot-to-lane mapping as choosePairLanes, so the lanes arrays are read by
            // lane.
            const int lane = lanes.swapped ? 1 - k : k;
            if (!lanes.present[std::size_t(lane)]) continue;
            runs_.setLaneRacer(lanes.number[std::size_t(lane)], lane, lanes.classId[std::size_t(lane)]);
            if (displays) runs_.showRacerNumber(lanes.number[std::size_t(lane)], lane);
        }
    });
}

void StartSequence::startBracketPairRun(const std::shared_ptr<TFinalBracket>& bracket, TFinalPair* pair) {
    if (busy_ || !bracket || !pair) return;
    asCommand([&] { prepareBracketPairRun(bracket, pair); });
}

void StartSequence::prepareBracketPairRun(const std::shared_ptr<TFinalBracket>& bracket, TFinalPair* pair) {
    if (runs_.refuseRunChange(kNewRunCaption)) return;
    Console& c = console_;
    c.exchange.sendReset();
    // Only the start-unit boards get the mode derived from the race mode, and a reset, before the
    // dialog.
    if (TScoreboardController* sb = c.scoreboard; sb && typeOneOfStartUnitBoards(sb->getType())) {
        ports_.sendStartUnitMode(pairStartUnitMode(timingModeFrom(c.raceMode)));
        sb->reset(1);
    }
    PairLanes lanes;
    if (!choosePairLanes(bracket, pair, PairTexts::Prepare, lanes)) return;
    makePairRun(bracket, pair, lanes, true);
    blockSt_.forRun = true; // the bracket window showed it down for this run

    TScoreboardController* sb = c.scoreboard;
    // Without a scoreboard the run is made but the boards, the radio and lanesSwapped_ are left as
    // they were.
    if (!sb) return;
    sb->reset(1);
    std::array<std::int32_t, 10> record{};
    for (int k = 0; k < 2; ++k) {
        const int lane = lanes.swapped ? 1 - k : k;
        if (!lanes.present[std::size_t(lane)]) continue;
        const std::int32_t number = lanes.number[std::size_t(lane)];
        // With invertScoreboard 0 the left lane goes to board lane 1 and the right to 2; with 1
        // they trade places.
        const int boardLane = lane == LANE_LEFT ? c.invertScoreboard + 1 : 2 - c.invertScoreboard;
        showNumberOnScoreboard(runs_.host(), *sb, boardLane, number);
        record[lane == LANE_LEFT ? 0 : 5] = number;
    }
    // The next pair's dialog opens with this arrangement.
    lanesSwapped_ = lanes.swapped;
    runs_.host().showRadioResult(record, 0);
    runs_.host().showRadioResult(record, 1);
    sb->setDisplayState(1, 2);
    // Type 118 boards also get the racer wait timeout from the console.
    if (sb->getType() == 118) sb->setWaitTimeout(c.waitRacerTimeout);
}

void StartSequence::startRollersBracketPairRun(const std::shared_ptr<TFinalBracket>& bracket, TFinalPair* pair) {
    if (busy_ || !bracket || !pair) return;
    asCommand([&] { prepareRollersBracketPairRun(bracket, pair); });
}

void StartSequence::prepareRollersBracketPairRun(const std::shared_ptr<TFinalBracket>& bracket, TFinalPair* pair) {
    if (runs_.refuseRunChange(kNewRunCaption)) return;
    // Roller pairs send start-unit mode 1 only to type 122 boards.
    if (TScoreboardController* sb = console_.scoreboard; sb && sb->getType() == 122) {
        ports_.sendStartUnitMode(1);
        sb->reset(1);
    }
    PairLanes lanes;
    if (!choosePairLanes(bracket, pair, PairTexts::Prepare, lanes)) return;
    makePairRun(bracket, pair, lanes, false);
}

// Returns -1 when the change is refused or the dialog is cancelled, 0 once the run is made. There
// is no busy_ check or asCommand here, and the Start texts show unregistered racers by number.
int StartSequence::startNextFinalPair(const std::shared_ptr<TFinalBracket>& bracket, TFinalPair* pair) {
    if (runs_.refuseRunChange(kNewRunCaption)) return -1;
    PairLanes lanes;
    if (!choosePairLanes(bracket, pair, PairTexts::Start, lanes)) return -1;
    makePairRun(bracket, pair, lanes, false);
    return 0;
}

} // namespace velmaro
