#pragma once
// The hit intake: the one door through which every sensor hit enters the timing logic
// (main thread only). It drops a hit already logged, turns a transponder signal into a
// racer, hands the hit to the handler of the current timing mode and keeps the event's hit
// list with its file hitlog.txt. It takes and logs hits and nothing else: the command
// signals of the track (START, Block ST, the scoreboard reset, the start unit's START) are
// acted on by the start controls once the slice that took them has written them
// (ui/link/system_events.h), never from here, and never for a hit read back from the
// node link's journal after a restart.
//
// The mode handlers plug into one dispatch table (HitIntake::handlers()); the drag and
// lap areas register theirs at start-up. What the intake needs of the main window (timing
// mode, event folder, registry, START and Block ST, hit log window) comes through its
// HitIntakeHost, given to the constructor. The composition root builds one HitIntake
// and hands it by reference to the mode areas, the hit log window and the link events;
// tests build as many as they need, side by side.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/intake/file_trouble.h"
#include "core/link/hits.h"
#include "core/platform/files.h"
#include "core/platform/status.h"
#include "core/platform/thread_owner.h"
#include "core/platform/timing_mode.h"

namespace velmaro {

class Operator;

// Where a hit comes from (last argument of processHit and of the two-lane handlers).
enum HitSource : int {
    HIT_FROM_DEVICE = 0,       // a node, through the link queue: duplicate filter, logged
    HIT_FROM_LOG_SELECTED = 1, // hit log window "Вкл. в расчет": no filter, logged (no second record)
    HIT_FROM_LOG_CURRENT = 2   // hit log window Enter: no filter, not logged
};

// Signal numbers (param of a node's hit message).
enum SignalNumber : int {
    SIG_LEFT = 0,
    SIG_STAGE_LEFT = 1,
    SIG_RIGHT = 2,
    SIG_STAGE_RIGHT = 3,
    SIG_PRESTAGE_LEFT = 4,
    SIG_PRESTAGE_RIGHT = 5,
    SIG_GREEN = 6,
    SIG_START_REQUEST = 9, // start request from the start unit: starts the run armed when it is taken
    SIG_COMB_START_LEFT = 10,
    SIG_COMB_START_RIGHT = 11,
    SIG_STAGE_OPEN_LEFT = 12,
    SIG_STAGE_OPEN_RIGHT = 13,
    SIG_STAGE_RELEASE = 15, // like 1 and 3: releases Block ST while a run is armed
    SIG_REMOTE_START = 101,
    SIG_REMOTE_BLOCK = 102,
    SIG_REMOTE_RESET = 103
};

// isTrackCommand (core/link/hits.h): 9, 101, 102 or 103, the start controls act on it.
// "Сигнал 101 (СТАРТ) узла 1": the command and its node, for log lines.
std::string trackCommandText(int node, int signal);

// Transponder signals: (signal >> 2) > 1000, or bit 15 set.
bool isTransponderSignal(int signal);
int transponderTag(int signal);    // (signal & 0x7FFF) >> 2
int transponderSensor(int signal); // signal & 3

// THitRecord, the logged hit, is in core/link/hits.h with the hit it is made of.

// -1, 0 or 1: seconds, milliseconds (unsigned), node, signal (signed).
int compareHits(const THitRecord& a, const THitRecord& b);
// Removes from a sorted list every record equal (compareHits 0) to the one before it;
// the earlier record stays.
void removeDuplicateHits(std::vector<THitRecord>& list);

// Hit log file text: one "%d,%d,%u,%u,%llu" line per record.
std::string formatHitLog(std::span<const THitRecord> list);
// Parses hitlog.txt text: five-field lines, four-field lines (arrival 0); others skipped.
// The result is sorted with compareHits; duplicates are kept.
std::vector<THitRecord> parseHitLog(std::string_view text);
Status saveHitLogFile(const std::filesystem::path& file, const std::vector<THitRecord>& list);
// A missing or unreadable file gives an error and leaves `list` empty.
Status loadHitLogFile(const std::filesystem::path& file, std::vector<THitRecord>& list);

// ---- mode hit handlers ----
// Lap handlers (modes 1, 4, 6): node, signal (sensor 0..3 for a transponder hit), node time
// in ms, racer number (0 = none), class id (-1 = none).
using LapHitHandler = std::function<void(int node, int signal, std::uint64_t timeMs, int racerNumber, int classId)>;
// Two-lane handlers (modes 0, 2, 3, 5, 7, 8): node, signal, node time in ms, hit source.
// Modes 2 and 8 bind their variant (0 and 1) into the registered function.
using DragHitHandler = std::function<void(int node, int signal, std::uint64_t timeMs, int source)>;

// The one table from timing mode to its hit handler.
class ModeHitHandlers {
public:
    void setLapHandler(TimingMode mode, LapHitHandler handler);
    void setDragHandler(TimingMode mode, DragHitHandler handler);
    void clear(TimingMode mode);
    void clearAll();
    bool has(int mode) const;
    // Calls the handler of `mode`; false when the mode has none.
    bool dispatch(int mode, int node, int signal, std::uint64_t timeMs, int racerNumber, int classId, int source) const;

private:
    struct Entry {
        LapHitHandler lap;
        DragHitHandler drag;
    };
    Entry entries_[kTimingModeCount];
};

// A racer found by transponder tag.
struct TagRacer {
    int number = 0;   // 0 = none
    int classId = -1; // first class id, -1 when the racer has no class
};

// What the intake needs of the rest of the console (main thread). The composition root
// implements it; tests give fakes.
class HitIntakeHost {
public:
    HitIntakeHost() = default;
    HitIntakeHost(const HitIntakeHost&) = delete;
    HitIntakeHost& operator=(const HitIntakeHost&) = delete;
    virtual ~HitIntakeHost() = default;

