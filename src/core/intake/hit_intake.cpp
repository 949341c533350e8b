#include "core/intake/hit_intake.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <iterator>
#include <numeric>
#include <stdexcept>

#include "core/intake/journal_replay.h"
#include "core/link/hit_journal.h"
#include "core/platform/files.h"
#include "core/platform/save_report.h"

namespace velmaro {

std::string trackCommandText(int node, int signal) {
    const char* what = signal == SIG_START_REQUEST  ? "СТАРТ блока старта"
                       : signal == SIG_REMOTE_START ? "СТАРТ"
                       : signal == SIG_REMOTE_BLOCK ? "блокировка старта"
                       : signal == SIG_REMOTE_RESET ? "сброс табло"
                                                    : "команда";
    return "Сигнал " + std::to_string(signal) + " (" + what + ") узла " + std::to_string(node);
}

bool isTransponderSignal(int signal) { return (signal >> 2) > 1000 || (signal & 0x8000) != 0; }
int transponderTag(int signal) { return (signal & 0x7FFF) >> 2; }
int transponderSensor(int signal) { return signal & 3; }

int compareHits(const THitRecord& a, const THitRecord& b) {
    if (a.seconds != b.seconds) return a.seconds < b.seconds ? -1 : 1;
    if (a.milliseconds != b.milliseconds) return a.milliseconds < b.milliseconds ? -1 : 1;
    if (a.node != b.node) return a.node < b.node ? -1 : 1;
    if (a.signal != b.signal) return a.signal < b.signal ? -1 : 1;
    return 0;
}

namespace {
bool lessHit(const THitRecord& a, const THitRecord& b) { return compareHits(a, b) < 0; }
} // namespace

void removeDuplicateHits(std::vector<THitRecord>& list) {
    list.erase(std::unique(list.begin(), list.end(),
                           [](const THitRecord& a, const THitRecord& b) { return compareHits(a, b) == 0; }),
               list.end());
}

namespace {

// One hitlog.txt, however its folder is spelled (the journal names it as it was then).
bool sameHitLog(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (a == b) return true;
    if (a.empty() || b.empty() || a.filename() != b.filename()) return false;
    return sameEventFolder(a.parent_path(), b.parent_path());
}

// The records of `hits` (sorted, no two equal: of equal hits the first stays), each arrived
// when `arrivals` tells (one per hit; none given: all at `now`).
std::vector<THitRecord> recordsOf(std::span<const TSignalHit> hits, std::span<const std::uint64_t> arrivals,
                                  std::uint64_t now) {
    std::vector<THitRecord> records;
    records.reserve(hits.size());
    for (std::size_t k = 0; k < hits.size(); ++k)
        records.push_back(hitRecord(hits[k], arrivals.empty() ? now : arrivals[k]));
    std::stable_sort(records.begin(), records.end(), lessHit);
    removeDuplicateHits(records);
    return records;
}

// The line of `r` in hitlog.txt, into `line` (96 bytes); its length.
std::size_t formatHitLine(const THitRecord& r, char* line) {
    return std::size_t(std::snprintf(line, 96, "%d,%d,%u,%u,%" PRIu64 "\n", r.node, r.signal, r.seconds,
                                     unsigned(r.milliseconds), r.arrival));
}

} // namespace

std::string formatHitLog(std::span<const THitRecord> list) {
    std::string out;
    out.reserve(list.size() * 40);
    char line[96];
    for (const THitRecord& r : list) out.append(line, formatHitLine(r, line));
    return out;
}

namespace {

// Reads a number the way scanf does for "%d"/"%u"/"%llu": blanks, optional sign, digits.
// Values wrap to the field's width like the C conversions do.
bool scanNumber(std::string_view s, std::size_t& pos, bool allowMinus, unsigned long long& value, bool& negative) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    negative = false;
    if (pos < s.size() && (s[pos] == '-' || s[pos] == '+')) {
        negative = s[pos] == '-';
        ++pos;
    }
    (void)allowMinus;
    const std::size_t start = pos;
    value = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') value = value * 10 + unsigned(s[pos++] - '0');
    return pos > start;
}

// Scans comma-separated numbers: how many were read before the first mismatch.
int scanFields(std::string_view s, long long out[5]) {
    std::size_t pos = 0;
    int count = 0;
    for (int k = 0; k < 5; ++k) {
        if (k > 0) {
            if (pos >= s.size() || s[pos] != ',') break;
            ++pos;
        }
        unsigned long long v;
        bool negative;
        if (!scanNumber(s, pos, true, v, negative)) break;
        // Negated in unsigned arithmetic: "-9223372036854775808" and beyond wrap like the
        // C conversions instead of overflowing a signed negation.
        out[k] = static_cast<long long>(negative ? 0ull - v : v);
        ++count;
    }
    return count;
}

} // namespace

std::vector<THitRecord> parseHitLog(std::string_view text) {
    std::vector<THitRecord> list;
    for (const std::string& line : splitTextLines(text)) {
        long long f[5] = {0, 0, 0, 0, 0};
        const int n = scanFields(line, f);
        if (n < 4) continue;
        THitRecord r;
        r.node = static_cast<std::int32_t>(f[0]);
        r.signal = static_cast<std::int32_t>(f[1]);
        r.seconds = static_cast<std::uint32_t>(f[2]);
        r.milliseconds = static_cast<std::uint16_t>(f[3]);
        r.arrival = n == 5 ? static_cast<std::uint64_t>(f[4]) : 0;
        list.push_back(r);
    }
    std::stable_sort(list.begin(), list.end(), lessHit);
    return list;
}

Status saveHitLogFile(const std::filesystem::path& file, const std::vector<THitRecord>& list) {
    return writeFileAtomic(file, formatHitLog(list));
}

