/*
 * Shows one final bracket page and lets the official act on its pairs. The constructor adds a page
 * to the shared BracketPages and registers the window in a static list, so syncAllFromPages and
 * repaintAll reach every open window; the destructor undoes both. The page's data is read or
 * changed only under pages_.lockBrackets(). The bracket is drawn into the off-screen `bitmap`,
 * which TFinalPaintBox copies to the screen; a press selects a pair, and a left drag pans the box
 * inside pBracket. Each pair command follows the same order: read under the lock, ask the official
 * with the lock released, apply through changePair, then commitPairChange.
 */
#include "ui/bracket/form_final.h"

#include <algorithm>
#include <functional>

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/bracket/bracket_pair_commands.h"
#include "core/bracket/final_bracket_file.h"
#include "core/drag/drag_run.h"
#include "core/drag/drag_runs.h"
#include "core/platform/operator.h"
#include "core/platform/save_report.h"
#include "core/platform/timing_mode.h"
#include "core/platform/unread_files.h"
#include "core/registration/registry.h"
#include "ui/platform/printing.h"
#include "ui/platform/qt_paint_canvas.h"

namespace velmaro {

namespace {

// Holds every TformFinal that exists: each constructor adds itself and each destructor removes
// itself. The function-local static is created on first use.
std::vector<TformFinal*>& windowList() {
    static std::vector<TformFinal*> list;
    return list;
}

} // namespace

TFinalPaintBox::TFinalPaintBox(TformFinal& form, QWidget* parent) : QWidget(parent), form_(form) {
    // paintEvent covers the whole box with `bitmap`, which FormResize keeps at the box's size, so
    // Qt does not need to clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, mouseMoveEvent arrives only while a button is held, which is all the
    // panning needs.
    setMouseTracking(false);
}

void TFinalPaintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // This only copies the image. The bracket itself is drawn in pbFinalBracketPaint, which then
    // calls update.
    painter.drawImage(0, 0, form_.bitmap);
}

void TFinalPaintBox::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // Coordinates are relative to the paint box, so they are bracket coordinates, which is what
    // selectAt expects.
    form_.pbFinalBracketMouseDown(event->button(), p.x(), p.y());
}

void TFinalPaintBox::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    form_.pbFinalBracketMouseMove(event->buttons(), p.x(), p.y());
}

void TFinalPaintBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) form_.pbFinalBracketDblClick();
}

// The right press has selected the pair under the cursor before the menu opens.
void TFinalPaintBox::contextMenuEvent(QContextMenuEvent* event) {
    if (form_.hasPairCommands()) form_.PopupMenu1->popup(event->globalPos());
}

// ---------------------------------------------------------------------------------

TformFinal::TformFinal(BracketPages& pages, TRegistry& registry, QWidget* owner)
    : QWidget(owner), pages_(pages), registry_(registry) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    topPanel = new QWidget(this);
    topPanel->setFixedHeight(41);
    auto* top = new QHBoxLayout(topPanel);
    sLabel1 = new QLabel(QStringLiteral("Количество участников в сетке"), topPanel);
    cbFinalCount = new QComboBox(topPanel);
    // The stored value is the item's index, not its number. cbFinalCountChange writes the index
    // into the page's sizeChoice, and syncFromPage restores it.
    cbFinalCount->addItems({"4", "8", "16", "32", "64"});
    // Index 1 is "8".
    cbFinalCount->setCurrentIndex(1);
    top->addWidget(sLabel1);
    top->addWidget(cbFinalCount);
    top->addStretch(1);
    layout->addWidget(topPanel);

    pBracket = new QWidget(this);
    pBracket->setAutoFillBackground(true);
    QPalette pal = pBracket->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pBracket->setPalette(pal);
    layout->addWidget(pBracket, 1);
    // The box is a child of pBracket with no layout, so panning can move it freely. FormResize
    // sets its size.
    pbFinalBracket = new TFinalPaintBox(*this, pBracket);

    {
        // The page is added under the bracket lock because other code reads the pages under the
        // same lock. The nullptr argument starts the page with no class.
        auto lock = pages_.lockBrackets();
        page_ = pages_.addBracketPage(nullptr);
    }
    windowList().push_back(this);
    // This is connected only once page_ exists, because the handler writes page_->sizeChoice.
    connect(cbFinalCount, &QComboBox::currentIndexChanged, this, &TformFinal::cbFinalCountChange);
    buildPopupMenu();
}

