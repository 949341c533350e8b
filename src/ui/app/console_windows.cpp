/*
 * Builds and tears down the console's top-level windows. createConsoleWindows first makes the port
 * objects through which the windows reach the console. It then makes the main window, runs the
 * caller's hook and the main window's FormCreate, and creates each remaining window, storing it in
 * its global pointer and appending it to gWindows. destroyConsoleWindows deletes gWindows from the
 * back, so the main window, added first, is deleted last. Only after that are the ports freed and
 * every global pointer nulled, so code that tests those pointers finds no window.
 */
#include "ui/app/console_windows.h"

#include <QToolButton>
#include <QWidget>

#include "core/app/console.h"
#include "core/link/node_link.h"
#include <memory>

#include "core/lap/lap_timing.h"
#include "ui/app/main_form.h"
#include "ui/app/results_host.h"
#include "ui/app/small_dialogs.h"
#include "ui/bracket/manual_bracket_order_dialog.h"
#include "ui/link/channel_scan_dialog.h"
#include "ui/link/hit_log_window.h"
#include "ui/link/link_dialog_ports.h"
#include "ui/link/scoreboard_settings_dialog.h"
#include "ui/registration/check_classes_form.h"
#include "ui/registration/drag_results_form.h"
#include "ui/registration/edit_class_form.h"
#include "ui/registration/edit_personal_data_form.h"
#include "ui/registration/fail_racer_form.h"
#include "ui/registration/reg_form.h"
#include "ui/results/rally_results.h"

namespace velmaro::ui {
namespace {

// The hit log window on the running console: the main window's Block ST button, the node
// link's socket and the replay targets (the defaults until the settings keep them).
class ConsoleHitLogPort final : public HitLogPort {
public:
    // Keeps references only, so the console, the link and the commands must outlive the port.
    ConsoleHitLogPort(Console& console, NodeLink& link, MainFormCommands& commands)
        : console_(console), link_(link), commands_(commands) {}
    void releaseBlockSt() override {
        // MainForm is null before creation and after destruction. setChecked changes the button's
        // state without emitting clicked, so commands.blockStart is not run.
        if (MainForm && MainForm->bBlockSt) MainForm->bBlockSt->setChecked(false); // no click
    }
    void trackCommand(int signal) override { commands_.trackSignal(signal); }
    bool sendAsReceivedPacket(const TNodeMessage& message, const NodeAddress& to) override {
        return link_.sendAsReceivedPacket(message, to);
    }
    // Reads both targets from the console at call time, so a change in the console shows on the
    // next replay.
    HitReplayTargets replayTargets() const override { return {console_.replayRunTarget, console_.replayStepTarget}; }

private:
    Console& console_;
    NodeLink& link_;
    MainFormCommands& commands_;
};

// Every created window, in creation order. This is the list the create call returns and the
// destroy call empties.
QList<QWidget*> gWindows;
// What the windows reach of the console; they live as long as the windows.
std::unique_ptr<ConsoleResultsHost> gResultsHost;
std::unique_ptr<ConsoleHitLogPort> gHitLogPort;
// The link dialogs' ports over the console's link and scoreboard objects.
std::unique_ptr<ConsoleScoreboardSettingsPort> gScoreboardSettingsPort;
std::unique_ptr<ConsoleChannelScanPort> gChannelScanPort;

// Constructs T from the given arguments plus a null parent, stores it in the global pointer passed
// by reference and appends it to gWindows. The arguments are taken as lvalue references, so each
// must be an lvalue, such as registry or *gChannelScanPort.
template <class T, class... Args>
T* make(T*& global, Args&... args) {
    global = new T(args..., nullptr); // top-level, owned by the application (gWindows)
    gWindows.append(global);
    return global;
}

} // namespace

QList<QWidget*> createConsoleWindows(MainFormCommands& commands, LapTiming& lap, Console& console, ConsolePorts& ports,
                                     DragResults& results, TRegistry& registry, QuestionDesk& op, DragRuns& drag,
                                     NodeLink& link, const std::function<void(TMainForm&)>& beforeCreate) {
    // The ports come first because the windows built below keep references to them.
    gResultsHost = std::make_unique<ConsoleResultsHost>(lap, console, results, drag);
    gHitLogPort = std::make_unique<ConsoleHitLogPort>(console, link, commands);
    gScoreboardSettingsPort = std::make_unique<ConsoleScoreboardSettingsPort>(console, ports, drag, link);
    gChannelScanPort = std::make_unique<ConsoleChannelScanPort>(link);
    MainForm = new TMainForm(commands, lap, console, ports, op, drag, nullptr);
    gWindows.append(MainForm);
    // An empty std::function is skipped, so the default argument runs no hook.
    if (beforeCreate) beforeCreate(*MainForm);
    MainForm->FormCreate();
    make(RegForm, registry, op);
    make(EditPersonalDataForm, op);
    make(SelectClassForm);
    make(LogWindow);
    // Built by hand because it takes the results host together with the host's opener. It is
    // appended at once so that it keeps its place in the order.
    RallyResults = new TRallyResults(*gResultsHost, gResultsHost->opener, op, nullptr);
    gWindows.append(RallyResults);
    make(SelectLanesForm);
    make(CheckClassesForm);
    // Takes the hit-log port and the lap timing's intake with no parent argument, so make, which
    // always adds a parent, is not used.
    HitLog = new THitLog(*gHitLogPort, lap.intake());
    gWindows.append(HitLog);
    make(SetTimeoutsForm);
    make(fScoreboardConfig, *gScoreboardSettingsPort);
    make(failRacerForm);
    make(SetWinnerForm);
    make(DragResultsForm);
    make(EditClassForm, op);
    make(manualBracketOrderForm);
    make(scanChannelsForm, *gChannelScanPort);
    make(startTimerForm, commands);
    make(SetCommentsForm);
    // Returns a copy of the list; the global keeps its own for destruction.
    return gWindows;
}

void destroyConsoleWindows() {
    while (!gWindows.isEmpty()) delete gWindows.takeLast();
    // The ports are freed only after every window is gone, because the windows hold references to
    // them.
    gResultsHost.reset();
    gHitLogPort.reset();
    gScoreboardSettingsPort.reset();
    gChannelScanPort.reset();
    // Nulled so that checks such as "if (HitLog)" in the menu actions, or the MainForm test in
    // releaseBlockSt, see no window after shut-down.
    MainForm = nullptr;
    RegForm = nullptr;
    EditPersonalDataForm = nullptr;
    SelectClassForm = nullptr;
    LogWindow = nullptr;
    RallyResults = nullptr;
    SelectLanesForm = nullptr;
    CheckClassesForm = nullptr;
    HitLog = nullptr;
    SetTimeoutsForm = nullptr;
    fScoreboardConfig = nullptr;
    failRacerForm = nullptr;
    SetWinnerForm = nullptr;
    DragResultsForm = nullptr;
    EditClassForm = nullptr;
    manualBracketOrderForm = nullptr;
    scanChannelsForm = nullptr;
    startTimerForm = nullptr;
    SetCommentsForm = nullptr;
}

} // namespace velmaro::ui