Status loadHitLogFile(const std::filesystem::path& file, std::vector<THitRecord>& list) {
    list.clear();
    std::string text;
    Status s = readFile(file, text);
    if (!s.ok()) return s;
    // hitlog.txt grows by appends: a last line without its end was cut short by a crash
    // (its hit is still in the link's journal).
    const std::size_t end = text.rfind('\n');
    text.resize(end == std::string::npos ? 0 : end + 1);
    list = parseHitLog(text);
    return Status::Ok();
}

// ---- dispatch table ----

void ModeHitHandlers::setLapHandler(TimingMode mode, LapHitHandler handler) {
    entries_[timingModeNumber(mode)] = Entry{std::move(handler), nullptr};
}

void ModeHitHandlers::setDragHandler(TimingMode mode, DragHitHandler handler) {
    entries_[timingModeNumber(mode)] = Entry{nullptr, std::move(handler)};
}

void ModeHitHandlers::clear(TimingMode mode) { entries_[timingModeNumber(mode)] = Entry{}; }

void ModeHitHandlers::clearAll() {
    for (Entry& e : entries_) e = Entry{};
}

bool ModeHitHandlers::has(int mode) const {
    return timingModeFrom(mode) && (entries_[mode].lap || entries_[mode].drag);
}

bool ModeHitHandlers::dispatch(int mode, int node, int signal, std::uint64_t timeMs, int racerNumber, int classId,
                               int source) const {
    if (!timingModeFrom(mode)) return false;
    const Entry& e = entries_[mode];
    if (e.lap) {
        e.lap(node, signal, timeMs, racerNumber, classId);
        return true;
    }
    if (e.drag) {
        e.drag(node, signal, timeMs, source);
        return true;
    }
    return false;
}

// ---- intake ----

HitIntake::HitIntake(HitIntakeHost& host) : host_(host) {}

std::vector<THitRecord>& HitIntake::hitList() {
    owner_.assertOwner();
    mergeFresh();
    return hitList_;
}

const std::vector<THitRecord>& HitIntake::hitList() const {
    owner_.assertOwner();
    mergeFresh();
    return hitList_;
}

// The fresh records into the list, from its end back: a record moves once, and those
// before the first fresh one not at all.
void HitIntake::mergeFresh() const {
    if (fresh_.empty()) return;
    std::size_t old = hitList_.size(), fresh = fresh_.size();
    hitList_.resize(old + fresh);
    for (std::size_t out = hitList_.size(); fresh > 0;) {
        if (old > 0 && lessHit(fresh_[fresh - 1], hitList_[old - 1]))
            hitList_[--out] = hitList_[--old];
        else
            hitList_[--out] = fresh_[--fresh];
    }
    fresh_.clear();
}

std::uint8_t& HitIntake::transpondersInUse() {
    owner_.assertOwner();
    return transpondersInUse_;
}

std::uint8_t HitIntake::transpondersInUse() const {
    owner_.assertOwner();
    return transpondersInUse_;
}

ModeHitHandlers& HitIntake::handlers() {
    owner_.assertOwner();
    return handlers_;
}

std::uint64_t systemUtcNowMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

std::filesystem::path HitIntake::hitLogPath() const {
    const std::filesystem::path folder = host_.eventFolder();
    if (folder.empty()) return {};
    return folder / "hitlog.txt";
}

namespace {

THitRecord key(int node, int signal, std::uint32_t seconds, std::uint32_t milliseconds) {
    THitRecord r;
    r.node = node;
    r.signal = signal;
    r.seconds = seconds;
    r.milliseconds = static_cast<std::uint16_t>(milliseconds);
    return r;
}

// A tail is written in place while it is small beside the file; past that the whole
// rewrite costs less.
constexpr std::size_t kSmallTail = 64 * 1024;
bool tailFitsInPlace(std::uint64_t tailBytes, std::uint64_t fileBytes) {
    return tailBytes <= kSmallTail || tailBytes <= fileBytes / 2;
}

// The records of `more` join `into`, both sorted by compareHits: the result is sorted with
// no two equal, and of two equal records the one of `into` stays.
void mergeRecords(std::vector<THitRecord>& into, std::span<const THitRecord> more) {
    std::vector<THitRecord> merged;
    merged.reserve(into.size() + more.size());
    std::merge(into.begin(), into.end(), more.begin(), more.end(), std::back_inserter(merged), lessHit);
    removeDuplicateHits(merged);
    into = std::move(merged);
}

} // namespace

void HitIntake::notifyListChanged() { host_.hitListChanged(hitList_.size() + fresh_.size()); }

std::string HitIntake::hitLogTail(std::size_t from) const { return formatHitLog(std::span(hitList_).subspan(from)); }

// hitlog.txt from `offset` on (the first record out of place), in place through
// hitlog.txt.tail with one flush (writeGrowingFileTail). False when the file is to be
// rewritten whole instead; `st` tells how the write went. The file is as last written
// (changedOutside).
bool HitIntake::writeHitLogTail(const std::filesystem::path& file, std::uint64_t offset, const std::string& tail,
                                Status& st) {
    HitLogOnDisk& d = onDisk_;
    if (!tailFitsInPlace(tail.size(), offset + tail.size())) return false;
    // A tail written before and not flushed since is flushed first: its intent is overwritten.
    st = writeGrowingFileTail(file, fileTailIntent(file), offset, tail, d.stamp, d.tailUnflushed);
    if (!st.ok()) return true;
    d.tailUnflushed = true;
    d.bytes = offset + tail.size();
    return true;
}

// Whether the hitlog.txt whose first `placed` records are known to be in place is no
// longer as last written or read: removed, replaced or changed by another program (one
// stat). One not there at the load: made since.
bool HitIntake::changedOutside(const std::filesystem::path& file) const {
    const HitLogOnDisk& d = onDisk_;
    if (d.file != file || d.placed == std::string::npos) return false; // written whole next anyway
    if (d.absent) {
        std::error_code ec;
        return std::filesystem::exists(file, ec) || ec;
    }
    const auto stamp = fileStamp(file);
    return !stamp || *stamp != d.stamp;
}