TformFinal::TformFinal(BracketPages& pages, TRegistry& registry, TBracketWindowPort& port, QuestionDesk& desk,
                       QWidget* owner)
    : TformFinal(pages, registry, owner) {
    port_ = &port;
    desk_ = &desk;
}

void TformFinal::buildPopupMenu() {
    PopupMenu1 = new QMenu(this);
    auto item = [this](QAction*& action, const char* caption, void (TformFinal::*handler)()) {
        action = PopupMenu1->addAction(QString::fromUtf8(caption));
        connect(action, &QAction::triggered, this, handler);
    };
    item(N1, "Найти в логе", &TformFinal::N1Click);
    PopupMenu1->addSeparator();
    item(N2, "Техническая победа", &TformFinal::N2Click);
    item(N7, "Техническое поражение", &TformFinal::N7Click);
    PopupMenu1->addSeparator();
    item(N10, "Комментарии", &TformFinal::N10Click);
    PopupMenu1->addSeparator();
    item(N6, "Подготовить", &TformFinal::N6Click);
    PopupMenu1->addSeparator();
    item(N3, "Удалить заезд", &TformFinal::N3Click);
}

TformFinal::~TformFinal() {
    auto& list = windowList();
    // Erase-remove drops this window, so later syncAllFromPages and repaintAll calls never reach a
    // destroyed window.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    std::shared_ptr<TFinalBracket> released;
    {
        auto lock = pages_.lockBrackets();
        // The bracket is moved out, and the page removed, while the lock is held; the destructor
        // of the moved-out pointer runs only after the lock scope ends.
        released = std::move(page_->bracket);
        pages_.removeBracketPage(page_.get());
    }
    // `released` goes here, outside the lock; a worker holding a copy keeps it alive.
}

const std::vector<TformFinal*>& TformFinal::windows() { return windowList(); }

void TformFinal::syncAllFromPages() {
    // Each window re-reads its own page's size choice and bracket.
    for (TformFinal* w : windowList()) w->syncFromPage();
}

void TformFinal::repaintAll() {
    for (TformFinal* w : windowList()) w->pbFinalBracketPaint();
}

TClassItem* TformFinal::classItem() const {
    auto lock = pages_.lockBrackets();
    return page_->classItem;
}

void TformFinal::setClassItem(TClassItem* cls) {
    auto lock = pages_.lockBrackets();
    setPageClass(*page_, cls);
}

std::shared_ptr<TFinalBracket> TformFinal::bracket() const {
    auto lock = pages_.lockBrackets();
    return page_->bracket;
}

void TformFinal::setBracket(std::shared_ptr<TFinalBracket> b) {
    std::shared_ptr<TFinalBracket> old;
    {
        auto lock = pages_.lockBrackets();
        // The previous bracket is kept in `old` so that its release happens after the lock scope.
        // FormResize then sizes the box to the new bracket.
        old = setPageBracket(*page_, std::move(b));
    }
    FormResize();
}

void TformFinal::syncFromPage() {
    int choice;
    {
        auto lock = pages_.lockBrackets();
        choice = page_->sizeChoice;
    }
    // The blocker stops the restored index from firing cbFinalCountChange. A choice outside the
    // combo's range, such as -1, leaves the combo as it is.
    const QSignalBlocker block(cbFinalCount);
    if (choice >= 0 && choice < cbFinalCount->count()) cbFinalCount->setCurrentIndex(choice);
    FormResize();
}

void TformFinal::cbFinalCountChange(int index) {
    // The list is read at the next generation; the page keeps it for the bracket file.
    auto lock = pages_.lockBrackets();
    page_->sizeChoice = index;
}

void TformFinal::FormResize() {
    int w = pBracket->width();
    int h = pBracket->height();
    {
        auto lock = pages_.lockBrackets();
        if (const auto& b = page_->bracket) {
            // With a bracket, the size is its totalWidth by upperHeight plus lowerHeight; without
            // one, the size is the panel's.
            h = b->upperHeight + b->lowerHeight;
            w = b->totalWidth;
        }
    }
    QRect geo(pbFinalBracket->pos(), QSize(w, h));
    // The box is never smaller than the panel. Example: with an 800x600 panel and a 1200x400
    // bracket, the width stays 1200 at the current pan offset, while the height grows to 600 with
    // its top moved to 0.
    if (pBracket->width() > w) {
        geo.setWidth(pBracket->width());
        geo.moveLeft(0);
    }
    if (pBracket->height() > h) {
        geo.setHeight(pBracket->height());
        geo.moveTop(0);
    }
    pbFinalBracket->setGeometry(geo);
    // The image is reallocated only when the size changes. A new image holds no drawing, but
    // pbFinalBracketPaint fills it before anything is shown.
    if (bitmap.size() != geo.size()) bitmap = QImage(geo.size(), QImage::Format_RGB32);
    pbFinalBracketPaint();
}

