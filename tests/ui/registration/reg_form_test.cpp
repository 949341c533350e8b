// The registration window: its dialogs, lists, class panel, export and start list.
#include "ui/registration/reg_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <functional>

#include "core/platform/document_opener.h"
#include "core/platform/program_folder.h"
#include "core/platform/unread_files.h"
#include "fakes/scripted_operator.h"
#include "fakes/temp_folder.h"
#include "ui/controls/editable_list_view.h"
#include "ui/platform/printing.h"
#include "ui/registration/edit_class_form.h"
#include "ui/registration/edit_personal_data_form.h"

namespace velmaro::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ui::TEditableListView;
using Panel = std::vector<std::pair<QString, QString>>;

// Given no widget, QTest types into the focused one, as the keyboard does.
QWidget* const keyboard = nullptr;

// Serves as both the registration host and its own document opener, so a test sees in one list, in
// call order, which documents were opened and when the event was reloaded.
class RecordingHost : public RegistrationHost, public DocumentOpener {
public:
    // Each entry is either "reloadEvent" or "open " followed by the file name alone, without its
    // folder.
    std::vector<std::string> calls;
    std::string eventName() const override { return "Кубок"; }
    DocumentOpener& documentOpener() override { return *this; }
    void reloadEvent() override { calls.push_back("reloadEvent"); }
    // The callback argument is ignored, so nothing here runs when an opened document is closed.
    void open(const std::filesystem::path& file, std::function<void()>) override {
        calls.push_back("open " + file.filename().string());
    }
};

// Members are built in declaration order: the folder, then the operator and its report-log scope,
// then the registry, the two dialogs and, last, the form that takes the registry and operator.
class RegFormTest : public ::testing::Test {
protected:
    RegFormTest() : scoped(op), classDialog(op), racerDialog(op), form(registry, op) {
        // Points the program folder at the temporary folder, so files read from it, such as
        // printfooter.txt in the start-list test, come from here.
        setProgramFolder(tmp.path());
        std::filesystem::create_directories(tmp / "event");
        // The form reaches the dialogs through these global pointers, so the tests can drive the
        // fixture's own dialogs.
        ui::EditClassForm = &classDialog;
        ui::EditPersonalDataForm = &racerDialog;
        // classes.txt and racers.txt go to the event folder. The database file's DB folder is not
        // created here, only named.
        form.registry.setEventFolder(tmp / "event");
        form.registry.setDatabaseFile(tmp / "DB" / "racersdb.txt");
        form.show();
    }
    // Clears the global pointers before the member dialogs are destroyed, so nothing after this
    // test can reach a destroyed dialog.
    ~RegFormTest() override {
        ui::EditClassForm = nullptr;
        ui::EditPersonalDataForm = nullptr;
    }
    // Runs `click` while `dialog` answers: `fill` sets its fields, then OK or cancel.
    static void answer(QDialog& dialog, const std::function<void()>& fill, bool ok,
                       const std::function<void()>& click) {
        // A zero timeout fires only once an event loop runs. Here that is the dialog's own loop,
        // started by `click`, so the dialog is already open when `fill` runs. If `click` opens no
        // dialog, the timer stays pending until events are next processed.
        QTimer::singleShot(0, &dialog, [&dialog, fill, ok] {
            if (fill) fill();
            // Accepting or rejecting ends the dialog's loop, which lets `click` return.
            ok ? dialog.accept() : dialog.reject();
        });
        click();
    }
    // Page 0 is the classes page, so bAddClick opens the class dialog there. The fourth field, the
    // breakout limit, is left empty.
    void addClass(const char* name, const char* min = "", const char* max = "") {
        form.pRegPages->setCurrentIndex(0);
        answer(
            classDialog,
            [=, this] {
                classDialog.setFields({name, min, max, ""});
            },
            true, [this] { form.bAddClick(); });
    }
    // `ticked` holds row indexes in the dialog's class list. They are checked after setFields, so
    // setFields cannot clear them.
    void addRacer(const char* number, const char* name, std::vector<int> ticked) {
        form.pRegPages->setCurrentIndex(1);
        answer(
            racerDialog,
            [=, this] {
                racerDialog.setFields({number, "", name, "", "", "", {}});
                for (int i : ticked) racerDialog.lClassesList->item(i)->setCheckState(Qt::Checked);
            },
            true, [this] { form.bAddClick(); });
    }
    // Reads a file relative to the event folder inside the temporary folder.
    std::string file(const char* name) const { return tmp.read(std::string("event/") + name); }

