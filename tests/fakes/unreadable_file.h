#pragma once
// Makes a regular file that is there but cannot be read, as a folder copied from another
// user leaves it (mode 0200), also when the tests run as root: while an Unreadable lives,
// the calling thread does without the capabilities that let root read past a file's mode
// (they are per thread, so other threads are untouched). readable() gives the mode back.
#include <sys/stat.h>

#include <filesystem>

namespace velmaro::test {

class Unreadable {
public:
    explicit Unreadable(std::filesystem::path file);
    ~Unreadable();
    Unreadable(const Unreadable&) = delete;
    Unreadable& operator=(const Unreadable&) = delete;
    // Whether the file is now unreadable to this thread (check it with ASSERT_TRUE).
    bool ok() const { return ok_; }
    // The file reads again (mode 0644).
    void readable();

private:
    std::filesystem::path file_;
    bool ok_ = false;
    bool dropped_ = false;
    unsigned effective_[2] = {0, 0}; // the capabilities the thread had, to give back
};

} // namespace velmaro::test
