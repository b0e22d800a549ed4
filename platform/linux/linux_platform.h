// The Linux program's own loop around the platform seam: the terminal stands in for the main
// window, a timerfd for the window timer, a signalfd for the close box.
#pragma once

#include <string>

// Blocks SIGINT, SIGTERM and SIGHUP (they are read from the loop instead), ignores SIGPIPE (the
// shut-down must run even when no one reads the output any more), puts an interactive
// terminal into single-key mode so that q works without Enter. Call first.
void InitLinuxPlatform();

// Removes the shared buffers in /dev/shm that a tarvik of this user left when it was killed
// before its shut-down: named as the link client names them, owned by this user, made by a
// process that no longer exists. Never another user's, never a live process's.
void RemoveStaleBuffers();

// Runs the timer until q is pressed, a signal asks the program to end or QuitProgram is called.
// Returns the exit status: 0, or the one given to QuitProgram.
int RunEventLoop();

// Starts the player of the callouts tarvik plays itself (PlaySoundsLocally=1) ahead of the first
// one, so that loading the audio library does not hold that one back. The output is still
// opened only when a sound comes: a program that plays none never opens it.
void StartLocalSoundPlayer();

// Writes "tarvik: <text>" on standard error, on a line of its own.
void SayOnStandardError(const std::string& text);

// Gives the terminal back as it was and ends the status line.
void FinishLinuxPlatform();