    TempFolder tmp;
    ScriptedOperator op;
    ScopedSaveReportLog scoped;
    TRegistry registry; // the root's in the console
    ui::TEditClassForm classDialog;
    ui::TEditPersonalDataForm racerDialog;
    ui::TRegForm form;
};

TEST_F(RegFormTest, AddingClassesAndRacersFillsTheListsThePanelAndTheFiles) {
    addClass("Pro", "4.1", "11");
    addClass("Street");
    // Times are kept in tenths: min "4.1" is written as 41 and max "11" as 110. An empty breakout
    // limit is written as 0.
    EXPECT_EQ(file("classes.txt"), "0:Pro\t41,110,0\n1:Street\t0,0,0\n");
    EXPECT_EQ(form.lvClasses->model()->rowCount(), 2);
    // The max of 11 s is shown as 10.999 s, a thousandth below the typed limit.
    EXPECT_EQ(form.lvClasses->model()->index(0, 2).data().toString(), "от  04.100 с, до  10.999 с");

    addRacer("7", "Иванов", {0, 1});
    addRacer("12", "Петров", {1});
    // Иванов is in both classes and Петров only in Street, so Pro counts 1 and Street counts 2.
    EXPECT_EQ(form.classPanelTexts(), (Panel{{"Pro", "1"}, {"Street", "2"}}));
    EXPECT_EQ(form.lTotalRacers->text(), "2");
    EXPECT_EQ(form.lvRacers->model()->index(0, 4).data().toString(), "Pro, Street");
    EXPECT_THAT(file("racers.txt"), HasSubstr("12,Петров,,,1:1,"));

    // "07" is treated as the number 7, so the racer is refused with a message, and the list and
    // panel stay as they were.
    addRacer("07", "Дубль", {0}); // the number 7 is taken, however it is typed
    EXPECT_THAT(op.shown, ElementsAre("Участник с номером 7\n уже зарегистрирован"));
    EXPECT_EQ(form.lvRacers->model()->rowCount(), 2);
    EXPECT_EQ(form.classPanelTexts(), (Panel{{"Pro", "1"}, {"Street", "2"}}));
}

TEST_F(RegFormTest, ChangingARacerMovesItsCountsAndCancellingKeepsThem) {
    addClass("Pro");
    addClass("Street");
    addRacer("7", "Иванов", {0, 1});
    form.lvRacers->selectItem(0, 0);
    // Cancelling the edit dialog leaves the counts untouched; each racer is still counted once per
    // ticked class.
    answer(racerDialog, nullptr, false, [this] { form.bEditClick(); });
    EXPECT_EQ(form.classPanelTexts(), (Panel{{"Pro", "1"}, {"Street", "1"}}));

    // Unticking Pro on the same racer moves Pro's count from 1 to 0, while Street stays at 1.
    answer(
        racerDialog,
        [this] {
            EXPECT_EQ(racerDialog.RacerNumEdit->text(), "7");
            EXPECT_EQ(racerDialog.lClassesList->item(0)->checkState(), Qt::Checked);
            racerDialog.lClassesList->item(0)->setCheckState(Qt::Unchecked);
            racerDialog.RacerNameEdit->setText("Иванов-Петров");
        },
        true, [this] { form.bEditClick(); });
    EXPECT_EQ(form.classPanelTexts(), (Panel{{"Pro", "0"}, {"Street", "1"}}));
    EXPECT_EQ(form.lvRacers->model()->index(0, 2).data().toString(), "Иванов-Петров");
    EXPECT_THAT(file("racers.txt"), HasSubstr("7,Иванов-Петров,,,1:1,"));
}

