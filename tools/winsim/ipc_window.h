// The simulator's window of the Win32 link, as tarvik-winsim and tarvik-fg.exe serve it to
// Tarvik.exe: a top-level window of the link's class ("FS98MAIN" or "UIPCMAIN"), never shown,
// that answers the registered message "FsasmLib:IPC". The message's atom names the client's
// shared buffer, whose batch the portable stand-in carries out.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "standin/sim_standin.h"

struct IpcWindow {
    SimStandIn* standIn = nullptr;
    std::function<void()> beforeAnswer;               // runs before each exchange is answered
    std::function<void(const std::string&)> onError;  // an exchange that cannot be answered
    HWND window = nullptr;
};

// Opens the window of `className` (its class registered at the first use) with `title`; false
// with `error` when it cannot. WM_CLOSE to the window closes it and ends the program's message
// loop (WM_QUIT), as when a simulator is closed.
bool OpenIpcWindow(IpcWindow& ipc, const std::wstring& className, const std::wstring& title,
                   std::string& error);

// Takes the window away; a client sees the simulator gone.
void CloseIpcWindow(IpcWindow& ipc);