// Before hitlog.txt is written: one that another program removed or changed since it was
// last written counts as unread; an unread one is read and its records join the list.
// False when it cannot be read (the write waits, the official is told).
bool HitIntake::takeInUnreadFile(const std::filesystem::path& file) {
    HitLogOnDisk& d = onDisk_;
    if (!d.unread && changedOutside(file)) {
        host_.log(file.string() + " изменён или удалён другой программой: его отметки добавлены к списку, файл "
                                  "записывается заново");
        d.unread = true;
        d.placed = std::string::npos; // none of the list is known to be in it any more
    }
    if (!d.unread) return true;
    if (const Status read = mergeUnreadFile(file); !read.ok()) {
        d.saved = false;
        d.failed = true;
        noteFileState(file, read);
        return false;
    }
    return true;
}

// hitlog.txt after new records: appended when they all sort after what the file holds,
// else its tail from the first record out of place, else rewritten whole. Either way the
// file ends as formatHitLog(hitList()). A file another program removed or changed since
// it was last written is read first, as an unread one (its records join the list), and
// rewritten whole. With no event open the records wait for the next load
// (readEventHitLog).
void HitIntake::writeHitLog() {
    mergeFresh();
    tailWaitingSince_.reset();
    tailWaitEnded_ = false;
    replayFinished_ = false;
    const std::filesystem::path file = hitLogPath();
    if (file.empty()) {
        onDisk_.saved = false;
        return;
    }
    if (!takeInUnreadFile(file)) return;
    HitLogOnDisk& d = onDisk_;
    const auto started = waitClock_();
    Status st = Status::Ok();
    bool written = false;
    if (d.file == file && d.placed != std::string::npos && d.placed <= hitList_.size()) {
        const std::string tail = hitLogTail(d.placed);
        // The old records from `placed` on start where the lines of the new ones, added to
        // what the file holds, leave the tail's end at the file's new end.
        if (tail.size() >= d.newBytes && d.bytes + d.newBytes >= tail.size()) {
            const std::uint64_t offset = d.bytes + d.newBytes - tail.size();
            if (offset == d.bytes) {
                if (!tail.empty()) {
                    // Only the first write of a new event's file makes it: one removed since
                    // is not made again holding the new lines alone.
                    st = appendFile(file, tail, d.stamp, d.absent ? AppendTo::AnyFile : AppendTo::ExistingFile);
                    // Flushed: so is any tail written before it.
                    if (st.ok()) d.tailUnflushed = false;
                    if (st.ok()) d.absent = false;
                }
                d.bytes += tail.size();
                written = true;
            } else {
                written = writeHitLogTail(file, offset, tail, st);
            }
        }
        if (!st.ok()) d.placed = std::string::npos; // a part may be in the file
    }
    if (!written) {
        // Whole, atomically; first a tail write's intent is finished and retired, so that
        // it is never applied over the new file. The rename's folder flush puts its name
        // on the disk.
        st = recoverGrowingFileTail(file, fileTailIntent(file));
        if (st.ok()) st = saveHitLogFile(file, hitList_);
        const auto stamp = st.ok() ? fileStamp(file) : std::nullopt;
        const bool folderUnflushed = d.folderUnflushed && !st.ok();
        d = HitLogOnDisk{};
        d.folderUnflushed = folderUnflushed;
        if (stamp) {
            d.file = file;
            d.stamp = *stamp;
            d.bytes = stamp->size;
            d.placed = 0; // set below
        }
        lastRewrite_ = waitClock_() - started; // the bound of the next wait grows with it
    }
    if (st.ok() && d.placed != std::string::npos) {
        d.placed = hitList_.size();
        d.newBytes = 0;
        d.newRecords = 0;
    }
    // A file found at the load may have been made just before a crash, its name not yet
    // flushed: once, before it first counts as saved.
    if (st.ok() && d.folderUnflushed) {
        st = flushFolder(file.parent_path());
        d.folderUnflushed = !st.ok();
    }
    d.saved = st.ok();
    d.failed = !st.ok();
    if (d.saved) unsaved_.clear();
    noteFileState(file, st);
    (void)reportSave(file, st);
}

// Whether the records logged since hitlog.txt was last written call for its whole
// rewrite: they neither go at its end nor change a tail small enough to write in place
// (writeHitLogTail). The tail's lines are counted from the end back, no further than they
// can still fit.
bool HitIntake::wholeRewriteDue() const {
    const HitLogOnDisk& d = onDisk_;
    if (d.placed == std::string::npos || d.placed > hitList_.size() || hitList_.size() - d.placed == d.newRecords)
        return false; // written whole at once, or appended
    const std::uint64_t fileBytes = d.bytes + d.newBytes;
    std::uint64_t tailBytes = 0;
    char line[96];
    for (std::size_t i = hitList_.size(); i > d.placed;) {
        tailBytes += formatHitLine(hitList_[--i], line);
        if (!tailFitsInPlace(tailBytes, fileBytes)) return true;
    }
    return false;
}

std::chrono::steady_clock::duration HitIntake::tailWaitBound() const {
    return std::max<std::chrono::steady_clock::duration>(kTailWaitBound, kTailWaitPerRewrite * lastRewrite_);
}

