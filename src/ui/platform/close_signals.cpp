#include "ui/platform/close_signals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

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

} // namespace

CloseSignals::CloseSignals() {
    // Without a pipe the signals keep their default action.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    gReceived = false;
    gWriteEnd = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readPipe(); });

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kCount; ++i) {
        struct sigaction former {};
        const bool known = ::sigaction(kSignals[i], nullptr, &former) == 0;
        if (kSignals[i] != SIGTERM && known && former.sa_handler == SIG_IGN) continue; // stays ignored
        gInstalled[i] = ::sigaction(kSignals[i], &action, &gFormer[i]) == 0;
    }
}

CloseSignals::~CloseSignals() {
    for (std::size_t i = 0; i < kCount; ++i) {
        if (gInstalled[i]) ::sigaction(kSignals[i], &gFormer[i], nullptr);
        gInstalled[i] = false;
    }
    gWriteEnd = -1;
    notifier_.reset();
    for (int& fd : pipe_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void CloseSignals::setRequestHandler(std::function<void(int)> handler) {
    handler_ = std::move(handler);
    if (received_ && handler_)
        QMetaObject::invokeMethod(
            this, [this] { handOn(); }, Qt::QueuedConnection);
}

void CloseSignals::readPipe() {
    unsigned char byte = 0;
    if (::read(pipe_[0], &byte, 1) != 1) return;
    // One request only: a further signal never reaches the pipe.
    notifier_->setEnabled(false);
    received_ = byte;
    handOn();
}

void CloseSignals::handOn() {
    if (!received_ || !handler_) return;
    const int signal = received_;
    received_ = 0;
    handler_(signal);
}

} // namespace velmaro::ui
