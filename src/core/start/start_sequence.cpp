/*
 * Carries out the start controls: START and NEXT, the track's command signals, Block ST, the
 * scoreboard reset, the light brightness and the main window's keys. Every START or NEXT goes
 * through press(), which refuses it after a close, discards it when that same command is already
 * running, queues it in waiting_ behind an open question or a busy command, or else runs it at
 * once. runPress wraps startNow or nextNow in asCommand, which marks the command busy for its
 * scope, ends it quietly on CloseAsked and then asks the desk to run the queue once no question is
 * open. armedRun_ is set by arm, cleared by startCommand and dropped by followArmedRun when its
 * run has gone; blockSt_ records who holds Block ST down.
 */
#include "core/start/start_sequence.h"

#include <string_view>

#include "core/drag/drag_runs.h"

#include "core/app/console.h"
#include "core/app/scoreboard_controller.h"
#include "core/bracket/bracket_pages.h"
#include "core/bracket/bracket_pair_commands.h"
#include "core/bracket/final_bracket.h"
#include "core/drag/drag_run.h"
#include "core/drag/drag_scoreboard.h"
#include "core/drag/timeslip.h"
#include "core/intake/hit_intake.h"
#include "core/lap/lap_timing.h"
#include "core/platform/operator.h"
#include "core/platform/timing_mode.h"