// Whether the whole rewrite that the hits logged so far call for may wait for more older
// hits (appends and tails written in place never wait): until no older record has come
// for kTailQuiet, at most tailWaitBound() from the wait's start. A replay with hits left
// counts as older hits coming; once it is all fed, nothing more of it comes: the rewrite
// is done at once.
bool HitIntake::tailMayWait() {
    const HitLogOnDisk& d = onDisk_;
    // A batch that fed the replay's last hit writes at once: the replay was the burst.
    if (tailWaitEnded_ || replayFinished_ || d.failed || d.file != hitLogPath() || hitList_.empty()) return false;
    const auto now = waitClock_();
    if (!tailWaitingSince_) {
        if (!wholeRewriteDue()) return false;
        tailWaitingSince_ = now;
        olderCameAt_ = now;
        waitEdge_ = hitList_.back();
        olderThanEdge_ = hitList_.size() - 1;
    } else {
        if (waitsForReplay_ && !replayPending()) return false;
        // Once due, the whole rewrite stays due until done: the tail grows by at least what
        // the file grows by.
        const std::size_t older =
            static_cast<std::size_t>(std::lower_bound(hitList_.begin(), hitList_.end(), waitEdge_, lessHit) -
                                     hitList_.begin());
        if (older > olderThanEdge_) olderCameAt_ = now;
        olderThanEdge_ = older;
    }
    waitsForReplay_ = replayPending();
    if (waitsForReplay_) olderCameAt_ = now;
    return now - olderCameAt_ < kTailQuiet && now - *tailWaitingSince_ < tailWaitBound();
}

std::chrono::steady_clock::duration HitIntake::tailWaitLeft() const {
    owner_.assertOwner();
    if (!tailWaitingSince_ || tailWaitEnded_) return {};
    const auto over = std::min(olderCameAt_ + kTailQuiet, *tailWaitingSince_ + tailWaitBound());
    return std::max(over - waitClock_(), std::chrono::steady_clock::duration::zero());
}

// At a batch's close: records left out at a load to their files, then hitlog.txt, unless
// its rewrite may wait.
void HitIntake::bringHitLogUpToDate() {
    noteHitsLogged();
    if (!leftOut_.empty()) writeLeftOut();
    mergeFresh();
    if (!tailMayWait()) writeHitLog();
}

namespace {

constexpr const char* kHitsTakenKey = "hits taken";
constexpr const char* kHitLogKey = "hitlog.txt";

// The journal's note and hitlog.txt after every other file, in that order: a crash
// between the writes then leaves hits that are in the event's files and noted, or not
// yet in them and not noted, never in hitlog.txt alone (the restart would not take them).
void putLogLast(std::vector<std::pair<std::string, std::function<void()>>>& work) {
    for (const char* key : {kHitsTakenKey, kHitLogKey}) {
        auto it = std::find_if(work.begin(), work.end(), [key](const auto& w) { return w.first == key; });
        if (it != work.end()) std::rotate(it, it + 1, work.end());
    }
}

} // namespace

void HitIntake::noteHitsWriting(const std::string& file, std::uint64_t offset, std::string_view bytes) {
    owner_.assertOwner();
    if (batch_.taken.empty()) return;
    const std::uint64_t checksum = contentChecksum(bytes);
    const std::string event = host_.eventFolder().string(); // the file is this event's
    std::vector<JournalWrite> writes;
    writes.reserve(batch_.taken.size());
    for (const TSignalHit& hit : batch_.taken) writes.push_back({file, offset, bytes.size(), checksum, hit, event});
    host_.hitsWriting(writes);
}

void HitIntake::noteHitsTaken() {
    owner_.assertOwner();
    std::vector<TSignalHit> hits = std::move(batch_.taken);
    batch_.taken.clear();
    if (hits.empty()) return;
    host_.hitsTaken(host_.eventFolder(), hits);
    batch_.noted.insert(batch_.noted.end(), hits.begin(), hits.end()); // the note names their event
}

// Before hitlog.txt is written: the hits the batch logged that no note of the batch names
// as this event's (those the mode did not take) are noted so (with no event open they are
// no event's yet).
void HitIntake::noteHitsLogged() {
    std::vector<TSignalHit> logged = std::move(batch_.logged);
    std::vector<TSignalHit> noted = std::move(batch_.noted);
    batch_.logged.clear();
    batch_.noted.clear();
    const std::filesystem::path folder = host_.eventFolder();
    if (logged.empty() || folder.empty()) return;
    std::sort(noted.begin(), noted.end(), hitBefore);
    std::erase_if(logged, [&](const TSignalHit& h) { return std::binary_search(noted.begin(), noted.end(), h, hitBefore); });
    if (!logged.empty()) host_.hitsLogging(folder, logged);
}

HitBatch::HitBatch(HitIntake& intake) : intake_(intake) {
    intake_.owner_.assertOwner();
    ++intake_.batch_.depth;
}

HitBatch::~HitBatch() { intake_.closeBatch(); }

void HitIntake::closeBatch() {
    if (--batch_.depth > 0) return;
    // A hitlog.txt that failed or waits, or records left out at a load, are tried again.
    if ((onDisk_.failed || onDisk_.folderUnflushed || tailWaitingSince_ || !leftOut_.empty()) &&
        std::none_of(batch_.work.begin(), batch_.work.end(), [](const auto& w) { return w.first == kHitLogKey; }))
        batch_.work.emplace_back(kHitLogKey, [this] { bringHitLogUpToDate(); });
    // Work may hand over more work (a save after a grid refresh): run until none is left.
    while (!batch_.work.empty()) {
        auto work = std::move(batch_.work);
        batch_.work.clear();
        putLogLast(work);
        for (auto& [key, job] : work) {
            try {
                job();
            } catch (const std::exception& e) {
                host_.log(std::string("Ошибка после приёма отметок: ") + e.what());
            }
        }
    }
}

void HitIntake::afterHits(const char* key, std::function<void()> work) {
    owner_.assertOwner();
    if (batch_.depth == 0) {
        work();
        return;
    }
    for (auto& [k, job] : batch_.work)
        if (k == key) {
            job = std::move(work);
            return;
        }
    batch_.work.emplace_back(key, std::move(work));
}

