#include "ui/platform/close_signals.h"

#include <QSocketNotifier>

#include <unistd.h>

#include "ui/platform/close_signal_catch.h"

namespace velmaro::ui {

CloseSignals::CloseSignals() : readEnd_(catchCloseSignals(CloseSignalCatch::UntilReleased)) {
    // Without a pipe the signals keep their default action.
    if (readEnd_ < 0) return;
    // A signal already written is read at the first turn of an event loop.
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readPipe(); });
}

CloseSignals::~CloseSignals() {
    notifier_.reset();
    releaseCloseSignals();
}

void CloseSignals::setRequestHandler(std::function<void(int)> handler) {
    handler_ = std::move(handler);
    if (received_ && handler_)
        QMetaObject::invokeMethod(
            this, [this] { handOn(); }, Qt::QueuedConnection);
}

void CloseSignals::readPipe() {
    unsigned char byte = 0;
    if (::read(readEnd_, &byte, 1) != 1) return;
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
