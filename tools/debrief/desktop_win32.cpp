// Windows: a flight file dropped on tarvik-debrief.exe starts it in a console of its own, which
// closes as soon as it ends; errors go to a message box and the page to the default browser.
#include <windows.h>
// shellapi.h needs windows.h before it.
#include <shellapi.h>

#include <cstdio>

#include "platform/platform.h"
#include "tools/debrief/desktop.h"

namespace {

// True when no other program (a command prompt) shares the console.
bool ConsoleIsOurOwn() {
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) <= 1;
}

}  // namespace

const char* PathSeparators() {
    return "\\/";
}

std::string ProgramFolder() {
    // The system's own answer: the platform's GetExecutablePath is the replay's virtual one.
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    return WideToNarrow(RemoveFileName(std::wstring(path, length)));
}

void TellUser(const std::string& text) {
    if (ConsoleIsOurOwn()) {
        MessageBoxW(nullptr, NarrowToWide(text).c_str(), L"tarvik-debrief", MB_OK | MB_ICONERROR);
    }
}

void OpenInBrowser(const std::string& path) {
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, L"open", NarrowToWide(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) {
        std::fprintf(stderr, "tarvik-debrief: no program opens %s (error %d)\n", path.c_str(),
                     static_cast<int>(result));
        TellUser("The page was written to " + path + ", but no program is set to open it.");
    }
}