bool HitIntake::writeWaiting() const {
    if (onDisk_.failed || onDisk_.folderUnflushed) return true;
    // Those logged with no event open wait for the next load, which no retry brings.
    return std::any_of(leftOut_.begin(), leftOut_.end(),
                       [](const LeftOut& l) { return !l.file.empty() || !l.outside.empty(); });
}

bool HitIntake::hitLogSaved() const {
    return onDisk_.saved && leftOut_.empty() && !replayPending() && !replayDropped_;
}

std::size_t HitIntake::unloggedCount() const {
    std::size_t count = unsaved_.size() + (replay_.hits.size() - replay_.next);
    for (const LeftOut& l : leftOut_) count += l.records.size();
    return count;
}

std::optional<std::vector<TSignalHit>> HitIntake::unloggedHits() const {
    // A file not saved for no hit of its own (its name not yet flushed): every hit it holds
    // may be at stake, and the journal keeps all.
    if (replayDropped_ || (!onDisk_.saved && unsaved_.empty())) return std::nullopt;
    std::vector<TSignalHit> hits;
    hits.reserve(unloggedCount());
    hits.insert(hits.end(), unsaved_.begin(), unsaved_.end());
    for (const LeftOut& l : leftOut_)
        for (const THitRecord& r : l.records) hits.push_back(r.hit());
    hits.insert(hits.end(), replay_.hits.begin() + std::ptrdiff_t(replay_.next), replay_.hits.end());
    return hits;
}

// The event of the hitlog.txt `hitLog` as the journal names it.
std::string HitIntake::setAsideName(const std::filesystem::path& hitLog) const {
    return HitJournal::eventName(normalFolder(setAsideFile_.parent_path()), hitLog.parent_path());
}

// Records of `event` (its folder gone, or a name that is no event), appended to the
// program folder's kSetAsideFile, each line naming the event as the journal does. The
// official is told. False (they stay where they are) when the file cannot be written.
bool HitIntake::setAside(const std::string& event, std::span<const THitRecord> records) {
    if (setAsideFile_.empty()) return false;
    if (records.empty()) return true;
    std::string text;
    text.reserve(records.size() * (event.size() + 40));
    char line[96];
    for (const THitRecord& r : records) {
        text += event;
        text += ',';
        text.append(line, formatHitLine(r, line));
    }
    FileStamp stamp;
    const Status st = appendFile(setAsideFile_, text, stamp);
    if (!st.ok()) {
        host_.log("Отметки мероприятия " + event + " не записаны в " + setAsideFile_.string() + " (" + st.message() +
                  "): их хранит журнал отметок");
        return false;
    }
    host_.hitsSetAside(event, records.size(), setAsideFile_);
    return true;
}

bool HitIntake::recoverJournal(const std::filesystem::path& journal, std::optional<std::uint64_t> upTo) {
    owner_.assertOwner();
    if (journalRecovered_) return false;
    journalRecovered_ = true;
    const std::filesystem::path folder = host_.eventFolder();
    setAsideFile_ = journal.parent_path() / kSetAsideFile;
    JournalReplay replay = readJournalReplay(journal, folder, upTo);
    std::size_t count = replay.hits.size();
    // Another event's hits wait for its hitlog.txt (writeLeftOut), or, its folder gone, are
    // set aside there; so are those of a name that is no event, at once.
    // Each is logged with the time the link took it.
    for (const auto& [eventFolder, theirs] : replay.others) {
        count += theirs.hits.size();
        keepHitsForFile(eventFolder / "hitlog.txt", theirs.hits, theirs.arrivals);
    }
    for (const auto& [name, theirs] : replay.outside) {
        count += theirs.hits.size();
        leftOut_.push_back(LeftOut{{}, recordsOf(theirs.hits, theirs.arrivals, 0), name});
    }
    if (count > 0) host_.log("Журнал отметок: " + std::to_string(count) + " отметок проверено после перезапуска");
    if (replay.skipped > 0)
        host_.log("Журнал отметок: " + std::to_string(replay.skipped) + " строк не прочитано (повреждены), пропущены");
    if (!replay.others.empty() || !replay.outside.empty()) writeLeftOut();
    queueReplay(std::move(replay.hits), replay.taken, std::move(replay.arrivals));
    return true;
}

void HitIntake::replayHits(std::vector<TSignalHit> hits, const std::vector<TSignalHit>& taken,
                           std::vector<std::uint64_t> arrivals) {
    queueReplay(std::move(hits), taken, std::move(arrivals));
    replayRest();
}

void HitIntake::replayRest() {
    HitBatch batch(*this);
    while (replayNextHit()) {
    }
}

namespace {

// `hits` in time order (of equal hits the first stays first), `arrivals` (one per hit, or
// none) moved with them.
void sortReplay(std::vector<TSignalHit>& hits, std::vector<std::uint64_t>& arrivals) {
    if (std::is_sorted(hits.begin(), hits.end(), hitBefore)) return;
    if (arrivals.empty()) {
        std::stable_sort(hits.begin(), hits.end(), hitBefore);
        return;
    }
    std::vector<std::size_t> order(hits.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return hitBefore(hits[a], hits[b]); });
    std::vector<TSignalHit> sortedHits;
    std::vector<std::uint64_t> sortedArrivals;
    sortedHits.reserve(hits.size());
    sortedArrivals.reserve(hits.size());
    for (const std::size_t k : order) {
        sortedHits.push_back(hits[k]);
        sortedArrivals.push_back(arrivals[k]);
    }
    hits = std::move(sortedHits);
    arrivals = std::move(sortedArrivals);
}

} // namespace

