#pragma once
// The catching of SIGTERM (the computer shutting down), SIGINT (Ctrl+C in the terminal) and
// SIGHUP (the terminal closing), Qt-free, so that main can start it on its first line,
// before any Qt object exists. The handler only writes the signal's number into a pipe
// (async-signal-safe) made before it is installed; CloseSignals reads the pipe from an
// event loop, also what was written before it existed. A second of the three signals,
// once one has been caught, ends the process at once: _exit(128 + its number).
//
// A SIGINT or SIGHUP the program was started with ignored (a background job of a script,
// nohup, a service manager) stays ignored: whoever started it asked for that. SIGTERM
// always closes.
namespace velmaro::ui {

enum class CloseSignalCatch {
    // Until releaseCloseSignals(): the former handlers come back then.
    UntilReleased,
    // For the rest of the process: main's first line. The three signals are unblocked
    // too, as a launcher may start the program with them blocked; one sent meanwhile is
    // caught now.
    ForGood,
};

// Installs the handler unless it is installed; the pipe's read end (-1: no pipe could be
// made, the signals keep their default action). Main thread only.
int catchCloseSignals(CloseSignalCatch how);

// Restores the former handlers and closes the pipe, unless they were caught for good.
void releaseCloseSignals();

} // namespace velmaro::ui
