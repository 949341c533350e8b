/*
 * Implements the console's main window. The constructor hooks the window to the console as its
 * view and as the target of cross-thread posts, which are queued onto the main thread and routed
 * to the ports by dispatchMessage. It then builds a menu bar from the kMenuRows table and the mode
 * table, the page column, the side controls and two timers. Nearly every control forwards to
 * MainFormCommands, while menu settings are written to the console and saved. settingsChanged
 * copies the console's settings back into the controls under the applyingSettings_ guard. An
 * application-wide key filter turns Enter and several function keys into start commands. The first
 * close stops the timers and runs the shut-down callbacks once.
 */
#include "ui/app/main_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "core/app/console.h"
#include "core/app/console_ports.h"
#include "core/app/events.h"
#include "core/app/lifecycle.h"
#include "core/app/settings.h"
#include "core/bracket/final_bracket.h"
#include "core/drag/drag_file.h"
#include "core/platform/timing_mode.h"
#include "ui/app/small_dialogs.h"
#include "ui/lap/lap_grid_panel.h"
#include "ui/link/channel_scan_dialog.h"
#include "ui/link/hit_log_window.h"
#include "ui/link/scoreboard_settings_dialog.h"
#include "ui/platform/window_placement.h"
#include "ui/registration/reg_form.h"
#include "ui/results/rally_results.h"

namespace velmaro::ui {

// Set to the window created by createConsoleWindows and nulled by destroyConsoleWindows.
TMainForm* MainForm = nullptr;

namespace {

// The captions are UTF-8 literals (Cyrillic text), so they are converted explicitly rather than
// implicitly.
QString u(const char* text) { return QString::fromUtf8(text); }

// Mode menu items in menu order, with their mode and caption.
struct ModeItem {
    TimingMode mode;
    const char* name;
    const char* caption;
};
// Menu order is the table's order, but each item is stored in modeItems at the slot given by
// timingModeNumber, not at its position in this table.
constexpr ModeItem kModeItems[] = {
    {TimingMode::DragRacing, "mDragMode", "Drag"},
    {TimingMode::LapOneGate, "mLapSingleGate", "Круг 1 створ (TA)"},
    {TimingMode::Gymkhana, "mGymkhana", "Джимхана"},
    {TimingMode::ParallelRace, "mLapDoubleGate", "Параллельный заезд"},
    {TimingMode::ParallelRace2, "mLapDoubleGate2", "Параллельный заезд 2"},
    {TimingMode::LapCrossover, "mLapDoubleGatesCross", "Круг 2 створа с переходом (СКГ)"},
    {TimingMode::LapHeadOnStart, "mLapDoubleCrossBefore", "Круг 2 створа/встречный старт"},
    {TimingMode::StartFinish, "mStartFinDoubleGates", "Cтарт-финиш 2 створа"}, // the first letter is a Latin C
    {TimingMode::RollerSlalom, "mRollers", "Роллер-Слалом"},
};

// The Shift/Alt/Ctrl state of the input event being handled, as StartModifier bits.
int clickModifiers() {
    // Reads the application's current modifier state rather than an event's, because the clicked
    // signals that call this carry no event.
    const Qt::KeyboardModifiers m = QGuiApplication::keyboardModifiers();
    int bits = 0;
    if (m & Qt::ShiftModifier) bits |= START_MOD_SHIFT;
    if (m & Qt::AltModifier) bits |= START_MOD_ALT;
    if (m & Qt::ControlModifier) bits |= START_MOD_CTRL;
    return bits;
}

// The window's design minimum width; wider when a run's rows need more.
constexpr int kDesignMinimumWidth = 1024;

// Expanding horizontally so that the buttons of one row share the row's width; the height stays
// fixed at 28 or more.
QToolButton* toolButton(QWidget* parent, const char* name, const char* text) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(u(text));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Can be raised afterwards, as it is for the bracket button.
    b->setMinimumHeight(28);
    return b;
}

} // namespace