    virtual int timingMode() = 0;                    // current timing mode; none = -1
    virtual std::filesystem::path eventFolder() = 0; // open event folder; empty = none
    virtual std::optional<TagRacer> findRacerByTag(int tag) = 0;
    virtual void hitListChanged(std::size_t recordCount) = 0; // hit log grid: rows = count + 1, repaint
    virtual std::uint64_t utcNowMs() = 0;                     // arrival clock (systemUtcNowMs in the console)
    virtual void log(const std::string& line) = 0;            // a line in the log window
    // The device hits of a batch, once the files of the timing mode (of the event in
    // `eventFolder`) are written and just before hitlog.txt is: the link's journal notes
    // them as taken there, so that a crash between the two writes does not have them taken
    // again at the restart.
    virtual void hitsTaken(const std::filesystem::path& eventFolder, const std::vector<TSignalHit>& hits) = 0;
    // Just before the timing mode writes bytes to an event file for some hits (one entry
    // per hit, each with the same file, offset, length and contentChecksum): the journal
    // notes it and flushes the notes, so that after a crash before hitsTaken the restart
    // (in this event: no other can be opened before hitsTaken) can tell whether the file
    // got them.
    virtual void hitsWriting(const std::vector<JournalWrite>& writes) = 0;
    // Just before hitlog.txt of the event in `eventFolder` is written with these hits (the
    // node link's hits a batch logged that no note of hitsTaken names, as a hit whose mode
    // handler threw): the journal notes them as that event's. A restart then gives them back to that event's
    // hitlog.txt only, whatever event it opens (the console flushes the notes before it
    // leaves an event: until then a restart opens this one).
    virtual void hitsLogging(const std::filesystem::path& eventFolder, const std::vector<TSignalHit>& hits) = 0;
    // A hitlog.txt (of the open event, or the one of another event that left-out records
    // wait for) could not be written or read (`writable` false, `reason` tells why), or can
    // be written again: once per change, for the official.
    virtual void hitLogWritable(const std::filesystem::path& file, bool writable, const std::string& reason) = 0;
    // A hitlog.txt said failing no longer waits for anything: its event's folder is gone
    // (its hits set aside, or kept by the journal until they can be). Nothing is written to
    // it: the official is no longer shown it as failing.
    virtual void hitLogLetGo(const std::filesystem::path& file) { (void)file; }
    // `count` hits the journal named as those of `event`, whose folder is gone (or a name
    // that is no event), were appended to `file` in the program folder (kSetAsideFile),
    // each line naming the event: the official is told (hitsSetAsideText), and the journal
    // lets them go.
    virtual void hitsSetAside(const std::string& event, std::size_t count, const std::filesystem::path& file) {
        log(hitsSetAsideText(event, count, file));
    }
    // The official's log window.
    virtual Operator& op() = 0;
};

// The file of the program folder that takes the hits of events whose folder is gone: one
// "<event>,<hitlog.txt line>" line per hit, <event> as the journal named it. Appended.
inline constexpr const char* kSetAsideFile = "hits_of_missing_events.txt";

// The system clock: UTC milliseconds since 1970.
std::uint64_t systemUtcNowMs();

// The wait of a whole rewrite of hitlog.txt for more older hits (see HitBatch). A late
// node's buffered hits come back over a few passes of the link, seconds apart: the wait
// lasts while they keep coming, until kTailQuiet passes without one, up to its bound. The
// bound, 10 s from the wait's start: how long the hits of a burst may stay in the journal
// alone (ordinary hits taken meanwhile too), and the span of a burst written at most three
// times: within it the quiet time, a little over a third of it, can pass at most twice,
// each time a rewrite of at most the file. Past it, a burst costs a rewrite per 10 s at
// most. On a disk where a rewrite takes seconds, the bound is kTailWaitPerRewrite times
// the last rewrite's time instead: the window never spends more than a fifth of a burst
// rewriting.
inline constexpr std::chrono::milliseconds kTailQuiet{3500};
inline constexpr std::chrono::seconds kTailWaitBound{10};
inline constexpr int kTailWaitPerRewrite = 4;

// How often hits that wait for their hitlog.txt are tried again when no hit comes (see
// HitIntake::writeWaiting): a file whose place is freed is made within it, and an event's
// folder gone is seen, and said, within it.
inline constexpr std::chrono::seconds kLeftOutRetry{1};

class HitIntake {
public:
    explicit HitIntake(HitIntakeHost& host);
    HitIntake(const HitIntake&) = delete;
    HitIntake& operator=(const HitIntake&) = delete;

