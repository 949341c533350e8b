/*
 * Runs the registration window. Two tabs, classes and racers, each show a TEditableListView over a
 * RegistryListModel of the same registry. Add and Edit fill the shared class or racer dialog and
 * pass its fields to core functions, which report through op_. Inline cell edits go the same way.
 * After each change, refreshAll re-reads both models, the numbered-racer total and the per-class
 * panel. openModal sets host_ only while the window runs, for the Excel export, and asks the host
 * to reload the event afterwards.
 */
#include "ui/registration/reg_form.h"

#include <filesystem>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "core/drag/footer_cipher.h"
#include "core/platform/operator.h"
#include "core/platform/program_folder.h"
#include "core/platform/unread_files.h"
#include "core/registration/racer_export.h"
#include "core/registration/registration_edits.h"
#include "core/registration/start_list.h"
#include "ui/controls/editable_list_view.h"
#include "ui/platform/printing.h"
#include "ui/platform/receipt_logo.h"
#include "ui/registration/edit_class_form.h"
#include "ui/registration/edit_personal_data_form.h"
#include "ui/registration/registration_models.h"

namespace velmaro::ui {

TRegForm* RegForm = nullptr;

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

// A width of zero or less keeps the column's default, and the last column stretches to fill the
// view.
TEditableListView* makeList(QWidget* parent, const char* name, QAbstractItemModel* model,
                            const std::vector<int>& widths) {
    auto* list = new TEditableListView(parent);
    list->setObjectName(name);
    list->setModel(model);
    list->setEditOnDoubleClick(false); // a double click opens the dialog
    for (std::size_t i = 0; i < widths.size(); ++i)
        if (widths[i] > 0) list->setColumnWidth(static_cast<int>(i), widths[i]);
    list->horizontalHeader()->setStretchLastSection(true);
    return list;
}

} // namespace

TRegForm::TRegForm(TRegistry& registry, Operator& op, QWidget* parent) : QDialog(parent), registry(registry), op_(op) {
    setObjectName("RegForm");
    setWindowTitle(u("Регистрация"));
    resize(916, 462);

    classModel_ = new RegistryListModel(registry, RegistryListModel::Kind::Classes, this);
    racerModel_ = new RegistryListModel(registry, RegistryListModel::Kind::Racers, this);
    pRegPages = new QTabWidget(this);
    pRegPages->setObjectName("pRegPages");
    lvClasses = makeList(pRegPages, "lvClasses", classModel_, {30, 200, 300});
    // Of the class columns, only the name can be edited in place.
    lvClasses->setColumnEditor(kClassColName, TEditableListView::ColumnEditor::Text);
    lvRacers = makeList(pRegPages, "lvRacers", racerModel_, {40, 50, 180, 180, 120, 80, 70});
    for (int c : {kRacerColNumber, kRacerColTag, kRacerColName, kRacerColCarModel, kRacerColCity, kRacerColTeam})
        lvRacers->setColumnEditor(c, TEditableListView::ColumnEditor::Text);
    // The racer's classes are chosen in place from a drop-down rather than typed.
    lvRacers->setColumnEditor(kRacerColClasses, TEditableListView::ColumnEditor::DropDown);
    pRegPages->addTab(lvClasses, u("Классы"));
    pRegPages->addTab(lvRacers, u("Участники"));

    bAdd = new QPushButton(u("Добавить"), this);
    bEdit = new QPushButton(u("Изменить"), this);
    bRemove = new QPushButton(u("Удалить"), this);
    Label1 = new QLabel(u("Всего участников:"), this);
    lTotalRacers = new QLabel("0", this);
    lTotalRacers->setObjectName("lTotalRacers");
    classPanel = new QWidget(this);
    classPanel->setObjectName("classPanel");
    // The grid belongs to classPanel and is fetched back through layout() when the panel is
    // rebuilt.
    new QGridLayout(classPanel);
    bExcel = new QPushButton("Excel", this);
    bPrintPos = new QPushButton(u("Печать POS"), this);
    // Hidden until FormShow finds a POS printer.
    bPrintPos->hide();

    auto* right = new QVBoxLayout;
    right->addWidget(bAdd);
    right->addWidget(bEdit);
    right->addWidget(bRemove);
    auto* total = new QHBoxLayout;
    total->addWidget(Label1);
    total->addWidget(lTotalRacers);
    total->addStretch();
    right->addLayout(total);
    right->addWidget(classPanel);
    right->addStretch();
    right->addWidget(bExcel);
    right->addWidget(bPrintPos);
    auto* main = new QHBoxLayout(this);
    main->addWidget(pRegPages, 1);
    main->addLayout(right);

    connect(pRegPages, &QTabWidget::currentChanged, this, &TRegForm::pRegPagesChange);
    connect(lvRacers->horizontalHeader(), &QHeaderView::sectionClicked, this, &TRegForm::lvRacersColumnClick);
    // With in-place editing off for double clicks, a double click opens the edit dialog.
    connect(lvClasses, &QAbstractItemView::doubleClicked, this, &TRegForm::bEditClick);
    connect(lvRacers, &QAbstractItemView::doubleClicked, this, &TRegForm::bEditClick);
    connect(lvClasses, &TEditableListView::cellEdited, this,
            [this](int row, int column, const QString& text) { cellEdited(true, row, column, text); });
    connect(lvRacers, &TEditableListView::cellEdited, this,
            [this](int row, int column, const QString& text) { cellEdited(false, row, column, text); });
    connect(bAdd, &QPushButton::clicked, this, &TRegForm::bAddClick);
    connect(bEdit, &QPushButton::clicked, this, &TRegForm::bEditClick);
    connect(bRemove, &QPushButton::clicked, this, &TRegForm::bRemoveClick);
    connect(bExcel, &QPushButton::clicked, this, &TRegForm::bExcelClick);
    connect(bPrintPos, &QPushButton::clicked, this, &TRegForm::bPrintPosClick);

    // The racer database is read when the window is made; no file yet is a first start,
    // and one there that cannot be read is named by the console's unread-file line.
    const Status st = registry.loadRacerDb();
    if (!st.ok() && std::filesystem::exists(registry.databaseFile()) && !isUnread(registry.databaseFile()))
        op_.log(st.message());
}

