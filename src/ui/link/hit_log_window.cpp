/*
 * Shows the intake's hit list in a read-only table and lets the operator feed a hit into the
 * timing again or replay logged hits onto the node network. HitLogModel keeps no copy of its own
 * and reads intake_.hitList() on every call, so reload() only tells views to read again. THitLog
 * keeps a copy of the selected record in selectedHit_. After each list change, feed or replay,
 * reloadKeeping finds that record again by binary search or falls back to a row index, so the
 * selection follows the record rather than its position. An event filter catches Enter in the
 * grid.
 */
#include "ui/link/hit_log_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velmaro::ui {

THitLog* HitLog = nullptr;

// ---- model

int HitLogModel::rowCount(const QModelIndex& parent) const {
    // A valid parent gets no rows, which keeps the table flat.
    return parent.isValid() ? 0 : static_cast<int>(intake_.hitList().size());
}

int HitLogModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : HITLOG_COLUMNS; }

QVariant HitLogModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    // This guards against a view asking for a row that the list no longer has before the next
    // reload.
    if (row >= intake_.hitList().size()) return {};
    return QString::fromStdString(hitLogCellText(intake_.hitList()[row], index.column()));
}

QVariant HitLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return QString::fromStdString(hitLogColumnTitle(section));
}

void HitLogModel::reload() {
    // Nothing happens between begin and end, because the data lives in the intake. The reset makes
    // views read everything again and drops the current index, which reloadKeeping then restores.
    beginResetModel();
    endResetModel();
}

// ---- window

THitLog::THitLog(HitLogPort& port, HitIntake& intake, QWidget* parent)
    : QWidget(parent), port_(port), intake_(intake), model_(intake, this) {
    setObjectName("HitLog");
    setWindowTitle(QString::fromUtf8("Журнал срабатываний"));
    resize(760, 480);

    mHitLog = new QTableView(this);
    mHitLog->setObjectName("mHitLog");
    mHitLog->setModel(&model_);
    mHitLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    mHitLog->setSelectionMode(QAbstractItemView::SingleSelection);
    mHitLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mHitLog->verticalHeader()->setVisible(false);
    mHitLog->verticalHeader()->setDefaultSectionSize(16);
    mHitLog->setColumnWidth(HITLOG_SIGNAL, 100);
    mHitLog->setColumnWidth(HITLOG_TIME, 200);
    mHitLog->setColumnWidth(HITLOG_ARRIVAL, 250);
    mHitLog->setStyleSheet("QTableView { selection-background-color: silver; selection-color: black; }");
    // The window filters the grid's keys so it sees Enter before the table handles it.
    mHitLog->installEventFilter(this);
    connect(mHitLog->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // During a reset the current row changes with the list only half read again.
                // Ignoring that change leaves selectedHit_ for reloadKeeping to handle.
                if (reloading_) return;
                const auto row = static_cast<std::size_t>(current.row());
                if (current.isValid() && row < intake_.hitList().size())
                    selectedHit_ = intake_.hitList()[row];
                else
                    selectedHit_.reset();
            });

    Button1 = new QPushButton(QString::fromUtf8("Вкл. в расчет"), this);
    Button1->setObjectName("Button1");
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setText("RUN");
    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setObjectName("SpeedButton2");
    SpeedButton2->setText("STEP");
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addStretch(1);
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mHitLog, 1);
    layout->addLayout(buttons);
}

int THitLog::currentRecord() const {
    const QModelIndex index = mHitLog->currentIndex();
    // The check returns -1 when nothing is current, or when the list shrank below the current row.
    if (!index.isValid() || index.row() >= static_cast<int>(intake_.hitList().size())) return -1;
    return index.row();
}

void THitLog::selectRecord(int index) {
    if (index < 0 || index >= static_cast<int>(intake_.hitList().size())) return;
    mHitLog->setCurrentIndex(model_.index(index, 0));
    mHitLog->selectRow(index);
    // selectedHit_ is set directly as well, since currentRowChanged does not fire when the row is
    // already current.
    selectedHit_ = intake_.hitList()[static_cast<std::size_t>(index)];
}

