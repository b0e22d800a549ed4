// The monitor loop: the 200 ms tick that drives the whole program, and the small services it
// owns (program folder, path builder, bounded formatter).
#pragma once

#include <cstddef>
#include <cstdint>

struct MonitorState;

constexpr std::size_t PathBufferSize = 260;
constexpr std::size_t TextBufferSize = 256;
constexpr unsigned MonitorTimerId = 1;
constexpr unsigned MonitorTimerPeriodMs = 200;

// Ticks run so far; the first tick is tick 1. Wraps modulo 2^32.
extern std::uint32_t tickCount;

// The program's folder with its trailing separator, narrow. Empty when the folder could not be
// found or does not fit: every path built from it is then refused (see BuildPath).
extern char programDir[PathBufferSize];

// The one shared result buffer of BuildPath.
extern char pathBuffer[PathBufferSize];

// Re-entry guard of the timer callback.
extern bool tickRunning;

// Fills programDir from the executable's own path.
void InitProgramDir();

// Joins first, second and third into pathBuffer and returns it. Returns null, with pathBuffer
// empty, when programDir is unknown (first is an empty programDir) or the path does not fit in
// 260 bytes: a path cut short would name another file.
const char* BuildPath(const char* first, const char* second, const char* third);

// printf-style formatting into a caller's buffer of TextBufferSize bytes.
void FormatText(char* buffer, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The timer callback: runs one MonitorTick unless a tick is already running.
void MonitorTimerProc(void* window, unsigned message, std::uintptr_t timerId, unsigned long time);

// One tick: count, sample and step the phase machine on the phase's cadence, play the callout
// due on this tick.
void MonitorTick(MonitorState& state);

// The start-up of the monitor, run once the main window exists: program folder, settings, link
// to the simulator, status line, timer. Returns the timer's identifier.
std::uintptr_t StartMonitor();

// The shut-down of the monitor when the main window is destroyed: timer stopped, link closed.
void StopMonitor(std::uintptr_t timerId);

// Puts every program-wide object back as it is at program start (link closed), so that a test
// or a replay run starts from a clean state.
void ResetProgramState();
