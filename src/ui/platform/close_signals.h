#pragma once
// SIGTERM (the computer shutting down), SIGINT (Ctrl+C in the terminal) and SIGHUP (the
// terminal closing) as requests to close the program. The signals are caught as
// close_signal_catch.h tells (from main's first line in the program; by this object when
// nothing caught them before it); the pipe's notifier hands the first one, also one that
// came before this object existed, to the request handler on the thread that built the
// object, from whatever event loop runs there (a modal dialog's included), once. A second
// of the three signals, while the first is being dealt with, ends the process at once:
// _exit(128 + its number).
//
// The signals may come on any thread: worker threads keep them unblocked, and the waits
// they make (poll, sleeps, condition variables, file writes) take an interruption as an
// early wake or a retry. One object at a time; its destruction restores the former
// handlers unless main caught the signals for good.
#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace velmaro::ui {

class CloseSignals final : public QObject {
public:
    CloseSignals();
    ~CloseSignals() override;
    CloseSignals(const CloseSignals&) = delete;
    CloseSignals& operator=(const CloseSignals&) = delete;

    // What the first signal asks for; a signal that came before is handed on at the next
    // turn of an event loop. Null: the request waits.
    void setRequestHandler(std::function<void(int signal)> handler);

private:
    void readPipe();
    void handOn();

    int readEnd_ = -1; // the pipe's, owned by the catch
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(int)> handler_;
    int received_ = 0; // the signal read from the pipe and not yet handed on
};

} // namespace velmaro::ui