// Order matters here. The console is set up and linked to this view before the post handler is
// attached. Menus and controls come next, and the timers built in buildControls only start in
// FormCreate.
TMainForm::TMainForm(MainFormCommands& commands_, LapTiming& lap, Console& console_, ConsolePorts& ports_,
                     QuestionDesk& op_, DragRuns& drag, QWidget* parent)
    : QMainWindow(parent), commands(commands_), op(op_), lapTiming(lap), console(console_), ports(ports_),
      dragRuns(drag) {
    setObjectName("MainForm");
    setWindowTitle("Velmaro v3.6");
    QFont font(u("Tahoma"));
    font.setPointSize(9);
    setFont(font);
    setMinimumWidth(kDesignMinimumWidth);
    // The width is the design minimum; the height is 566 plus 24, 590 in all.
    resize(kDesignMinimumWidth, 566 + 24);
    constructConsole(console);
    Console& c = console;
    c.view = this;
    // Posts arrive from any thread; each is handled later on the main thread.
    c.mainWindow.attach([this](unsigned m, std::uintptr_t w, std::intptr_t l) {
        // Captures the message words by value and queues the call with this window as its context.
        // Qt drops a queued call whose context object has been destroyed, and the destructor also
        // detaches the handler.
        QMetaObject::invokeMethod(
            this, [this, m, w, l] { dispatchMessage(m, w, l); }, Qt::QueuedConnection);
    });
    buildMenus();
    buildControls();
    // The window previews the keys of all its controls (FormKeyDown).
    qApp->installEventFilter(this);
}

TMainForm::~TMainForm() {
    Console& c = console;
    // No further posts reach this object once detached. The view is cleared only if it still
    // points here, so a newer view is left in place.
    c.mainWindow.detach();
    if (c.view == this) c.view = nullptr;
}

void TMainForm::FormCreate() {
    // The commands' creation handler runs first; the 10 ms and 1 s timers start after it, so no
    // tick comes before it. createConsoleWindows calls this once, after the beforeCreate hook.
    commands.windowCreated();
    SysTimer->start();
    _1SecTimer->start();
}

namespace {

// What a row of the menu table adds: a menu (its title), an item, a separator, or the
// mode items (the kModeItems table, in their exclusive group).
enum MenuRowKind { kMenu, kItem, kSeparator, kModes };
// How an item is checked: not at all, on its own, or as one of its menu's exclusive group
// (kGroupedOn: the one checked at first).
enum MenuCheck { kPlain, kCheckable, kGrouped, kGroupedOn };

} // namespace

// One entry of the menu bar: an item's caption, object name, the field that keeps it, how
// it is checked and what it does when triggered (`checked`: its state after the click).
struct TMainForm::MenuRow {
    MenuRowKind kind;
    const char* caption = nullptr; // the item's, or the menu's title
    const char* name = nullptr;
    // Pointer to the TMainForm member that receives the created action, so that code such as
    // settingsChanged can reach it by name.
    QAction* TMainForm::*field = nullptr;
    MenuCheck check = kPlain;
    // A plain function pointer; the captureless lambdas of the table convert to it. It is null for
    // the non-item rows, which never connect a handler.
    void (*call)(TMainForm& form, bool checked) = nullptr;
};

