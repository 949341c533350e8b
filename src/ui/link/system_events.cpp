#include "ui/link/system_events.h"

#include <QEventLoop>
#include <QLabel>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

#include "core/app/console.h"
#include "core/intake/hit_intake.h"
#include "core/intake/hit_replay.h"
#include "core/platform/operator.h"
#include "core/platform/timing_mode.h"
#include "ui/link/start_light_tree.h"

namespace velmaro::ui {

QString racerAtStartText(int number) { return number == 0 ? QStringLiteral("--") : QString::number(number); }

SystemEventHandler::SystemEventHandler(SystemEventLink& link, SystemEventHost& host, Operator& op, StartLightTree* tree,
                                       QLabel* numAtStart, HitIntake& intake, HitProcessor processHit)
    : link_(link), host_(host), op_(op), tree_(tree), numAtStart_(numAtStart), intake_(intake),
      processHit_(std::move(processHit)) {
    if (!processHit_) throw std::invalid_argument("SystemEventHandler needs the hit intake's processHit");
    chanceTimer_.setSingleShot(true);
    QObject::connect(&chanceTimer_, &QTimer::timeout, &continuation_, [this] { giveIntakeAChance(); });
}

// For as long as the intake's wait has left (the intake's own clock says when it is up),
// and no longer than kLeftOutRetry while hits wait for their hitlog.txt; stopped when
// neither.
void SystemEventHandler::armChanceTimer() {
    using namespace std::chrono;
    milliseconds left = milliseconds::max();
    if (intake_.tailWaiting()) left = std::min(ceil<milliseconds>(intake_.tailWaitLeft()), tailTimerLimit_);
    if (intake_.writeWaiting()) left = std::min<milliseconds>(left, kLeftOutRetry);
    if (left == milliseconds::max()) {
        chanceTimer_.stop();
        return;
    }
    chanceTimer_.start(static_cast<int>(std::min(left, milliseconds(std::numeric_limits<int>::max())).count()));
}

// An empty batch: its close writes what hitlog.txt waits for (a rewrite whose wait is up, a
// write that failed, records left out for their files), and the link hears what is logged.
// A slice running or still to come, or a change of event under way, gives the intake its
// chance itself (the slice's end and releaseSlices set the timer again).
void SystemEventHandler::giveIntakeAChance() {
    if (inSlice_ || held_ > 0 || sliceQueued_) return;
    { HitBatch chance(intake_); }
    tellLinkLogged();
    armChanceTimer();
}

void SystemEventHandler::tellLinkLogged() {
    if (intake_.hitLogSaved()) {
        link_.hitsLogged({});
        return;
    }
    // Only the lines of hits some hitlog.txt lacks stay, once letting the rest go pays.
    if (!link_.journalOutgrows(intake_.unloggedCount())) return;
    if (const auto keep = intake_.unloggedHits(); keep && !keep->empty()) link_.hitsLogged(*keep);
}

void SystemEventHandler::onSystemEvent(int code, std::uint32_t wParam) {
    switch (code) {
    case SE_NEW_HITS: takeNewHits(); break;
    case SE_START_GIVEN: host_.showStartGiven(); break;
    case SE_AUTOSTART_ABORTED:
        if (!op_.askYesNo(kAutoStartAbortedText, kAutoStartAbortedCaption, Operator::Icon::Warning)) {
            host_.setStartArmed(false);
            link_.disarmAutoStart();
        }
        // Yes: the automatic start re-arms itself once the lanes are clear.
        break;
    case SE_START_RESENT: host_.releaseBlockSt(); break;
    case SE_START_LIGHTS:
        if (tree_) tree_->showStartLights(static_cast<std::uint16_t>(wParam & 0xFFFFu));
        break;
    case SE_CHANNEL_LEVELS: host_.setChannelLevels(link_.channelLevels()); break;
    case SE_TAG_AT_START: tagAtStart(wParam); break;
    case SE_JOURNAL_FAILING: trouble_.journalFailing(std::strerror(static_cast<int>(wParam))); break;
    case SE_JOURNAL_WRITING:
        // The disk takes lines again (room came back, say): hitlog.txt gets what it waits
        // for now, not at the next new hit (the nodes' copies of the hits it lacks are
        // repeats, which bring none).
        trouble_.journalWriting();
        giveIntakeAChance();
        break;
    case SE_HITS_ON_DISK: giveIntakeAChance(); break;
    default: break;
    }
}

void SystemEventHandler::takeNewHits() {
    // A slice running further up the stack (inside the batch's writes) or a queued one
    // takes these hits too.
    if (inSlice_ || sliceQueued_) return;
    runSlice();
}

void SystemEventHandler::replayQueued() {
    if (intake_.replayPending()) queueSlice();
}

bool SystemEventHandler::replaying() const { return intake_.replayPending(); }

void SystemEventHandler::finishReplay() {
    if (intake_.replayPending()) {
        if (inSlice_ || held_ > 0) {
            // No slice may run here (this is inside one, or inside an event change): at once.
            intake_.replayRest();
        } else {
            // Slice by slice; between them the event loop runs timers, repaints and the
            // link's events, and keeps the official's input until the replay is in.
            QEventLoop loop;
            while (intake_.replayPending()) {
                runSlice();
                loop.processEvents(QEventLoop::ExcludeUserInputEvents);
            }
        }
    }
    // The last slice may have put the rewrite of hitlog.txt off for the link's hits: the
    // event is being left, so the file is written now.
    intake_.endTailWait();
}

void SystemEventHandler::dropReplay() { intake_.dropReplay(); }

void SystemEventHandler::releaseSlices() {
    if (held_ == 0 || --held_ > 0) return;
    // The load may have written what the journal kept (left-out records in their file).
    tellLinkLogged();
    if (intake_.replayPending() || link_.hitCount() > 0) queueSlice();
    armChanceTimer(); // a wait the hold let pass may be up
}

void SystemEventHandler::notice(const std::string& text, const std::string& caption, Operator::Icon icon) {
    if (noticeOpen_) {
        std::string line = text;
        std::replace(line.begin(), line.end(), '\n', ' ');
        op_.log(line);
        return;
    }
    noticeOpen_ = true;
    struct Closed {
        bool& open;
        ~Closed() { open = false; }
    } closed{noticeOpen_};
    op_.message(text, caption, icon);
}

void SystemEventHandler::sliceFailed(const std::string& what) {
    const std::string text = "Ошибка при приёме отметок: " + what;
    op_.log(text);
    trouble_.sliceFailed(text);
}

namespace {

// "узел 9, сигнал 0, 14.11.2023 22:13:20.001": the hit as the hit log window shows it.
std::string hitText(const TSignalHit& hit) {
    return "узел " + std::to_string(hit.node) + ", сигнал " + std::to_string(hit.signal) + ", " +
           hitLogTimeText(hit.time / 1000, static_cast<unsigned>(hit.time % 1000));
}

} // namespace

void SystemEventHandler::runSlice() {
    using clock = std::chrono::steady_clock;
    if (held_ > 0) return; // releaseSlices queues what waits
    inSlice_ = true;
    const auto deadline = clock::now() + sliceBudget_;
    bool took = false; // a hit was taken
    std::optional<std::string> failure;
    std::optional<TSignalHit> current; // the hit being taken
    struct Command {
        int signal;
        bool armedWhenTaken;
    };
    std::optional<Command> command; // the track's command the slice ended at
    try {
        HitBatch batch(intake_); // hitlog.txt and the mode's event file once, after the last hit
        // The journal's hits first: they are older than any the link has queued since.
        bool more = true;
        while (more && (current = intake_.nextReplayHit())) {
            took = true;
            intake_.replayNextHit();
            more = clock::now() < deadline;
        }
        // Until the queue is empty, or a command of the track.
        TSignalHit hit;
        while (more && link_.tryPopHit(hit)) {
            took = true;
            current = hit;
            const int signal = static_cast<int>(hit.signal);
            const THitRecord key = hitRecord(hit, 0);
            // A command acts once, for the hit taken now (the intake drops a hit it logged before).
            if (isTrackCommand(signal) && !intake_.hitExists(key.node, key.signal, key.seconds, key.milliseconds)) {
                command = Command{signal, host_.startArmed()};
                more = false;
            }
            processHit_(static_cast<int>(hit.node), signal, hit.time, HIT_FROM_DEVICE);
            if (signal == SIG_STAGE_LEFT || signal == SIG_STAGE_RIGHT || signal == SIG_STAGE_RELEASE) {
                if (host_.startArmed() || timingModeFrom(host_.raceMode()) == TimingMode::LapOneGate)
                    host_.releaseBlockSt();
            }
            if (!command) more = clock::now() < deadline;
        }
        current.reset();
    } catch (const std::exception& e) {
        failure = current ? "отметка (" + hitText(*current) + "): " + e.what() : std::string(e.what());
    } catch (...) {
        failure = current ? "отметка (" + hitText(*current) + "): неизвестная ошибка" : "неизвестная ошибка";
    }
    inSlice_ = false;
    // The batch has written what the slice took, the hit that failed included (the intake
    // logs a hit whatever its handling throws): the link hears it once hitlog.txt holds it.
    tellLinkLogged();
    // Queued before the command: the questions it opens run the event loop, and the next
    // slices go on inside them.
    if (intake_.replayPending() || link_.hitCount() > 0) queueSlice();
    armChanceTimer();
    if (!failure && took) trouble_.sliceClean();
    // The command before the error's message: a box's event loop runs the next slices, and
    // their commands must come after this one.
    if (command) runTrackCommand(command->signal, command->armedWhenTaken);
    if (failure) sliceFailed(*failure);
}

void SystemEventHandler::runTrackCommand(int signal, bool armedWhenTaken) {
    try {
        host_.trackCommand(signal, armedWhenTaken);
    } catch (const std::exception& e) {
        notice(std::string("Ошибка при выполнении команды с трассы: ") + e.what(), "Velmaro", Operator::Icon::Error);
    }
}

void SystemEventHandler::queueSlice() {
    if (sliceQueued_) return;
    sliceQueued_ = true;
    QMetaObject::invokeMethod(
        &continuation_,
        [this] {
            sliceQueued_ = false;
            if (!inSlice_) runSlice();
        },
        Qt::QueuedConnection);
}

void SystemEventHandler::tagAtStart(std::uint32_t wParam) {
    if ((wParam & 0xFFu) != NODE_START_READER) return;
    const int tag = static_cast<int>(wParam >> 8);
    const int number = host_.racerNumberByTag(tag);
    host_.setRacerAtStart(number);
    if (numAtStart_) numAtStart_->setText(racerAtStartText(number));
}

} // namespace velmaro::ui
