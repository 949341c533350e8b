/*
 * Holds the racer dialog and the table model over the registry's racer database. RacerDbModel
 * keeps only a pointer to the registry, so every change to the database must be followed by a
 * model reset (refresh or setRegistry). The dialog tracks the table's current row in
 * selectedDbIndex_, which double click and "Удалить" share. Each showing rebuilds the table and
 * the completer's distinct names. Each closing, by any button or key, runs done, which adds the
 * typed city and team to their lists.
 */
#include "ui/registration/edit_personal_data_form.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "core/platform/operator.h"

namespace velmaro::ui {

TEditPersonalDataForm* EditPersonalDataForm = nullptr;

namespace {
QString u(const std::string& text) { return QString::fromStdString(text); }
QString u(const char* text) { return QString::fromUtf8(text); }
std::string s(const QString& text) { return text.toStdString(); }

// Appends the trimmed text of an editable combo box to its list once.
void gather(QComboBox* box) {
    // Only a non-empty trimmed text not already in the list, with case counted, is added: typed "
    // Москва " adds "Москва" once, and typing it again adds nothing.
    const QString text = box->currentText().trimmed();
    if (!text.isEmpty() && box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        const QString typed = box->currentText();
        // Adding the first item of an empty combo makes it current and replaces the edit text, so
        // the typed text is put back.
        box->addItem(text);
        box->setCurrentText(typed);
    }
}
} // namespace

void RacerDbModel::setRegistry(const TRegistry* registry) {
    // The model copies nothing, so a reset is the only way the view learns that the source
    // changed.
    beginResetModel();
    registry_ = registry;
    endResetModel();
}

void RacerDbModel::refresh() {
    beginResetModel();
    endResetModel();
}

int RacerDbModel::rowCount(const QModelIndex& parent) const {
    // A flat table: items have no children, and with no registry it is empty.
    return parent.isValid() || !registry_ ? 0 : static_cast<int>(registry_->racerDb.size());
}

int RacerDbModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant RacerDbModel::data(const QModelIndex& index, int role) const {
    // Besides non-display roles, a row past the database's end gives nothing, which covers a view
    // asking before a refresh after deletion.
    if (role != Qt::DisplayRole || !registry_ || index.row() >= rowCount()) return {};
    const TRacerItem& e = *registry_->racerDb[index.row()];
    switch (index.column()) {
    case 0: return u(e.name);
    case 1: return u(e.carModel);
    case 2: return u(e.city);
    // Column 3, the team, is the only one left by columnCount.
    default: return u(e.team);
    }
}

QVariant RacerDbModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const captions[] = {"ФИО участника", "Автомобиль", "Город", "Команда"};
    // Only the four horizontal captions exist; every other section gives an empty value.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 3) return {};
    return u(captions[section]);
}

TEditPersonalDataForm::TEditPersonalDataForm(Operator& op, QWidget* parent) : QDialog(parent), op_(op) {
    setObjectName("EditPersonalDataForm");
    setWindowTitle(u("Данные участника"));
    resize(840, 416);
    auto* grid = new QGridLayout;
    int row = 0;
    // Each call places its field on the next grid row and advances the row.
    auto edit = [&](const char* caption, QLineEdit*& field, const char* name) {
        grid->addWidget(new QLabel(u(caption), this), row, 0);
        field = new QLineEdit(this);
        field->setObjectName(name);
        grid->addWidget(field, row++, 1);
    };
    auto combo = [&](const char* caption, QComboBox*& field, const char* name) {
        grid->addWidget(new QLabel(u(caption), this), row, 0);
        field = new QComboBox(this);
        field->setObjectName(name);
        field->setEditable(true);
        // Enter does not add the typed text to the list; gather does that when the dialog closes.
        field->setInsertPolicy(QComboBox::NoInsert);
        grid->addWidget(field, row++, 1);
    };
    edit("№ участника", RacerNumEdit, "RacerNumEdit");
    edit("№ Метки", RfidIdEdit, "RfidIdEdit");
    edit("ФИО участника", RacerNameEdit, "RacerNameEdit");
    edit("Модель", RacerAutoEdit, "RacerAutoEdit");
    // The caption sits at the top because the class list is taller than one row.
    grid->addWidget(new QLabel(u("Класс"), this), row, 0, Qt::AlignTop);
    lClassesList = new QListWidget(this);
    lClassesList->setObjectName("lClassesList");
    grid->addWidget(lClassesList, row++, 1);
    combo("Город", ECity, "ECity");
    combo("Команда", ETeam, "ETeam");
    Button1 = new QPushButton(u("Сохранить"), this);
    Button2 = new QPushButton(u("Закрыть"), this);
    Button1->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    grid->addLayout(buttons, row++, 0, 1, 2);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    dbModel_ = new RacerDbModel(this);
    lvRacersDB = new QTableView(this);
    lvRacersDB->setObjectName("lvRacersDB");
    lvRacersDB->setModel(dbModel_);
    lvRacersDB->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvRacersDB->setSelectionMode(QAbstractItemView::SingleSelection);
    // The table is read-only; entries change only by copying from or deleting in the dialog.
    lvRacersDB->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvRacersDB->verticalHeader()->hide();
    lvRacersDB->setColumnWidth(0, 200);
    lvRacersDB->setColumnWidth(1, 150);
    lvRacersDB->setColumnWidth(2, 100);
    lvRacersDB->setColumnWidth(3, 60);
    // Right-clicking the table shows its actions, here only N1.
    lvRacersDB->setContextMenuPolicy(Qt::ActionsContextMenu);
    N1 = new QAction(u("Удалить"), lvRacersDB);
    N1->setObjectName("N1");
    lvRacersDB->addAction(N1);
    connect(N1, &QAction::triggered, this, &TEditPersonalDataForm::N1Click);
    connect(lvRacersDB->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // An invalid current index leaves the last row in place; users of the index check
                // it against the database size.
                if (current.isValid()) selectedDbIndex_ = current.row();
            });
    // The first click of a double click makes the row current, so the handler can rely on
    // selectedDbIndex_.
    connect(lvRacersDB, &QTableView::doubleClicked, this, [this] { lvRacersDBDblClick(); });

    // Names of the database offered while typing; choosing one copies the entry.
    names_ = new QStringListModel(this);
    auto* completer = new QCompleter(names_, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // Any name containing the typed text, in any case, is offered: "ван" matches each name with
    // "Ван" inside.
    completer->setFilterMode(Qt::MatchContains);
    RacerNameEdit->setCompleter(completer);
    connect(completer, qOverload<const QString&>(&QCompleter::activated), this, &TEditPersonalDataForm::nameChosen);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(u("База данных участников"), this));
    right->addWidget(lvRacersDB);
    auto* main = new QHBoxLayout(this);
    // Fields and database share the width equally.
    main->addLayout(grid, 1);
    main->addLayout(right, 1);
}

