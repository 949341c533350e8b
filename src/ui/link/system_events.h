#pragma once
// The main window's handling of the node link's system events (TMainForm::onSystemEvent),
// run on the main thread from the queued calls of SystemEventAdapter:
//   SE_NEW_HITS          pop the queued hits, oldest first, into processHit; release
//                        Block ST on the signals that ask for it. The hits are taken in
//                        slices of bounded time, each one batch of the intake (one write
//                        of each file it changes); what is left goes on in a queued call,
//                        so the window keeps answering in a burst. A command signal of
//                        the track (9, 101, 102, 103) ends its slice: once the slice has
//                        written what it took, its command goes to the start controls
//                        (SystemEventHost::trackCommand), outside any slice, with the
//                        next slice already queued, so that the questions it opens never
//                        hold the intake; commands run in the order taken. A replay of
//                        the link's journal at start-up (replayQueued) goes through the
//                        same slices, ahead of the link's hits, and never runs a command.
//                        An error inside a slice ends that slice only: the next slices
//                        take the rest; the error, naming the hit, is a log line and a
//                        state of the window (trouble()) until a slice runs clean. No
//                        slice runs while the event changes (holdSlices). A whole
//                        rewrite of hitlog.txt that a slice put off for more hits of a
//                        burst is written by the first slice whose close finds the
//                        intake's wait over; when no slice comes, a timer gives the
//                        intake that chance once the wait's time is up
//                        (HitIntake::tailWaitLeft), and every kLeftOutRetry while
//                        hits wait for their hitlog.txt (HitIntake::writeWaiting: a
//                        file whose place is freed is made, an event's folder gone is
//                        seen, and their trouble line goes, with no hit), never inside
//                        a slice or a hold.
//   SE_START_GIVEN       the start signal lamp turns green
//   SE_AUTOSTART_ABORTED ask whether to resume; No disarms the automatic start
//   SE_START_RESENT      release Block ST (shown up only)
//   SE_START_LIGHTS      paint the start light tree from the lamp mask
//   SE_CHANNEL_LEVELS    hand the link's channel levels to the channel scan window
//   SE_TAG_AT_START      a tag read at the start (sender 3) names the racer at the start
//   SE_JOURNAL_FAILING   the link's journal cannot be written (wParam = errno): hits are
//                        not acknowledged; a state of the window (trouble()) until
//   SE_JOURNAL_WRITING   the journal takes lines again: hitlog.txt gets what it waits for
//   SE_HITS_ON_DISK      lines of hits taken before reached the journal: the link hears
//                        what is logged (hitsLogged), so it may mark them done
// Trouble with the files never opens a box: the race never waits for the official to
// close one (a box's question would hold START and NEXT).
// Other codes are ignored.
//
// What it needs of the main window comes through SystemEventHost, of the link through
// SystemEventLink (LinkEvents adapts a TSystemInterface); the start light tree and the
// racer-at-start label are this area's widgets. The timing mode and the racer at the
// start are the console's, reached through the host.
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/intake/file_trouble.h"
#include "core/intake/hit_intake.h"
#include "core/link/system_interface.h"
#include "core/platform/operator.h"

class QLabel;
class QWidget;

namespace velmaro::ui {

class StartLightTree;

// The node link as the event handler uses it.
class SystemEventLink {
public:
    virtual ~SystemEventLink() = default;
    virtual std::size_t hitCount() = 0;
    // Takes the oldest queued hit; false when the queue is empty.
    virtual bool tryPopHit(TSignalHit& hit) = 0;
    // Every hit taken so far is in some hitlog.txt but those of `keep`: the link may drop
    // its journal copies of the others (TSystemInterface::hitsLogged).
    virtual void hitsLogged(const std::vector<TSignalHit>& keep) = 0;
    // The journal holds enough lines that keeping `keep` hits alone pays.
    virtual bool journalOutgrows(std::size_t keep) = 0;
    virtual void disarmAutoStart() = 0;
    virtual std::array<std::uint8_t, CHANNEL_COUNT> channelLevels() = 0;
};

// SystemEventLink over the program's TSystemInterface (not owned).
class LinkEvents : public SystemEventLink {
public:
    explicit LinkEvents(TSystemInterface& link) : link_(link) {}
    std::size_t hitCount() override { return link_.hitCount(); }
    bool tryPopHit(TSignalHit& hit) override { return link_.tryPopHit(hit); }
    void hitsLogged(const std::vector<TSignalHit>& keep) override { link_.hitsLogged(keep); }
    bool journalOutgrows(std::size_t keep) override { return link_.journalOutgrows(keep); }
    void disarmAutoStart() override { link_.disarmAutoStart(); }
    std::array<std::uint8_t, CHANNEL_COUNT> channelLevels() override { return link_.channelLevels(); }

private:
    TSystemInterface& link_;
};

// What the handler needs of the main window (the start sequence, the registry, the
// channel scan window, the console).
class SystemEventHost {
public:
    virtual ~SystemEventHost() = default;
    virtual bool startArmed() = 0; // gStartArmed
    virtual void setStartArmed(bool armed) = 0;
    virtual void releaseBlockSt() = 0; // bBlockSt shown up; its click handler does not run
    // A command signal of the track taken from the link (9, 101, 102, 103), after the slice
    // that took it: the start controls act on it. `armedWhenTaken`: a run was armed when
    // the slice took the hit (signal 9 starts only such a run).
    virtual void trackCommand(int signal, bool armedWhenTaken) = 0;
    virtual void showStartGiven() = 0; // StartSignalLed green, repainted at once
    virtual void
    setChannelLevels(const std::array<std::uint8_t, CHANNEL_COUNT>& levels) = 0; // TscanChannelsForm::setLevels
    virtual int racerNumberByTag(int tag) = 0;    // TRegForm::racerNumberByTag (the tag itself when unknown)
    virtual unsigned raceMode() = 0;              // Console::raceMode
    virtual void setRacerAtStart(int number) = 0; // Console::racerAtStart
};

// The text of the racer-at-start label: the number, "--" for 0.
QString racerAtStartText(int number);

// The question asked when the sensors abort an automatic start.
inline constexpr const char* kAutoStartAbortedText = "Процедура старта прервана.\nВозобновить?";
inline constexpr const char* kAutoStartAbortedCaption = "Внимание";

class SystemEventHandler {
public:
    // processHit of the hit intake (node, signal, node time ms, source).
    using HitProcessor = std::function<void(int node, int signal, std::uint64_t timeMs, int source)>;

