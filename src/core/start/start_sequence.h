#pragma once
// The start controls of the main window: NEXT ("СЛЕД. СТАРТ") prepares the next run or
// lap racer, START ("СТАРТ") gives the start command, Block ST blocks and releases the
// start unit, "Сброс табло" clears the displays, the brightness bar sets the start
// light, and the keys of the main window repeat them. It also makes the runs: new runs
// of the two-lane modes and the final runs of bracket pairs.
//
// State: the armed run (a prepared run waits for its start: START, Enter and the start
// unit's signal 9 fire it), the lane arrangement of the last confirmed lane choice, and
// whether a command is in progress. The armed run is known by its run id in the open
// event and timing mode: once it stops being one of the window's runs (deleted, another
// event or mode) nothing stays armed (followArmedRun), and START makes a new run.
//
// START and NEXT ask questions (racer numbers, the lane choice), whose dialogs run nested
// event loops while the node link, the remote signals and the interval start timer keep
// pressing START and NEXT. One rule for every source
// (buttons, keys, the interval start timer, the track's signals 101 and 9): a press while
// any question is open (core/platform/operator.h), or while a command is in progress,
// waits in line and runs once no question is open, in the order pressed, with a log line
// saying it waited (START inside NEXT's prompt starts the run NEXT made). A press of the
// command already under way (START inside START's own questions, NEXT inside NEXT's,
// also when that command runs because it had waited) is that press: it is not added. A
// press the same as the one last in line is not added either, and signal 9's START is
// dropped when no run was armed as its hit was taken, or when none is armed any more as it
// would run. When a command ends by an error, the presses waiting
// behind it are dropped (the error goes on to the caller): they never run at a later
// press. Each of these says so in a log line.
//
// A close of the console (QuestionDesk::noteClose) abandons the command under way: after
// each of its questions the command checks for it and ends where it stands, with nothing
// more sent to the track (no start, no mode, no block, no automatic start) and the run it
// made for its prompts taken back (never saved as a run the official did not finish). The
// presses waiting in line are dropped with it, and no press runs after the close.
//
// Modifiers: START and the reset take the Shift/Alt/Ctrl state of the click that pressed
// them (StartModifier bits); every other press (keys, remote signal 101, signal 9, the
// interval start timer) passes none. Alt on START sends only command 53; Ctrl on START
// gives an armed start (code 45) in the drag modes; Ctrl on the reset resets the radio
// scoreboards instead of showing the logo.
//
// Reads the settings, the timing mode and the scoreboard controller of the console it is
// built with, the drag host (core/drag) for the run grid, the registry's racers, the
// radio scoreboards and the lane displays; START and NEXT of the single-lane modes go
// to the lap timing it is built with; everything else through StartPorts. Questions and
// the waiting for another command's question go through the question desk it is built
// with. Neither the ports, the lap timing, the console nor the desk is owned. Main thread
// only.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/timing_mode.h"
#include "core/start/start_ports.h"

namespace velmaro {

class Console;
class BracketPages;
class DragRuns; // core/drag/drag_runs.h
class LapTiming;
class QuestionDesk;
class TScoreboardController; // core/app/scoreboard_controller.h
struct TFinalPair;
struct TDragRaceItem;

enum StartModifier : int { START_MOD_SHIFT = 1, START_MOD_ALT = 2, START_MOD_CTRL = 4 };

// Keys the main window hands over (it previews every key of its own controls).
enum class StartKey { Enter, F4, F5, F8, F9, F12 };

// The keys that are always a START or NEXT press: F12 (START), F5 and Ctrl+Enter (NEXT).
// The window hands these over from a modal dialog in front of it too (a question, a
// prompt, the lane choice), where they wait for the question's answer like every other
// press; plain Enter (START of an armed run only), Escape and the other keys there are
// the dialog's.
bool isStartOrNextKey(StartKey key, bool ctrl);

// Run mode of an item of the run-mode group: 0 qualification, 1 (practice) 2, 2 (final) 1; -1 none.
int runModeOfItem(int item);

class StartSequence {
public:
    // `brackets`: the class pages' brackets the pair runs are made from. `runs`: the
    // two-lane runs a start adds to. Neither the console, the brackets, the desk nor the
    // runs is owned.
    StartSequence(StartPorts& ports, LapTiming& lap, Console& console, BracketPages& brackets, QuestionDesk& desk,
                  DragRuns& runs);
    ~StartSequence();
    StartSequence(const StartSequence&) = delete;
    StartSequence& operator=(const StartSequence&) = delete;

