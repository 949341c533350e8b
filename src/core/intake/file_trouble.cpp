#include "core/intake/file_trouble.h"

#include <algorithm>

#include "core/link/system_interface.h"

namespace velmaro {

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

void FileTrouble::changed() {
    if (changed_) changed_();
}

void FileTrouble::journalFailing(const std::string& reason) {
    if (journal_ == reason) return;
    journal_ = reason;
    changed();
}

void FileTrouble::journalWriting() {
    if (!journal_) return;
    journal_.reset();
    changed();
}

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
    if (std::erase_if(hitLogs_, [&](const Failing& f) { return f.file == file; }) > 0) changed();
}

void FileTrouble::sliceFailed(const std::string& text) {
    if (slice_ == text) return;
    slice_ = text;
    changed();
}

void FileTrouble::sliceClean() {
    if (!slice_) return;
    slice_.reset();
    changed();
}

void FileTrouble::hitsSetAside(const std::string& text) {
    setAside_.push_back(text);
    changed();
}

std::vector<std::string> FileTrouble::lines() const {
    std::vector<std::string> out;
    if (journal_) out.push_back(journalFailingText(*journal_));
    for (const Failing& f : hitLogs_)
        out.push_back(journal_ ? hitLogFailingNoJournalText(f.file, f.reason) : hitLogFailingText(f.file, f.reason));
    if (slice_) out.push_back(*slice_);
    out.insert(out.end(), setAside_.begin(), setAside_.end());
    return out;
}

} // namespace velmaro
