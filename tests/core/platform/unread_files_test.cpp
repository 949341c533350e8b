// A kept file that is there but cannot be read is never written over until it is read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/platform/files.h"
#include "core/platform/unread_files.h"
#include "fakes/temp_folder.h"
#include "fakes/unreadable_file.h"

namespace velmaro::test {
namespace {

namespace fs = std::filesystem;

class UnreadFilesTest : public ::testing::Test {
protected:
    void TearDown() override {
        forgetAllUnread();
        setUnreadFilesChanged({});
    }
    TempFolder folder;
    fs::path file = folder / "drag.txt";
    const std::string held = "DRAGITEM:1,0,2,0,100,0,1,0,0\nDRAGITEM:2,0,3,0,200,0,2,0,0\n";
};

// Every way the files' writers change a file, each refused while the file is unread.
TEST_F(UnreadFilesTest, NoWriterTouchesAFileThatCouldNotBeRead) {
    const std::function<Status()> writers[] = {
        [&] { return writeFileAtomic(file, "new\n"); },
        [&] {
            FileStamp after;
            return appendFile(file, "more\n", after);
        },
        [&] {
            FileStamp after;
            return writeFileTail(file, fileTailIntent(file), 0, "tail\n", after);
        },
        [&] {
            folder.write("other.txt", "other\n");
            return copyFileAtomic(folder / "other.txt", file);
        },
        [&] {
            FileReplacement replacement(file);
            if (Status st = replacement.write("new\n"); !st.ok()) return st;
            return replacement.commit();
        },
    };
    for (std::size_t i = 0; i < std::size(writers); ++i) {
        SCOPED_TRACE(i);
        folder.write("drag.txt", held);
        {
            Unreadable unreadable(file);
            ASSERT_TRUE(unreadable.ok());
            std::string bytes;
            ASSERT_FALSE(readKeptFile(file, bytes).ok());
        }
        ASSERT_TRUE(isUnread(file)) << "marked, and it stays so once the mode allows a read: nobody read it";
        const Status st = writers[i]();
        EXPECT_FALSE(st.ok());
        EXPECT_NE(st.message().find("не прочитан"), std::string::npos) << st.message();
        EXPECT_EQ(folder.read("drag.txt"), held);
        // Once read, it is written as any file.
        std::vector<std::string> lines;
        ASSERT_TRUE(readKeptTextLines(file, lines).ok());
        EXPECT_EQ(lines.size(), 2u);
        EXPECT_FALSE(isUnread(file));
        EXPECT_TRUE(writers[i]().ok());
        EXPECT_NE(folder.read("drag.txt"), held);
    }
}

// What is no file (a pipe, a folder) is marked too, with a reason; a missing file is an
// empty one and marks nothing; other paths are not touched by the mark.
TEST_F(UnreadFilesTest, WhatIsMarkedAndWhatIsNot) {
    std::string bytes;
    EXPECT_FALSE(readKeptFile(folder / "missing.txt", bytes).ok());
    EXPECT_FALSE(isUnread(folder / "missing.txt"));

    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    fs::create_directory(folder / "racers.txt");
    EXPECT_FALSE(readKeptFile(file, bytes).ok());
    EXPECT_FALSE(readKeptFile(folder / "racers.txt", bytes).ok());
    ASSERT_EQ(unreadFiles().size(), 2u);
    EXPECT_EQ(unreadFiles()[0].file, file);
    EXPECT_FALSE(unreadFiles()[0].reason.empty());
    // One file, however spelt.
    EXPECT_TRUE(isUnread(folder.path() / "sub" / ".." / "drag.txt"));
    EXPECT_TRUE(writeFileAtomic(folder / "classes.txt", "1\n").ok());
    EXPECT_FALSE(refuseUnread(file).ok());
    EXPECT_TRUE(refuseUnread(folder / "classes.txt").ok());

    forgetUnreadUnder(folder.path() / "elsewhere");
    EXPECT_EQ(unreadFiles().size(), 2u);
    forgetUnreadUnder(folder.path());
    EXPECT_TRUE(unreadFiles().empty());
}

// The owner is called back once the file reads (or has gone), and not before; each change
// of the set is told.
TEST_F(UnreadFilesTest, RetryCallsTheOwnerOnceTheFileReads) {
    int told = 0;
    setUnreadFilesChanged([&] { ++told; });
    folder.write("drag.txt", held);
    std::string got;
    int rereads = 0;
    std::function<void()> reread = [&] {
        ++rereads;
        (void)readKeptFile(file, got, reread);
    };
    Unreadable unreadable(file);
    ASSERT_TRUE(unreadable.ok());
    ASSERT_FALSE(readKeptFile(file, got, reread).ok());
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(retryUnreadFiles());
    EXPECT_EQ(rereads, 0);
    unreadable.readable();
    EXPECT_TRUE(retryUnreadFiles());
    EXPECT_EQ(rereads, 1);
    EXPECT_EQ(got, held);
    EXPECT_FALSE(isUnread(file));
    EXPECT_EQ(told, 2);
    EXPECT_FALSE(retryUnreadFiles());

    // A pipe taken away: the file is missing, an empty one, and the owner reads that.
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    ASSERT_FALSE(readKeptFile(file, got, reread).ok());
    fs::remove(file);
    EXPECT_TRUE(retryUnreadFiles());
    EXPECT_EQ(rereads, 2);
    EXPECT_TRUE(unreadFiles().empty());
}

} // namespace
} // namespace velmaro::test