void TformFinal::pbFinalBracketPaint() {
    // The image is null before the first FormResize, or when the geometry is empty.
    if (bitmap.isNull()) return;
    {
        QPainter painter(&bitmap);
        QtPaintCanvas canvas(painter);
        canvas.setPen(kBlack, 1);
        canvas.setBrush(kWhite);
        // The image gets a white fill with a one-pixel black frame before the bracket is drawn
        // over it.
        canvas.rectangle(PaintRect{0, 0, bitmap.width(), bitmap.height()});
        auto lock = pages_.lockBrackets();
        // The bracket is drawn with the registry's racer names at scale 1.0.
        if (const auto& b = page_->bracket) b->draw(&canvas, racerNamesOf(registry_), 1.0);
    }
    pbFinalBracket->update();
}

void TformFinal::pbFinalBracketMouseDown(Qt::MouseButton button, int x, int y) {
    // The point is turned into pBracket coordinates by adding the box's offset. The drag point
    // must stay in panel coordinates because the box itself moves under the cursor while panning.
    pFinalPanelMouseDown(button, x + pbFinalBracket->x(), y + pbFinalBracket->y());
    std::optional<std::int32_t> run;
    {
        auto lock = pages_.lockBrackets();
        if (const auto& b = page_->bracket) run = b->selectAt(x, y);
    }
    // The signal is emitted after the lock is released, so receivers may take it. The repaint
    // below shows the new selection even when no run was hit.
    if (run) emit runSelected(*run);
    pbFinalBracketPaint();
}

void TformFinal::pbFinalBracketMouseMove(Qt::MouseButtons buttons, int x, int y) {
    pFinalPanelMouseMove(buttons, x + pbFinalBracket->x(), y + pbFinalBracket->y());
}

void TformFinal::pFinalPanelMouseDown(Qt::MouseButton button, int x, int y) {
    if (button == Qt::LeftButton) dragPoint_ = QPoint(x, y);
}

void TformFinal::pFinalPanelMouseMove(Qt::MouseButtons buttons, int x, int y) {
    if (!(buttons & Qt::LeftButton)) return;
    QPoint pos = pbFinalBracket->pos();
    // The box moves by the step since the last point, and that point is then updated.
    pos.rx() += x - dragPoint_.x();
    dragPoint_.setX(x);
    pos.ry() += y - dragPoint_.y();
    dragPoint_.setY(y);
    // The clamps keep the box covering the panel. Example: with an 800 panel and a 1200 box, x
    // stays between -400 and 0.
    if (pos.x() > 0) pos.setX(0);
    if (pos.y() > 0) pos.setY(0);
    if (pos.x() + pbFinalBracket->width() < pBracket->width()) pos.setX(pBracket->width() - pbFinalBracket->width());
    if (pos.y() + pbFinalBracket->height() < pBracket->height())
        pos.setY(pBracket->height() - pbFinalBracket->height());
    pbFinalBracket->move(pos);
}

TformFinal::Selection TformFinal::selection() const {
    auto lock = pages_.lockBrackets();
    Selection sel;
    sel.bracket = page_->bracket;
    // `pair` is a raw pointer into the bracket; the shared_ptr in `bracket` keeps that bracket
    // alive.
    if (sel.bracket) sel.pair = sel.bracket->selectedPair;
    return sel;
}

void TformFinal::commitPairChange() {
    if (!port_) return;
    const std::filesystem::path folder = port_->eventFolder();
    // The file is saved only when an event folder is known. A failed save is logged, but the
    // rebuild and repaint still happen.
    if (!folder.empty()) {
        const Status st = saveFinalBracketFile(pages_, folder);
        if (!st.ok()) desk_->log(st.message());
    }
    port_->requestRebuild();
    pbFinalBracketPaint();
}

void TformFinal::N1Click() {
    if (!port_) return;
    const Selection sel = selection();
    if (!sel.pair) return;
    std::int32_t runId;
    {
        auto lock = pages_.lockBrackets();
        // The selection was read under an earlier lock, so this checks that the pair still belongs
        // to the bracket before reading its run id.
        if (!sel.bracket->ownsPair(sel.pair)) return;
        runId = sel.pair->run.runId;
    }
    // The run is found by its id in the run list now; the pair's copy may be stale.
    const auto rows = selectRunForPair(port_->dragRuns(), runId);
    if (!rows) return;
    // The last row is chosen when it lies beyond the last visible grid row, and the first row
    // otherwise. Example: with rows 10 to 11 and row 10 as the last visible, row 11 is shown.
    const std::int32_t row = rows->last > port_->lastVisibleGridRow() ? rows->last : rows->first;
    port_->showRunGridRow(row);
}