void THitLog::reloadKeeping(std::optional<THitRecord> hit, int fallbackRow) {
    reloading_ = true;
    model_.reload();
    reloading_ = false;
    // The copy is cleared and set again only through selectRecord, once a row is found.
    selectedHit_.reset();
    int row = -1;
    if (hit) {
        // The hit list is kept sorted by compareHits: the first equal record, found by halving.
        const auto it =
            std::lower_bound(intake_.hitList().begin(), intake_.hitList().end(), *hit,
                             [](const THitRecord& a, const THitRecord& b) { return compareHits(a, b) < 0; });
        // lower_bound gives the first record not less than hit, so the equality check confirms it
        // is the same record.
        if (it != intake_.hitList().end() && compareHits(*it, *hit) == 0)
            row = static_cast<int>(it - intake_.hitList().begin());
    }
    // For example, a fallback of 7 in a 5-row list selects row 4. An empty list gives -1, and
    // nothing is selected.
    if (row < 0 && fallbackRow >= 0) row = std::min(fallbackRow, static_cast<int>(intake_.hitList().size()) - 1);
    if (row >= 0) selectRecord(row);
}

void THitLog::hitListChanged(std::size_t recordCount) {
    (void)recordCount; // the model reads the hit list itself
    // The fallback is the row that was current before the reload, or -1 when none was.
    reloadKeeping(selectedHit_, mHitLog->currentIndex().row());
}

void THitLog::selectHitByTime(std::uint64_t timeMs) {
    int found = -1;
    // The whole list is scanned, so the last record with that time wins.
    for (std::size_t i = 0; i < intake_.hitList().size(); ++i)
        if (intake_.hitList()[i].time() == timeMs) found = static_cast<int>(i);
    if (found >= 0) selectRecord(found);
}

void THitLog::feedCurrent(int source) {
    const int row = currentRecord();
    if (row < 0) return;
    port_.releaseBlockSt();
    // A copy: the intake may reorder or grow the list while it takes the hit.
    const THitRecord hit = intake_.hitList()[static_cast<std::size_t>(row)];
    intake_.processHit(hit.node, hit.signal, hit.time(), source);
    intake_.markHitUsed(hit.node, hit.signal, hit.seconds, hit.milliseconds);
    // The fed hit stays selected wherever the list has put it, or row stays selected when the hit
    // is gone.
    reloadKeeping(hit, row);
    // Fed again, a remote command acts again, as the official asked; the start unit's
    // signal 9 starts only a run it finds armed as it comes from the track.
    if (hit.signal != SIG_START_REQUEST && isTrackCommand(hit.signal)) port_.trackCommand(hit.signal);
}

void THitLog::moveDown(int from) {
    // On the last row the selection stays where it is.
    if (from + 1 < static_cast<int>(intake_.hitList().size()))
        selectRecord(from + 1);
    else
        selectRecord(from);
}

void THitLog::Button1Click() { feedCurrent(HIT_FROM_LOG_SELECTED); }

void THitLog::enterPressed() {
    const int row = currentRecord();
    if (row < 0) return;
    feedCurrent(HIT_FROM_LOG_CURRENT);
    // moveDown starts from the row taken before feeding, not from the fed hit's new position.
    moveDown(row);
}

void THitLog::SpeedButton1Click() {
    const int row = currentRecord();
    if (row < 0) return;
    const NodeAddress target = NodeAddress::fromString(port_.replayTargets().run);
    // replayRun returns the index of the last row it replayed, and the selection moves to the row
    // after it.
    const std::size_t last = replayRun(intake_.hitList(), static_cast<std::size_t>(row), port_, target);
    reloadKeeping(std::nullopt, row);
    moveDown(static_cast<int>(last));
}

void THitLog::SpeedButton2Click() {
    const int row = currentRecord();
    if (row < 0) return;
    const NodeAddress target = NodeAddress::fromString(port_.replayTargets().step);
    (void)replayStep(intake_.hitList(), static_cast<std::size_t>(row), port_, target);
    reloadKeeping(std::nullopt, row);
    moveDown(row);
}

bool THitLog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mHitLog && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Both the main Return key and the keypad Enter are caught, and the event is consumed so
        // the table does not act on it.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            enterPressed();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmaro::ui