// The menu bar, in order.
const TMainForm::MenuRow TMainForm::kMenuRows[] = {
    {kMenu, "Файл"},
    {kItem, "Новое мероприятие", "mNewEvent", &TMainForm::mNewEvent, kPlain,
     [](TMainForm& f, bool) { newEvent(f.console, f.ports, f.op); }},
    {kItem, "Открыть мероприятие", "mOpenEvent", &TMainForm::mOpenEvent, kPlain,
     [](TMainForm& f, bool) { f.mOpenEventClick(); }},
    {kItem, "Печать сетки", "mPrint", &TMainForm::mPrint, kPlain, [](TMainForm& f, bool) { f.commands.printBracket(); }},
    {kItem, "Отчет по парным", "N16", &TMainForm::N16, kPlain, [](TMainForm& f, bool) { f.commands.raceReport(); }},
    {kSeparator},
    {kItem, "Выход", "mExit", &TMainForm::mExit, kPlain, [](TMainForm& f, bool) { f.close(); }},

    {kMenu, "Правка"},
    {kItem, "Отменить удаление", "mUndelete", &TMainForm::mUndelete, kPlain,
     [](TMainForm& f, bool) { f.commands.undelete(); }},
    {kItem, "Удалить все", "N8", &TMainForm::N8, kPlain, [](TMainForm& f, bool) { f.commands.deleteAll(); }},

    {kMenu, "Режим"},
    {kModes},
    {kSeparator},
    {kItem, "Традиционный светофор", "mCommonStartSignal", &TMainForm::mCommonStartSignal, kGroupedOn,
     [](TMainForm& f, bool) {
         // The two start-signal items are the first grouped rows of this menu and share its
         // exclusive group. The mode items have their own group, since addModeItems makes a
         // separate one.
         f.console.proStart = false;
         saveSettings(f.console, f.ports);
     }},
    {kItem, "Светофор PRO Start", "mProStartSignal", &TMainForm::mProStartSignal, kGrouped,
     [](TMainForm& f, bool) {
         f.console.proStart = true;
         saveSettings(f.console, f.ports);
     }},
    {kItem, "Автостарт", "mAutoStart", &TMainForm::mAutoStart, kCheckable,
     [](TMainForm& f, bool on) {
         // Follows the item's new checked state, so a second click turns auto-start off again.
         f.console.autoStart = on;
         saveSettings(f.console, f.ports);
     }},
    {kItem, "Блокировка детектора (таймаут отсечки)", "mBlockTimeout", &TMainForm::mBlockTimeout, kPlain,
     [](TMainForm& f, bool) { f.mBlockTimeoutClick(); }},
    {kItem, "Развернуть табло", "mInvertScoreboard", &TMainForm::mInvertScoreboard, kCheckable,
     [](TMainForm& f, bool on) {
         // Stored as 1 or 0. After saving, the run is sent to the scoreboards again through the
         // ports.
         f.console.invertScoreboard = on ? 1 : 0;
         saveSettings(f.console, f.ports);
         f.ports.resendRunToScoreboards();
     }},
    {kItem, "Дистанция до датчика скорости", "menuSpeedTrapDist", &TMainForm::menuSpeedTrapDist, kPlain,
     [](TMainForm& f, bool) { askSpeedTrapDistance(f.console, f.ports, f.op); }},
    {kItem, "Таймер старта", "N23", &TMainForm::N23, kPlain,
     [](TMainForm&, bool) {
         // The window pointers are null before creation and after destruction, and then the item
         // does nothing.
         if (startTimerForm) bringWindowForward(*startTimerForm);
     }},

    {kMenu, "Участники"},
    {kItem, "Регистрация...", "mRegister", &TMainForm::mRegister, kPlain,
     [](TMainForm& f, bool) { f.mRegisterClick(); }},
    {kItem, "Итоги", "mResults", &TMainForm::mResults, kPlain,
     [](TMainForm&, bool) {
         if (RallyResults) bringWindowForward(*RallyResults);
     }},
    {kItem, "Итоги XLS", "XLS1", &TMainForm::XLS1, kPlain, [](TMainForm& f, bool) { f.commands.resultsXls(); }},
    {kItem, "Обновить классы", "mRefreshClasses", &TMainForm::mRefreshClasses, kPlain,
     [](TMainForm& f, bool) { refreshClasses(f.console, f.ports); }},
    {kItem, "Разбить на классы", "N12", &TMainForm::N12, kPlain, [](TMainForm& f, bool) { f.commands.classSplit(); }},

    {kMenu, "Настройки"},
    {kItem, "Табло", "N9", &TMainForm::N9, kPlain,
     [](TMainForm&, bool) {
         // Runs the scoreboard settings dialog modally, blocking here until it closes.
         if (fScoreboardConfig) fScoreboardConfig->exec();
     }},
    {kItem, "Печать двух полос", "mPrintBoth", &TMainForm::mPrintBoth, kCheckable,
     [](TMainForm& f, bool on) {
         f.console.printBoth = on;
         // Qt has already toggled mPrintBoth before triggered fires, so arrangePrintButtons reads
         // the new state.
         f.arrangePrintButtons();
         saveSettings(f.console, f.ports);
     }},

    {kMenu, "Окно"},
    {kItem, "Журнал", "mLogWindow", &TMainForm::mLogWindow, kPlain,
     [](TMainForm&, bool) {
         if (LogWindow) bringWindowForward(*LogWindow);
     }},
    {kItem, "Срабатывания", "mHitLogWindow", &TMainForm::mHitLogWindow, kPlain,
     [](TMainForm&, bool) {
         if (HitLog) bringWindowForward(*HitLog);
     }},
    {kItem, "Каналы", "N7", &TMainForm::N7, kPlain,
     [](TMainForm&, bool) {
         if (scanChannelsForm) bringWindowForward(*scanChannelsForm);
     }},
};

// The table must begin with a kMenu row, since items and separators are added to the current menu.
// Each kMenu row resets the group, so grouped items of different menus never share one.
void TMainForm::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");
    QMenu* menu = nullptr;
    QActionGroup* group = nullptr; // the grouped items of `menu`
    for (const MenuRow& row : kMenuRows) {
        switch (row.kind) {
        case kMenu:
            menu = bar->addMenu(u(row.caption));
            group = nullptr;
            break;
        case kItem: addMenuItem(menu, row, group); break;
        case kSeparator: menu->addSeparator(); break;
        case kModes: addModeItems(menu); break;
        }
    }
}

