#include "ui/platform/close_signal_catch.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

namespace velmaro::ui {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr std::size_t kCount = std::size(kSignals);

// Shared with the handler, which may run on any thread: lock-free atomics only.
std::atomic<int> gWriteEnd{-1};
std::atomic<bool> gReceived{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// The main thread's alone.
int gReadEnd = -1;
bool gForGood = false;
struct sigaction gFormer[kCount];
bool gInstalled[kCount] = {};

void onSignal(int signal) {
    // The first asks for the close; one more while it runs ends the process now.
    if (gReceived.exchange(true)) ::_exit(128 + signal);
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    const int fd = gWriteEnd.load();
    if (fd >= 0) {
        ssize_t n;
        do n = ::write(fd, &byte, 1);
        while (n < 0 && errno == EINTR);
    }
    errno = savedErrno;
}

// The pipe first: a signal that comes the moment its handler is in place has somewhere to
// go. The three wait while the handlers go in, so that none finds one installed and the
// next not yet.
void install() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    gReadEnd = ends[0];
    gReceived = false;
    gWriteEnd = ends[1];

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    sigset_t former;
    ::pthread_sigmask(SIG_BLOCK, &action.sa_mask, &former);
    for (std::size_t i = 0; i < kCount; ++i) {
        struct sigaction before {};
        const bool known = ::sigaction(kSignals[i], nullptr, &before) == 0;
        if (kSignals[i] != SIGTERM && known && before.sa_handler == SIG_IGN) continue; // stays ignored
        gInstalled[i] = ::sigaction(kSignals[i], &action, &gFormer[i]) == 0;
    }
    ::pthread_sigmask(SIG_SETMASK, &former, nullptr);
}

// The caught signals unblocked on this thread, and on every thread it starts from now on.
void unblockCaught() {
    sigset_t caught;
    sigemptyset(&caught);
    for (std::size_t i = 0; i < kCount; ++i)
        if (gInstalled[i]) sigaddset(&caught, kSignals[i]);
    ::pthread_sigmask(SIG_UNBLOCK, &caught, nullptr);
}

} // namespace

int catchCloseSignals(CloseSignalCatch how) {
    if (gReadEnd < 0) install();
    if (how == CloseSignalCatch::ForGood && gReadEnd >= 0) {
        gForGood = true;
        unblockCaught();
    }
    return gReadEnd;
}

void releaseCloseSignals() {
    if (gForGood || gReadEnd < 0) return;
    for (std::size_t i = 0; i < kCount; ++i) {
        if (gInstalled[i]) ::sigaction(kSignals[i], &gFormer[i], nullptr);
        gInstalled[i] = false;
    }
    const int writeEnd = gWriteEnd.exchange(-1);
    ::close(writeEnd);
    ::close(gReadEnd);
    gReadEnd = -1;
}

} // namespace velmaro::ui
