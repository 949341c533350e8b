#pragma once
// The real program started by a test: offscreen, on program folder `home`, the node link
// on `port` and `interface`, with the test's environment but for its own VELMARO_ and
// QT_QPA_PLATFORM settings, plus `extra` ("NAME=value"), no signal blocked and SIGTERM,
// SIGINT and SIGHUP at their default action, whatever the test runner blocks or ignores,
// but for those of `ignored`, which it starts with ignored (as nohup or a service manager
// starts a program). Killed with SIGKILL when still running at the end.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/hang_deadline.h"

extern char** environ;

namespace velmaro::test {

// Polls `pred` every 20 ms until it holds or `limit` passes (the program runs on its own).
template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = kHangDeadline) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
}

class Program {
public:
    Program(const std::filesystem::path& home, std::uint16_t port, const std::string& interface,
            const std::vector<std::string>& extra = {}, const std::vector<int>& ignored = {}) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("VELMARO_", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(entry);
        }
        env.push_back("VELMARO_HOME=" + home.string());
        env.push_back("VELMARO_NODE_PORT=" + std::to_string(port));
        env.push_back("VELMARO_LINK_INTERFACES=" + interface);
        env.push_back("QT_QPA_PLATFORM=offscreen");
        env.insert(env.end(), extra.begin(), extra.end());
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t set;
        sigemptyset(&set);
        posix_spawnattr_setsigmask(&attr, &set);
        for (int s : {SIGTERM, SIGINT, SIGHUP})
            if (std::find(ignored.begin(), ignored.end(), s) == ignored.end()) sigaddset(&set, s);
        posix_spawnattr_setsigdefault(&attr, &set);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        // An ignored signal stays ignored across exec: ignored here for the spawn's moment.
        std::vector<struct sigaction> former(ignored.size());
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        for (std::size_t i = 0; i < ignored.size(); ++i) ::sigaction(ignored[i], &ignore, &former[i]);
        std::string program = VELMARO_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        if (::posix_spawn(&pid_, program.c_str(), nullptr, &attr, argv, envp.data()) != 0) pid_ = -1;
        for (std::size_t i = 0; i < ignored.size(); ++i) ::sigaction(ignored[i], &former[i], nullptr);
        posix_spawnattr_destroy(&attr);
    }
    ~Program() { kill(SIGKILL); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Sends `sig` and waits for the end.
    void kill(int sig) {
        if (pid_ <= 0) return;
        ::kill(pid_, sig);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    void signal(int sig) const {
        if (pid_ > 0) ::kill(pid_, sig);
    }
    // The wait status once the program has ended, within `limit`; nothing while it runs.
    std::optional<int> ended(std::chrono::milliseconds limit) {
        if (pid_ <= 0) return std::nullopt;
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return status;
            }
            if (std::chrono::steady_clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    pid_t pid_ = -1;
};

} // namespace velmaro::test
