#pragma once
// SIGTERM (the computer shutting down), SIGINT (Ctrl+C in the terminal) and SIGHUP (the
// terminal closing) as requests to close the program. The handler only writes the
// signal's number into a pipe (async-signal-safe); the pipe's notifier hands it to the
// request handler on the thread that built the object, from whatever event loop runs
// there (a modal dialog's included), once. A second of the three signals, while the
// first is being dealt with, ends the process at once: _exit(128 + its number).
//
// The signals may come on any thread: worker threads keep them unblocked, and the waits
// they make (poll, sleeps, condition variables, file writes) take an interruption as an
// early wake or a retry. A SIGINT or SIGHUP the program was started with ignored (a
// background job of a script, nohup, a service manager) stays ignored: whoever started it
// asked for that. SIGTERM always closes. One object at a time; its destruction restores
// the former handlers.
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

    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(int)> handler_;
    int received_ = 0; // the signal read from the pipe and not yet handed on
};

} // namespace velmaro::ui