TEST_F(RegFormTest, RemovingTakesTheSelectedRowAndAClassLeavesThePanel) {
    addClass("Pro");
    addClass("Street");
    addRacer("0", "Первый", {0});
    // The number 0 can be given twice: both racers are added, since removing one of them leaves
    // one behind.
    addRacer("0", "Второй", {0});
    form.pRegPages->setCurrentIndex(1);
    form.lvRacers->selectItem(1, 0);
    // Each removal asks for confirmation, and this queue supplies one "yes" for it.
    op.yesNoAnswers = {true};
    form.bRemoveClick();
    ASSERT_EQ(form.registry.racers.size(), 1u);
    EXPECT_EQ(form.registry.racers[0]->name, "Первый");
    EXPECT_EQ(form.classPanelTexts(), (Panel{{"Pro", "1"}, {"Street", "0"}}));

    form.pRegPages->setCurrentIndex(0);
    form.lvClasses->selectItem(0, 0);
    op.yesNoAnswers = {true};
    // Removing class Pro drops it from the panel and from the racer's classes column. Street keeps
    // its index 1 in classes.txt, with no renumbering.
    form.bRemoveClick();
    EXPECT_EQ(form.classPanelTexts(), (Panel{{"Street", "0"}}));
    EXPECT_EQ(form.lvRacers->model()->index(0, 4).data().toString(), "");
    EXPECT_EQ(file("classes.txt"), "1:Street\t0,0,0\n");
    EXPECT_THAT(op.shown.back(), "Удалить класс \"Pro\"?");
}

TEST_F(RegFormTest, ACellEditedInPlaceIsSavedAtOnce) {
    addClass("Pro");
    addRacer("7", "Иванов", {});
    form.pRegPages->setCurrentIndex(1);
    form.lvRacers->setFocus();
    // Column 2 is the name column. F2 opens the in-place editor named "cellEditor" on the selected
    // cell.
    form.lvRacers->selectItem(0, 2);
    QTest::keyClick(form.lvRacers, Qt::Key_F2);
    auto* edit = form.lvRacers->findChild<QLineEdit*>("cellEditor");
    ASSERT_NE(edit, nullptr);
    edit->setText("Сидоров; \"С\"");
    QTest::keyClick(edit, Qt::Key_Return);
    // Lets any queued work from committing the edit finish before the list and file are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(form.lvRacers->model()->index(0, 2).data().toString(), "Сидоров; \"С\"");
    // The semicolon and quotes are kept exactly as typed in the comma-separated racers.txt.
    EXPECT_THAT(file("racers.txt"), HasSubstr("7,Сидоров; \"С\","));
}

// The class dialog is reused: it opens on the name field every time, a new class takes
// every field typed (the breakout limit too), and OK without a name keeps it open.
TEST_F(RegFormTest, ClassDialogOpensOnTheNameTakesEveryFieldAndRefusesAnEmptyName) {
    form.pRegPages->setCurrentIndex(0);
    bool openAfterRefusal = false;
    // Runs once the dialog opened by bAddClick below starts its loop.
    QTimer::singleShot(0, &classDialog, [&] {
        EXPECT_EQ(classDialog.focusWidget(), classDialog.eClassName);
        classDialog.eMinTime->setFocus();
        classDialog.eMinTime->setText("4");
        classDialog.eBreakoutLimit->setText("9,5");
        // OK with no name shows a message and keeps the dialog open, with the focus returned to
        // the name field.
        classDialog.sButton1->click(); // no name
        openAfterRefusal = classDialog.isVisible();
        EXPECT_EQ(classDialog.focusWidget(), classDialog.eClassName);
        classDialog.eClassName->setText("Pro");
        classDialog.eBreakoutLimit->setFocus(); // the field used last
        classDialog.sButton1->click();
    });
    form.bAddClick();
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_THAT(op.shown, ElementsAre("Не указано название класса!"));
    // Min "4" is saved as 40, and the breakout limit "9,5", typed with a comma, as 95.
    EXPECT_EQ(file("classes.txt"), "0:Pro\t40,0,95\n");

    const auto fieldTexts = [this] {
        return std::vector<QString>{classDialog.eClassName->text(), classDialog.eMinTime->text(),
                                    classDialog.eMaxTime->text(), classDialog.eBreakoutLimit->text()};
    };
    std::vector<QString> shown;
    QWidget* focused = nullptr;
    QString typed;
    // Notes the fields, types "Street" wherever the keys go, then cancels.
    const auto look = [&] {
        QTimer::singleShot(0, &classDialog, [&] {
            shown = fieldTexts();
            // Waiting for the dialog to become active makes the focus query below report the
            // dialog's focus rather than the main window's.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&classDialog));
            focused = QApplication::focusWidget();
            // With no target widget, the keys go to whichever field has the focus.
            QTest::keyClicks(keyboard, "Street");
            typed = classDialog.eClassName->text();
            // Moves the focus away before cancelling, so the next opening has to put it back on
            // the name field itself.
            classDialog.eMaxTime->setFocus(); // the field used last
            classDialog.reject();
        });
    };
    look();
    form.bAddClick(); // a new class: every field empty, the breakout limit too
    EXPECT_EQ(shown, (std::vector<QString>{"", "", "", ""}));
    EXPECT_EQ(focused, classDialog.eClassName);

    form.lvClasses->selectItem(0, 0);
    look();
    form.bEditClick(); // the name is selected: typing replaces it
    // On edit the saved values show as "4.0" and "9.5", and a max of 0 shows as an empty field.
    // "Street" replacing "Pro" shows the name was selected.
    EXPECT_EQ(shown, (std::vector<QString>{"Pro", "4.0", "", "9.5"}));
    EXPECT_EQ(focused, classDialog.eClassName);
    EXPECT_EQ(typed, "Street");
}