void TEditPersonalDataForm::setRegistry(TRegistry* registry) {
    registry_ = registry;
    // The dialog and its table model look at the same registry.
    dbModel_->setRegistry(registry);
}

void TEditPersonalDataForm::fillClasses(const TRegistry& registry, const std::vector<bool>& ticked) {
    lClassesList->clear();
    for (std::size_t i = 0; i < registry.classes.size(); ++i) {
        auto* item = new QListWidgetItem(u(registry.classes[i]->name), lClassesList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // Ticks missing from `ticked` leave their classes unchecked: three classes with {true}
        // tick only the first.
        item->setCheckState(i < ticked.size() && ticked[i] ? Qt::Checked : Qt::Unchecked);
    }
}

RacerFields TEditPersonalDataForm::fields() const {
    RacerFields f;
    f.number = s(RacerNumEdit->text());
    f.tag = s(RfidIdEdit->text());
    f.name = s(RacerNameEdit->text());
    f.carModel = s(RacerAutoEdit->text());
    f.city = s(ECity->currentText());
    f.team = s(ETeam->currentText());
    for (int i = 0; i < lClassesList->count(); ++i)
        f.ticked.push_back(lClassesList->item(i)->checkState() == Qt::Checked);
    return f;
}

// Class ticks are not set here; fillClasses does that.
void TEditPersonalDataForm::setFields(const RacerFields& f) {
    RacerNumEdit->setText(u(f.number));
    RfidIdEdit->setText(u(f.tag));
    RacerNameEdit->setText(u(f.name));
    RacerAutoEdit->setText(u(f.carModel));
    ECity->setCurrentText(u(f.city));
    ETeam->setCurrentText(u(f.team));
}

void TEditPersonalDataForm::FormShow() {
    dbModel_->refresh();
    QStringList names;
    if (registry_)
        for (const auto& e : registry_->racerDb)
            if (!e->name.empty() && !names.contains(u(e->name))) names << u(e->name);
    names_->setStringList(names);
}

void TEditPersonalDataForm::showEvent(QShowEvent* event) {
    // The contents are rebuilt before the window appears, so it never shows an old database.
    FormShow();
    QDialog::showEvent(event);
    // The dialog is reused: without this it would open on the field or button used last
    // (the "Сохранить" clicked, say), and the start number typed next would go there.
    RacerNumEdit->setFocus();
    RacerNumEdit->selectAll();
}

void TEditPersonalDataForm::copyDbEntry(const TRacerItem& entry) {
    RacerNameEdit->setText(u(entry.name));
    RacerAutoEdit->setText(u(entry.carModel));
    ECity->setCurrentText(u(entry.city));
    ETeam->setCurrentText(u(entry.team));
}

void TEditPersonalDataForm::lvRacersDBDblClick() {
    // The remembered row may be out of date after a deletion, so it is checked against the current
    // size.
    if (!registry_ || selectedDbIndex_ < 0 || selectedDbIndex_ >= static_cast<int>(registry_->racerDb.size())) return;
    copyDbEntry(*registry_->racerDb[selectedDbIndex_]);
}

void TEditPersonalDataForm::nameChosen(const QString& name) {
    if (!registry_) return;
    for (const auto& e : registry_->racerDb)
        if (u(e->name) == name) return copyDbEntry(*e);
}

void TEditPersonalDataForm::N1Click() {
    if (!registry_ || selectedDbIndex_ < 0) return;
    // The table and names are rebuilt only when the removal reports success; the remembered row is
    // kept as it was.
    if (removeRacerDbEntryAt(*registry_, selectedDbIndex_, op_)) FormShow();
}

void TEditPersonalDataForm::FormClose() {
    gather(ECity);
    gather(ETeam);
}

// accept, reject, the close button and Escape all end here, so the city and team are gathered
// whichever way the dialog closes.
void TEditPersonalDataForm::done(int result) {
    FormClose();
    QDialog::done(result);
}

} // namespace velmaro::ui