void HitIntake::queueReplay(std::vector<TSignalHit> hits, const std::vector<TSignalHit>& taken,
                            std::vector<std::uint64_t> arrivals) {
    owner_.assertOwner();
    if (arrivals.size() != hits.size()) arrivals.clear(); // none told: each arrives as it is fed
    sortReplay(hits, arrivals);
    std::vector<TSignalHit> noted = taken;
    std::sort(noted.begin(), noted.end(), hitBefore);
    replay_ = ReplayState{};
    replay_.taken.reserve(hits.size());
    for (const TSignalHit& h : hits)
        replay_.taken.push_back(std::binary_search(noted.begin(), noted.end(), h, hitBefore));
    replay_.hits = std::move(hits);
    replay_.arrivals = std::move(arrivals);
    replay_.file = hitLogPath();
}

bool HitIntake::replayNextHit() {
    owner_.assertOwner();
    if (replay_.next >= replay_.hits.size()) return false;
    const std::size_t i = replay_.next++;
    const TSignalHit h = replay_.hits[i];
    const bool taken = replay_.taken[i];
    const std::optional<std::uint64_t> arrival =
        replay_.arrivals.empty() ? std::nullopt : std::optional<std::uint64_t>(replay_.arrivals[i]);
    if (replay_.next == replay_.hits.size()) {
        replay_ = ReplayState{}; // its memory goes at once
        replayFinished_ = true;
    }
    const int node = static_cast<int>(h.node), signal = static_cast<int>(h.signal);
    // A command of the track from before the restart is only logged: its moment is gone.
    if (isTrackCommand(signal) && !hitExists(node, signal, std::uint32_t(h.time / 1000), std::uint32_t(h.time % 1000)))
        host_.log(trackCommandText(node, signal) + " с прошлого запуска не выполнен");
    if (taken)
        logTakenHit(h, arrival);
    else
        takeHit(node, signal, h.time, HIT_FROM_DEVICE, arrival);
    return true;
}

bool HitIntake::replayPending() const { return replay_.next < replay_.hits.size(); }

std::optional<TSignalHit> HitIntake::nextReplayHit() const {
    if (!replayPending()) return std::nullopt;
    return replay_.hits[replay_.next];
}

void HitIntake::dropReplay() {
    owner_.assertOwner();
    if (replayPending()) replayDropped_ = true;
    replay_ = ReplayState{};
    endTailWait(); // no slice comes for the rest of the replay
}

void HitIntake::endTailWait() {
    owner_.assertOwner();
    if (!tailWaitingSince_) return;
    tailWaitEnded_ = true;
    afterHits(kHitLogKey, [this] { bringHitLogUpToDate(); });
}

bool HitIntake::isLogged(const THitRecord& record) const {
    // Both lists are sorted by compareHits, whose keys are exactly the hit's four values.
    return std::binary_search(hitList_.begin(), hitList_.end(), record, lessHit) ||
           std::binary_search(fresh_.begin(), fresh_.end(), record, lessHit);
}

bool HitIntake::hitExists(int node, int signal, std::uint32_t seconds, std::uint32_t milliseconds) const {
    owner_.assertOwner();
    return isLogged(key(node, signal, seconds, milliseconds));
}

void HitIntake::markHitUsed(int node, int signal, std::uint32_t seconds, std::uint32_t milliseconds) {
    owner_.assertOwner();
    const THitRecord k = key(node, signal, seconds, milliseconds);
    for (std::vector<THitRecord>* list : {&hitList_, &fresh_}) {
        auto range = std::equal_range(list->begin(), list->end(), k, lessHit);
        for (auto it = range.first; it != range.second; ++it) it->used = 1;
    }
}

void HitIntake::processHit(int node, int signal, std::uint64_t timeMs, int source) {
    takeHit(node, signal, timeMs, source, std::nullopt);
}

void HitIntake::takeHit(int node, int signal, std::uint64_t timeMs, int source, std::optional<std::uint64_t> arrival) {
    owner_.assertOwner();
    HitIntakeHost& host = host_;
    const TSignalHit hit{static_cast<std::uint32_t>(node), static_cast<std::uint32_t>(signal), timeMs};
    const THitRecord record = hitRecord(hit, arrival ? *arrival : host.utcNowMs());

    if (source == HIT_FROM_DEVICE && hitExists(node, signal, record.seconds, record.milliseconds)) return;

    // Whatever the mode throws, a hit past the filter is logged: hitlog.txt gets it before
    // the journal lets it go, and the hit log window shows it, for the official to feed
    // again. The error goes on after that.
    std::exception_ptr failure;
    bool taken = false;
    try {
        int racerNumber = 0;
        int classId = -1;
        int handlerSignal = signal;
        if (isTransponderSignal(signal)) {
            transpondersInUse_ = 1;
            const int tag = transponderTag(signal);
            const std::optional<TagRacer> racer = host.findRacerByTag(tag);
            // A racer numbered 0 is timed under his tag but keeps his first class.
            racerNumber = racer && racer->number != 0 ? racer->number : tag;
            if (racer) classId = racer->classId;
            handlerSignal = transponderSensor(signal);
        }
        // A device hit waits to be told to the journal from before the mode takes it, so
        // that a writer of the mode's file notes it with what it writes.
        if (source == HIT_FROM_DEVICE) batch_.taken.push_back(hit);
        try {
            handlers_.dispatch(host.timingMode(), node, handlerSignal, timeMs, racerNumber, classId, source);
        } catch (...) {
            if (source == HIT_FROM_DEVICE) batch_.taken.pop_back(); // not taken by the mode
            throw;
        }
        taken = true;
    } catch (...) {
        failure = std::current_exception();
    }

    if (source != HIT_FROM_LOG_CURRENT) {
        if (taken && source == HIT_FROM_DEVICE) {
            if (batch_.depth == 0)
                noteHitsTaken();
            else
                afterHits(kHitsTakenKey, [this] { noteHitsTaken(); });
        }
        // Past the filter a device hit is new to the list. Noted before logRecord, which
        // writes hitlog.txt at once when no batch is open.
        if (source == HIT_FROM_DEVICE) batch_.logged.push_back(hit);
        logRecord(record);
    }
    if (failure) std::rethrow_exception(failure);
}

