#pragma once
// A test of code that must never wait on a named pipe, which ends by its deadline should the
// code wait all the same: once the hang deadline has passed, a watchdog thread opens and
// closes the pipes again and again at both ends (which ends an open or a read waiting on
// one) until the code is done. SIGPIPE is ignored meanwhile, as a write into a pipe whose
// reader went would raise it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "fakes/hang_deadline.h"

namespace velmaro::test {

// Runs `work` on the calling thread; true when it ended within the hang deadline, before
// any of `pipes` was let go.
inline bool endsWithoutWaitingOn(const std::vector<std::filesystem::path>& pipes, const std::function<void()>& work) {
    std::promise<void> done;
    std::future<void> ended = done.get_future();
    std::atomic<bool> late{false};
    std::thread watchdog([&] {
        if (ended.wait_for(kHangDeadline) == std::future_status::ready) return;
        late = true;
        struct sigaction ignore {}, former{};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &former);
        while (ended.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            for (const std::filesystem::path& pipe : pipes)
                if (const int fd = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); fd >= 0) ::close(fd);
        ::sigaction(SIGPIPE, &former, nullptr);
    });
    work();
    done.set_value();
    watchdog.join();
    return !late;
}

} // namespace velmaro::test
