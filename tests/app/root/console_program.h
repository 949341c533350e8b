#pragma once
// The real program started by a test: offscreen (unless `extra` names a QT_QPA_PLATFORM),
// on program folder `home`, the node link on `port` and `interface`, with the test's
// environment but for its own VELMARO_ and QT_QPA_PLATFORM settings, plus `extra`
// ("NAME=value"), no signal blocked and SIGTERM, SIGINT and SIGHUP at their default action,
// whatever the test runner blocks or ignores, but for those of `ignored`, which it starts
// with ignored (as nohup or a service manager starts a program), and those of `pending`,
// which it starts with blocked and already sent (a launcher that blocks them, a signal
// that came before the program's first line). Killed with SIGKILL when still running at
// the end.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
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

// The exchange library's log `calls` has the race information of `event`: it is sent at the
// end of the load that the main window's first showing makes, so the window is up.
inline bool windowUp(const std::filesystem::path& calls, const std::string& event) {
    std::ifstream in(calls);
    for (std::string line; std::getline(in, line);)
        if (line.ends_with(" race_info") && line.find("\"raceName\":\"" + event + "\"") != std::string::npos)
            return true;
    return false;
}

class Program {
public:
    Program(const std::filesystem::path& home, std::uint16_t port, const std::string& interface,
            const std::vector<std::string>& extra = {}, const std::vector<int>& ignored = {},
            const std::vector<int>& pending = {}) {
        const auto named = [](const std::string& entry, const char* prefix) { return entry.rfind(prefix, 0) == 0; };
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (!named(*e, "VELMARO_") && !named(*e, "QT_QPA_PLATFORM=")) env.push_back(*e);
        env.push_back("VELMARO_HOME=" + home.string());
        env.push_back("VELMARO_NODE_PORT=" + std::to_string(port));
        env.push_back("VELMARO_LINK_INTERFACES=" + interface);
        if (std::none_of(extra.begin(), extra.end(), [&](const std::string& e) { return named(e, "QT_QPA_PLATFORM="); }))
            env.push_back("QT_QPA_PLATFORM=offscreen");
        env.insert(env.end(), extra.begin(), extra.end());
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = VELMARO_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        // All made before the fork: the child makes only async-signal-safe calls.
        const int closeSignals[] = {SIGTERM, SIGINT, SIGHUP};
        struct sigaction actions[3] = {};
        for (int i = 0; i < 3; ++i) {
            const bool ignore = std::find(ignored.begin(), ignored.end(), closeSignals[i]) != ignored.end();
            actions[i].sa_handler = ignore ? SIG_IGN : SIG_DFL;
            sigemptyset(&actions[i].sa_mask);
        }
        sigset_t mask;
        sigemptyset(&mask);
        for (int s : pending) sigaddset(&mask, s);
        pid_ = ::fork();
        if (pid_ != 0) return;
        for (int i = 0; i < 3; ++i) ::sigaction(closeSignals[i], &actions[i], nullptr);
        ::sigprocmask(SIG_SETMASK, &mask, nullptr);
        for (int s : pending) ::kill(::getpid(), s); // waits, blocked, across the exec
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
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
