#pragma once
// The hit journal: an append-only file in the program folder where the node link writes
// every new hit and flushes it to the disk before it acknowledges it, so a hit the node has
// been told is safe survives a crash of the console, or a power cut, before the main thread
// has logged it in hitlog.txt.
//
// One line per hit, "node,signal,time,arrival\n" (time = node time in ms since 1970;
// arrival = when the link took the hit, PC UTC ms since 1970, the clock of hitlog.txt's
// arrival field). An older journal's "node,signal,time" line tells no arrival (0: not
// recorded). Each line goes out in one write(); the link flushes the lines of one pass of
// its thread together (takeFlush, runFlush: one fdatasync), then sends their
// acknowledgements. A line cut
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
// Each time an event is opened, and as the link starts (none is open yet), the journal
// notes the event open from then on: "E,<event>\n", <event> as the other notes spell it
// (empty: none). A hit line that no "T", "L" or "P" note names is the event's of the last
// "E" note before it (across marks and rewrites): the event open when the link
// acknowledged it. A restart gives it to that event's hitlog.txt, never to another event;
// one with no "E" note before it (an older journal's) or after one that names none is the
// event's open at the restart. The notes of the hits keep priority over the "E" note. An
// "E" note that did not go out is written ahead of the next line, never after it.
//
// The journal also keeps the link's memory of the hits it took (system_interface.h: a copy
// a node sends again is only acknowledged), so that a kill or a power cut at any moment
// leaves it whole. It is never emptied: once some hitlog.txt holds every hit it holds, the
// link marks it done, "C,<ms>\n" (<ms>: the link's clock): every line before the mark
// only tells the keys (node, signal, node time) of the hits it names, taken no later than
// <ms>, and no hit before it is fed again at a restart. rewrite() makes the file anew,
// atomically: one note per key the link still remembers, "A,node,signal,time,<ms>\n"
// (<ms>: when the link took the hit), then the lines and notes of the hits some hitlog.txt
// still lacks, each under the "E" note it was under, and the "E" note in force last (the
// lines appended after it are that event's). The link rewrites it only once it holds
// twice as many lines as the rewrite keeps (and more), so the journal stays within twice
// the keys of the last ten minutes and the hits still to log, and a rewrite pays for
// itself many hits over. An older console's "A,node,signal,time" (noted as it stopped)
// tells no time of taking: it counts as taken at the start that reads it.
//
// Threads: the link's lock guards the writes, takeFlush and rewrite; read() opens the file
// on its own and may run on any thread. runFlush needs no lock: the flushes of the link
// thread and of the main thread run one at a time on their own mutex, which rewrite also
// takes to change the descriptor a flush taken earlier may still hold.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/link/hits.h"
#include "core/platform/files.h"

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
    // The reason of the last failure of open, append, flush or rewrite, and its errno.
    const std::string& error() const { return error_; }
    int errorNumber() const { return errorNumber_; }

    // A key the link remembers: the hit, and when the link took it (its clock, ms; 0: not
    // known, an older console's note).
    struct Key {
        TSignalHit hit;
        std::uint64_t takenAt = 0;
        bool operator==(const Key&) const = default;
    };

    // Writes one line, the hit taken at `arrival` (PC UTC ms; 0: not known, the line of an
    // older journal). False when the line did not go out whole.
    bool append(const TSignalHit& hit, std::uint64_t arrival = 0);
    // Notes that the event of `eventFolder` is open from now on (empty: none; see above).
    // False when the note did not go out whole: it is then written ahead of the next write
    // (a later one replaces it), so no line comes before it.
    bool appendEvent(const std::string& eventFolder);
    // Notes hits as taken in the event of `eventFolder` (see above), in one write. False
    // when it did not go out whole.
    bool appendTaken(const std::string& eventFolder, const std::vector<TSignalHit>& hits);
    // Notes hits as logged in the event of `eventFolder` (see above), in one write.
    bool appendLogged(const std::string& eventFolder, const std::vector<TSignalHit>& hits);
    // How the notes name the event of `eventFolder` (see above); the second form for a
    // journal in `journalFolder` (as normalFolder spells it).
    std::string eventName(const std::string& eventFolder) const;
    static std::string eventName(const std::filesystem::path& journalFolder, const std::filesystem::path& eventFolder);
    // The folder of the event a note of `journal` names: empty for none, for a name that
    // is no event (see eventNameValid), and for a folder that is a symbolic link back to
    // CHALLENGES/ or above it (leadsToItsFolderOrAbove): its hits are a missing event's.
    static std::filesystem::path eventFolder(const std::filesystem::path& journal, const std::string& name);
    // Whether a note's event name names an event: a folder directly under the journal's
    // folder's CHALLENGES/, as eventName spells it. An absolute name, one that climbs out
    // or one nested deeper names none (a note is only ever read, never trusted, to choose
    // where to write).
    static bool eventNameValid(std::string_view name);
    // Notes hits as being written to an event file (see above), in one write: each names
    // its write's event as eventName spells it (none when its event is empty).
    bool appendWriting(const std::vector<JournalWrite>& writes);
    // Marks every line so far done (see above), `now` on the link's clock. False when the
    // mark did not go out whole.
    bool appendDone(std::uint64_t now);
    // Makes the file anew (see above): a note per key of `keys`, in their order, then the
    // lines (hits and notes of every kind) after the last mark of the hits in `keep`, in
    // file order; the rest, and any line that does not read, dropped. The file is written
    // beside itself, flushed and renamed over itself, and appends go on in the new one.
    // Under the lock of the writes. False with error() set when it failed; the old file
    // then stays as it was (or, when only the folder's flush failed, the new one is in
    // place and used).
    bool rewrite(const std::vector<Key>& keys, const std::unordered_set<TSignalHit, TSignalHitHash>& keep);
    // The same rewrite in three steps, so that the lock of the writes is held only at its
    // ends (a large rewrite takes tens of milliseconds, and the link acknowledges no hit
    // while it waits for the lock): begun under the lock (the file as it is now is what the
    // new one is made of), written beside the file without the lock (the keys and the kept
    // lines, flushed), finished under the lock (the lines appended meanwhile, all of them
    // hits still to log, copied over; the new file flushed and renamed over the old one).
    // One rewrite at a time; between its beginning and its end only the link's hit lines
    // may be appended (a note or a mark of the main thread comes before or after it).
    struct Rewrite {
        std::uint64_t from = 0; // the file's length when it began
        bool begun = false;     // the journal was open as it began
        // The new file, written and flushed beside the journal (none: that failed).
        std::unique_ptr<FileReplacement> file;
        std::uint64_t size = 0; // the bytes written to it
        std::size_t lines = 0;
        bool pending = false;
    };
    Rewrite beginRewrite();
    void writeRewrite(Rewrite& rewrite, const std::vector<Key>& keys,
                      const std::unordered_set<TSignalHit, TSignalHitHash>& keep);
    bool finishRewrite(Rewrite& rewrite);
    // No hit or note since the last mark or rewrite (what the file held at open included).
    bool empty() const { return !pending_; }
    // The lines the file holds (what it held at open included).
    std::size_t lines() const { return lines_; }
    // The file's length once open() had read it (a cut last line cut off): what the last
    // run of the program left; what comes after it was appended since. 0 before open().
    std::uint64_t openedLength() const { return openedLength_; }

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
        std::vector<TSignalHit> hits; // hit lines
        // Per hit line: when the link took it (0: not noted), and the event of the last
        // "E" note before it (0: none, or one that names none).
        std::vector<std::uint64_t> arrivals;
        std::vector<std::uint32_t> hitEvents;
        std::vector<Note> taken;       // "T" notes
        std::vector<Note> logged;      // "L" notes
        std::vector<WriteNote> writes; // "P" notes
        std::vector<std::string> names{std::string()};
        // "A" notes, and, at each "C" mark, the hits of every line before it (with the
        // mark's time), in file order; the other lists hold only what comes after the last mark.
        std::vector<Key> keys;
        std::uint32_t event = 0; // the event of the last "E" note (0: none, or one that names none)
        std::size_t skipped = 0; // lines that did not read
        bool operator==(const Contents&) const = default;
        JournalWrite write(const WriteNote& w) const {
            return {names[w.name], w.offset, w.length, w.checksum, w.hit, names[w.event]};
        }
    };
    // Every complete line of `file`, read once; a missing file gives none.
    // With `upTo`, only the file's first `upTo` bytes are read (a length openedLength gave:
    // the lines up to it are whole).
    static Contents readAll(const std::filesystem::path& file,
                            std::uint64_t upTo = std::numeric_limits<std::uint64_t>::max());
    // The same of a journal's text.
    static Contents contentsOf(std::string_view text);
    // Every complete hit line of `file` after its last mark, in file order; a missing file
    // gives none.
    static std::vector<TSignalHit> read(const std::filesystem::path& file);
    // The hits `file` notes as taken, in file order (of every event).
    static std::vector<TSignalHit> readTaken(const std::filesystem::path& file);
    // The hits `file` notes as being written to an event file, in file order.
    static std::vector<JournalWrite> readWriting(const std::filesystem::path& file);
    // The text of one journal line (with no arrival: an older journal's), and of a key's note.
    static std::string line(const TSignalHit& hit, std::uint64_t arrival = 0);
    static std::string keyLine(const Key& key);

private:
    bool write(const std::string& text);
    bool appendNotes(const char* kind, const std::string& eventFolder, const std::vector<TSignalHit>& hits);
    void fail(const std::string& what, int error);

    std::filesystem::path file_;
    std::filesystem::path folder_; // its folder, as normalFolder spells it (for eventName)
    int fd_ = -1;
    std::uint64_t size_ = 0;    // the file's length: where the next append goes
    std::uint64_t written_ = 0; // writes (and cuts, and rewrites) so far
    bool pending_ = false;
    std::size_t lines_ = 0;
    std::uint64_t openedLength_ = 0;
    std::string error_;
    int errorNumber_ = 0;
    std::string eventNote_; // an "E" note that did not go out: the next write begins with it

    std::mutex flushing_;                       // one flush at a time
    std::atomic<std::uint64_t> flushedUpTo_{0}; // the writes the last good flush covered
    std::atomic<std::uint64_t> failures_{0};
};

} // namespace velmaro
