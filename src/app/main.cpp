#include "app/root/velmaro_app.h"
#include "ui/app/console_application.h"
#include "ui/platform/close_signal_catch.h"

int main(int argc, char** argv) {
    // SIGTERM, SIGINT and SIGHUP from here on ask for the close, whatever is being built
    // when they come: the console closes as File → Выход does once it can.
    velmaro::ui::catchCloseSignals(velmaro::ui::CloseSignalCatch::ForGood);
    // An exception that escapes a handler is shown to the official; the loop goes on.
    velmaro::ui::ConsoleApplication app(argc, argv);
    return velmaro::runConsole(app);
}
