#pragma once
// The hit journal: an append-only file in the program folder where the node link writes
// every new hit and flushes it to the disk before it acknowledges it, so a hit the node has
// been told is safe survives a crash of the console, or a power cut, before the main thread
// has logged it in hitlog.txt.
//
// One line per hit, "node,signal,time\n" (time = node time in ms since 1970). Each line
// goes out in one write(); the link flushes the lines of one pass of its thread together
// (takeFlush, runFlush: one fdatasync), then sends their acknowledgements. A line cut
// short by a crash is not ended by '\n': it is skipped when read, and open() cuts it off
// the file before anything is appended (it was never acknowledged, and a line appended
// after it would be glued to it and lost too). Any other line that does not read (a torn
// disk block, a hand edit) is skipped and counted (Contents::skipped); it stops no other.
//
// Once the main thread has written the files of the timing mode for some hits, and
// before it writes hitlog.txt, it notes them as taken: "T,<event>,node,signal,time\n" (one
// write for the batch). After a crash between the two writes, those hits are only logged.
// Just before the timing mode's file is written for some hits, the main thread notes what
// it is about to write: "P,<event>,<file>,<offset>,<length>,<checksum>,node,signal,time\n"
// per hit (the file's name in the event's folder; a file name holds no comma, so the last
// comma before the six numbers ends <event>), and flushes the notes: the file's bytes can
// reach the disk only after them. A crash can come once the bytes are written and before
// the hits are noted as taken. At the restart a hit whose only notes are "P" notes is the
// event's they name; in the open event it counts as taken when the file holds those
// bytes, and a write another event's file holds means that event took the hit: it goes
// to that event's hitlog.txt, never into the open event. An older console's
// "P,<file>,..." names no event: the open one's.
// Just before hitlog.txt is written, the hits a batch logged that no "T" note names (the
// mode did not take them) are noted as the event's: "L,<event>,node,signal,time\n". So a
// hit that an event's hitlog.txt may hold is that event's in the journal first, and the
// console flushes the journal before it leaves the event: a restart gives the hit back to
// that event's hitlog.txt, never to another event. <event> is the event's folder, relative
// to the journal's folder when inside it (a program folder moved with its events keeps its
// journal right); it may hold commas: the fields are read from the line's end. An older
// console's "T,node,signal,time" notes name no event: they are the open event's.
//
// As the link stops, it notes the hits it acknowledged lately: "A,node,signal,time\n". They
// are no hits to replay: a restart only knows them, so that a node whose acknowledgement
// was lost on the radio and sends one again has it acknowledged, not taken a second time
// in whatever event the restart opens.
//
// retain() rewrites the file atomically with only the lines of the hits still wanted, so
// a journal that is never emptied (hits keep coming) does not grow without end; hitLines()
// tells when that pays.
//
// Threads: the link's lock guards the writes, takeFlush, clear and retain; read() opens
// the file on its own and may run on any thread. runFlush needs no lock: the flushes of
// the link thread and of the main thread run one at a time on their own mutex, which
// retain also takes to change the descriptor a flush taken earlier may still hold.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/link/hits.h"

namespace velmaro {

class HitJournal {
public:
    explicit HitJournal(std::filesystem::path file);
    ~HitJournal();
    HitJournal(const HitJournal&) = delete;
    HitJournal& operator=(const HitJournal&) = delete;

    struct Contents;
    // Opens (creating) the file for appending; what it holds stays, but for a last line a
    // crash cut short, which is cut off (the next flush takes the new length along). What
    // it held goes to `held`, when given (the file is read once). False when it cannot. A
    // write tries again while it is not open.
    bool open(Contents* held = nullptr);
    const std::filesystem::path& file() const { return file_; }
    // The reason of the last failure of open, append, flush, clear or retain, and its errno.
    const std::string& error() const { return error_; }
    int errorNumber() const { return errorNumber_; }

