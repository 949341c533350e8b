#pragma once
// Something that stands where a kept file is and cannot be read, whoever runs the test
// (root reads a file of any mode): a FIFO or a folder. Neither is waited on by the readers.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace velmaro::test {

enum class Unreadable { Fifo, Folder };

inline const char* unreadableName(Unreadable kind) { return kind == Unreadable::Fifo ? "FIFO" : "folder"; }

// Replaces the file at `path` with a `kind`.
inline void standUnreadable(const std::filesystem::path& path, Unreadable kind) {
    std::filesystem::remove(path);
    if (kind == Unreadable::Fifo)
        ::mkfifo(path.c_str(), 0600);
    else
        std::filesystem::create_directory(path);
}

// Whether `path` is still the `kind` standUnreadable put there (nothing wrote over it).
inline bool stillUnreadable(const std::filesystem::path& path, Unreadable kind) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    if (ec) return false;
    if (kind == Unreadable::Fifo) return std::filesystem::is_fifo(status);
    return std::filesystem::is_directory(status) && std::filesystem::is_empty(path, ec);
}

// Puts a readable file with `content` back in its place.
inline void standReadable(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::remove(path);
    std::ofstream(path, std::ios::binary) << content;
}

} // namespace velmaro::test