    // A run waits for its start.
    bool armed() const { return armedRun_.has_value(); }
    // true: the current run waits for its start (none in the list: the open event's start,
    // as a single-lane racer's); false: nothing waits (the automatic start and Block ST
    // are the caller's).
    void setArmed(bool armed);
    // The runs or the open event changed (a run deleted, the runs read again, another
    // event opened or made, another timing mode): when the armed run is no longer one of
    // the runs of the open event in its mode, nothing stays armed, with a log line: the
    // automatic start is stopped (a start its countdown has set up and the link has not
    // sent is dropped; a second line says so when it was armed), and Block ST shown up
    // (no command) when NEXT or the bracket window's "Подготовить" showed it down for that
    // run and no press of the official or the track holds it (a press stays down, the
    // start unit blocked, until the official's next click releases it). Another run gone
    // leaves the armed start alone.
    void followArmedRun();
    // START or NEXT (or a run being made) is in progress.
    bool busy() const { return busy_; }
    // The arrangement the next lane choice opens with (0 slot 0 left, 1 slot 0 right).
    int lanesSwapped() const { return lanesSwapped_; }

    // --- the controls ---
    void start(int modifiers = 0);
    // START for the armed run (the start unit's signal 9): nothing but a log line when no
    // run is armed, also when the press had to wait and the run was disarmed meanwhile.
    void startArmedRun();
    // A command signal of the track, once the hit that carried it is taken and written
    // (never from inside the intake, never for a hit read back from the journal): 101
    // presses START; 9 is START for the armed run (startArmedRun) when a run was armed as
    // the hit was taken (`armedWhenTaken`), else it starts nothing and says so in a log
    // line; 102 blocks the start (the scoreboard's timing stopped, Block ST down, its
    // command sent); 103 resets the scoreboard. Other signals do nothing.
    void trackSignal(int signal, bool armedWhenTaken);
    void next();
    // Block ST after its toggle changed: `down` is the button's new state.
    void blockStart(bool down);
    void resetScoreboards(int modifiers = 0);
    // The brightness track bar, positions 1 to 20.
    void brightness(int position);
    // A key of the main window (a START or NEXT key also from a dialog in front of it);
    // true when it acted (the key is then used up).
    bool keyDown(StartKey key, bool ctrl);

    // --- runs ---
    // A new two-lane run (modes 0, 2, 3, 5, 8) with the two racer prompts.
    void newRun(int runMode);
    // A new roller slalom run (mode 7): one racer prompt, two in a final.
    void newRollersRun(int runMode);
    // The bracket window's "Подготовить", which has shown Block ST down for the run: the
    // pair's final run after the lane choice, with scoreboard output (modes other than 7).
    void startBracketPairRun(const std::shared_ptr<TFinalBracket>& bracket, TFinalPair* pair);
    // The same in roller slalom (Block ST untouched).
    void startRollersBracketPairRun(const std::shared_ptr<TFinalBracket>& bracket, TFinalPair* pair);

private:
    // The run a start waits for: `runId` of the run list (0: none, a single-lane racer)
    // in the event of `eventFolder` timed in `raceMode`.
    struct ArmedRun {
        std::filesystem::path eventFolder;
        unsigned raceMode = 0;
        std::int32_t runId = 0;
    };
    // Thrown after a question once a close was asked: the command ends where it stands
    // (asCommand catches it).
    struct CloseAsked {};
    void endIfCloseAsked() const;
    // `runId` of the open event and mode waits for its start (Block ST not NEXT's).
    void arm(std::int32_t runId);
    // The id of the current run, 0 when there is none.
    std::int32_t currentRunId();
    bool armedRunExists() const;

    enum class PairTexts { Prepare, Start };
    enum class Press { Start, Next };
    // Gives a variable a value for its scope and puts the old one back after it (also
    // when a dialog's handler throws).
    template <class T>
    class Scoped {
    public:
        Scoped(T& var, T value) : var_(var), old_(std::exchange(var, std::move(value))) {}
        ~Scoped() { var_ = std::move(old_); }
        Scoped(const Scoped&) = delete;
        Scoped& operator=(const Scoped&) = delete;

    private:
        T& var_;
        T old_;
    };
    // Runs `work` as a command in progress (`press`: the START or NEXT it carries out);
    // then the presses that waited for it, or, when it ends by an error, drops them and
    // lets the error go on; abandoned by a close, it drops them and returns. Once a close
    // was asked it runs nothing.
    void asCommand(const std::function<void()>& work, std::optional<Press> press = std::nullopt);
    // The bodies of startBracketPairRun and startRollersBracketPairRun.
    void prepareBracketPairRun(const std::shared_ptr<TFinalBracket>& bracket, TFinalPair* pair);
    void prepareRollersBracketPairRun(const std::shared_ptr<TFinalBracket>& bracket, TFinalPair* pair);