    // Writes one line. False when the line did not go out whole.
    bool append(const TSignalHit& hit);
    // Notes hits as taken in the event of `eventFolder` (see above), in one write. False
    // when it did not go out whole.
    bool appendTaken(const std::string& eventFolder, const std::vector<TSignalHit>& hits);
    // Notes hits the link acknowledged (see above), in one write.
    bool appendAcknowledged(const std::vector<TSignalHit>& hits);
    // Notes hits as logged in the event of `eventFolder` (see above), in one write.
    bool appendLogged(const std::string& eventFolder, const std::vector<TSignalHit>& hits);
    // How the notes name the event of `eventFolder` (see above); the second form for a
    // journal in `journalFolder` (as normalFolder spells it).
    std::string eventName(const std::string& eventFolder) const;
    static std::string eventName(const std::filesystem::path& journalFolder, const std::filesystem::path& eventFolder);
    // The folder of the event a note of `journal` names (empty for none).
    static std::filesystem::path eventFolder(const std::filesystem::path& journal, const std::string& name);
    // Notes hits as being written to an event file (see above), in one write: each names
    // its write's event as eventName spells it (none when its event is empty).
    bool appendWriting(const std::vector<JournalWrite>& writes);
    // Empties the file. False when it cannot.
    bool clear();
    // Keeps only the lines (hits and notes of every kind) of the hits in `keep`, in file
    // order, the rest and any line that does not read dropped: the file is rewritten
    // beside itself, flushed and renamed over itself, and appends go on in the new one.
    // Under the lock of the writes. False with error() set when it failed; the old file
    // then stays as it was (or, when only the folder's flush failed, the new one is in
    // place and used).
    bool retain(const std::unordered_set<TSignalHit, TSignalHitHash>& keep);
    // Lines written and not yet cleared since open (including what the file held).
    bool empty() const { return !holdsLines_; }
    // The hit lines the file holds: those it held at open or kept by retain, and those
    // appended since (clear: none).
    std::size_t hitLines() const { return hitLines_; }

    // A flush of every write made up to the moment it was taken.
    struct Flush {
        int fd = -1;            // -1: those writes are on the disk already
        std::uint64_t upTo = 0; // the writes it covers (their count)
    };
    // The flush of the writes so far (under the lock of the writes).
    Flush takeFlush() const;
    // Runs `flush` (fdatasync; outside the lock of the writes). False when it failed;
    // `error` then holds the errno, which flushFailed records under the lock.
    bool runFlush(const Flush& flush, int& error);
    void flushFailed(int error);
    // How many flushes have failed since open. A failed flush may drop from the cache what
    // other writers wrote and report it to none of them: a writer's lines are on the disk
    // once a flush taken after them succeeded and no flush failed in between.
    std::uint64_t flushFailures() const { return failures_; }

    // What a journal file holds, each kind of line in file order. The events and files the
    // notes name are read once each, into `names` (names[0] is "": an older console's note,
    // which names none); a note holds the index of its name (eventFolder gives an event's
    // folder). A line that does not read is counted in `skipped`, a cut last line too.
    struct Note {
        std::uint32_t name = 0; // the event's folder
        TSignalHit hit;
        bool operator==(const Note&) const = default;
    };
    struct WriteNote {
        std::uint32_t event = 0; // the event's folder
        std::uint32_t name = 0;  // the file
        std::uint64_t offset = 0, length = 0, checksum = 0;
        TSignalHit hit;
        bool operator==(const WriteNote&) const = default;
    };
    struct Contents {
        std::vector<TSignalHit> hits;  // hit lines
        std::vector<Note> taken;       // "T" notes
        std::vector<Note> logged;      // "L" notes
        std::vector<WriteNote> writes; // "P" notes
        std::vector<std::string> names{std::string()};
        std::vector<TSignalHit> acknowledged; // "A" notes
        std::size_t skipped = 0; // lines that did not read
        bool operator==(const Contents&) const = default;
        JournalWrite write(const WriteNote& w) const {
            return {names[w.name], w.offset, w.length, w.checksum, w.hit, names[w.event]};
        }
    };
    // Every complete line of `file`, read once; a missing file gives none.
    static Contents readAll(const std::filesystem::path& file);
    // The same of a journal's text.
    static Contents contentsOf(std::string_view text);
    // Every complete hit line of `file`, in file order; a missing file gives none.
    static std::vector<TSignalHit> read(const std::filesystem::path& file);
    // The hits `file` notes as taken, in file order (of every event).
    static std::vector<TSignalHit> readTaken(const std::filesystem::path& file);
    // The hits `file` notes as being written to an event file, in file order.
    static std::vector<JournalWrite> readWriting(const std::filesystem::path& file);
    // The text of one journal line.
    static std::string line(const TSignalHit& hit);

private:
    bool write(const std::string& text);
    bool appendNotes(const char* kind, const std::string& eventFolder, const std::vector<TSignalHit>& hits);
    void fail(const std::string& what, int error);

    std::filesystem::path file_;
    std::filesystem::path folder_; // its folder, as normalFolder spells it (for eventName)
    int fd_ = -1;
    std::uint64_t size_ = 0;    // the file's length: where the next append goes
    std::uint64_t written_ = 0; // writes (and clears) so far
    bool holdsLines_ = false;
    std::size_t hitLines_ = 0;
    std::string error_;
    int errorNumber_ = 0;

    std::mutex flushing_;                      // one flush at a time
    std::atomic<std::uint64_t> flushedUpTo_{0}; // the writes the last good flush covered
    std::atomic<std::uint64_t> failures_{0};
};

} // namespace velmaro
