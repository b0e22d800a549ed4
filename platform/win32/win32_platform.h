// The Win32 layer's one link to the application: the window its timer belongs to.
#pragma once

#include <windows.h>

// The main dialog's window, set by the dialog once it exists; the timer is started on it and the
// message box and file dialog are owned by it. Null before and after the dialog runs.
extern HWND platformMainWindow;

// Tarvik.exe's own sound (PlaySoundFile) plays from a thread of this layer's own, so that the
// monitor tick never waits for the sound system; it is started by the first sound.

// Opens the sound output ahead of the first callout played here (PlaySoundsLocally=1): the
// system loads its audio driver on the first sound, which would hold that callout back. This
// silence is the player thread's first sound.
void PrepareSoundOutput();

// Ends the player thread, with the sound still playing, at shut-down. Waits at most 5 s for it
// (it may be in a call that waits for the system's sound); false when it did not end in that
// time, and then no sound is played any more.
bool StopSoundOutput();
