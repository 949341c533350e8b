#pragma once
// What is wrong with the files of the hit path, as the main window shows it for as long as
// it lasts: the open event's folder refused (no file of it is written), the node link's
// journal not taking lines, each hitlog.txt that cannot be
// written or read, an error while hits were taken (naming the hit), and the hits of an
// event whose folder is gone, set aside in the program folder. Each is a state the window
// shows, never a box the race waits for: START and NEXT from every source run while it
// shows. The texts change as the states do: a failing hitlog.txt says the journal keeps
// its hits only while the journal writes. Main thread.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/unread_files.h"

namespace velmaro {

class FileTrouble {
public:
    // The open event's folder is refused (`reason`: why, Console::eventRefused), or the
    // open event's folder is its own.
    void eventFolderRefused(const std::filesystem::path& folder, const std::string& reason);
    void eventFolderUsable();
    // The event the settings named was not opened: `text` says which and why (empty: none).
    void namedEventRefused(const std::string& text);
    // The journal stopped taking lines (`reason`: why), or takes them again.
    void journalFailing(const std::string& reason);
    void journalWriting();
    bool journalFails() const { return journal_.has_value(); }
    // `file` (a hitlog.txt) cannot be written or read, or is written again.
    void hitLogFailing(const std::filesystem::path& file, const std::string& reason);
    void hitLogWritable(const std::filesystem::path& file);
    // Taking hits failed (`text` names the hit and the error), or a later slice ran clean.
    void sliceFailed(const std::string& text);
    void sliceClean();
    // `count` hits of `event` were set aside in `file`; shown for the rest of the session,
    // as one line that counts every set-aside hit.
    void hitsSetAside(const std::string& event, std::size_t count, const std::filesystem::path& file);

    // The kept files that could not be read (unreadFiles()), `settingsFile` among them
    // when velmaro.ini is: its line says that settings changed meanwhile are not kept.
    void setUnreadFiles(std::vector<UnreadFile> files, const std::filesystem::path& settingsFile);

    // What the window shows, one line per state; none when all is well.
    std::vector<std::string> lines() const;
    // Called after every change of the lines.
    void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

private:
    void changed();
    // `state` becomes `value` (none: over); the lines change when it differs.
    void set(std::optional<std::string>& state, std::optional<std::string> value);

    struct Failing {
        std::filesystem::path file;
        std::string reason;
    };
    std::optional<std::string> eventFolder_;
    std::optional<std::string> namedEvent_;
    std::optional<std::string> journal_;
    std::vector<Failing> hitLogs_;
    std::optional<std::string> slice_;
    std::vector<std::pair<std::string, std::size_t>> setAside_; // per event, in the order set aside
    std::filesystem::path setAsideFile_;
    std::vector<std::string> unread_; // a line per unread file
    std::function<void()> changed_;
};

// The open event's folder refused: "Папка мероприятия <folder> не открыта: <reason> ...".
std::string eventFolderRefusedText(const std::filesystem::path& folder, const std::string& reason);
// A hitlog.txt that cannot be written, while the journal keeps its hits, and while the
// journal fails too (then it claims nothing of them).
std::string hitLogFailingText(const std::filesystem::path& file, const std::string& reason);
std::string hitLogFailingNoJournalText(const std::filesystem::path& file, const std::string& reason);
// A kept file that could not be read: unreadRefusalText, and for the settings file that
// what is changed meanwhile is not kept.
std::string unreadFileText(const std::filesystem::path& file, const std::string& reason, bool settings);
// The log line when it is written again.
std::string hitLogWritableText(const std::filesystem::path& file);
// Hits of an event whose folder is gone set aside in `file`: "Папки мероприятия <event>
// нет: его отметки (<count>) записаны в <file>".
std::string hitsSetAsideText(const std::string& event, std::size_t count, const std::filesystem::path& file);

} // namespace velmaro
