#include "core/platform/unread_files.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "core/platform/files.h"
#include "core/platform/operator.h"

namespace velmaro {
namespace fs = std::filesystem;

namespace {

struct Entry {
    fs::path file;
    std::string reason;
    std::function<void()> reread;
};

struct UnreadSet {
    std::mutex lock;
    std::vector<Entry> entries;
    std::function<void()> changed;
    std::atomic<bool> any{false}; // read without the lock by every writer's check
};

UnreadSet& unreadSet() {
    static UnreadSet* set = new UnreadSet; // never destroyed: writers may check it at exit
    return *set;
}

// One spelling for one file: absolute and lexically normal.
fs::path key(const fs::path& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec) p = path;
    return p.lexically_normal();
}

void notifyChanged() {
    std::function<void()> changed;
    {
        std::lock_guard<std::mutex> guard(unreadSet().lock);
        changed = unreadSet().changed;
    }
    if (changed) changed();
}

// Drops every mark `drop` picks; a change is told.
void dropMarks(const std::function<bool(const Entry&)>& drop) {
    UnreadSet& set = unreadSet();
    if (!set.any.load()) return;
    bool erased = false;
    {
        std::lock_guard<std::mutex> guard(set.lock);
        erased = std::erase_if(set.entries, drop) > 0;
        set.any = !set.entries.empty();
    }
    if (erased) notifyChanged();
}

void markRead(const fs::path& path) {
    if (!unreadSet().any.load()) return;
    const fs::path k = key(path);
    dropMarks([&](const Entry& e) { return e.file == k; });
}

void markUnread(const fs::path& path, const std::string& reason, std::function<void()> reread) {
    UnreadSet& set = unreadSet();
    bool changed = false;
    {
        std::lock_guard<std::mutex> guard(set.lock);
        const fs::path k = key(path);
        auto it = std::find_if(set.entries.begin(), set.entries.end(), [&](const Entry& e) { return e.file == k; });
        if (it == set.entries.end()) {
            set.entries.push_back({k, reason, std::move(reread)});
            changed = true;
        } else {
            changed = it->reason != reason;
            it->reason = reason;
            if (reread) it->reread = std::move(reread);
        }
        set.any = true;
    }
    if (changed) notifyChanged();
}

// Whether nothing stands at `path` (a link to nothing counts as nothing).
bool missing(const fs::path& path) {
    std::error_code ec;
    return !fs::exists(path, ec) && !ec;
}

// Notes what a read of `path` that gave `st` tells.
Status note(const fs::path& path, Status st, std::function<void()> reread) {
    if (st.ok() || missing(path))
        markRead(path);
    else
        markUnread(path, st.message(), std::move(reread));
    return st;
}

} // namespace

Status readKeptFile(const fs::path& path, std::string& out, std::function<void()> reread) {
    return note(path, readFile(path, out), std::move(reread));
}

Status readKeptTextLines(const fs::path& path, std::vector<std::string>& lines, std::function<void()> reread) {
    return note(path, readTextLines(path, lines), std::move(reread));
}

std::vector<UnreadFile> unreadFiles() {
    UnreadSet& set = unreadSet();
    std::vector<UnreadFile> out;
    if (!set.any.load()) return out;
    std::lock_guard<std::mutex> guard(set.lock);
    for (const Entry& e : set.entries) out.push_back({e.file, e.reason});
    return out;
}

std::optional<std::string> unreadReason(const fs::path& path) {
    UnreadSet& set = unreadSet();
    if (!set.any.load()) return std::nullopt;
    std::lock_guard<std::mutex> guard(set.lock);
    const fs::path k = key(path);
    for (const Entry& e : set.entries)
        if (e.file == k) return e.reason;
    return std::nullopt;
}

bool isUnread(const fs::path& path) { return unreadReason(path).has_value(); }

bool anyUnread() { return unreadSet().any.load(std::memory_order_relaxed); }

std::string unreadRefusalText(const fs::path& path, const std::string& reason) {
    return "Файл " + path.string() + " не прочитан (" + reason +
           "): он не перезаписывается, пока его не удастся прочитать";
}

Status refuseUnread(const fs::path& path) {
    if (auto reason = unreadReason(path)) return Status::Error(unreadRefusalText(path, *reason));
    return Status::Ok();
}

bool warnIfRefused(const Status& refused, Operator& op, const std::string& caption) {
    if (refused.ok()) return false;
    op.message(refused.message(), caption, Operator::Icon::Warning);
    return true;
}

void forgetUnreadUnder(const fs::path& folder) {
    const fs::path root = key(folder);
    dropMarks([&](const Entry& e) {
        auto [end, _] = std::mismatch(root.begin(), root.end(), e.file.begin(), e.file.end());
        return end == root.end();
    });
}

void forgetAllUnread() {
    dropMarks([](const Entry&) { return true; });
}

void setUnreadFilesChanged(std::function<void()> changed) {
    std::lock_guard<std::mutex> guard(unreadSet().lock);
    unreadSet().changed = std::move(changed);
}

bool retryUnreadFiles() {
    UnreadSet& set = unreadSet();
    if (!set.any.load()) return false;
    std::vector<std::pair<fs::path, std::function<void()>>> due;
    {
        std::lock_guard<std::mutex> guard(set.lock);
        for (const Entry& e : set.entries)
            if (e.reread) due.emplace_back(e.file, e.reread);
    }
    bool called = false;
    for (auto& [file, reread] : due) {
        std::string bytes;
        if (!readFile(file, bytes).ok() && !missing(file)) continue;
        if (!isUnread(file)) continue; // read meanwhile by an earlier callback
        reread();
        called = true;
    }
    return called;
}

} // namespace velmaro