    HitIntakeHost& host() const { return host_; }

    // ---- the intake's state (formerly globals)

    // Formerly gHitList: all hits of the open event, sorted by compareHits, no two equal
    // (the records a batch logs are merged in when it closes, or here when asked earlier).
    std::vector<THitRecord>& hitList();
    const std::vector<THitRecord>& hitList() const;
    // Formerly gTranspondersInUse: set by the first transponder hit, never cleared.
    std::uint8_t& transpondersInUse();
    std::uint8_t transpondersInUse() const;
    // Formerly modeHitHandlers(): the table from timing mode to its hit handler.
    ModeHitHandlers& handlers();

    // A hit whose mode handler throws is logged all the same (hitlog.txt keeps it and the
    // hit log window shows it, to be fed again), then the exception goes on to the caller.
    // A command signal of the track is taken and logged like any hit: its command is the
    // caller's (the slices', the hit log window's).
    void processHit(int node, int signal, std::uint64_t timeMs, int source);
    bool hitExists(int node, int signal, std::uint32_t seconds, std::uint32_t milliseconds) const;
    // True when hitlog.txt holds every record of hitList() (the last write succeeded and
    // nothing was logged since), its name in the event folder is on the disk (flushed once
    // per load), every record logged before an event load is in a hitlog.txt, and the
    // journal's replay is all fed (and was not dropped). Until then the node link's journal
    // keeps its hits. Records left out at a load are written to their event's hitlog.txt
    // (those logged with no event open: to the next event's) at the load and, while that
    // fails, at each later batch's close.
    bool hitLogSaved() const;
    // Hits wait for a hitlog.txt that a later try may write: the open event's, whose last
    // write failed (or whose name is not yet on the disk), or another event's, for records
    // left out at a load (or hits to be set aside). Each batch's close tries them again (an
    // empty batch too, HitBatch), as the window does every kLeftOutRetry when no hit comes.
    // False on an ordinary race day: no retry runs then.
    bool writeWaiting() const;
    // The hits logged here that some hitlog.txt still lacks (the open event's since its last
    // good write, those left out for another event's file, a replay's rest): what the
    // journal must keep when hitLogSaved() is false. None to tell (nullopt) after a replay
    // was dropped: the journal then keeps everything. unloggedCount() is their number.
    std::optional<std::vector<TSignalHit>> unloggedHits() const;
    std::size_t unloggedCount() const;

    // ---- batches (see HitBatch)
    void afterHits(const char* key, std::function<void()> work);
    // The timing mode's event file now holds every hit the open batch has taken (a crash from
    // here on keeps them): the journal is told at once (HitIntakeHost::hitsTaken). The
    // mode's file writer calls it at that very moment; a batch that did not is told at its
    // end, before hitlog.txt. Nothing when no hit waits to be told.
    void noteHitsTaken();
    // The timing mode's writer is about to put `bytes` at `offset` of `file` (its name in the
    // event folder) for the hits the open batch has taken and not yet told: the journal
    // notes it (HitIntakeHost::hitsWriting). Nothing when no hit waits to be told.
    void noteHitsWriting(const std::string& file, std::uint64_t offset, std::string_view bytes);