// The racer dialog is reused: every time it opens, adding or editing, the keys go to the
// number field with its text selected, wherever the last racer left the cursor.
TEST_F(RegFormTest, RacerDialogOpensOnTheNumberWithItsTextSelected) {
    form.pRegPages->setCurrentIndex(1);
    // Types `number`, tabs to the name, types `name` and saves: with the mouse on
    // "Сохранить" or with Enter from the name field.
    const auto typeRacer = [this](const char* number, const char* name, bool mouse,
                                  const std::function<void()>& click) {
        QWidget* focused = nullptr;
        QTimer::singleShot(0, &racerDialog, [&] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(&racerDialog));
            focused = QApplication::focusWidget();
            QTest::keyClicks(keyboard, number);
            QTest::keyClick(keyboard, Qt::Key_Tab);
            QTest::keyClick(keyboard, Qt::Key_Tab);
            QTest::keyClicks(keyboard, name);
            if (mouse)
                QTest::mouseClick(racerDialog.Button1, Qt::LeftButton);
            else
                QTest::keyClick(keyboard, Qt::Key_Return);
            // If the dialog is still open, the keys did not save the racer. Cancelling lets
            // `click` return, so the test fails on its checks instead of hanging.
            if (racerDialog.isVisible()) racerDialog.reject(); // the keys went astray
        });
        click();
        return focused;
    };
    const auto add = [this] { form.bAddClick(); };
    EXPECT_EQ(typeRacer("7", "A", true, add), racerDialog.RacerNumEdit);
    // The number field still holds "7" from the last racer, and selecting its text lets "12"
    // replace it.
    EXPECT_EQ(typeRacer("12", "B", false, add), racerDialog.RacerNumEdit); // over the "7" kept from before
    form.lvRacers->selectItem(0, 0);
    // Row 0 is racer 7 "A". The edit replaces it in place, which is why 8 comes before 12 below.
    EXPECT_EQ(typeRacer("8", "C", false, [this] { form.bEditClick(); }), racerDialog.RacerNumEdit);

    using Racer = std::pair<std::uint32_t, std::string>;
    std::vector<Racer> racers;
    for (const auto& r : form.registry.racers) racers.emplace_back(r->number, r->name);
    EXPECT_THAT(racers, ElementsAre(Racer{8, "C"}, Racer{12, "B"}));
}

TEST_F(RegFormTest, ExcelWritesBothFilesOpensTheWorkbookAndClosingReloads) {
    addClass("Pro");
    addRacer("7", "Иванов", {0});
    RecordingHost host;
    // Runs inside openModal's loop: the Excel export first, then closing the form.
    QTimer::singleShot(0, &form, [this] {
        form.bExcelClick();
        form.accept();
    });
    form.openModal(host);
    // The workbook is opened through the host during the export, and reloadEvent follows only
    // after the form is closed.
    EXPECT_THAT(host.calls, ElementsAre("open racers.xlsx", "reloadEvent"));
    // The CSV is separated by semicolons: a header row, a row with the class name written as a
    // quoted formula, then one row per racer.
    EXPECT_EQ(file("racers.csv"),
              "№ п/п;№ борт.;Метка;ФИО;Модель;Город;Команда;\n;\"=\"\"Pro\"\"\";\n1;7;;Иванов;;;;\n");
    EXPECT_TRUE(std::filesystem::exists(tmp / "event" / "racers.xlsx"));
}

