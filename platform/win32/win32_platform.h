// The Win32 layer's one link to the application: the window its timer belongs to.
#pragma once

#include <windows.h>

// The main dialog's window, set by the dialog once it exists; the timer is started on it and the
// message box and file dialog are owned by it. Null before and after the dialog runs.
extern HWND platformMainWindow;