    // The node link's journal of the last run, once per session (at the first event load;
    // false, doing nothing, after that): the hits it names as the open event's, and those
    // no event took before the stop, are queued for the replay into the open event
    // (queueReplay); the hits it names as another event's wait as left-out records for
    // that event's hitlog.txt, and are never fed into the open one; those of an event whose
    // folder is gone, or of a name that is no event, are set aside in kSetAsideFile beside
    // the journal (the host is told, HitIntakeHost::hitsSetAside), as are left-out records
    // whose event's folder goes later. Each is logged as arrived when the link took it (an
    // older journal's line: not recorded). The log window is told how many hits the
    // journal held, and how many of its lines did not read. With `upTo`, only what the
    // journal held when the running link opened it (its length then) is read: the lines
    // after it are this run's, which the link's queue delivers.
    bool recoverJournal(const std::filesystem::path& journal, std::optional<std::uint64_t> upTo = std::nullopt);
    // Feeds hits through processHit (device source) in time order, in one batch, skipping
    // those already logged. For hits kept by the node link's journal across a crash. The
    // hits also in `taken` had reached the event's files before the crash (only hitlog.txt
    // lacked them): they are logged and not taken by the timing mode a second time. A
    // command signal among them is logged, and its command is not run: a log line says so.
    // Each is logged as arrived when `arrivals` tells (one per hit: when the link took it,
    // 0 not recorded); with none given, as it is fed.
    void replayHits(std::vector<TSignalHit> hits, const std::vector<TSignalHit>& taken,
                    std::vector<std::uint64_t> arrivals = {});
    // The same replay taken a hit at a time (the window's slices take it before the link's
    // hits): queueReplay puts the hits in their order, for the event open now, replacing a
    // replay still queued; replayNextHit feeds the next one as replayHits would (inside the
    // caller's batch), false when none is left; dropReplay forgets those not fed yet (a
    // rewrite of hitlog.txt that waited is done at once: endTailWait), and hitLogSaved() stays
    // false from then on: the journal keeps them for the next start. A replay still
    // queued when another event is loaded goes, as left-out records, to the hitlog.txt of
    // the event it was queued for, never into the other.
    void queueReplay(std::vector<TSignalHit> hits, const std::vector<TSignalHit>& taken,
                     std::vector<std::uint64_t> arrivals = {});
    bool replayNextHit();
    // The hit replayNextHit feeds next, if any.
    std::optional<TSignalHit> nextReplayHit() const;
    // The rest of a queued replay, in one batch.
    void replayRest();
    bool replayPending() const;
    void dropReplay();
    // A rewrite of hitlog.txt put off for more hits (see HitBatch) waits no longer: it is
    // done at once, or at the close of the open batch. For the moments after which no
    // slice comes to write it: a replay finished before its event is left, the window's
    // close. Nothing when no rewrite waits.
    void endTailWait();
    // A whole rewrite of hitlog.txt is put off for more hits.
    bool tailWaiting() const { return tailWaitingSince_.has_value(); }
    // How long that wait lasts yet if no older hit comes: until its quiet time or its
    // bound is reached (zero: the next batch's close writes the file; also when none waits).
    // A batch closed then, even with no hit (HitBatch), writes it.
    std::chrono::steady_clock::duration tailWaitLeft() const;
    // The clock the wait is measured with (steady_clock::now unless set): tests and
    // benchmarks move it themselves.
    void setWaitClock(std::function<std::chrono::steady_clock::time_point()> now) { waitClock_ = std::move(now); }
    // Reloads hitList() from hitlog.txt of the open event (called when an event is loaded).
    // Records not yet in hitlog.txt are written first when the list is the same event's;
    // those that still reach no file are kept with the hitlog.txt they belong to and written
    // there (merged, atomically) as soon as it can be; records logged while no event was
    // open join the loaded event's list and file, as logged records (not timed). While any
    // wait, the log window is told once and hitLogSaved() is false.
    void loadHitLog();
    // Marks the record of a hit fed again from the hit log window as used.
    void markHitUsed(int node, int signal, std::uint32_t seconds, std::uint32_t milliseconds);

private:
    friend class HitBatch;

