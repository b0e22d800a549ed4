#include "app/monitor.h"

#include <string>

#include "advisory/advisory_state.h"
#include "base/program.h"
#include "base/settings.h"
#include "callouts/callout_settings.h"
#include "callouts/callouts.h"
#include "callouts/whole_phrases.h"
#include "platform/platform.h"
#include "runways/runway_list.h"
#include "simlink/aircraft_sample.h"
#include "simlink/flight_recorder.h"
#include "simlink/fsuipc_client.h"

bool tickRunning = false;
std::function<void(CalloutId id)> onCalloutTurnedOff;

namespace {

// The simulator has gone: what the next one is connected to is a new flight. Everything of the
// old flight is forgotten, and the samples connect once a second as at start.
void StartOverWithoutSimulator(MonitorState& state) {
    StopFlightRecorder();
    ResetFlightState(state);
    if (state.settings.RecordFlights) {
        StartFlightRecorderAtFirstSample(calloutSettings.lines);
    }
}

// Plays a callout whose tick has come, unless it is turned off.
void PlayDueCallout(const MonitorState& state, CalloutId id) {
    if (calloutSettings.turnedOff[static_cast<std::size_t>(id)]) {
        if (onCalloutTurnedOff) {
            onCalloutTurnedOff(id);
        }
    } else if (const char* path = CalloutSoundPath(id)) {
        // Without a complete path the callout is not requested at all.
        if (state.settings.PlaySoundsLocally) {
            // First: a slow link does not hold the sound back.
            PlaySoundFile(path, calloutSettings.volumePercent);
        }
        PlayCallout(path, id);
    }
}

}  // namespace

void MonitorTimerProc(void*, unsigned, std::uintptr_t, unsigned long) {
    if (tickRunning) {
        return;  // a modal window opened inside a tick is delivering timer messages
    }
    tickRunning = true;
    MonitorTick(EnsureMonitorState());
    tickRunning = false;
}

void MonitorTick(MonitorState& state) {
    ++tickCount;
    std::uint32_t divisor = 5;  // 1 s on the ground and on the way down to final
    if (state.phase == PhaseAirborne) {
        divisor = 25;
    } else if (state.phase == PhaseFinal) {
        divisor = 1;
    }
    if (tickCount % divisor == 0) {
        const bool wasConnected = linkConnected;
        SampleAircraftState();
        if (wasConnected && !linkConnected) {
            StartOverWithoutSimulator(state);
        }
        UpdatePhase(state);
        PlatformSleep(1);
    }
    if (calloutSettings.wholePhrases) {
        for (const CalloutId id : PhraseCalloutsDue()) {
            PlayDueCallout(state, id);
        }
        return;
    }
    if (CalloutQueue.empty()) {
        return;
    }
    const auto due = CalloutQueue.find(tickCount);
    if (due == CalloutQueue.end()) {
        return;
    }
    PlayDueCallout(state, due->second);
    CalloutQueue.erase(due);
}

std::uintptr_t StartMonitor() {
    InitProgramDir();
    LoadSettings();
    LoadCalloutSettings();
    std::wstring linkText = L"Waiting for connection with FS...";
    SetStatusText(linkText);
    simLink.Open();
    if (simLink.m_resultCode == ResultOk) {
        linkConnected = true;
        linkText = L"Connected with FS!";
        SetStatusText(linkText);
        if (FollowAircraftTitle(true)) {
            linkText = TellAircraftSettings();
        }
    }
    // What is wrong in the sections of the callouts and of the aircraft is said once, beside the
    // link's state.
    std::string notices = CalloutNoticeText();
    for (const std::string& notice : aircraftSettings.notices) {
        notices += (notices.empty() ? "Tarvik.ini: " : "; ") + notice;
    }
    if (!notices.empty()) {
        SetStatusText(linkText + L" " + NarrowToWide(notices));
    }
    if (EnsureMonitorState().settings.RecordFlights) {
        StartFlightRecorder(calloutSettings.lines);
    }
    return PlatformSetTimer(MonitorTimerId, MonitorTimerPeriodMs, MonitorTimerProc);
}

void StopMonitor(std::uintptr_t timerId) {
    PlatformKillTimer(timerId);  // before the link closes: no tick runs on a closed link
    simLink.Close();
    linkConnected = false;
    StopFlightRecorder();
}

void ResetFlightState(MonitorState& state) {
    state = MonitorState{.settings = state.settings};
    ClearCallouts();
    advisoryState = AdvisoryState{};
    RunwayList.clear();
    aircraftState = AircraftState{};
}

void ResetProgramState() {
    StopFlightRecorder();  // first: its last line carries the tick
    tickCount = 0;
    programDir[0] = '\0';
    fileFolders = {};
    pathBuffer[0] = '\0';
    tickRunning = false;
    ResetFlightState(EnsureMonitorState());
    monitorState.reset();  // the settings too: read again at the next start
    linkConnected = false;
    failedSamplesInARow = 0;
    simLink.Close();
    simLink = CFSUIPC{};
    ResetBufferNameCounter();
    flightRecordingAllowed = true;
    calloutSettings = CalloutSettings{};
    aircraftSettings = AircraftSettings{};
    onCalloutTurnedOff = nullptr;
    phraseQueue = PhraseQueue{};
    onPhraseNote = nullptr;
}