void TMainForm::addMenuItem(QMenu* menu, const MenuRow& row, QActionGroup*& group) {
    QAction* a = menu->addAction(u(row.caption));
    // Stores the action in the field the row names, for example mAutoStart.
    this->*row.field = a;
    a->setObjectName(row.name);
    if (row.check != kPlain) a->setCheckable(true);
    if (row.check == kGrouped || row.check == kGroupedOn) {
        // The group is created on the menu's first grouped item. QActionGroup is exclusive by
        // default, so checking one item unchecks the rest.
        if (!group) group = new QActionGroup(this);
        group->addAction(a);
        if (row.check == kGroupedOn) a->setChecked(true);
    }
    // Captures the function pointer by value rather than the row.
    connect(a, &QAction::triggered, this, [this, call = row.call](bool checked) { call(*this, checked); });
}

void TMainForm::addModeItems(QMenu* menu) {
    auto* modes = new QActionGroup(this);
    modes->setExclusive(true);
    for (const auto& m : kModeItems) {
        // A reference to the modeItems slot, so the assignment below fills the array that showMode
        // indexes.
        QAction*& a = modeItems[timingModeNumber(m.mode)];
        a = menu->addAction(u(m.caption));
        a->setObjectName(m.name);
        a->setCheckable(true);
        modes->addAction(a);
        unsigned value = timingModeNumber(m.mode);
        // The click checks the item itself and then selects the mode in the console; showMode
        // checks the item when the mode changes from elsewhere.
        connect(a, &QAction::triggered, this, [this, value] { selectMode(console, ports, value); });
    }
}

void TMainForm::buildControls() {
    auto* central = new QWidget(this);
    auto* root = new QHBoxLayout(central);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(6);
    root->addLayout(buildPageColumn(central), 1);

    // Right: start controls, search, grid commands, bracket options.
    auto* right = new QWidget(central);
    // Fixed at 250 pixels, so all extra width goes to the page column, which has stretch 1.
    right->setFixedWidth(250);
    auto* side = new QVBoxLayout(right);
    side->setContentsMargins(0, 0, 0, 0);
    buildStartLights(right, side);
    buildStartControls(right, side);
    buildSearchRow(right, side);
    buildGridCommands(right, side);
    buildBracketOptions(right, side);
    side->addStretch(1);

    eCntOnLane = new QLineEdit("0", right);
    eCntOnLane->setObjectName("eCntOnLane");
    eCntOnLane->hide();
    root->addWidget(right);
    setCentralWidget(central);

    buildTimers();
    // mPrintBoth starts unchecked, so at first only the left and right print buttons are visible.
    arrangePrintButtons();
}

// Left: what is wrong with the files of the hit path (hidden while all is well), the page
// control, the node panels.
QVBoxLayout* TMainForm::buildPageColumn(QWidget* central) {
    auto* left = new QVBoxLayout;
    // Stays hidden until showFileTrouble is given at least one line.
    lFileTrouble = new WrappedBanner(central);
    lFileTrouble->setObjectName("lFileTrouble");
    lFileTrouble->setStyleSheet("background: #b00020; color: white; font-weight: bold; padding: 4px;");
    lFileTrouble->hide();
    left->addWidget(lFileTrouble);
    DragPageControl = new QTabWidget(central);
    DragPageControl->setObjectName("DragPageControl");
    DragQualify = new QWidget;
    DragQualify->setObjectName("DragQualify");
    auto* page = new QVBoxLayout(DragQualify);
    page->setContentsMargins(0, 0, 0, 0);
    // The run grid and the lap panel share one page; showMode decides which of the two is visible.
    DragStringGrid = new DragGridWidget(dragRuns, DragQualify);
    page->addWidget(DragStringGrid);

    SingleLanePanel = new LapGridPanel(lapTiming, *this, DragQualify);
    // The panel's grid and channel list are also kept in fields of this window.
    SingleLaneGrid = SingleLanePanel->SingleLaneGrid;
    lvChannel = SingleLanePanel->lvChannel;
    page->addWidget(SingleLanePanel);
    // Hidden until a single-lane mode is shown.
    SingleLanePanel->hide();
    DragPageControl->addTab(DragQualify, u("Заезды"));
    left->addWidget(DragPageControl, 1);

    systemPanelHost = new QWidget(central);
    systemPanelHost->setObjectName("systemPanelHost");
    // Its layout starts empty; the minimum height of 130 keeps room in the column for widgets
    // added later.
    systemPanelHost->setMinimumHeight(130);
    auto* systemLayout = new QHBoxLayout(systemPanelHost);
    systemLayout->setContentsMargins(0, 0, 0, 0);
    left->addWidget(systemPanelHost);
    return left;
}