    // `tree` and `numAtStart` may be null (their events then only change state).
    // `processHit` takes each popped hit (the console passes the hit intake's processHit);
    // an empty one throws std::invalid_argument. A slice is one batch of `intake`, and the
    // link hears that the hits are logged when its hitlog.txt is saved (a hit whose handling
    // failed is logged all the same, for the official to feed again). The question after an aborted automatic start and the errors of the slices go to `op`
    // (not owned).
    SystemEventHandler(SystemEventLink& link, SystemEventHost& host, Operator& op, StartLightTree* tree,
                       QLabel* numAtStart, HitIntake& intake, HitProcessor processHit);

    // TMainForm::onSystemEvent: `code` is the SE_ code (lParam), `wParam` its value.
    void onSystemEvent(int code, std::uint32_t wParam);

    // Time a slice of hits may take before it hands the rest to a queued call (the
    // files are written after it).
    void setSliceBudget(std::chrono::microseconds budget) { sliceBudget_ = budget; }
    // The longest the timer of a rewrite put off for more hits waits before it gives the
    // intake another chance to write it (unbounded: it waits what the intake's wait has
    // left). For tests and benchmarks whose intake runs on a clock of their own.
    void setTailTimerLimit(std::chrono::milliseconds most) { tailTimerLimit_ = most; }

    // The intake has the hits of the link's journal from before this start queued
    // (HitIntake::recoverJournal): slices from the event loop feed them, each slice taking
    // them before any hit of the link's queue. The link's journal keeps them until
    // hitlog.txt holds them (HitIntake::hitLogSaved).
    void replayQueued();
    // The open event is about to be left: the rest of the replay is taken before this
    // returns, in slices from a local event loop that leaves the official's input for
    // afterwards (timers and repaints go on; inside a slice or a hold, at once), and a
    // rewrite of hitlog.txt put off for more hits is done (HitIntake::endTailWait).
    void finishReplay();
    // The window is closing: the rest of the replay is dropped (the journal keeps the hits
    // for the next start).
    void dropReplay();
    // A journal replay has hits not yet fed.
    bool replaying() const;

    // What is wrong with the files of the hit path, for the main window to show.
    FileTrouble& trouble() { return trouble_; }

    // An event change or load is under way: no slice runs until the matching release
    // (calls nest); then the hits that waited are taken in a queued slice.
    void holdSlices() { ++held_; }
    void releaseSlices();

private:
    void takeNewHits();
    void runSlice();
    void queueSlice();
    void sliceFailed(const std::string& what);
    // The link hears what the journal may let go of once the intake has written its files.
    void tellLinkLogged();
    // A message for the official, one box at a time (an error of a command of the track).
    void notice(const std::string& text, const std::string& caption, Operator::Icon icon);
    void runTrackCommand(int signal, bool armedWhenTaken);
    void armChanceTimer();
    void giveIntakeAChance();
    void tagAtStart(std::uint32_t wParam);

    SystemEventLink& link_;
    SystemEventHost& host_;
    Operator& op_;
    StartLightTree* tree_;
    QLabel* numAtStart_;
    HitIntake& intake_;
    HitProcessor processHit_;
    std::chrono::microseconds sliceBudget_{10000};
    bool inSlice_ = false;           // a slice is running (a nested event loop may deliver SE_NEW_HITS)
    bool sliceQueued_ = false;       // the rest of the queue waits for a queued call
    int held_ = 0;                   // holdSlices without their release
    bool noticeOpen_ = false;        // a box of notice() is open
    FileTrouble trouble_;
    QObject continuation_; // context of the queued calls: gone with the handler
    // Gives the intake a chance, when no slice comes to do it, to write a rewrite of
    // hitlog.txt put off for more hits once its wait is up, and to try again the hits that
    // wait for their hitlog.txt.
    QTimer chanceTimer_;
    std::chrono::milliseconds tailTimerLimit_ = std::chrono::milliseconds::max();
};

} // namespace velmaro::ui