    // What hitlog.txt holds: formatHitLog of the list as last written there, `bytes` long.
    // Of the hit list, the first `placed` records are at their place in it (npos: not known,
    // the next write replaces the file whole); the records logged since, `newRecords` of
    // them with `newBytes` bytes of lines, are all at or after `placed`. So the old records
    // from `placed` on start at bytes + newBytes - (the lines from `placed` on): where the
    // next write begins, found without counting the lines that stay.
    // `tailUnflushed`: the file was last changed by a tail write and not flushed since;
    // the intent hitlog.txt.tail stands for that tail.
    struct HitLogOnDisk {
        std::filesystem::path file;
        std::size_t placed = std::string::npos;
        std::uint64_t bytes = 0;
        std::uint64_t newBytes = 0;
        std::size_t newRecords = 0;
        // As last written or read. While the first `placed` records are known to be in the
        // file, each write first compares it with the file's (one stat): a file removed or
        // changed by another program since is read and merged as an unread one is.
        FileStamp stamp;
        // The file was not there at the load (a new event's): no stamp yet, and its first
        // write makes it. Made meanwhile by another program, it is read and merged.
        bool absent = false;
        bool tailUnflushed = false;
        bool saved = true;            // the last save succeeded, no record came since, the name is flushed
        bool failed = false;          // the last write failed: tried again at each batch's close
        bool folderUnflushed = false; // the file's name may not be on the disk yet (its folder flush failed)
        // The file is there but could not be read at the load: it is never replaced by a list
        // that lacks its records; each write reads it again first and merges what it holds.
        bool unread = false;
    };
    // Records of an event's hitlog.txt that it did not get before another event was loaded
    // (`file` empty: logged with no event open, for the next event's file).
    struct LeftOut {
        std::filesystem::path file;
        std::vector<THitRecord> records;
        // Non-empty: the hits of a journal note's name that is no event, to be set aside
        // under that name and never written to any hitlog.txt (`file` empty).
        std::string outside;
    };
    struct ReplayState {
        std::vector<TSignalHit> hits;        // in time order
        std::vector<bool> taken;             // per hit: in the event's files already, only logged
        std::vector<std::uint64_t> arrivals; // per hit: when the link took it (none: as fed)
        std::size_t next = 0;
        std::filesystem::path file;   // the hitlog.txt of the event it is for
    };
    struct BatchState {
        int depth = 0;
        std::vector<std::pair<std::string, std::function<void()>>> work;
        std::vector<TSignalHit> taken;  // device hits of the batch, for the journal's note
        std::vector<TSignalHit> logged; // device hits the batch logged, for the journal's note of their event
        std::vector<TSignalHit> noted;  // of those, noted as taken (the note names the event)
    };

    void notifyListChanged();
    void noteHitsLogged();
    void keepForFile(const std::filesystem::path& file, std::span<const THitRecord> records);
    void keepHitsForFile(const std::filesystem::path& file, std::span<const TSignalHit> hits,
                         std::span<const std::uint64_t> arrivals = {});
    bool setAside(const std::string& event, std::span<const THitRecord> records);
    std::string setAsideName(const std::filesystem::path& hitLog) const;
    void letGoOfFile(const std::filesystem::path& file);
    void noteFileState(const std::filesystem::path& file, const Status& st);
    std::filesystem::path hitLogPath() const;
    void mergeFresh() const;
    bool isLogged(const THitRecord& record) const;
    std::string hitLogTail(std::size_t from) const;
    bool writeHitLogTail(const std::filesystem::path& file, std::uint64_t offset, const std::string& tail,
                         Status& st);
    bool changedOutside(const std::filesystem::path& file) const;
    bool takeInUnreadFile(const std::filesystem::path& file);
    void writeHitLog();
    bool wholeRewriteDue() const;
    std::chrono::steady_clock::duration tailWaitBound() const;
    bool tailMayWait();
    void bringHitLogUpToDate();
    void closeBatch();
    // processHit with the hit's arrival (none: now).
    void takeHit(int node, int signal, std::uint64_t timeMs, int source, std::optional<std::uint64_t> arrival);
    void logRecord(const THitRecord& record);
    void logTakenHit(const TSignalHit& hit, std::optional<std::uint64_t> arrival);
    void readEventHitLog();
    void readHitLogFile(const std::filesystem::path& file);
    Status mergeUnreadFile(const std::filesystem::path& file);
    bool keepLeftOut();
    void adoptLeftOut();
    void writeLeftOut();