// The start lights, the start signal and its brightness, and the racer at the start.
void TMainForm::buildStartLights(QWidget* right, QVBoxLayout* side) {
    auto* lights = new QHBoxLayout;
    startLightsHost = new QWidget(right);
    startLightsHost->setObjectName("startLightsHost");
    // The host gets an empty layout and a minimum size of 120 by 150, so it holds its place among
    // the side controls.
    startLightsHost->setMinimumSize(120, 150);
    auto* lightsLayout = new QHBoxLayout(startLightsHost);
    lightsLayout->setContentsMargins(0, 0, 0, 0);
    lights->addWidget(startLightsHost, 1);
    auto* signalColumn = new QVBoxLayout;
    StartSignalLed = new QLabel(right);
    StartSignalLed->setObjectName("StartSignalLed");
    StartSignalLed->setFixedSize(22, 22);
    StartSignalLed->setStyleSheet("background: #404040; border-radius: 11px;");
    signalColumn->addWidget(StartSignalLed, 0, Qt::AlignHCenter);
    sBrightness = new QSlider(Qt::Vertical, right);
    sBrightness->setObjectName("sBrightness");
    // The value runs from 1 to 20; inverted appearance swaps the ends at which the minimum and
    // maximum sit. Every value change, whether by mouse, keyboard or setValue, is passed to
    // commands.brightness.
    sBrightness->setRange(1, 20);
    sBrightness->setInvertedAppearance(true);
    connect(sBrightness, &QSlider::valueChanged, this, [this](int v) { commands.brightness(v); });
    signalColumn->addWidget(sBrightness, 1, Qt::AlignHCenter);
    lights->addLayout(signalColumn);
    side->addLayout(lights);

    auto* atStart = new QHBoxLayout;
    atStart->addWidget(new QLabel(u("На старте:"), right));
    lNumAtStart = new QLabel("--", right);
    lNumAtStart->setObjectName("lNumAtStart");
    QFont big = lNumAtStart->font();
    big.setPointSize(14);
    big.setBold(true);
    lNumAtStart->setFont(big);
    atStart->addWidget(lNumAtStart, 1);
    side->addLayout(atStart);
}

// The run mode and the start buttons.
void TMainForm::buildStartControls(QWidget* right, QVBoxLayout* side) {
    rgModeSelect = new QGroupBox(right);
    rgModeSelect->setObjectName("rgModeSelect");
    auto* modeLayout = new QVBoxLayout(rgModeSelect);
    modeLayout->setContentsMargins(4, 2, 4, 2);
    const char* runModes[] = {"Квалификация", "Тренировка", "Финал"};
    // The three radio buttons share the group box as parent, which makes them mutually exclusive;
    // the first is checked at start.
    for (int i = 0; i < 3; ++i) {
        rgModeItems[i] = new QRadioButton(u(runModes[i]), rgModeSelect);
        modeLayout->addWidget(rgModeItems[i]);
    }
    rgModeItems[0]->setChecked(true);
    side->addWidget(rgModeSelect);

    startbutton = new QPushButton(u("СТАРТ"), right);
    startbutton->setObjectName("startbutton");
    startbutton->setMinimumHeight(48);
    QFont startFont = startbutton->font();
    startFont.setPointSize(14);
    startFont.setBold(true);
    startbutton->setFont(startFont);
    // Passes the modifier bits of the click; for example, Shift and Ctrl held together give
    // START_MOD_SHIFT | START_MOD_CTRL.
    connect(startbutton, &QPushButton::clicked, this, [this] { this->commands.start(clickModifiers()); });
    side->addWidget(startbutton);
    auto* nextRow = new QHBoxLayout;
    bNextDrag = new QPushButton(u("СЛЕД. СТАРТ"), right);
    bNextDrag->setObjectName("bNextDrag");
    bNextDrag->setMinimumHeight(32);
    connect(bNextDrag, &QPushButton::clicked, this, [this] { this->commands.next(); });
    nextRow->addWidget(bNextDrag, 2);
    // Checkable. clicked fires only on user clicks, so the port's releaseBlockSt can uncheck the
    // button without running blockStart.
    bBlockSt = new QToolButton(right);
    bBlockSt->setObjectName("bBlockSt");
    bBlockSt->setText("Block ST");
    bBlockSt->setCheckable(true);
    bBlockSt->setMinimumHeight(32);
    connect(bBlockSt, &QToolButton::clicked, this, [this] { this->commands.blockStart(); });
    nextRow->addWidget(bBlockSt, 1);
    side->addLayout(nextRow);
    sSpeedButton1 = new QPushButton(u("Сброс табло"), right);
    sSpeedButton1->setObjectName("sSpeedButton1");
    // The reset also receives the Shift/Alt/Ctrl bits of the click.
    connect(sSpeedButton1, &QPushButton::clicked, this, [this] { this->commands.resetScoreboards(clickModifiers()); });
    side->addWidget(sSpeedButton1);
}