TEST_F(RegFormTest, StartListGoesToAPdfWithoutPrinters) {
    if (anyPrinterInstalled()) GTEST_SKIP() << "a printer is installed";
    addClass("Pro");
    for (int i = 1; i <= 80; ++i) addRacer(std::to_string(i).c_str(), ("Участник " + std::to_string(i)).c_str(), {0});
    // Written into the program folder, which the fixture set to the temporary folder.
    tmp.write("printfooter.txt", "Спасибо за участие!\r\n");
    // Cleared so that the only message left is the one naming where the PDF was saved.
    op.shown.clear();
    form.bPrintPosClick();
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_THAT(op.shown[0], HasSubstr("start_list_"));
    std::filesystem::path pdf;
    for (const auto& e : std::filesystem::directory_iterator(tmp / "event"))
        if (e.path().extension() == ".pdf") pdf = e.path();
    ASSERT_FALSE(pdf.empty());
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
    // When VELMARO_SHOTS names a folder, the PDF and a picture of the form are copied there for
    // viewing.
    if (const char* shots = std::getenv("VELMARO_SHOTS")) {
        std::filesystem::copy_file(pdf, std::filesystem::path(shots) / "start_list.pdf",
                                   std::filesystem::copy_options::overwrite_existing);
        form.pRegPages->setCurrentIndex(1);
        QCoreApplication::processEvents(); // the class panel's new labels show
        form.grab().save(QString::fromStdString((std::filesystem::path(shots) / "reg_form.png").string()));
    }
}

// A file the lists are saved to that is there but cannot be read (a pipe in its place):
// Добавить and Изменить say so and open no dialog, and nothing changes.
TEST_F(RegFormTest, AFileNotReadOpensNoDialogAndChangesNothing) {
    // Clears the record of unread files when the test ends, even if an ASSERT returns early, so
    // later tests do not inherit the unread database file.
    struct Forget {
        ~Forget() { forgetAllUnread(); }
    } forget;
    tmp.write("event/classes.txt", "0:Pro\t0,0,0\n");
    tmp.write("event/racers.txt", "7,Иванов,,,1:0,,,0,{A},1\n");
    std::filesystem::create_directories(tmp / "DB");
    // A pipe in place of the racer database makes it a file that exists but is not read. The
    // load's own result is ignored; the check below looks at the unread record.
    ASSERT_EQ(::mkfifo((tmp / "DB" / "racersdb.txt").c_str(), 0644), 0);
    (void)registry.loadRacerDb();
    registry.loadClassesAndRacers();
    form.refreshAll();
    ASSERT_TRUE(isUnread(registry.databaseFile()));
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        form.pRegPages->setCurrentIndex(page);
        op.shown.clear();
        bool opened = false;
        QDialog& dialog = page == 0 ? static_cast<QDialog&>(classDialog) : racerDialog;
        answer(
            dialog, [&] { opened = true; }, false, [this] { form.bAddClick(); });
        // The class dialog still opens on page 0. The racer dialog opens for neither adding nor
        // editing.
        if (page == 0) {
            // Classes are still saved: only the racers need the database.
            EXPECT_TRUE(opened);
            continue;
        }
        EXPECT_FALSE(opened);
        form.lvRacers->selectItem(0, 0);
        answer(
            dialog, [&] { opened = true; }, false, [this] { form.bEditClick(); });
        EXPECT_FALSE(opened);
        // One message each for Добавить and Изменить; the first names the unread database file.
        ASSERT_EQ(op.shown.size(), 2u);
        EXPECT_THAT(op.shown[0], HasSubstr("racersdb.txt"));
    }
    EXPECT_EQ(form.lvRacers->model()->rowCount(), 1);
    // racers.txt is byte for byte what was written at the start.
    EXPECT_EQ(file("racers.txt"), "7,Иванов,,,1:0,,,0,{A},1\n");
    // Runs the two timed answers that were queued for dialogs that never opened.
    QCoreApplication::processEvents(); // the answers no dialog took
}

} // namespace
} // namespace velmaro::test