void HitIntake::logRecord(const THitRecord& record) {
    // A record already logged stays the one kept: no second record.
    if (!isLogged(record)) {
        const auto at = std::upper_bound(hitList_.begin(), hitList_.end(), record, lessHit);
        // Where it goes in the merged list, unless a fresh record goes before it (and
        // `placed` is at most that one's place already).
        const std::size_t index = static_cast<std::size_t>(at - hitList_.begin());
        if (at == hitList_.end() && fresh_.empty())
            hitList_.push_back(record);
        else
            fresh_.insert(std::upper_bound(fresh_.begin(), fresh_.end(), record, lessHit), record);
        unsaved_.push_back(record.hit());
        HitLogOnDisk& d = onDisk_;
        if (d.placed != std::string::npos) {
            // The records from here on move a place: the file is written again from here.
            d.placed = std::min(d.placed, index);
            char line[96];
            d.newBytes += formatHitLine(record, line);
            ++d.newRecords;
        }
        d.saved = false;
    }
    afterHits("hit log grid", [this] { notifyListChanged(); });
    afterHits(kHitLogKey, [this] { bringHitLogUpToDate(); });
}

void HitIntake::logTakenHit(const TSignalHit& hit, std::optional<std::uint64_t> arrival) {
    THitRecord record = hitRecord(hit, 0);
    if (hitExists(record.node, record.signal, record.seconds, record.milliseconds)) return;
    if (isTransponderSignal(record.signal)) transpondersInUse_ = 1;
    record.arrival = arrival ? *arrival : host_.utcNowMs();
    batch_.logged.push_back(hit);
    logRecord(record);
}

// The records hitlog.txt may lack (the last write failed or no event was open): all of
// them unless the file holds the first `placed` at their place. Kept for their file.
// True when some are.
bool HitIntake::keepLeftOut() {
    mergeFresh();
    const HitLogOnDisk& d = onDisk_;
    const std::size_t from = d.placed != std::string::npos && d.file == listFile_ ? d.placed : 0;
    if (from >= hitList_.size() && !d.folderUnflushed) return false;
    keepForFile(listFile_, std::span(hitList_).subspan(std::min(from, hitList_.size())));
    return true;
}

// Records (sorted, no two equal) kept for `file`, merged with those it waits for already.
void HitIntake::keepForFile(const std::filesystem::path& file, std::span<const THitRecord> records) {
    auto it = std::find_if(leftOut_.begin(), leftOut_.end(),
                           [&](const LeftOut& l) { return l.outside.empty() && sameHitLog(l.file, file); });
    if (it == leftOut_.end()) it = leftOut_.insert(leftOut_.end(), LeftOut{file, {}, {}});
    mergeRecords(it->records, records);
}

// Hits that never reached the open event's list kept for `file`, as records that arrived
// when `arrivals` tells (one per hit; none given: now).
void HitIntake::keepHitsForFile(const std::filesystem::path& file, std::span<const TSignalHit> hits,
                                std::span<const std::uint64_t> arrivals) {
    keepForFile(file, recordsOf(hits, arrivals, arrivals.empty() ? host_.utcNowMs() : 0));
}

// The official hears when a hitlog.txt starts failing and when it is written again, once
// each (the log window hears every change too, through reportSave).
void HitIntake::noteFileState(const std::filesystem::path& file, const Status& st) {
    const auto it = std::find(failingFiles_.begin(), failingFiles_.end(), file);
    const bool wasFailing = it != failingFiles_.end();
    if (st.ok() == !wasFailing) return;
    if (st.ok())
        failingFiles_.erase(it);
    else
        failingFiles_.push_back(file);
    host_.hitLogWritable(file, st.ok(), st.ok() ? std::string() : st.message());
}

// `file` waits for nothing any more (its event's folder is gone): a failing state said of
// it ends, without its being written again.
void HitIntake::letGoOfFile(const std::filesystem::path& file) {
    const auto it = std::find(failingFiles_.begin(), failingFiles_.end(), file);
    if (it == failingFiles_.end()) return;
    failingFiles_.erase(it);
    host_.hitLogLetGo(file);
}

// Left-out records of the event just loaded, or logged with no event open, join its list
// (the file's record stays where one is equal) and are written at once, whole.
void HitIntake::adoptLeftOut() {
    if (listFile_.empty()) return;
    bool adopted = false;
    for (auto it = leftOut_.begin(); it != leftOut_.end();) {
        if (!it->outside.empty() || (!it->file.empty() && !sameHitLog(it->file, listFile_))) {
            ++it;
            continue;
        }
        mergeRecords(hitList_, it->records);
        it = leftOut_.erase(it);
        adopted = true;
    }
    if (!adopted) return;
    onDisk_.placed = std::string::npos;
    writeHitLog();
}

namespace {

// Whether `folder`, an event's, can never take a hitlog.txt: nothing is there (or a file
// stands on the way to it), a file stands in its place, a symbolic link back to CHALLENGES/
// or above it stands there, or the file system refuses its name itself. An error that may
// pass (no access, a full disk, a failing disk) is not that.
bool eventFolderGone(const std::filesystem::path& folder) {
    if (leadsToItsFolderOrAbove(folder)) return true;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(folder, ec);
    if (status.type() == std::filesystem::file_type::not_found) return true;
    if (!ec) return !std::filesystem::is_directory(status);
    return ec == std::errc::filename_too_long || ec == std::errc::too_many_symbolic_link_levels ||
           ec == std::errc::illegal_byte_sequence;
}

} // namespace

