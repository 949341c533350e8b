#include "app/root/velmaro_app.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <exception>

#include "app/root/console_root.h"
#include "ui/app/qt_operator.h"
#include "ui/platform/close_signals.h"

namespace velmaro {

void installRussianTranslation(QApplication& app) {
    // "Да", "Нет", "Отмена" on the standard buttons, beside the console's Russian texts.
    auto* translator = new QTranslator(&app);
    if (translator->load("qtbase_ru", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else
        delete translator;
}

int runConsole(QApplication& app) {
    installRussianTranslation(app);
    try {
        // Reads what main caught from its first line on. Built before the root and gone
        // after it: a signal that came before the root, or while it is built, is handed on
        // at the first turn of an event loop once the root can take it; one while the root
        // goes is dropped, as the program is ending anyway.
        ui::CloseSignals closeSignals;
        ui::QtOperator op;
        ConsoleRoot root(op);
        // SIGTERM, SIGINT and SIGHUP close the console as File → Выход does.
        closeSignals.setRequestHandler([&root](int) { root.closeWithoutQuestions(); });
        return root.exec(app);
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, "Velmaro", QString::fromUtf8(e.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, "Velmaro", QString());
    }
    return 1;
}

} // namespace velmaro
