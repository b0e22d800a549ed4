// The monitor loop: the 200 ms tick that drives the whole program. The services it shares with
// the subsystems (tick count, program folder, path builder, formatter) are in base/program.h.
#pragma once

#include <cstdint>
#include <functional>

#include "callouts/callouts.h"

struct MonitorState;

constexpr unsigned MonitorTimerId = 1;
constexpr unsigned MonitorTimerPeriodMs = 200;

// Re-entry guard of the timer callback.
extern bool tickRunning;

// Told of each callout that falls due while turned off in the settings, as it leaves the queue
// unrequested and unplayed (the replay shows them); may be empty.
extern std::function<void(CalloutId id)> onCalloutTurnedOff;

// The timer callback: runs one MonitorTick unless a tick is already running.
void MonitorTimerProc(void* window, unsigned message, std::uintptr_t timerId, unsigned long time);

// One tick: count, sample and step the phase machine on the phase's cadence, play the callout
// due on this tick (unless it is turned off).
void MonitorTick(MonitorState& state);

// The start-up of the monitor, run once the main window exists: program folder, settings, link
// to the simulator, status line (with what is wrong in the settings of the callouts, if
// anything), timer. Returns the timer's identifier.
std::uintptr_t StartMonitor();

// The shut-down of the monitor when the main window is destroyed: timer stopped, link closed.
void StopMonitor(std::uintptr_t timerId);

// Forgets the flight: the phase back to start-up, no runways, no callouts waiting, nothing said
// yet, no landing report, the aircraft state as at program start. The settings, the program
// folder, the tick count and the link stay. Run when the simulator has been lost, so that the
// next one starts a new flight.
void ResetFlightState(MonitorState& state);

// Puts every program-wide object back as it is at program start (link closed), so that a test
// or a replay run starts from a clean state.
void ResetProgramState();