void TformFinal::N2Click() { technicalResult(true); }
void TformFinal::N7Click() { technicalResult(false); }

// The pair commands keep their pair by its place across each question (pairTarget) and
// find it again after the answer; a pair gone meanwhile is told and nothing changes.
std::optional<TPairTarget> TformFinal::selectedTarget() const {
    const Selection sel = selection();
    if (!sel.pair) return std::nullopt;
    auto lock = pages_.lockBrackets();
    return pairTarget(sel.bracket, sel.pair);
}

namespace {
// Applies `change` to the target's pair under the bracket lock; a pair gone meanwhile is
// told to the official (after the lock is released) and false returned.
bool changePair(BracketPages& pages, Operator& op, const TPairTarget& target, const std::string& caption,
                const std::function<void(TFinalPair&)>& change) {
    {
        auto lock = pages.lockBrackets();
        // `change` runs under the lock. The warning is shown only after the lock is released, so
        // the official's answer never holds it.
        if (TFinalPair* pair = findPairTarget(pages, target)) {
            change(*pair);
            return true;
        }
    }
    op.message(kPairGoneText, caption, Operator::Icon::Warning);
    return false;
}

// While final_bracket.txt or drag.txt is unread a pair command is told and changes nothing:
// the brackets could not be saved.
bool bracketChangeRefused(TBracketWindowPort& port, Operator& op, const std::string& caption) {
    return warnIfRefused(refuseFinalBracketChange(port.eventFolder()), op, caption);
}
} // namespace

void TformFinal::technicalResult(bool win) {
    if (!port_) return;
    const std::string caption = win ? "Техническая победа" : "Техническое поражение";
    const std::string group = win ? "Присвоить победу" : "Присвоить поражение";
    // The dialog takes its captions before anything is checked.
    port_->setWinnerCaptions(caption, group);
    // If nothing is selected, the captions are set but no dialog opens.
    const std::optional<TPairTarget> target = selectedTarget();
    if (!target) return;
    if (bracketChangeRefused(*port_, *desk_, caption)) return;
    bool hasResult, bothSet;
    std::array<std::string, 2> items;
    {
        // One snapshot under the lock gives whether a result exists, whether both slots hold
        // racers, and the text of each slot.
        auto lock = pages_.lockBrackets();
        const TFinalPair* pair = findPairTarget(pages_, *target);
        if (!pair) return;
        hasResult = pairHasResult(*pair);
        bothSet = pair->racers[0] && pair->racers[1];
        for (int k = 0; k < 2; ++k) items[std::size_t(k)] = pairSlotText(*pair, k, registry_);
    }
    // The overwrite question comes before the both-slots check, so a pair with an empty slot
    // returns only after the official has been asked.
    if (hasResult && !desk_->askYesNo(kOverwriteBracketText, "Подтверждение")) return;
    if (!bothSet) return;
    std::string comment;
    int chosen;
    {
        // The scope is held only around the winner dialog, so the desk counts a question as open
        // while the dialog is up.
        const QuestionScope open(*desk_, caption);
        chosen = port_->chooseWinner(items, comment);
    }
    // Any answer other than slot 0 or slot 1 ends with no change.
    if (chosen != 0 && chosen != 1) return;
    // chosen, win and comment are captured by reference; the lambda runs inside changePair before
    // that call returns.
    if (!changePair(pages_, *desk_, *target, caption,
                    [&](TFinalPair& pair) { applyTechnicalResult(pair, chosen, win, comment); }))
        return;
    commitPairChange();
}

void TformFinal::N10Click() {
    if (!port_) return;
    const std::optional<TPairTarget> target = selectedTarget();
    if (!target) return;
    if (bracketChangeRefused(*port_, *desk_, "Комментарии")) return;
    std::array<std::string, 2> labels, comments;
    {
        auto lock = pages_.lockBrackets();
        const TFinalPair* pair = findPairTarget(pages_, *target);
        if (!pair) return;
        for (int k = 0; k < 2; ++k) {
            labels[std::size_t(k)] = pairSlotText(*pair, k, registry_);
            comments[std::size_t(k)] = pair->comments[k];
        }
    }
    {
        const QuestionScope open(*desk_, "Комментарии");
        // A false return ends the command with no change; otherwise `comments` has been edited in
        // place.
        if (!port_->editComments(labels, comments)) return;
    }
    if (!changePair(pages_, *desk_, *target, "Комментарии", [&](TFinalPair& pair) {
            pair.comments[0] = comments[0];
            pair.comments[1] = comments[1];
        }))
        return;
    commitPairChange();
}