TRegForm::~TRegForm() = default;

// host_ is set only while exec runs. The host reloads the event after each closing, whatever the
// result.
void TRegForm::openModal(RegistrationHost& host) {
    host_ = &host;
    exec();
    host_ = nullptr;
    host.reloadEvent();
}

void TRegForm::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void TRegForm::FormShow() {
    // The printer is looked for on every showing, so a printer connected between showings is
    // picked up.
    bPrintPos->setVisible(!findPosPrinterName().isEmpty());
    refreshAll();
}

void TRegForm::pRegPagesChange(int page) {
    // Switching to the classes tab refreshes that list alone.
    if (page == 0) classModel_->refresh();
}

void TRegForm::refreshAll() {
    classModel_->refresh();
    racerModel_->refresh();
    // numberedRacerCount gives the text to show, not a number.
    lTotalRacers->setText(QString::fromStdString(registry.numberedRacerCount()));
    rebuildClassPanel();
}

void TRegForm::rebuildClassPanel() {
    auto* grid = static_cast<QGridLayout*>(classPanel->layout());
    // Removing an item from a layout leaves its widget alive, so each label is deleted along with
    // its item until takeAt(0) gives null.
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int row = 0;
    // One row per class, with the name on the left and its racer count aligned right.
    for (const auto& c : registry.classes) {
        auto* name = new QLabel(QString::fromStdString(c->name), classPanel);
        name->setObjectName("classNameLabel");
        auto* count = new QLabel(QString::number(c->racerCount), classPanel);
        count->setObjectName("classCountLabel");
        grid->addWidget(name, row, 0);
        grid->addWidget(count, row++, 1, Qt::AlignRight);
    }
}

std::vector<std::pair<QString, QString>> TRegForm::classPanelTexts() const {
    std::vector<std::pair<QString, QString>> texts;
    auto* grid = static_cast<QGridLayout*>(classPanel->layout());
    // The grid may report more rows than it holds label pairs, so rows lacking either label are
    // skipped.
    for (int r = 0; r < grid->rowCount(); ++r) {
        QLayoutItem* name = grid->itemAtPosition(r, 0);
        QLayoutItem* count = grid->itemAtPosition(r, 1);
        if (!name || !count) continue;
        texts.emplace_back(static_cast<QLabel*>(name->widget())->text(), static_cast<QLabel*>(count->widget())->text());
    }
    return texts;
}

int TRegForm::selectedRow(const TEditableListView& list) {
    // Anything but exactly one selected row gives -1, so with two rows selected, Edit and Remove
    // do nothing.
    if (list.countSelected() != 1) return -1;
    return list.selectedItem();
}

void TRegForm::lvRacersColumnClick(int column) {
    // The list is refreshed only when sorting reports a change.
    if (sortRacersByColumn(registry, column)) refreshAll();
}