    // ---- state, in the order built
    HitIntakeHost& host_;
    ThreadOwner owner_;
    mutable std::vector<THitRecord> hitList_; // gHitList, without the records of `fresh_`
    // Records logged since the list was last merged: sorted, none equal to another or to
    // one of hitList_. They join it once per batch (mergeFresh), not one by one.
    mutable std::vector<THitRecord> fresh_;
    std::uint8_t transpondersInUse_ = 0; // gTranspondersInUse
    ModeHitHandlers handlers_;           // modeHitHandlers()
    HitLogOnDisk onDisk_;                // gOnDisk
    std::filesystem::path listFile_;     // the hitlog.txt hitList_ was loaded from (empty: no event)
    std::vector<LeftOut> leftOut_;       // one per file
    // A whole rewrite of hitlog.txt put off while older hits keep coming (see HitBatch):
    // since when, and when the last older records came. Older: sorting before `waitEdge_`,
    // the last record of the list when the wait began (the file's end, or the batch's
    // last hit); `olderThanEdge_` records did at the last look, so that a batch that adds
    // any is seen at its close without a look at its hits. `waitsForReplay_`: a replay
    // had hits left at the last look (its end writes the file). How long the last whole
    // rewrite took: the bound grows with it. `tailWaitEnded_`: endTailWait was called, the
    // rewrite is done at the next chance.
    std::optional<std::chrono::steady_clock::time_point> tailWaitingSince_;
    std::chrono::steady_clock::time_point olderCameAt_{};
    THitRecord waitEdge_{};
    std::size_t olderThanEdge_ = 0;
    bool waitsForReplay_ = false;
    bool tailWaitEnded_ = false;
    bool replayFinished_ = false; // the replay's last hit was fed since hitlog.txt was last written
    std::chrono::steady_clock::duration lastRewrite_{};
    std::function<std::chrono::steady_clock::time_point()> waitClock_ = [] { return std::chrono::steady_clock::now(); };
    BatchState batch_; // gBatch
    ReplayState replay_;
    bool journalRecovered_ = false; // the journal of the last run was handed over (once per session)
    bool replayDropped_ = false;    // a replay was dropped: the journal keeps it for the next start
    // The hitlog.txt files that failed their last write or read (the official was told).
    std::vector<std::filesystem::path> failingFiles_;
    // The device hits logged in the open event since its hitlog.txt was last saved.
    std::vector<TSignalHit> unsaved_;
    // Where the hits of events whose folder is gone go (set with the journal's recovery).
    std::filesystem::path setAsideFile_;
};

// ---- batches ----
// Hits taken in together (a slice of the link queue, a journal replay) share one write of
// each file they change. While a HitBatch is open, work handed to HitIntake::afterHits runs
// once, when the outermost batch of that intake closes, in the order first handed (a later
// hand-over under the same key replaces the work), except that the hits' note to the
// journal and then hitlog.txt always come last; with no batch open it runs at once.
// processHit hands the hit log grid, the note and hitlog.txt over this way; the mode
// handlers hand their event file and the results thread. hitlog.txt is written at every
// batch's close when its new records all go at its end (an append) or when the tail they
// change is small enough to write in place. Only a whole rewrite (records far before the
// file's end) is put off, while older hits keep coming (records that sort before the
// list's end as it was when the wait began, or a queued replay's hits): a node that comes
// back late sends its buffered hits, older than most of the file, and they arrive over
// several passes of the link, seconds apart. The wait ends once no older hit has come for
// a quiet time, or at its bound (see kTailQuiet), or when a replay is all fed; the
// journal keeps the hits until hitLogSaved(), those of ordinary racing taken meanwhile too
// (they cannot go in before the rewrite: the file is in order). A late burst then writes
// the file a few times, not once per slice or pass. Every wait ends: the next batch whose
// close finds it over writes, the window's timer closes an empty batch when no slice comes
// (tailWaitLeft), an event change writes the list itself, and the window's close and the
// finish of a replay before its event is left end it at once (endTailWait). A hitlog.txt
// that failed, and records left out at a load, are tried again at each batch's close.
// Main thread only.
class HitBatch {
public:
    explicit HitBatch(HitIntake& intake);
    ~HitBatch(); // runs the work handed over (outermost batch only)
    HitBatch(const HitBatch&) = delete;
    HitBatch& operator=(const HitBatch&) = delete;

private:
    HitIntake& intake_;
};

} // namespace velmaro