// Left-out records into the hitlog.txt of their event, merged with what it holds, atomically.
void HitIntake::writeLeftOut() {
    for (auto it = leftOut_.begin(); it != leftOut_.end();) {
        if (!it->outside.empty()) { // no event's folder is ever written for them
            if (setAside(it->outside, it->records))
                it = leftOut_.erase(it);
            else
                ++it;
            continue;
        }
        if (it->file.empty()) { // no event's: they wait for the next load
            ++it;
            continue;
        }
        // An event whose folder is gone gets no hitlog.txt again: its hits are set aside,
        // and the file is no longer said to be failing.
        if (eventFolderGone(it->file.parent_path())) {
            letGoOfFile(it->file);
            if (setAside(setAsideName(it->file), it->records))
                it = leftOut_.erase(it);
            else
                ++it;
            continue;
        }
        std::vector<THitRecord> list;
        Status st = recoverGrowingFileTail(it->file, fileTailIntent(it->file));
        // A file that is there and cannot be read (a folder, say) is not replaced.
        std::error_code ec;
        if (st.ok() && (std::filesystem::exists(it->file, ec) || ec)) st = loadHitLogFile(it->file, list);
        if (st.ok()) {
            const std::size_t held = list.size();
            mergeRecords(list, it->records);
            // A file that holds them all already (a restart after its last write) stays as it is.
            if (list.size() != held) st = saveHitLogFile(it->file, list);
        }
        noteFileState(it->file, st);
        if (reportSave(it->file, st).ok())
            it = leftOut_.erase(it);
        else
            ++it;
    }
}

// The hit list from the open event's hitlog.txt (empty without one), and whether the next
// hits may be appended to the file.
void HitIntake::readEventHitLog() {
    const std::filesystem::path file = hitLogPath();
    bool leftOut = false;
    if (!onDisk_.saved) {
        // Logged hits hitlog.txt lacks (a failed write, or hits with no event open): the same
        // event's file gets them before it is read again; else they wait for their file.
        if (!file.empty() && file == listFile_) writeHitLog();
        if (!onDisk_.saved) leftOut = keepLeftOut();
    }
    // A replay queued for another event never goes into this one: the rest waits, as
    // records, for its own hitlog.txt (the console finishes it before the event is left).
    if (replayPending() && !sameHitLog(replay_.file, file)) {
        // No event's file: the next event's.
        keepHitsForFile(replay_.file, std::span(replay_.hits).subspan(replay_.next),
                        replay_.arrivals.empty() ? std::span<const std::uint64_t>()
                                                 : std::span(replay_.arrivals).subspan(replay_.next));
        replay_ = ReplayState{};
    }
    unsaved_.clear(); // written, or kept with their file
    onDisk_ = HitLogOnDisk{};
    hitList_.clear();
    fresh_.clear();
    tailWaitingSince_.reset();
    tailWaitEnded_ = false;
    listFile_ = file;
    if (!file.empty()) readHitLogFile(file);
    adoptLeftOut();
    writeLeftOut();
    if (leftOut && !leftOut_.empty())
        host_.log("Отметки, не записанные в hitlog.txt, остаются в журнале отметок, пока не будут записаны в свой "
                  "hitlog.txt");
}

// hitList_ from `file`, and whether the next hits may go into it in place.
void HitIntake::readHitLogFile(const std::filesystem::path& file) {
    // A tail write a crash cut short is finished first (or its cut intent dropped). When
    // that fails, the file is read as it is and the next write replaces it whole.
    const bool recovered = recoverGrowingFileTail(file, fileTailIntent(file)).ok();
    std::error_code ec;
    if (recovered && !std::filesystem::exists(file, ec) && !ec) { // the first hits create it, with its name
        onDisk_.file = file;
        onDisk_.placed = 0;
        onDisk_.absent = true;
    }
    if (const Status loaded = loadHitLogFile(file, hitList_); !loaded.ok()) {
        if (std::filesystem::exists(file, ec) || ec) {
            onDisk_.unread = true;
            onDisk_.saved = false;
            host_.log("Не удалось прочитать " + file.string() + " (" + loaded.message() +
                      "): файл не перезаписывается, новые отметки хранит журнал отметок");
            noteFileState(file, loaded);
        }
        return;
    }
    // The file may have been made just before a crash, its name not flushed: once per
    // load, before it counts as saved (a failure is tried again at the next batch's close).
    if (!flushFolder(file.parent_path()).ok()) onDisk_.folderUnflushed = true;
    onDisk_.saved = !onDisk_.folderUnflushed;
    // A file written by an older console may repeat a hit: the list never holds two equal
    // records, or the duplicate filter and the replay would see the hit twice.
    removeDuplicateHits(hitList_);
    // When the file is exactly what a save would write, the next hits go into it in place.
    std::string text;
    const auto stamp = fileStamp(file);
    if (recovered && stamp && readFile(file, text).ok() && text == formatHitLog(hitList_)) {
        onDisk_.file = file;
        onDisk_.placed = hitList_.size();
        onDisk_.bytes = text.size();
        onDisk_.stamp = *stamp;
    }
}

// An unread hitlog.txt read again: its records join the list (the file's copy of a hit is
// the one kept), and the next write replaces it whole; once it is gone (a folder in its
// place removed, say) the list alone makes it again. The error while it still cannot be
// read.
Status HitIntake::mergeUnreadFile(const std::filesystem::path& file) {
    std::vector<THitRecord> held;
    std::error_code ec;
    if (std::filesystem::exists(file, ec) || ec)
        if (Status read = loadHitLogFile(file, held); !read.ok()) return read;
    mergeRecords(held, hitList_);
    hitList_ = std::move(held);
    onDisk_.unread = false;
    onDisk_.placed = std::string::npos;
    notifyListChanged();
    return Status::Ok();
}

void HitIntake::loadHitLog() {
    owner_.assertOwner();
    readEventHitLog();
    // The hit log window follows the list also when it stays empty (no event, no file).
    notifyListChanged();
}

} // namespace velmaro