void TRegForm::bAddClick() {
    Operator& op = op_;
    if (pRegPages->currentIndex() == 0) {
        TEditClassForm* dialog = EditClassForm;
        // No dialog to fill in for a change that could not be saved.
        if (!dialog || !classesMayChange(registry, op)) return;
        dialog->setFields({}); // a new class takes every field, the breakout limit too
        if (dialog->exec() != QDialog::Accepted) return;
        if (addClassFromFields(registry, dialog->fields(), op)) {
            refreshAll();
            // The added class is taken to be the last one, which is selected.
            lvClasses->selectItem(static_cast<int>(registry.classes.size()) - 1, 0);
        }
        return;
    }
    TEditPersonalDataForm* dialog = EditPersonalDataForm;
    if (!dialog || !racersMayChange(registry, op)) return;
    // Set on every use, so the database view points at this window's registry.
    dialog->setRegistry(&registry);
    dialog->fillClasses(registry, {});
    // Only the tag is cleared; the number, name, car, city and team keep the texts of the dialog's
    // last use, and no class is ticked.
    dialog->RfidIdEdit->clear();
    if (dialog->exec() != QDialog::Accepted) return;
    if (addRacerFromFields(registry, dialog->fields(), op)) {
        refreshAll();
        lvRacers->selectItem(static_cast<int>(registry.racers.size()) - 1, 0);
    }
}

void TRegForm::bEditClick() {
    Operator& op = op_;
    if (pRegPages->currentIndex() == 0) {
        const int row = selectedRow(*lvClasses);
        TEditClassForm* dialog = EditClassForm;
        // The selected row may not be valid in the registry, so it is checked before the dialog is
        // filled.
        if (row < 0 || row >= static_cast<int>(registry.classes.size()) || !dialog) return;
        if (!classesMayChange(registry, op)) return;
        // The reference stays valid during exec, because the modal dialog leaves the class list
        // unchanged.
        TClassItem& cls = *registry.classes[row];
        dialog->setFields(classFieldsOf(cls));
        if (dialog->exec() != QDialog::Accepted) return;
        if (changeClassFromFields(registry, cls, dialog->fields(), op)) refreshAll();
        return;
    }
    const int row = selectedRow(*lvRacers);
    TEditPersonalDataForm* dialog = EditPersonalDataForm;
    if (row < 0 || row >= static_cast<int>(registry.racers.size()) || !dialog) return;
    if (!racersMayChange(registry, op)) return;
    // The fields are read before the dialog opens, so their ticks fill the class list.
    const RacerFields fields = racerFieldsOf(registry, *registry.racers[row]);
    dialog->setRegistry(&registry);
    dialog->setFields(fields);
    dialog->fillClasses(registry, fields.ticked);
    if (dialog->exec() != QDialog::Accepted) return;
    if (changeRacerFromFields(registry, row, dialog->fields(), op)) refreshAll();
}

void TRegForm::bRemoveClick() {
    Operator& op = op_;
    const bool classes = pRegPages->currentIndex() == 0;
    const int row = selectedRow(classes ? *lvClasses : *lvRacers);
    if (row < 0) return;
    // The current tab decides whether a class or a racer is removed; the list is refreshed only on
    // success.
    if (classes ? removeClassAt(registry, row, op) : removeRacerAt(registry, row, op)) refreshAll();
}

void TRegForm::cellEdited(bool classes, int row, int column, const QString& text) {
    Operator& op = op_;
    const std::string value = text.toStdString();
    // The list is refreshed whatever happened, so a refused edit shows the old text again.
    if (classes)
        editClassCell(registry, row, column, value, op);
    else
        editRacerCell(registry, row, column, value, op);
    refreshAll();
}

void TRegForm::bExcelClick() {
    // Exporting needs the event name and document opener from host_, so it is possible only while
    // openModal runs.
    if (!host_) return;
    (void)exportRacerList(registry, registry.eventFolder(), host_->eventName(), host_->documentOpener(), op_);
}

void TRegForm::bPrintPosClick() {
    // An empty racer list prints nothing and shows no message.
    if (registry.racers.empty()) return;
    auto device = openPosPrinter(registry.eventFolder(), "start_list");
    StartListPage page;
    page.logo = receiptLogo();
    // The footer text is read from the program folder on each print.
    page.footerFile = readPrintFooter(programFolder() / "printfooter.txt");
    page.footer = footerLines();
    const Status st = printStartList(*device, registry, page);
    if (!st.ok()) {
        // A failed print is shown in a message box titled like the button, and the place of the
        // output is not reported.
        op_.message(st.message(), u("Печать POS").toStdString(), Operator::Icon::Error);
        return;
    }
    // Only a successful print tells the operator where its output went.
    tellWherePrinted(*device, op_);
}

} // namespace velmaro::ui