void TformFinal::N6Click() {
    if (!port_) return;
    const std::optional<TPairTarget> target = selectedTarget();
    if (!target) return;
    if (bracketChangeRefused(*port_, *desk_, "Подготовить")) return;
    bool hasResult;
    {
        auto lock = pages_.lockBrackets();
        const TFinalPair* pair = findPairTarget(pages_, *target);
        if (!pair) return;
        hasResult = pairHasResult(*pair);
    }
    // The pair is cleared, and the file saved, before the run is set up. This path saves directly
    // and does not request a rebuild.
    if (hasResult) {
        if (!desk_->askYesNo(kOverwriteBracketText, "", Operator::Icon::Error)) return;
        if (!changePair(pages_, *desk_, *target, "Подготовить", [](TFinalPair& pair) { clearPairForPrepare(&pair); }))
            return;
        // The file follows the cleared pairs also when the lane choice is then cancelled.
        const std::filesystem::path folder = port_->eventFolder();
        if (!folder.empty()) (void)reportSave(folder / "final_bracket.txt", saveFinalBracketFile(pages_, folder));
        pbFinalBracketPaint();
    }
    TFinalPair* pair;
    {
        auto lock = pages_.lockBrackets();
        // The pair is looked up again after the question. A pair gone by then ends the command
        // without telling the official.
        pair = findPairTarget(pages_, *target);
    }
    if (!pair) return;
    // Roller slalom has its own start path and skips the start-signal steps below.
    if (timingModeFrom(port_->raceMode()) == TimingMode::RollerSlalom) {
        port_->startRollersBracketPairRun(target->bracket, pair);
        return;
    }
    // The pro setting picks start-signal mode 1, otherwise 0. The mode is sent before the pair run
    // starts.
    const bool pro = port_->proStartSignal();
    port_->armCommand37();
    port_->pressBlockSt();
    port_->sendStartSignalMode(pro ? 1 : 0);
    port_->startBracketPairRun(target->bracket, pair);
    if (desk_->closeAsked()) return; // the lane choice was abandoned by a close: nothing more to the track
    if (port_->startArmed() && port_->autoStartOn()) {
        // A copy of the current run, or a default-constructed one when there is none, supplies the
        // two racers for the automatic start.
        const TDragRaceItem* run = port_->dragRuns().currentRun();
        const TDragRaceItem current = run ? *run : TDragRaceItem{};
        port_->armAutoStart(current.racer[0], current.racer[1], 24, pro ? 1 : 0, 1);
    }
}

void TformFinal::N3Click() {
    if (!port_) return;
    const std::optional<TPairTarget> target = selectedTarget();
    if (!target) return;
    if (bracketChangeRefused(*port_, *desk_, "Удалить заезд")) return;
    if (!desk_->askYesNo(kDeleteRunDataText, "Подтверждение")) return;
    if (!changePair(pages_, *desk_, *target, "Удалить заезд", [](TFinalPair& pair) { clearPairRunData(&pair); }))
        return;
    commitPairChange();
}

void TformFinal::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Both resizing and showing run FormResize, so the box and image follow the panel's current
    // size.
    FormResize();
}

void TformFinal::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormResize();
}

Status printFinalBracket(BracketPages& pages, const std::shared_ptr<TFinalBracket>& bracket, const TRegistry& registry,
                         const std::filesystem::path& eventFolder, Operator& op) {
    // A null bracket is reported as an error, and no printer is opened.
    if (!bracket) return Status::Error("Нет сетки");
    auto device = openDefaultPrinter(eventFolder, "final_bracket");
    Status st = Status::Ok();
    {
        auto lock = pages.lockBrackets();
        // racerList is filled only when it is empty, and under the lock, because the bracket is
        // shared.
        if (!bracket->racerList) bracket->racerList = racerNamesOf(registry);
        st = bracket->print(*device);
    }
    // The official is told where the output went only when printing succeeded; the status is
    // returned either way.
    if (st.ok()) tellWherePrinted(*device, op);
    return st;
}

} // namespace velmaro