void TMainForm::buildSearchRow(QWidget* right, QVBoxLayout* side) {
    auto* search = new QHBoxLayout;
    eSearchText = new QLineEdit(right);
    eSearchText->setObjectName("eSearchText");
    eSearchText->setPlaceholderText(u("Номер"));
    bSearchPrev = new QPushButton("<", right);
    bSearchPrev->setObjectName("bSearchPrev");
    bSearchNext = new QPushButton(">", right);
    bSearchNext->setObjectName("bSearchNext");
    for (auto* b : {bSearchPrev, bSearchNext}) b->setFixedWidth(32);
    // The argument is the search direction: -1 searches backwards and 1 forwards.
    connect(bSearchPrev, &QPushButton::clicked, this, [this] { commands.search(-1); });
    connect(bSearchNext, &QPushButton::clicked, this, [this] { commands.search(1); });
    search->addWidget(eSearchText, 1);
    search->addWidget(bSearchPrev);
    search->addWidget(bSearchNext);
    side->addLayout(search);
}

// Penalty and delete, and the timeslip prints.
void TMainForm::buildGridCommands(QWidget* right, QVBoxLayout* side) {
    auto* commandRow = new QHBoxLayout;
    sbSetPenalty = toolButton(right, "sbSetPenalty", "ШТРАФ");
    SpeedButton1 = toolButton(right, "SpeedButton1", "УДАЛИТЬ");
    connect(sbSetPenalty, &QToolButton::clicked, this, [this] { this->commands.setPenalty(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { this->commands.deleteItem(); });
    commandRow->addWidget(sbSetPenalty);
    commandRow->addWidget(SpeedButton1);
    side->addLayout(commandRow);
    auto* prints = new QHBoxLayout;
    sbPrintLeft = toolButton(right, "sbPrintLeft", "ЧЕК Л");
    sbPrintRight = toolButton(right, "sbPrintRight", "ЧЕК П");
    sbPrintBoth = toolButton(right, "sbPrintBoth", "ЧЕК");
    // The lane argument is 0 for left, 1 for right and -1 for both.
    connect(sbPrintLeft, &QToolButton::clicked, this, [this] { commands.printTimeslip(0); });
    connect(sbPrintRight, &QToolButton::clicked, this, [this] { commands.printTimeslip(1); });
    connect(sbPrintBoth, &QToolButton::clicked, this, [this] { commands.printTimeslip(-1); });
    prints->addWidget(sbPrintLeft);
    prints->addWidget(sbPrintRight);
    prints->addWidget(sbPrintBoth);
    side->addLayout(prints);
}

// The bracket type, the way a bracket is made and the button that makes it.
void TMainForm::buildBracketOptions(QWidget* right, QVBoxLayout* side) {
    side->addWidget(new QLabel(u("Вариант финальной сетки"), right));
    cbBracketType = new QComboBox(right);
    cbBracketType->setObjectName("cbBracketType");
    for (const std::string& t : bracketTypeCaptions()) cbBracketType->addItem(QString::fromStdString(t));
    // No bracket type is selected until settingsChanged sets one. These initial indices are set
    // before the save handlers are connected, so building the window saves nothing.
    cbBracketType->setCurrentIndex(-1);
    side->addWidget(cbBracketType);
    side->addWidget(new QLabel(u("Способ формирования сетки"), right));
    auto* genRow = new QHBoxLayout;
    cbGenerationMethod = new QComboBox(right);
    cbGenerationMethod->setObjectName("cbGenerationMethod");
    for (const char* t : {"Квалификация", "Жребий (случайный порядок)", "Вручную"}) cbGenerationMethod->addItem(u(t));
    cbGenerationMethod->setCurrentIndex(0);
    genRow->addWidget(cbGenerationMethod, 1);
    sbGenerateBracket = toolButton(right, "sbGenerateBracket", "Создать\nсетку");
    sbGenerateBracket->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    sbGenerateBracket->setMinimumHeight(40);
    connect(sbGenerateBracket, &QToolButton::clicked, this, [this] { this->commands.generateBracket(); });
    side->addLayout(genRow);
    side->addWidget(sbGenerateBracket, 0, Qt::AlignRight);
    connect(cbBracketType, &QComboBox::currentIndexChanged, this, [this](int index) {
        // While settingsChanged is copying the console's values in, the index changes it causes
        // must not be written back and saved.
        if (applyingSettings_) return;
        console.bracketType = index;
        saveSettings(console, ports);
    });
    connect(cbGenerationMethod, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (applyingSettings_) return;
        console.bracketGenMethod = index;
        saveSettings(console, ports);
    });
}

void TMainForm::buildTimers() {
    SysTimer = new QTimer(this);
    SysTimer->setObjectName("SysTimer");
    // Ticks every 10 ms once FormCreate starts it; the second timer ticks every 1000 ms.
    SysTimer->setInterval(10);
    connect(SysTimer, &QTimer::timeout, this, [this] { this->commands.sysTimer(); });
    _1SecTimer = new QTimer(this);
    _1SecTimer->setObjectName("_1SecTimer");
    _1SecTimer->setInterval(1000);
    connect(_1SecTimer, &QTimer::timeout, this, [this] { this->commands.secondTimer(); });
}

// Joins the lines with newlines. An empty vector clears the text and hides the banner; any line
// shows it.
void TMainForm::showFileTrouble(const std::vector<std::string>& lines) {
    QString text;
    for (const std::string& line : lines) {
        if (!text.isEmpty()) text += '\n';
        text += QString::fromStdString(line);
    }
    lFileTrouble->setText(text);
    lFileTrouble->setVisible(!lines.empty());
}

void TMainForm::setCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

void TMainForm::showMode(unsigned mode) {
    // A mode number beyond the mode slots is ignored.
    if (mode >= modeItems.size()) return;
    modeItems[mode]->setChecked(true);
    // A single-lane mode shows the lap panel and hides the run grid, and the other modes do the
    // reverse.
    bool single = isSingleLaneMode(mode);
    SingleLanePanel->setVisible(single);
    DragStringGrid->setVisible(!single);
}

void TMainForm::settingsChanged(bool arrange) {
    const Console& c = console;
    // QAction::setChecked emits toggled, not triggered, so the menu handlers do not run below;
    // only the two combo handlers need this flag.
    applyingSettings_ = true;
    (c.proStart ? mProStartSignal : mCommonStartSignal)->setChecked(true);
    mAutoStart->setChecked(c.autoStart);
    mPrintBoth->setChecked(c.printBoth);
    mInvertScoreboard->setChecked(c.invertScoreboard != 0);
    cbBracketType->setCurrentIndex(c.bracketType);
    cbGenerationMethod->setCurrentIndex(c.bracketGenMethod);
    menuSpeedTrapDist->setText(QString::fromStdString(speedTrapCaption(c)));
    applyingSettings_ = false;
    // A caller passing false leaves the print buttons as they are.
    if (arrange) arrangePrintButtons();
}

void TMainForm::arrangePrintButtons() {
    bool both = mPrintBoth->isChecked();
    sbPrintBoth->setVisible(both);
    sbPrintLeft->setVisible(!both);
    sbPrintRight->setVisible(!both);
}

void TMainForm::setupGrids() {
    QFont gridFont(u("Tahoma"));
    gridFont.setPointSize(10);
    SingleLanePanel->SingleLaneGrid->setupColumns(gridFont);

    // The run grid's columns follow its width from now on; it is never narrower than a
    // run's rows, and the window's minimum follows from it.
    DragStringGrid->setFont(gridFont);
    // The grid is never narrower than one run's rows. The window's minimum is then the larger of
    // 1024 and the layout's hint: a hint of 1180 gives 1180, and a hint of 900 gives 1024.
    DragStringGrid->setMinimumWidth(DragStringGrid->wholeRunWidth());
    setMinimumWidth(std::max(kDesignMinimumWidth, minimumSizeHint().width()));
}

void TMainForm::setEditingNumber(bool editing) { console.editingNumber = editing; }
void TMainForm::undeleteRuns() { dragRuns.undeleteRuns(); }
void TMainForm::deleteAllRuns() { dragRuns.deleteRunOrHit(1); }

void TMainForm::moveToScreenOrigin() {
    // Without a primary screen the window is not moved.
    if (QScreen* screen = QGuiApplication::primaryScreen()) openAtScreenOrigin(*this, screen->availableGeometry());
}

void TMainForm::afterShow() {
    // In a single-lane mode the lap grid takes the keyboard focus; the scoreboard settings are
    // then copied in either mode.
    if (isSingleLaneMode(console.raceMode)) SingleLaneGrid->setFocus();
    commands.copyToScoreboardSettings();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // Non-key events, and every event once closing has begun, go to the base filter untouched.
    if (event->type() != QEvent::KeyPress || closing_) return QMainWindow::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return QMainWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Auto-repeat presses are passed on, so holding a key sends one start key only.
    if (key->isAutoRepeat()) return QMainWindow::eventFilter(watched, event);
    std::optional<StartKey> k;
    switch (key->key()) {
    case Qt::Key_Return:
    // Return and the keypad Enter both map to the same start key.
    case Qt::Key_Enter: k = StartKey::Enter; break;
    case Qt::Key_F4: k = StartKey::F4; break;
    case Qt::Key_F5: k = StartKey::F5; break;
    case Qt::Key_F8: k = StartKey::F8; break;
    case Qt::Key_F9: k = StartKey::F9; break;
    case Qt::Key_F12: k = StartKey::F12; break;
    default: break;
    }
    if (!k) return QMainWindow::eventFilter(watched, event);
    const bool ctrl = (key->modifiers() & Qt::ControlModifier) != 0;
    // Every key of this window's controls. From a question in front (a box, a prompt, the
    // lane choice) only START and NEXT, which wait for its answer like every other press:
    // its Enter, Escape and the rest are the question's.
    const QWidget* window = widget->window();
    // Keys of this window are always candidates. Keys in another window count only when that
    // window is modal, the key is a start or next key, and a question is open; keys in a non-modal
    // window are never taken.
    const bool ours = window == this || (window->isModal() && isStartOrNextKey(*k, ctrl) && commands.questionOpen());
    // The press is consumed only when startKey handles it; otherwise it goes on to its target.
    if (ours && commands.startKey(*k, ctrl)) return true;
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window;
    // only shows made by the program reach windowShown.
    if (!event->spontaneous()) commands.windowShown();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // On the first close the timers stop and windowClosing runs before the base handler, and
    // closed runs after it. The flag then also stops the key filter and the message dispatch, and
    // any later close only accepts.
    if (!closing_) {
        closing_ = true;
        SysTimer->stop();
        _1SecTimer->stop();
        commands.windowClosing();
        event->accept();
        QMainWindow::closeEvent(event);
        commands.closed();
        return;
    }
    event->accept();
    QMainWindow::closeEvent(event);
}

void TMainForm::dispatchMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (closing_) return; // its target may be gone
    ConsolePorts& p = ports;
    switch (message) {
    // Unknown message numbers fall to the default and are ignored.
    case WM_SCOREBOARD_EVENT: p.onScoreboardEvent(wParam, lParam); break;
    case WM_EXCHANGE_DATA: p.onExchangeData(wParam, lParam); break;
    default: break;
    }
}