namespace velmaro {

namespace {

// Linear scan: true when `type` equals one of the listed values, false for an empty list.
bool typeOneOf(int type, std::initializer_list<int> types) {
    for (int t : types)
        if (type == t) return true;
    return false;
}

// The start-unit mode NEXT sends ahead of a run for the scoreboards that need it.
std::uint16_t nextStartUnitMode(std::optional<TimingMode> mode) {
    // Drag racing gives 1, one-gate lap 2, start-finish 0; every other mode, including no mode at
    // all (an empty optional compares unequal to each), gives 3.
    if (mode == TimingMode::DragRacing) return 1;
    if (mode == TimingMode::LapOneGate) return 2;
    if (mode == TimingMode::StartFinish) return 0;
    return 3;
}

// A pair's slot holds a racer number above 0.
bool slotHasRacer(const TFinalRacer* slot) { return slot && slot->number > 0; }

// Reason text appended to the log lines of presses refused, abandoned or dropped once a close was
// asked.
constexpr const char* kClosing = "программа закрывается";

} // namespace

// Any item outside 0 to 2, such as no item selected, gives -1, which the callers take as no run to
// make.
int runModeOfItem(int item) {
    switch (item) {
    case 0: return RUN_MODE_QUALIFICATION;
    case 1: return RUN_MODE_PRACTICE;
    case 2: return RUN_MODE_FINAL;
    default: return -1;
    }
}

StartSequence::StartSequence(StartPorts& ports, LapTiming& lap, Console& console, BracketPages& brackets,
                             QuestionDesk& desk, DragRuns& runs)
    : ports_(ports), lap_(lap), console_(console), brackets_(brackets), desk_(desk), runs_(runs) {}

// The desk may still hold the callback that runWaitingPressesSoon registered with this object;
// forgetting it keeps it from running after destruction.
StartSequence::~StartSequence() { desk_.forgetWaitingAction(this); }

// Arming takes the current run's id (0 when there is none); disarming also drops the run's own
// Block ST hold but leaves a press of the official or the track in place.
void StartSequence::setArmed(bool armed) {
    if (armed) {
        arm(currentRunId());
        return;
    }
    armedRun_.reset();
    blockSt_.forRun = false;
}

// The event folder and race mode are recorded with the id so that armedRunExists can tell when
// another event or mode is opened under it.
void StartSequence::arm(std::int32_t runId) { armedRun_ = ArmedRun{console_.eventFolder, console_.raceMode, runId}; }

std::int32_t StartSequence::currentRunId() {
    const TDragRaceItem* run = runs_.currentRun();
    return run ? run->runId : 0;
}

// Holds only while the same event and mode are open and the id is either 0 (no run to look up) or
// still found among the runs.
bool StartSequence::armedRunExists() const {
    return armedRun_ && armedRun_->eventFolder == console_.eventFolder && armedRun_->raceMode == console_.raceMode &&
           (armedRun_->runId == 0 || runs_.runIndexById(armedRun_->runId) >= 0);
}

void StartSequence::followArmedRun() {
    if (!armedRun_ || armedRunExists()) return;
    armedRun_.reset();
    // Stopped before the log lines are written, because its result decides whether the second line
    // is written.
    const bool autoStopped = ports_.stopAutoStart();
    // Shown up only when NEXT's own press alone holds it: never while the start unit was
    // told to block.
    if (std::exchange(blockSt_.forRun, false) && !blockSt_.pressed) ports_.showBlockSt(false);
    desk_.log("Старт снят: заезда, ждавшего старта, больше нет");
    if (autoStopped) desk_.log("Автостарт остановлен: заезда, ждавшего старта, больше нет");
}

void StartSequence::endIfCloseAsked() const {
    // Called after each question; the exception unwinds out of the command's work to the catch in
    // asCommand.
    if (desk_.closeAsked()) throw CloseAsked{};
}

void StartSequence::start(int modifiers) { press({Press::Start, modifiers, false, {}}); }

void StartSequence::startArmedRun() { press({Press::Start, 0, true, {}}); }

void StartSequence::next() { press({Press::Next, 0, false, {}}); }

// The scoreboard may be null, so each use of it is checked.
void StartSequence::trackSignal(int signal, bool armedWhenTaken) {
    TScoreboardController* sb = console_.scoreboard;
    switch (signal) {
    case SIG_REMOTE_START: start(0); break;
    case SIG_START_REQUEST:
        if (armedWhenTaken)
            startArmedRun();
        else
            desk_.log(pressName(Press::Start) + " не выполнен: нет заезда, ждущего старта");
        break;
    // Stops the scoreboard's timing and shows the button down before blockStart records the press
    // and sends the block mode.
    case SIG_REMOTE_BLOCK:
        if (sb) sb->stopTiming();
        ports_.showBlockSt(true);
        blockStart(true);
        break;
    case SIG_REMOTE_RESET:
        if (sb) sb->reset(1);
        break;
    default: break;
    }
}

void StartSequence::press(WaitingPress p) {
    // A close is checked first, so nothing is queued or run once one was asked.
    if (desk_.closeAsked()) {
        desk_.log(pressName(p.press) + " не выполнен: " + kClosing);
        return;
    }
    // Checked before the queue, so a repeated START inside START's own questions is discarded
    // instead of running after START ends.
    if (running_ == p.press) {
        // Pressed inside the very command it asks for (its prompts, its questions): that press.
        p.question = desk_.openQuestionCaption();
        desk_.log(pressDuring(p) + " не добавлен: " + pressName(p.press) + " уже выполняется");
        return;
    }
    // Behind an open question, a command in progress or presses still waiting: in the order pressed.
    if (desk_.questionOpen() || busy_ || runningWaiting_ || !waiting_.empty()) {
        waitInLine(std::move(p));
        return;
    }
    runPress(p, false);
}

void StartSequence::asCommand(const std::function<void()>& work, std::optional<Press> press) {
    if (desk_.closeAsked()) return;
    try {
        // Scoped restores busy_ and running_ on every exit, also while an exception leaves, so
        // busy_ is already false again when the waiting presses are looked at.
        const Scoped<bool> busy(busy_, true);
        const Scoped<std::optional<Press>> running(running_, press);
        work();
    } catch (const CloseAsked&) {
        desk_.log((press ? pressName(*press) + " прерван: " : std::string("Подготовка заезда прервана: ")) + kClosing);
        dropWaitingPresses(kClosing);
        return;
    } catch (...) {
        // The presses behind it were meant to follow it: they go with it, not with a later press.
        dropWaitingPresses("команда перед ним завершилась ошибкой");
        throw;
    }
    // Reached only when the work ended normally; a close or an error has already emptied the
    // queue.
    if (!waiting_.empty()) runWaitingPressesSoon();
}

void StartSequence::dropWaitingPresses(const std::string& reason) {
    // Moving leaves waiting_ valid but with unspecified contents; the clear makes it surely empty
    // before the log lines are written.
    const std::vector<WaitingPress> dropped = std::move(waiting_);
    waiting_.clear();
    desk_.forgetWaitingAction(this);
    for (const WaitingPress& w : dropped) desk_.log(pressWaited(w) + " и не выполнен: " + reason);
}

void StartSequence::runWaitingPressesSoon() {
    desk_.whenNoQuestionOpen(this, [this] { runWaitingPresses(); });
}

void StartSequence::waitInLine(WaitingPress p) {
    p.question = desk_.openQuestionCaption();
    // Compared only with the last press in line: START, NEXT, START all wait, but a fourth START
    // matches the last one and is not added.
    if (!waiting_.empty() && waiting_.back().sameAs(p)) {
        // A key held down or a signal sent again: what it asks for already waits.
        desk_.log(pressDuring(p) + " не добавлен: такое же нажатие уже ждёт");
        return;
    }
    waiting_.push_back(std::move(p));
    runWaitingPressesSoon();
}

void StartSequence::runWaitingPresses() {
    // A command in progress runs the rest when it ends; the outer round goes on by itself.
    if (busy_ || runningWaiting_) return;
    const Scoped<bool> round(runningWaiting_, true);
    while (!waiting_.empty()) {
        if (desk_.closeAsked()) {
            dropWaitingPresses(kClosing);
            return;
        }
        // A question opened by the previous press stops the round; the rest wait for the desk's
        // next call, and runningWaiting_ is reset when the round leaves.
        if (desk_.questionOpen()) {
            runWaitingPressesSoon();
            return;
        }
        // Taken off the queue before it runs, so a press whose command throws is never run again.
        const WaitingPress w = std::move(waiting_.front());
        waiting_.erase(waiting_.begin());
        runPress(w, true);
    }
}

void StartSequence::runPress(const WaitingPress& p, bool waited) {
    // The log text is built before followArmedRun, which may disarm the run the press was waiting
    // for.
    const std::string line = waited ? pressWaited(p) : pressName(p.press);
    followArmedRun(); // its run may have gone since it was armed, also while the press waited
    // A signal 9 START that finds nothing armed, also after it waited, starts nothing and only
    // logs.
    if (p.onlyIfArmed && !armed()) {
        desk_.log((waited ? line + " и не выполнен" : line + " не выполнен") + ": заезд больше не ждёт старта");
        return;
    }
    if (waited) desk_.log(line + " и выполнен после него");
    asCommand(
        [&] {
            if (p.press == Press::Start)
                startNow(p.modifiers);
            else
                nextNow();
        },
        p.press);
}

std::string StartSequence::pressName(Press p) { return p == Press::Start ? "СТАРТ" : "СЛЕД. СТАРТ"; }

namespace {

// A question's caption in one log line: a question asked by its text may span lines
// ("Будет переписано продолжение сетки\nПереписать данные заезда?"), joined as sentences.
std::string oneLine(const std::string& caption) {
    // Example: "A\nB?" becomes "A. B?", and "Q?\n\nR" becomes "Q? R": trailing spaces are trimmed
    // at each break, the empty line adds nothing, and a period is added only when no punctuation
    // ends the line.
    std::string out;
    for (char ch : caption) {
        if (ch == '\r') continue;
        if (ch != '\n') {
            out += ch;
            continue;
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        if (out.empty()) continue;
        if (std::string_view(".?!:;,").find(out.back()) == std::string_view::npos) out += '.';
        out += ' ';
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

} // namespace

std::string StartSequence::pressDuring(const WaitingPress& p) {
    return p.question.empty() ? pressName(p.press)
                              : pressName(p.press) + " во время вопроса «" + oneLine(p.question) + "»";
}

std::string StartSequence::pressWaited(const WaitingPress& p) {
    return pressName(p.press) + (p.question.empty() ? " ждал окончания предыдущей команды"
                                                    : " ждал закрытия вопроса «" + oneLine(p.question) + "»");
}

void StartSequence::startNow(int modifiers) {
    // Alt skips the lamp, the scoreboard and the run steps entirely.
    if (modifiers & START_MOD_ALT) {
        ports_.sendCommand53();
        return;
    }
    const Console& c = console_;
    const std::optional<TimingMode> mode = timingModeFrom(c.raceMode);
    ports_.startLampRed();
    TScoreboardController* sb = c.scoreboard;
    // Roller slalom resets the scoreboard unless its type is one of the two listed.
    if (mode == TimingMode::RollerSlalom && sb && !typeOneOf(sb->getType(), {142, 153})) sb->reset(1);
    // In the two-lane modes the start command is sent only when a run or pair is ready; the other
    // modes go straight to it.
    if (isTwoLaneMode(mode) && !readyTwoLaneStart(mode, sb)) return;
    startCommand(modifiers);
}

bool StartSequence::readyTwoLaneStart(std::optional<TimingMode> mode, TScoreboardController* sb) {
    // With no scoreboard both lane displays are cleared; with one, its timing starts only outside
    // roller slalom, when a run is armed and its type is not one of the two listed.
    if (!sb) {
        ports_.clearDisplay(LANE_LEFT);
        ports_.clearDisplay(LANE_RIGHT);
    } else if (mode != TimingMode::RollerSlalom && armed() && !typeOneOf(sb->getType(), {124, 132})) {
        sb->startTiming();
    }
    if (!ports_.onRunsPage()) return readyPairStart(mode);
    readyRunsPageStart(mode, sb);
    return true;
}

void StartSequence::readyRunsPageStart(std::optional<TimingMode> mode, TScoreboardController* sb) {
    // Roller slalom sends mode 1 for item 2 and 0 otherwise.
    if (mode == TimingMode::RollerSlalom) ports_.sendStartUnitMode(ports_.runModeItem() == 2 ? 1 : 0);
    // An armed run is simply started; only when nothing is armed is a new run made, and even with
    // no run-mode item the start still goes out.
    if (armed()) return;
    if (sb) sb->reset(1);
    const int runMode = runModeOfItem(ports_.runModeItem());
    if (runMode < 0) return;
    if (mode == TimingMode::RollerSlalom)
        newRollersRunPrompts(runMode);
    else
        newRunPrompts(runMode);
}

StartSequence::SelectedPair StartSequence::selectedPair(const std::shared_ptr<TFinalBracket>& bracket) const {
    SelectedPair selected;
    if (!bracket) return selected;
    // The bracket lock is held while the pair's fields are read; ownsPair confirms that the stored
    // pointer still belongs to this bracket.
    auto lock = brackets_.lockBrackets();
    TFinalPair* pair = bracket->selectedPair;
    if (!pair || !bracket->ownsPair(pair)) return selected;
    selected.pair = pair;
    // Both slots must exist and at least one must hold a number above 0: slots numbered 0 and 7
    // are usable, 0 and 0 are not.
    selected.slotsUsable =
        pair->racers[0] && pair->racers[1] && (slotHasRacer(pair->racers[0]) || slotHasRacer(pair->racers[1]));
    selected.hasResult = pairHasResult(*pair);
    selected.isArmedRun = armedRun_ && pair->run.runId != 0 && pair->run.runId == armedRun_->runId;
    return selected;
}

bool StartSequence::readyPairStart(std::optional<TimingMode> mode) {
    const std::shared_ptr<TFinalBracket> bracket = ports_.pageBracket();
    const SelectedPair selected = selectedPair(bracket);
    // Checked in this order: no pair starts as it is, an empty slot pair starts nothing, a pair
    // without a result gets its run made, a pair whose run is armed starts, and any other pair
    // asks before it is overwritten.
    if (!selected.pair) return true;
    if (mode == TimingMode::RollerSlalom) ports_.sendStartUnitMode(1);
    if (!selected.slotsUsable) return false;
    if (!selected.hasResult) return startNextFinalPair(bracket, selected.pair) == 0;
    if (selected.isArmedRun) return true;
    return rerunPair(bracket, selected.pair);
}

bool StartSequence::rerunPair(const std::shared_ptr<TFinalBracket>& bracket, TFinalPair* pair) {
    if (runs_.refuseRunChange(pressName(Press::Start))) return false;
    // The pair is kept by its place across the question and found again after it.
    std::optional<TPairTarget> target;
    {
        // The pair is found again by its place after the question, since the question's nested
        // event loop can change the brackets; the lock is not held across it.
        auto lock = brackets_.lockBrackets();
        target = pairTarget(bracket, pair);
    }
    const bool overwrite = desk_.askYesNo(kOverwriteBracketText, "", Operator::Icon::Error);
    endIfCloseAsked();
    if (!overwrite) return false;
    {
        auto lock = brackets_.lockBrackets();
        pair = target ? findPairTarget(brackets_, *target) : nullptr;
        if (!pair) {
            // The lock is released before the message, whose dialog runs its own event loop.
            lock.unlock();
            desk_.message(kPairGoneText, "", Operator::Icon::Warning);
            return false;
        }
        // The pair and the pairs it feeds lose their winners and runs, so no result built on the
        // old run remains.
        for (TFinalPair* p : {pair, pair->nextPair, pair->loserPair}) {
            if (!p) continue;
            p->forceWinner = -1;
            p->winner = -1;
            p->run = TDragRaceItem{};
        }
    }
    return startNextFinalPair(bracket, pair) == 0;
}

void StartSequence::startCommand(int modifiers) {
    const Console& c = console_;
    const std::optional<TimingMode> mode = timingModeFrom(c.raceMode);
    TScoreboardController* sb = c.scoreboard;
    // The id is taken before the reset so that a Ctrl start can arm the same run again.
    const std::int32_t runId = armedRun_ ? armedRun_->runId : currentRunId();
    armedRun_.reset();
    std::uint8_t code = 24;
    if (mode == TimingMode::DragRacing && sb && sb->getType() == 153) code = 50;
    if (isSingleLaneMode(mode)) code = 5;
    // Ctrl in these modes replaces any earlier code with 45 and keeps the run armed; without Ctrl
    // the start releases the block, so both holds are cleared and the button shown up.
    if (isTwoLaneNonRollerMode(mode)) {
        if (modifiers & START_MOD_CTRL) {
            code = 45;
            arm(runId); // Enter or signal 9 gives the start later
        } else {
            ports_.showBlockSt(false);
            blockSt_ = {};
        }
    } else if (mode == TimingMode::RollerSlalom) {
        ports_.showBlockSt(false);
        blockSt_ = {};
        if (sb && sb->getType() == 122) sb->startTiming();
    } else if (isSingleLaneMode(mode)) {
        ports_.showBlockSt(false);
        blockSt_ = {};
        const int refused = lap_.lapStart(c.racerAtStart);
        endIfCloseAsked();
        // A refused lap start returns before the start command is sent.
        if (refused != 0) return;
    }
    ports_.sendStartCommand(code, c.proStart ? 1 : 0, 1);
}

void StartSequence::nextNow() {
    const Console& c = console_;
    const std::optional<TimingMode> mode = timingModeFrom(c.raceMode);
    // A new run would be saved over the runs of an unread drag.txt: nothing is done.
    if (isTwoLaneMode(mode) && runs_.refuseRunChange(pressName(Press::Next))) return;
    // This check comes before anything is sent to the track.
    const std::uint16_t pro = c.proStart ? 1 : 0;
    ports_.armCommand37();
    ports_.sendStartSignalMode(pro);
    if (mode == TimingMode::RollerSlalom) ports_.sendStartUnitMode(ports_.runModeItem() == 2 ? 1 : 0);
    TScoreboardController* sb = c.scoreboard;
    // Only the listed scoreboard types get the start unit mode from nextStartUnitMode, followed by
    // a reset.
    if (sb && typeOneOf(sb->getType(), {124, 132, 142, 153, 156})) {
        ports_.sendStartUnitMode(nextStartUnitMode(mode));
        sb->reset(1);
    }
    ports_.clearDisplay(LANE_LEFT);
    ports_.clearDisplay(LANE_RIGHT);
    if (c.showLogo != 0) ports_.showRadioLogo();

    const int runMode = runModeOfItem(ports_.runModeItem());
    // The button is shown down without a command; forRun is set only when a run was actually made,
    // since only then does the hold belong to a run.
    if (isTwoLaneNonRollerMode(mode)) {
        ports_.showBlockSt(true);
        if (runMode >= 0) {
            newRunPrompts(runMode);
            blockSt_.forRun = true;
        }
        // The prompts arm the run they made; its racer numbers, or zeros when there is no current
        // run, set up the automatic start.
        if (armed() && c.autoStart) {
            const TDragRaceItem* run = runs_.currentRun();
            const TDragRaceItem current = run ? *run : TDragRaceItem{};
            ports_.armAutoStart(current.racer[0], current.racer[1], 24, pro, 1);
        }
        scoreboardTypeStep118();
    } else if (mode == TimingMode::RollerSlalom) {
        ports_.showBlockSt(true);
        if (runMode >= 0) {
            newRollersRunPrompts(runMode);
            blockSt_.forRun = true;
        }
        scoreboardTypeStep118();
    } else if (mode == TimingMode::StartFinish) {
        // Start-finish with scoreboard type 156 arms with run id 0, which armedRunExists accepts
        // without a lookup.
        if (sb && sb->getType() == 156) arm(0);
        ports_.showBlockSt(false);
        blockSt_ = {};
        lap_.lapNext(c.racerAtStart);
        endIfCloseAsked();
    } else if (isSingleLaneMode(mode)) {
        ports_.showBlockSt(false);
        blockSt_ = {};
        lap_.lapNext(c.racerAtStart);
        endIfCloseAsked();
    }
    // Runs after every mode's branch, also one that made no run.
    if (sb && c.racerAtStart != 0) sb->showRacerAtStart(c.racerAtStart);
}

void StartSequence::scoreboardTypeStep118() {
    TScoreboardController* sb = console_.scoreboard;
    if (sb && sb->getType() == 118) {
        sb->setDisplayState(1, 2);
        sb->setWaitTimeout(console_.waitRacerTimeout);
    }
}

void StartSequence::blockStart(bool down) {
    // The official's or the track's press from now on; a release lets go of every hold.
    if (down)
        blockSt_.pressed = true;
    else
        blockSt_ = {};
    // A release clears both holds and a press keeps the run's hold, but roller slalom and the two
    // listed scoreboard types get no start unit mode.
    if (timingModeFrom(console_.raceMode) == TimingMode::RollerSlalom) return;
    if (TScoreboardController* sb = console_.scoreboard; sb && typeOneOf(sb->getType(), {132, 156})) return;
    ports_.sendStartUnitMode(down ? 0 : 2);
}

void StartSequence::resetScoreboards(int modifiers) {
    Console& c = console_;
    TScoreboardController* sb = c.scoreboard;
    if (sb) sb->reset(1);
    ports_.clearDisplay(LANE_LEFT);
    ports_.clearDisplay(LANE_RIGHT);
    // Ctrl or a disabled logo resets the radio boards; otherwise the logo is shown, also on
    // scoreboards of the two listed types; the exchange is reset in every case.
    if ((modifiers & START_MOD_CTRL) || c.showLogo == 0) {
        ports_.resetRadioBoards();
    } else {
        ports_.showRadioLogo();
        if (sb && typeOneOf(sb->getType(), {135, 148})) sb->showLogo();
    }
    c.exchange.sendReset();
}

// Inverts the bar: position 1 sends 20, position 20 sends 1.
void StartSequence::brightness(int position) { ports_.sendLightBrightness(static_cast<std::uint16_t>(21 - position)); }

bool isStartOrNextKey(StartKey key, bool ctrl) {
    // F12 and F5 count with or without Ctrl; Enter only with Ctrl.
    return key == StartKey::F12 || key == StartKey::F5 || (key == StartKey::Enter && ctrl);
}

bool StartSequence::keyDown(StartKey key, bool ctrl) {
    const Console& c = console_;
    switch (key) {
    case StartKey::Enter:
        if (ctrl) {
            next();
            return true;
        }
        // Plain Enter is START only when a run is armed or the lap timing has a racer pending;
        // otherwise it returns false and the key stays with the window.
        if (!armed() && lap_.pendingRacer() <= 0) return false;
        start(0);
        return true;
    case StartKey::F4: resetScoreboards(0); return true;
    case StartKey::F5: next(); return true;
    case StartKey::F8:
        // Roller slalom prints no timeslips.
        if (timingModeFrom(c.raceMode) == TimingMode::RollerSlalom) return true;
        if (c.printBoth) {
            ports_.printTimeslip(TIMESLIP_LAST_RUN_BOTH); // the last run, whatever is selected
        } else {
            ports_.printTimeslip(LANE_LEFT);
            ports_.printTimeslip(LANE_RIGHT);
        }
        return true;
    case StartKey::F9:
        // The scoreboard is reset, then each lane is sent separately, with a 200 pause between the
        // left and the right lane.
        if (TScoreboardController* sb = c.scoreboard) sb->reset(1);
        runs_.sendRunToScoreboards(1, 1, 0, LANE_LEFT, 0, 0);
        ports_.pause(200);
        runs_.sendRunToScoreboards(1, 1, 0, LANE_RIGHT, 0, 0);
        return true;
    case StartKey::F12: start(0); return true;
    }
    return false;
}

} // namespace velmaro