    struct WaitingPress {
        Press press;
        int modifiers;
        bool onlyIfArmed;     // START of signal 9: dropped when no run is armed any more
        std::string question; // the caption of the question it waited for (empty: a command)
        bool sameAs(const WaitingPress& o) const {
            return press == o.press && modifiers == o.modifiers && onlyIfArmed == o.onlyIfArmed;
        }
    };
    static std::string pressName(Press p);
    // "<press> во время вопроса «<caption>»" (the press alone when no question is open).
    static std::string pressDuring(const WaitingPress& p);
    // "<press> ждал …": what it waited for.
    static std::string pressWaited(const WaitingPress& p);
    // Runs `p` now, or puts it in line behind what must come first.
    void press(WaitingPress p);
    void waitInLine(WaitingPress p);
    // The presses in line, oldest first, as long as no question is open.
    void runWaitingPresses();
    // runWaitingPresses once no question is open (at once when none is).
    void runWaitingPressesSoon();
    // Runs one press as a command; `waited`: it waited in line.
    void runPress(const WaitingPress& p, bool waited);
    // The presses in line, each with a log line giving `reason`.
    void dropWaitingPresses(const std::string& reason);
    void startNow(int modifiers);
    // START's steps in the two-lane modes before the start command: the displays, then the
    // run to start. False: nothing is started.
    bool readyTwoLaneStart(std::optional<TimingMode> mode, TScoreboardController* sb);
    // On the runs page: unless a run is armed, a new run with its racer prompts.
    void readyRunsPageStart(std::optional<TimingMode> mode, TScoreboardController* sb);
    // On a class page: the selected pair's final run, made when it has none yet (no pair
    // selected: the start goes as it is). A pair without a racer starts nothing.
    bool readyPairStart(std::optional<TimingMode> mode);
    // The page bracket's selected pair (none when it left the bracket) as START finds it.
    struct SelectedPair {
        TFinalPair* pair = nullptr;
        bool slotsUsable = false; // both slots there and a racer in one of them
        bool hasResult = false;   // a result START would overwrite (pairHasResult)
        bool isArmedRun = false; // its run is the one waiting for its start
    };
    SelectedPair selectedPair(const std::shared_ptr<TFinalBracket>& bracket) const;
    // A pair with a result (a run not armed, a forced winner, a series won two to nothing):
    // once the official agrees to overwrite it, the results of the pair and the pairs it
    // feeds are cleared and its run made again.
    // False when the official refuses or the pair is gone after the question.
    bool rerunPair(const std::shared_ptr<TFinalBracket>& bracket, TFinalPair* pair);
    void nextNow();
    void startCommand(int modifiers);
    // Appends a run of `runMode`, makes it the current run with its grid rows and the next
    // run id, lets `fill` put the racers on it, then (selecting it in the grid when asked)
    // hands the runs to the results thread, repaints, saves drag.txt and arms the start.
    // A close asked inside `fill` takes the run back out (the current run and drag.txt as
    // before it) and ends the command.
    void createRun(int runMode, bool select, const std::function<void(TDragRaceItem& run)>& fill);
    // The run `runId` made for prompts a close abandoned goes again; `current` was the
    // current run before it.
    void takeBackRun(std::int32_t runId, std::int32_t current);
    void newRunPrompts(int runMode);
    void newRollersRunPrompts(int runMode);
    // The lane choice for a pair: on OK the slots' numbers and classes by lane
    // (left, right; a missing slot gives number 0 with class -1) and whether each lane
    // has a slot, and `pair` found again after the dialog. False on cancel, or (told to
    // the official) when the pair left its page's bracket while the dialog was open.
    struct PairLanes {
        std::array<std::int32_t, 2> number{0, 0};
        std::array<std::int32_t, 2> classId{-1, -1};
        std::array<bool, 2> present{false, false};
        int swapped = 0;
    };
    bool choosePairLanes(const std::shared_ptr<TFinalBracket>& bracket, TFinalPair*& pair, PairTexts texts,
                         PairLanes& lanes);
    // Makes the final run of a chosen pair: the pair's copy of the run, the racers on
    // their lanes (with the lane displays when `displays`).
    void makePairRun(const std::shared_ptr<TFinalBracket>& bracket, TFinalPair* pair, const PairLanes& lanes,
                     bool displays);
    // START on a class page: the pair's final run; 0 made, -1 cancelled (or the pair left
    // its bracket meanwhile).
    int startNextFinalPair(const std::shared_ptr<TFinalBracket>& bracket, TFinalPair* pair);
    void scoreboardTypeStep118();

    StartPorts& ports_;
    LapTiming& lap_;
    Console& console_;
    BracketPages& brackets_;
    QuestionDesk& desk_;
    DragRuns& runs_;
    std::optional<ArmedRun> armedRun_;
    // Who holds Block ST down, as far as the start controls know: NEXT's or "Подготовить"'s
    // own press for the armed run (shown only, nothing sent), and a press of the official
    // or the track (the click, signal 102) that told the start unit to block, whenever it
    // came (before, during or after NEXT's prompts). When the armed run goes, only a hold
    // that is the run's alone is released; a press stays down until the official's next
    // click releases it. START, or the official's release, clears both.
    struct BlockStHold {
        bool forRun = false;
        bool pressed = false;
    };
    BlockStHold blockSt_;
    bool busy_ = false;
    bool runningWaiting_ = false;
    std::optional<Press> running_;      // the START or NEXT whose command is in progress
    std::vector<WaitingPress> waiting_; // in the order pressed
    int lanesSwapped_ = 0;
};

} // namespace velmaro
