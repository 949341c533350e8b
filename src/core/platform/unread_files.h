#pragma once
// The files the console keeps (reads once, then rewrites whole: drag.txt, final_bracket.txt,
// race.json, velmaro.ini, classes.txt, racers.txt, racersdb.txt, lap_single.txt) that are
// there but could not be read: a mode without read permission, an I/O error, a pipe or a
// device in the file's place. What the console holds of such a file is empty, so a whole
// rewrite would replace every record it has with nothing. Until it has been read, none of
// files.h's writers touches it: openRegularFile refuses to open it for writing, and no
// replacement is renamed over it. The owner of the file is called back once it can be
// read again (retryUnreadFiles), and reads it again, merging what it kept meanwhile.
//
// A missing file is no unread file: it reads as an empty one, as always.
//
// The set is process-wide and thread-safe; the callbacks run on the thread that calls
// retryUnreadFiles (the main thread).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/status.h"

namespace velmaro {

class Operator;

// Reads `path` whole, as readFile does, and notes what came of it: read (or missing: then
// the error of readFile is returned and `out` is left as it was) clears the file's mark;
// any other failure marks it unread with the reason and `reread`, which retryUnreadFiles
// calls once the file can be read again.
Status readKeptFile(const std::filesystem::path& path, std::string& out, std::function<void()> reread = {});
// The same, as lines (readTextLines).
Status readKeptTextLines(const std::filesystem::path& path, std::vector<std::string>& lines,
                         std::function<void()> reread = {});

struct UnreadFile {
    std::filesystem::path file;
    std::string reason;
};

// The files marked unread, in the order marked.
std::vector<UnreadFile> unreadFiles();
// Why `path` is unread; nothing when it is not.
std::optional<std::string> unreadReason(const std::filesystem::path& path);
bool isUnread(const std::filesystem::path& path);
// Whether any file is unread: one atomic load, for the paths every hit takes.
bool anyUnread();

// What a writer answers instead of writing an unread file: "Файл <path> не прочитан
// (<reason>): он не перезаписывается, пока его не удастся прочитать".
std::string unreadRefusalText(const std::filesystem::path& path, const std::string& reason);
// Status::Error(unreadRefusalText) when `path` is unread, else Ok: for commands that would
// write it and must say so before they change anything.
Status refuseUnread(const std::filesystem::path& path);
// For a command refused so: true, after a warning to the official captioned `caption`
// with the refusal's text, when `refused` is a refusal; false (nothing said) when Ok.
bool warnIfRefused(const Status& refused, Operator& op, const std::string& caption);

// Drops the marks of the files in `folder` or below it, read or not: they are no longer
// the console's (another event is opened, and reads its files anew).
void forgetUnreadUnder(const std::filesystem::path& folder);
// Drops every mark (tests; the end of a session).
void forgetAllUnread();

// Called after every change of the set, on the thread that changed it.
void setUnreadFilesChanged(std::function<void()> changed);

// Tries each unread file that has a callback: one that reads now (or has gone) has its
// callback called, which reads it again. Returns whether any was called.
bool retryUnreadFiles();

} // namespace velmaro
