#include "core/link/hit_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "core/link/system_interface.h"
#include "core/platform/files.h"
#include "core/platform/program_folder.h"

namespace velmaro {

namespace {

// Comma-separated decimal fields read from the front of a line.
class Fields {
public:
    explicit Fields(std::string_view line) : p_(line.data()), stop_(line.data() + line.size()) {}
    // The next field; `last`: it must end the line. False once any field was not whole.
    template <class T>
    bool next(T& value, bool last) {
        if (!ok_) return false;
        const auto r = std::from_chars(p_, stop_, value);
        ok_ = r.ec == std::errc{} && (last ? r.ptr == stop_ : r.ptr != stop_ && *r.ptr == ',');
        p_ = r.ptr + 1;
        return ok_;
    }
    // The next field, which may end the line (`ended`) or be followed by another.
    template <class T>
    bool nextMayEnd(T& value, bool& ended) {
        if (!ok_) return false;
        const auto r = std::from_chars(p_, stop_, value);
        ended = r.ptr == stop_;
        ok_ = r.ec == std::errc{} && (ended || *r.ptr == ',');
        p_ = r.ptr + 1;
        return ok_;
    }

private:
    const char* p_;
    const char* stop_;
    bool ok_ = true;
};

bool readHit(std::string_view line, TSignalHit& hit) {
    Fields f(line);
    return f.next(hit.node, false) && f.next(hit.signal, false) && f.next(hit.time, true);
}

// A hit line: "node,signal,time,arrival", or an older journal's "node,signal,time" (arrival
// 0); an "A" note's fields too (the time of taking for the arrival).
bool readHitLine(std::string_view line, TSignalHit& hit, std::uint64_t& arrival) {
    Fields f(line);
    bool ended = false;
    if (!(f.next(hit.node, false) && f.next(hit.signal, false) && f.nextMayEnd(hit.time, ended))) return false;
    arrival = 0;
    return ended || f.next(arrival, true);
}

// Splits off the last `count` comma-separated fields of `line`: what comes before them
// (a file or folder, which may hold commas itself) and the fields. False when the line
// has no text before them.
bool splitTail(std::string_view line, int count, std::string_view& head, std::string_view& tail) {
    std::size_t at = line.size();
    for (int k = 0; k < count; ++k) {
        at = at == 0 ? std::string_view::npos : line.rfind(',', at - 1);
        if (at == std::string_view::npos) return false;
    }
    if (at == 0) return false;
    head = line.substr(0, at);
    tail = line.substr(at + 1);
    return true;
}

// The index of `name` in `names`, added when new (consecutive notes mostly name one).
class Names {
public:
    explicit Names(std::vector<std::string>& names) : names_(names) {}
    std::uint32_t operator()(std::string_view name) {
        if (name.empty()) return 0;
        if (last_ != 0 && names_[last_] == name) return last_;
        auto it = index_.find(std::string(name));
        if (it == index_.end()) {
            it = index_.emplace(std::string(name), std::uint32_t(names_.size())).first;
            names_.emplace_back(name);
        }
        return last_ = it->second;
    }

private:
    std::vector<std::string>& names_;
    std::unordered_map<std::string, std::uint32_t> index_;
    std::uint32_t last_ = 0;
};

// One journal line, without its line end, read: a hit ('H'), a note ('T', 'L', 'P', 'A',
// 'E') or a mark ('C'; see hit_journal.h), the names it holds as views into `line`.
struct ParsedLine {
    char kind = 0; // 0: the line does not read
    TSignalHit hit;
    // H: when the link took the hit; A: when the hit was taken (0: not noted); C: the mark's time
    std::uint64_t at = 0;
    std::string_view event; // T, L, P, E: the event's name (empty: none)
    std::string_view file;  // P
    std::uint64_t offset = 0, length = 0, checksum = 0;
};

ParsedLine parseLine(std::string_view line) {
    ParsedLine p;
    if (line.find('\x7f') != std::string_view::npos) return p; // a piece of a line a full disk cut (write)
    if (line.starts_with("T,") || line.starts_with("L,")) {
        // "<event>,node,signal,time", or an older console's "node,signal,time" (no event).
        std::string_view event, hit;
        const std::string_view rest = line.substr(2);
        if (splitTail(rest, 3, event, hit) && readHit(hit, p.hit)) {
            p.event = event;
        } else if (!readHit(rest, p.hit)) {
            return p;
        }
        p.kind = line[0];
    } else if (line.starts_with("P,")) {
        // "<event>,<file>,offset,length,checksum,node,signal,time", or an older console's
        // "<file>,...". A file name holds no comma: the last one before the numbers ends
        // the event, which may hold commas.
        std::string_view head, rest;
        if (!splitTail(line.substr(2), 6, head, rest)) return p;
        Fields f(rest);
        if (!(f.next(p.offset, false) && f.next(p.length, false) && f.next(p.checksum, false) &&
              f.next(p.hit.node, false) && f.next(p.hit.signal, false) && f.next(p.hit.time, true)))
            return p;
        const std::size_t comma = head.rfind(',');
        p.file = comma == std::string_view::npos ? head : head.substr(comma + 1);
        if (comma != std::string_view::npos) p.event = head.substr(0, comma);
        if (p.file.empty()) return p;
        p.kind = 'P';
    } else if (line.starts_with("A,")) {
        // "node,signal,time,taken", or an older console's "node,signal,time": a hit line's form.
        if (readHitLine(line.substr(2), p.hit, p.at)) p.kind = 'A';
    } else if (line.starts_with("C,")) {
        Fields f(line.substr(2));
        if (f.next(p.at, true)) p.kind = 'C';
    } else if (line.starts_with("E,")) {
        // The whole rest is the event's name, commas and all.
        p.event = line.substr(2);
        p.kind = 'E';
    } else if (readHitLine(line, p.hit, p.at)) {
        p.kind = 'H';
    }
    return p;
}

// Calls `each` with every line of `text` ended by '\n', without its end.
template <class Each>
void forEachLine(std::string_view text, Each each) {
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
        each(text.substr(start, end - start));
}

} // namespace

HitJournal::HitJournal(std::filesystem::path file)
    : file_(std::move(file)), folder_(normalFolder(file_.parent_path())) {}

HitJournal::~HitJournal() {
    if (fd_ >= 0) {
        if (flushedUpTo_ < written_) ::fdatasync(fd_);
        ::close(fd_);
    }
}

void HitJournal::fail(const std::string& what, int error) {
    errorNumber_ = error != 0 ? error : EIO;
    error_ = what + " " + file_.string() + ": " + std::strerror(errorNumber_);
}

bool HitJournal::open(Contents* held) {
    if (fd_ >= 0) return true;
    // A new file is made by an append, which flushes its name into the folder: a power cut
    // must not take the file with the lines flushed into it.
    FileStamp made;
    if (::access(file_.c_str(), F_OK) != 0) {
        const Status st = appendFile(file_, {}, made);
        const int error = errno;
        if (!st.ok()) {
            fail("cannot create", error);
            return false;
        }
    }
    // Only a regular file: a pipe nobody reads would hold the link's writes for ever.
    fd_ = openRegularFile(file_, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) {
        fail("cannot open", errno);
        return false;
    }
    struct stat st {};
    size_ = ::fstat(fd_, &st) == 0 ? std::uint64_t(st.st_size) : 0;
    // The whole lines it holds, and where they end: a line a crash cut in its write was
    // never acknowledged, and the next line must not be glued to it.
    std::string text;
    std::size_t whole = size_;
    lines_ = 0;
    pending_ = false;
    if (size_ > 0 && readFile(file_, text).ok()) {
        const std::size_t last = text.rfind('\n');
        whole = last == std::string::npos ? 0 : last + 1;
        Contents contents = contentsOf(text);
        lines_ = static_cast<std::size_t>(std::count(text.begin(), text.begin() + std::ptrdiff_t(whole), '\n'));
        pending_ =
            !contents.hits.empty() || !contents.taken.empty() || !contents.logged.empty() || !contents.writes.empty();
        if (held) *held = std::move(contents);
        size_ = text.size();
    }
    if (whole < size_) {
        tellFileChange(FileChange::Kind::Resize, file_, whole);
        if (::ftruncate(fd_, static_cast<off_t>(whole)) != 0) {
            fail("cannot cut the last line of", errno);
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        size_ = whole;
        ++written_; // the new length goes to the disk with the next flush, before any new line
    }
    openedLength_ = size_;
    return true;
}

std::string HitJournal::line(const TSignalHit& hit, std::uint64_t arrival) {
    std::string text;
    text.reserve(56);
    char buf[24];
    const auto put = [&](auto value, char after) {
        text.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
        text += after;
    };
    put(hit.node, ',');
    put(hit.signal, ',');
    if (arrival == 0) { // no arrival known: an older journal's form
        put(hit.time, '\n');
        return text;
    }
    put(hit.time, ',');
    put(arrival, '\n');
    return text;
}

bool HitJournal::append(const TSignalHit& hit, std::uint64_t arrival) {
    if (!write(line(hit, arrival))) return false;
    pending_ = true;
    return true;
}

bool HitJournal::appendEvent(const std::string& eventFolder) {
    eventNote_ = "E," + eventName(eventFolder) + '\n';
    return write({});
}

std::string HitJournal::eventName(const std::string& eventFolder) const { return eventName(folder_, eventFolder); }

std::string HitJournal::eventName(const std::filesystem::path& journalFolder,
                                  const std::filesystem::path& eventFolder) {
    if (eventFolder.empty()) return {};
    const std::filesystem::path folder = normalFolder(eventFolder);
    const std::filesystem::path relative = folder.lexically_relative(journalFolder);
    if (relative.empty() || *relative.begin() == "..") return folder.string();
    return relative.string();
}

bool HitJournal::eventNameValid(std::string_view name) {
    const std::string_view folder = kChallengesFolder;
    if (!name.starts_with(folder) || name.size() <= folder.size() + 1 || name[folder.size()] != '/') return false;
    const std::string_view event = name.substr(folder.size() + 1);
    return event.find('/') == std::string_view::npos && event != "." && event != ".." &&
           event.find('\0') == std::string_view::npos;
}

std::filesystem::path HitJournal::eventFolder(const std::filesystem::path& journal, const std::string& name) {
    if (!eventNameValid(name)) return {};
    std::filesystem::path folder = journal.parent_path() / name;
    if (leadsToItsFolderOrAbove(folder)) return {}; // a link back to CHALLENGES/ or above it
    return folder;
}

bool HitJournal::appendNotes(const char* kind, const std::string& eventFolder, const std::vector<TSignalHit>& hits) {
    const std::string event = eventName(eventFolder);
    std::string text;
    text.reserve(hits.size() * (event.size() + 32));
    for (const TSignalHit& hit : hits) {
        text += kind;
        text += ',';
        if (!event.empty()) { // no event open: the note names none
            text += event;
            text += ',';
        }
        text += line(hit);
    }
    if (text.empty()) return true;
    if (!write(text)) return false;
    pending_ = true;
    return true;
}

bool HitJournal::appendTaken(const std::string& eventFolder, const std::vector<TSignalHit>& hits) {
    return appendNotes("T", eventFolder, hits);
}

bool HitJournal::appendLogged(const std::string& eventFolder, const std::vector<TSignalHit>& hits) {
    return appendNotes("L", eventFolder, hits);
}

bool HitJournal::appendWriting(const std::vector<JournalWrite>& writes) {
    std::string text;
    char buf[24];
    const auto put = [&](auto value, char after) {
        text.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
        text += after;
    };
    // A batch's writes mostly name one event: its name is worked out once.
    const std::string* lastEvent = nullptr;
    std::string event;
    for (const JournalWrite& w : writes) {
        if (!lastEvent || *lastEvent != w.event) {
            lastEvent = &w.event;
            event = eventName(w.event);
        }
        text += "P,";
        if (!event.empty()) { // no event open: the note names none
            text += event;
            text += ',';
        }
        text += w.file;
        text += ',';
        put(w.offset, ',');
        put(w.length, ',');
        put(w.checksum, ',');
        put(w.hit.node, ',');
        put(w.hit.signal, ',');
        put(w.hit.time, '\n');
    }
    if (text.empty()) return true;
    if (!write(text)) return false;
    pending_ = true;
    return true;
}

bool HitJournal::write(const std::string& line) {
    if (fd_ < 0 && !open()) return false; // a folder that was missing may be back
    // An "E" note that did not go out comes first, in the same write: no line may reach
    // the file before it. (Written again after a failure: a second copy changes nothing.)
    std::string joined;
    if (!eventNote_.empty()) joined = eventNote_ + line;
    const std::string& text = eventNote_.empty() ? line : joined;
    tellFileChange(FileChange::Kind::Write, file_, size_, text);
    ssize_t n;
    do n = ::write(fd_, text.data(), text.size());
    while (n < 0 && errno == EINTR);
    if (n > 0) {
        size_ += std::uint64_t(n);
        ++written_;
        lines_ += static_cast<std::size_t>(std::count(text.data(), text.data() + n, '\n'));
    }
    if (n == static_cast<ssize_t>(text.size())) eventNote_.clear();
    if (n != static_cast<ssize_t>(text.size())) {
        // A short write of a file: the disk is full.
        fail("cannot write", n < 0 ? errno : ENOSPC);
        // A part of a line may be in the file. Ended as it stands it could read as another
        // line ("2,0,17" a hit at another time, "E,CHALL" another event): it is cut off.
        if (n > 0) {
            const std::uint64_t before = size_ - std::uint64_t(n);
            tellFileChange(FileChange::Kind::Resize, file_, before);
            if (::ftruncate(fd_, static_cast<off_t>(before)) == 0) {
                size_ = before;
                lines_ -= static_cast<std::size_t>(std::count(text.data(), text.data() + n, '\n'));
            } else {
                // Not cut: ended by a byte no line holds, so that it reads as no line.
                tellFileChange(FileChange::Kind::Write, file_, size_, "\x7f\n");
                if (::write(fd_, "\x7f\n", 2) == 2) {
                    size_ += 2;
                    ++lines_;
                }
            }
        }
        return false;
    }
    return true;
}

HitJournal::Flush HitJournal::takeFlush() const {
    if (fd_ < 0 || flushedUpTo_ >= written_) return {};
    return {fd_, written_};
}

bool HitJournal::runFlush(const Flush& flush, int& error) {
    if (flush.fd < 0) return true;
    std::lock_guard<std::mutex> one(flushing_);
    if (flushedUpTo_ >= flush.upTo) return true; // a flush taken later has run meanwhile
    if (::fdatasync(flush.fd) != 0) {
        error = errno;
        ++failures_;
        return false;
    }
    flushedUpTo_ = flush.upTo;
    tellFileChange(FileChange::Kind::Flush, file_);
    return true;
}

void HitJournal::flushFailed(int error) { fail("cannot flush", error); }

bool HitJournal::appendDone(std::uint64_t now) {
    char buf[24];
    std::string text = "C,";
    text.append(buf, std::to_chars(buf, buf + sizeof buf, now).ptr);
    text += '\n';
    if (!write(text)) return false;
    pending_ = false;
    return true;
}

std::string HitJournal::keyLine(const Key& key) {
    std::string text = "A,";
    text += line(key.hit);
    if (key.takenAt != 0) { // an older console's key keeps its form
        char buf[24];
        text.back() = ',';
        text.append(buf, std::to_chars(buf, buf + sizeof buf, key.takenAt).ptr);
        text += '\n';
    }
    return text;
}

bool HitJournal::rewrite(const std::vector<Key>& keys, const std::unordered_set<TSignalHit, TSignalHitHash>& keep) {
    Rewrite r = beginRewrite();
    writeRewrite(r, keys, keep);
    return finishRewrite(r);
}

HitJournal::Rewrite HitJournal::beginRewrite() {
    Rewrite r;
    if (fd_ < 0 && !open()) return r;
    r.from = size_;
    r.begun = true;
    return r;
}

void HitJournal::writeRewrite(Rewrite& r, const std::vector<Key>& keys,
                              const std::unordered_set<TSignalHit, TSignalHitHash>& keep) {
    if (!r.begun) return;
    // What the file held as the rewrite began; what comes after is copied at its end.
    std::string text;
    if (const Status st = readFileAt(file_, 0, std::size_t(r.from), text); !st.ok()) {
        fail("cannot read", errno);
        return;
    }
    std::string kept;
    kept.reserve(keys.size() * 40);
    for (const Key& key : keys) kept += keyLine(key);
    const std::size_t keyBytes = kept.size();
    std::size_t keptLines = 0, eventLines = 0;
    // Each kept line stays under the "E" note it was under: the note in force where it is
    // read (`inForce`, none before the first) is written ahead of it when the new file's
    // last (`noted`) is another.
    std::string_view inForce, noted;
    const auto note = [&] {
        if (inForce == noted) return;
        kept.append(inForce);
        kept += '\n';
        ++eventLines;
        noted = inForce;
    };
    forEachLine(text, [&](std::string_view line) {
        const ParsedLine p = parseLine(line);
        if (p.kind == 'C') { // what came before is done: told by the keys
            kept.resize(keyBytes);
            keptLines = eventLines = 0;
            noted = {};
            return;
        }
        if (p.kind == 'E') {
            inForce = line;
            return;
        }
        if (p.kind == 0 || p.kind == 'A' || !keep.count(p.hit)) return;
        note();
        kept.append(line);
        kept += '\n';
        ++keptLines;
    });
    note(); // the event in force last: the lines appended after the rewrite are its
    text = std::string();
    auto file = std::make_unique<FileReplacement>(file_);
    Status st = file->write(kept);
    if (st.ok()) st = file->flush(); // the bulk on the disk before the lock is taken again
    const int error = errno;
    if (!st.ok()) {
        fail("cannot rewrite", error);
        error_ = st.message();
        return;
    }
    r.file = std::move(file);
    r.size = kept.size();
    r.lines = keys.size() + keptLines + eventLines;
    r.pending = keptLines > 0;
}

bool HitJournal::finishRewrite(Rewrite& r) {
    if (!r.file) return false;
    // The lines appended since it began: the link's hits, none of them logged yet.
    std::string tail;
    if (size_ > r.from) {
        if (const Status st = readFileAt(file_, r.from, std::size_t(size_ - r.from), tail); !st.ok()) {
            fail("cannot read", errno);
            r.file.reset();
            return false;
        }
    }
    Status st = r.file->write(tail);
    // Once the new file is renamed over the old one, the descriptor must follow it (the
    // old file is gone), even when the folder's flush then fails.
    bool renamed = false;
    if (st.ok()) st = r.file->commit([&] { renamed = true; });
    const int error = errno;
    r.file.reset();
    if (!renamed) {
        fail("cannot rewrite", error);
        error_ = st.message();
        return false;
    }
    const int fd = openRegularFile(file_, O_WRONLY | O_APPEND | O_CLOEXEC);
    const int openError = errno;
    {
        // A flush taken before now may run at any moment on the old descriptor: it is
        // closed while none runs, and every write so far counts as on the disk (the kept
        // lines and the copied ones are, in the new file), so such a flush finds its work
        // done and never touches the descriptor it was given.
        std::lock_guard<std::mutex> one(flushing_);
        ::close(fd_);
        fd_ = fd;
        ++written_;
        flushedUpTo_ = written_;
    }
    size_ = r.size + tail.size();
    lines_ = r.lines + static_cast<std::size_t>(std::count(tail.begin(), tail.end(), '\n'));
    pending_ = r.pending || !tail.empty();
    if (!st.ok()) {
        fail("cannot rewrite", error);
        error_ = st.message();
        return false;
    }
    if (fd < 0) {
        fail("cannot open", openError); // a write opens it again
        return false;
    }
    return true;
}

HitJournal::Contents HitJournal::readAll(const std::filesystem::path& file, std::uint64_t upTo) {
    std::string text;
    // Only a plain file is read: a device or a pipe in its place never ends.
    if (!readFile(file, text).ok()) return {};
    if (upTo < text.size()) text.resize(static_cast<std::size_t>(upTo));
    return contentsOf(text);
}

HitJournal::Contents HitJournal::contentsOf(std::string_view text) {
    Contents out;
    Names names(out.names);
    // Room for every line in the two kinds most lines are (the rest grow as needed).
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    out.hits.reserve(lines);
    out.arrivals.reserve(lines);
    out.hitEvents.reserve(lines);
    out.taken.reserve(lines);
    // A line cut short by a crash (no line end) is not read.
    if (!text.empty() && text.back() != '\n') ++out.skipped;
    forEachLine(text, [&](std::string_view line) {
        const ParsedLine p = parseLine(line);
        switch (p.kind) {
        case 'H':
            out.hits.push_back(p.hit);
            out.arrivals.push_back(p.at);
            out.hitEvents.push_back(out.event);
            break;
        case 'E': out.event = names(p.event); break;
        case 'T':
        case 'L': (p.kind == 'T' ? out.taken : out.logged).push_back({names(p.event), p.hit}); break;
        case 'P': out.writes.push_back({names(p.event), names(p.file), p.offset, p.length, p.checksum, p.hit}); break;
        case 'A': out.keys.push_back({p.hit, p.at}); break;
        case 'C':
            // Every hit named before the mark is logged: only its key counts, taken no
            // later than the mark.
            for (const TSignalHit& h : out.hits) out.keys.push_back({h, p.at});
            for (const auto* notes : {&out.taken, &out.logged})
                for (const Note& n : *notes) out.keys.push_back({n.hit, p.at});
            for (const WriteNote& w : out.writes) out.keys.push_back({w.hit, p.at});
            out.hits.clear();
            out.arrivals.clear();
            out.hitEvents.clear();
            out.taken.clear();
            out.logged.clear();
            out.writes.clear();
            break;
        default: ++out.skipped;
        }
    });
    return out;
}

std::vector<TSignalHit> HitJournal::read(const std::filesystem::path& file) { return readAll(file).hits; }

std::vector<TSignalHit> HitJournal::readTaken(const std::filesystem::path& file) {
    std::vector<TSignalHit> hits;
    for (const Note& note : readAll(file).taken) hits.push_back(note.hit);
    return hits;
}

std::vector<JournalWrite> HitJournal::readWriting(const std::filesystem::path& file) {
    const Contents c = readAll(file);
    std::vector<JournalWrite> writes;
    for (const WriteNote& w : c.writes) writes.push_back(c.write(w));
    return writes;
}

} // namespace velmaro
