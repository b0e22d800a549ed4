// The Win32 layer's one link to the application: the window its timer belongs to.
#pragma once

#include <windows.h>

// The main dialog's window, set by the dialog once it exists; the timer is started on it and the
// message box and file dialog are owned by it. Null before and after the dialog runs.
extern HWND platformMainWindow;

// Opens the sound output ahead of the first callout played here (PlaySoundsLocally=1): the
// system loads its audio driver on the first sound, which would hold that callout back.
void PrepareSoundOutput();