void TMainForm::mBlockTimeoutClick() {
    if (!SetTimeoutsForm) return;
    // The current timeouts are written into the dialog's labels before it opens and read back only
    // when it is accepted; a rejected dialog changes nothing.
    TimeoutTexts texts = timeoutTexts(console);
    SetTimeoutsForm->lBlockTimeout->setText(QString::fromStdString(texts.repeat));
    SetTimeoutsForm->lDetectTimeout->setText(QString::fromStdString(texts.detector));
    SetTimeoutsForm->lBlockFinish->setText(QString::fromStdString(texts.blockFinish));
    if (SetTimeoutsForm->exec() != QDialog::Accepted) return;
    applyTimeoutTexts(console, ports,
                      {SetTimeoutsForm->lBlockTimeout->text().toStdString(),
                       SetTimeoutsForm->lDetectTimeout->text().toStdString(),
                       SetTimeoutsForm->lBlockFinish->text().toStdString()});
}

void TMainForm::mOpenEventClick() {
    QString root = QString::fromStdString(challengesFolder().string());
    QString folder;
    {
        // A question like any other: START and NEXT wait until the folder is chosen.
        const QuestionScope open(op, "Открыть мероприятие");
        folder = QFileDialog::getExistingDirectory(this, u("Открыть мероприятие"), root, QFileDialog::ShowDirsOnly);
    }
    // An empty folder means the dialog was cancelled. The method also returns if a close was
    // requested while the dialog was open.
    if (folder.isEmpty() || op.closeAsked()) return;
    openEvent(console, ports, std::filesystem::path(folder.toStdString()), op);
}

// Forwards to the commands, which handle registration.
void TMainForm::mRegisterClick() { commands.registration(); }

} // namespace velmaro::ui
