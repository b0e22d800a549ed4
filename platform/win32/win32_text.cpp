// Paths and text the Windows way: '\\' separators and the thread's ANSI code page. Shared by
// Tarvik.exe's layer and the offline platform of the Windows tools (tarvik-debrief.exe).
#include <windows.h>

#include <string>

#include "platform/platform.h"

std::wstring RemoveFileName(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) {
        return L".";
    }
    return path.substr(0, separator);
}

char PathSeparator() {
    return '\\';
}

std::string WideToNarrow(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int wideLength = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), wideLength, nullptr, 0,
                                           nullptr, nullptr);
    std::string result(length, '\0');
    WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), wideLength, result.data(), length, nullptr,
                        nullptr);
    return result;
}

std::wstring NarrowToWide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int narrowLength = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), narrowLength, nullptr, 0);
    std::wstring result(length, L'\0');
    MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), narrowLength, result.data(), length);
    return result;
}
