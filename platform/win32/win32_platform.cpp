// The seam over the real Win32 API, for Tarvik.exe.
// Stands in for nothing: every operation is the system call the program was written against.
// The window operations of the seam (SetStatusText, QuitProgram) live with the main dialog in
// app/windows, its sound in win32_sound.cpp; the timer supports the one timer the program starts.
#include "platform/win32/win32_platform.h"

#include <commdlg.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/common/ini_file.h"
#include "platform/platform.h"

HWND platformMainWindow = nullptr;

namespace {

constexpr DWORD MaxPath = 260;
TimerCallback timerCallback = nullptr;

// The system's timer procedure has its own calling convention; it hands over to the program's.
void CALLBACK TimerThunk(HWND window, UINT message, UINT_PTR timerId, DWORD time) {
    if (timerCallback != nullptr) {
        timerCallback(window, message, timerId, time);
    }
}

// GetPrivateProfile*W read a file as UTF-16 when it begins with that byte-order mark, else in the
// ANSI code page: the UTF-8 mark that some editors write then belongs to the first line and
// hides a header there. True, with the file's text, for such a file, which our own reader reads
// instead, as UTF-8.
bool ReadUtf8MarkedFile(const wchar_t* path, std::string& text) {
    std::FILE* file = _wfopen(path, L"rb");
    if (file == nullptr) {
        return false;
    }
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, got);
    }
    std::fclose(file);
    return text.starts_with("\xEF\xBB\xBF");
}

std::wstring FromUtf8(const std::string& text) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

}  // namespace

std::uintptr_t PlatformSetTimer(std::uintptr_t id, unsigned periodMs, TimerCallback callback) {
    timerCallback = callback;
    return SetTimer(platformMainWindow, id, periodMs, TimerThunk);
}

void PlatformKillTimer(std::uintptr_t timerId) {
    KillTimer(platformMainWindow, timerId);
    timerCallback = nullptr;
}

void PlatformSleep(unsigned ms) {
    Sleep(ms);
}

void ShowMessageBox(const std::wstring& text) {
    MessageBoxW(platformMainWindow, text.c_str(), L"Tarvik", MB_OK | MB_ICONEXCLAMATION);
}

OpenFileAnswer ShowOpenFileDialog(std::wstring& path) {
    // Room for any path the dialog can return; the caller decides what it can use.
    std::vector<wchar_t> file(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = platformMainWindow;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
    if (GetOpenFileNameW(&dialog)) {
        path = file.data();
        return OpenFileAnswer::Picked;
    }
    // No error means the user cancelled; an error means the dialog could not be shown at all.
    return CommDlgExtendedError() == 0 ? OpenFileAnswer::Cancelled : OpenFileAnswer::NoOneToAsk;
}

unsigned ReadIniInt(const wchar_t* section, const wchar_t* key, int defaultValue,
                    const wchar_t* path) {
    if (std::string text; ReadUtf8MarkedFile(path, text)) {
        return ReadIniIntFromText(text, WideToNarrow(section), WideToNarrow(key), defaultValue);
    }
    return GetPrivateProfileIntW(section, key, defaultValue, path);
}

namespace {

// The strings of a list the profile calls fill in, each ended by a null, the last by two.
std::vector<std::wstring> NullEndedStrings(const std::vector<wchar_t>& buffer, DWORD length) {
    std::vector<std::wstring> strings;
    for (DWORD at = 0; at < length && buffer[at] != L'\0';) {
        strings.emplace_back(buffer.data() + at);
        at += static_cast<DWORD>(strings.back().size()) + 1;
    }
    return strings;
}

}  // namespace

std::vector<std::wstring> ReadIniSection(const wchar_t* section, const wchar_t* path) {
    if (std::string text; ReadUtf8MarkedFile(path, text)) {
        std::vector<std::wstring> lines;
        for (const std::string& line : ReadIniSectionFromText(text, WideToNarrow(section))) {
            lines.push_back(FromUtf8(line));
        }
        return lines;
    }
    // The section as strings "key=value"; the call's largest buffer.
    std::vector<wchar_t> buffer(32767, L'\0');
    const DWORD length =
        GetPrivateProfileSectionW(section, buffer.data(), static_cast<DWORD>(buffer.size()), path);
    return NullEndedStrings(buffer, length);
}

std::vector<std::wstring> ReadIniSectionNames(const wchar_t* path) {
    if (std::string text; ReadUtf8MarkedFile(path, text)) {
        std::vector<std::wstring> names;
        for (const std::string& name : ReadIniSectionNamesFromText(text)) {
            names.push_back(FromUtf8(name));
        }
        return names;
    }
    std::vector<wchar_t> buffer(32767, L'\0');
    const DWORD length =
        GetPrivateProfileSectionNamesW(buffer.data(), static_cast<DWORD>(buffer.size()), path);
    return NullEndedStrings(buffer, length);
}

void TellOnStandardError(const std::wstring&) {
    // A window program has no standard error: the status line says it.
}

bool GetExecutablePath(std::wstring& path) {
    wchar_t buffer[MaxPath];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MaxPath);
    if (length == 0 || length >= MaxPath) {
        return false;  // a path cut to the buffer would name another file
    }
    path.assign(buffer, length);
    return true;
}

FileFolders FindFileFolders(const std::string& programFolder) {
    return {programFolder, programFolder, programFolder, programFolder, true};
}

LocalTime CurrentLocalTime() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

PlatformHandle FindTopLevelWindow(const wchar_t* className) {
    return FindWindowExW(nullptr, nullptr, className, nullptr);
}

bool WindowExists(PlatformHandle window) {
    return IsWindow(static_cast<HWND>(window)) != FALSE;
}

std::uint32_t RegisterIpcMessage(const wchar_t* name) {
    return RegisterWindowMessageW(name);
}

std::uint16_t AddGlobalAtom(const wchar_t* name) {
    return GlobalAddAtomW(name);
}

void DeleteGlobalAtom(std::uint16_t atom) {
    GlobalDeleteAtom(atom);
}

PlatformHandle CreateSharedMapping(const wchar_t* name, std::uint32_t size, bool& alreadyExisted) {
    HANDLE mapping =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
    alreadyExisted = mapping != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
    return mapping;
}

std::uint8_t* MapSharedView(PlatformHandle mapping) {
    return static_cast<std::uint8_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
}

void UnmapSharedView(std::uint8_t* view) {
    UnmapViewOfFile(view);
}

void CloseSharedMapping(PlatformHandle mapping) {
    CloseHandle(mapping);
}

bool SendMessageWithTimeout(PlatformHandle window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam, unsigned timeoutMs, std::uintptr_t& result) {
    DWORD_PTR answer = 0;
    const LRESULT sent = SendMessageTimeoutW(static_cast<HWND>(window), message, wParam, lParam,
                                             SMTO_BLOCK, timeoutMs, &answer);
    if (sent == 0) {
        return false;
    }
    result = answer;
    return true;
}

std::uint32_t LastErrorCode() {
    return GetLastError();
}

std::uint32_t CurrentProcessId() {
    return GetCurrentProcessId();
}
