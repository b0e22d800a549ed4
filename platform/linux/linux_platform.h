// The Linux program's own loop around the platform seam: the terminal stands in for the main
// window, a timerfd for the window timer, a signalfd for the close box.
#pragma once

#include <string>

// Blocks SIGINT, SIGTERM and SIGHUP (they are read from the loop instead), ignores SIGPIPE (the
// shut-down must run even when no one reads the output any more), puts an interactive
// terminal into single-key mode so that q works without Enter, and sets the time scale (see
// ReadTimeScale). Call first.
void InitLinuxPlatform(unsigned timeScale);

// Runs the timer until q is pressed, a signal asks the program to end or QuitProgram is called.
// Returns the exit status: 0, or the one given to QuitProgram.
int RunEventLoop();

// Gives the terminal back as it was and ends the status line.
void FinishLinuxPlatform();

// The time scale of the whole program: the timer period and every sleep are divided by it.
// 1 (real time) unless TARVIK_TIME_SCALE holds a whole number from 1 to 50; the demo and the
// end-to-end tests use it to fly a flight faster. False with `error` when it is set but invalid.
bool ReadTimeScale(unsigned& scale, std::string& error);
