/*
 * Restores the Console's settings and window state to the same values its member initialisers
 * give, so any field added or changed in console.h needs the same change here.
 */
#include "core/app/console.h"

namespace velmaro {

void Console::resetToDefaults() {
    eventFolder.clear();
    eventName.clear();
    eventRefused.clear();
    namedEventRefused.clear();
    raceGuid.clear();
    raceMode = timingModeNumber(TimingMode::LapOneGate);
    racerAtStart = 0;
    sendRacersList = false;
    editingNumber = false;
    firstShow = true;
    // 200 ticks of 10 ms make two seconds.
    brightnessCountdown = 200;
    showLogo = 1;
    showDirtyTimeSB = 0;
    waitRacerTimeout = 180;
    invertScoreboard = 0;
    scoreboardBrightness = 16;
    speedTrapDistance = 20.0f;
    // Stored doubled, so the link is given 500.
    repeatTimeout = 1000;
    detectorTimeout = 2;
    blockFinishTimeout = 0;
    proStart = false;
    autoStart = false;
    printBoth = false;
    bracketType = -1;
    bracketGenMethod = 0;
    replayRunTarget = kDefaultReplayRunTarget;
    replayStepTarget = kDefaultReplayStepTarget;
}

} // namespace velmaro
