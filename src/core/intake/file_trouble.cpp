/*
 * Keeps what is wrong with the files that hits go through, and turns it into the lines the window
 * shows. Each kind of trouble is stored as an optional text or a list. Every setter calls the
 * changed_ callback only when the stored state really differs; hitsSetAside is the one exception
 * and always calls it. lines() builds the texts afresh each time and in a fixed order. As a
 * result, a failing hitlog.txt says whether the journal keeps its hits according to the journal's
 * state at that moment, not when the file began to fail.
 */
#include "core/intake/file_trouble.h"

#include <algorithm>

#include "core/link/system_interface.h"

namespace velmaro {

std::string eventFolderRefusedText(const std::filesystem::path& folder, const std::string& reason) {
    return "Папка мероприятия " + folder.string() + " не открыта: " + reason +
           " Файлы мероприятия не записываются, отметки хранит журнал отметок, пока не будет открыто другое "
           "мероприятие.";
}

std::string hitLogFailingText(const std::filesystem::path& file, const std::string& reason) {
    return "Файл отметок не записывается: " + file.string() + " (" + reason +
           "). Отметки не потеряны: их хранит журнал отметок, и они будут записаны в файл, как только это станет "
           "возможно.";
}

std::string hitLogFailingNoJournalText(const std::filesystem::path& file, const std::string& reason) {
    return "Файл отметок не записывается: " + file.string() + " (" + reason +
           "). Журнал отметок тоже не записывается: новые отметки не подтверждаются узлам, узлы пришлют их снова.";
}

std::string hitLogWritableText(const std::filesystem::path& file) {
    return "Файл отметок снова записывается: " + file.string();
}

std::string hitsSetAsideText(const std::string& event, std::size_t count, const std::filesystem::path& file) {
    return "Папки мероприятия " + event + " нет: его отметки (" + std::to_string(count) + ") записаны в " +
           file.string();
}

// The settings sentence is appended only for the settings file.
std::string unreadFileText(const std::filesystem::path& file, const std::string& reason, bool settings) {
    std::string text = unreadRefusalText(file, reason) + ".";
    if (settings) text += " Изменённые настройки действуют до закрытия программы и не сохраняются.";
    return text;
}

// Each file is compared as given against the normal form of settingsFile; a list whose lines come
// out the same, in the same order, changes nothing and calls no one.
void FileTrouble::setUnreadFiles(std::vector<UnreadFile> files, const std::filesystem::path& settingsFile) {
    std::vector<std::string> lines;
    for (const UnreadFile& f : files)
        lines.push_back(unreadFileText(f.file, f.reason, f.file == settingsFile.lexically_normal()));
    if (lines == unread_) return;
    unread_ = std::move(lines);
    changed();
}

// No callback set: a change goes unannounced.
void FileTrouble::changed() {
    if (changed_) changed_();
}

// Two nones, or two equal texts, count as no change.
void FileTrouble::set(std::optional<std::string>& state, std::optional<std::string> value) {
    if (state == value) return;
    state = std::move(value);
    changed();
}

void FileTrouble::eventFolderRefused(const std::filesystem::path& folder, const std::string& reason) {
    set(eventFolder_, eventFolderRefusedText(folder, reason));
}

void FileTrouble::eventFolderUsable() { set(eventFolder_, std::nullopt); }

// An empty text clears the state instead of showing an empty line.
void FileTrouble::namedEventRefused(const std::string& text) {
    set(namedEvent_, text.empty() ? std::nullopt : std::optional<std::string>(text));
}

// Only the reason is kept; journalFailingText makes the line in lines().
void FileTrouble::journalFailing(const std::string& reason) { set(journal_, reason); }

void FileTrouble::journalWriting() { set(journal_, std::nullopt); }

// One entry per file, in the order each file first failed; a repeat with the same reason changes
// nothing.
void FileTrouble::hitLogFailing(const std::filesystem::path& file, const std::string& reason) {
    auto it = std::find_if(hitLogs_.begin(), hitLogs_.end(), [&](const Failing& f) { return f.file == file; });
    if (it == hitLogs_.end()) {
        hitLogs_.push_back({file, reason});
    } else {
        if (it->reason == reason) return;
        it->reason = reason;
    }
    changed();
}

void FileTrouble::hitLogWritable(const std::filesystem::path& file) {
    // The callback fires only when an entry for the file was actually removed.
    if (std::erase_if(hitLogs_, [&](const Failing& f) { return f.file == file; }) > 0) changed();
}

void FileTrouble::sliceFailed(const std::string& text) { set(slice_, text); }

void FileTrouble::sliceClean() { set(slice_, std::nullopt); }

// Counts add up per event, with events kept in the order first set aside. Only the last file given
// is kept, and all events are shown as set aside in it.
void FileTrouble::hitsSetAside(const std::string& event, std::size_t count, const std::filesystem::path& file) {
    auto it = std::find_if(setAside_.begin(), setAside_.end(), [&](const auto& e) { return e.first == event; });
    if (it == setAside_.end()) it = setAside_.insert(setAside_.end(), {event, 0});
    it->second += count;
    setAsideFile_ = file;
    changed();
}

// The order is: named event, event folder, journal, hitlogs, slice, unread files, set-aside hits.
std::vector<std::string> FileTrouble::lines() const {
    std::vector<std::string> out;
    if (namedEvent_) out.push_back(*namedEvent_);
    if (eventFolder_) out.push_back(*eventFolder_);
    if (journal_) out.push_back(journalFailingText(*journal_));
    for (const Failing& f : hitLogs_)
        out.push_back(journal_ ? hitLogFailingNoJournalText(f.file, f.reason) : hitLogFailingText(f.file, f.reason));
    if (slice_) out.push_back(*slice_);
    out.insert(out.end(), unread_.begin(), unread_.end());
    if (setAside_.size() == 1) {
        out.push_back(hitsSetAsideText(setAside_[0].first, setAside_[0].second, setAsideFile_));
    } else if (!setAside_.empty()) {
        // One line for them all: the first few events by name.
        constexpr std::size_t named = 3;
        std::string events;
        std::size_t count = 0;
        for (std::size_t k = 0; k < setAside_.size(); ++k) {
            count += setAside_[k].second;
            if (k >= named) continue;
            if (k > 0) events += ", ";
            events += setAside_[k].first;
        }
        if (setAside_.size() > named) events += " и ещё " + std::to_string(setAside_.size() - named);
        out.push_back("Папок мероприятий " + events + " нет: их отметки (" + std::to_string(count) + ") записаны в " +
                      setAsideFile_.string());
    }
    return out;
}

} // namespace velmaro
