#include "platform/virtual/virtual_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/common/posix_files.h"

namespace {

// Writes to the file behind a stream of CreateNewFile what still fits in diskSpace.
ssize_t WriteWhileThereIsSpace(void* cookie, const char* data, std::size_t size) {
    std::size_t& space = *virtualPlatform.diskSpace;
    const std::size_t fits = std::min(size, space);
    const std::size_t written = std::fwrite(data, 1, fits, static_cast<std::FILE*>(cookie));
    space -= written;
    if (written < size) {
        errno = ENOSPC;
        return written > 0 ? static_cast<ssize_t>(written) : -1;
    }
    return static_cast<ssize_t>(written);
}

}  // namespace

VirtualPlatform virtualPlatform;

void ResetVirtualPlatform() {
    virtualPlatform = VirtualPlatform{};
}

bool FireVirtualTimer() {
    if (virtualPlatform.timerCallback == nullptr) {
        return false;
    }
    virtualPlatform.timerCallback(nullptr, 0, virtualPlatform.timerId, 0);
    return true;
}

std::uintptr_t PlatformSetTimer(std::uintptr_t id, unsigned, TimerCallback callback) {
    virtualPlatform.timerCallback = callback;
    virtualPlatform.timerId = id;
    return id;
}

void PlatformKillTimer(std::uintptr_t timerId) {
    if (timerId == virtualPlatform.timerId) {
        virtualPlatform.timerCallback = nullptr;
    }
}

void PlatformSleep(unsigned ms) {
    virtualPlatform.sleptMs += ms;
}

void SetStatusText(const std::wstring& text) {
    virtualPlatform.statusTexts.push_back(text);
    if (virtualPlatform.onStatusText) {
        virtualPlatform.onStatusText(text);
    }
}

void ShowMessageBox(const std::wstring& text) {
    virtualPlatform.messageBoxes.push_back(text);
    if (virtualPlatform.onMessageBox) {
        virtualPlatform.onMessageBox(text);
    }
}

OpenFileAnswer ShowOpenFileDialog(std::wstring& path) {
    ++virtualPlatform.dialogsShown;
    if (virtualPlatform.dialogAnswers.empty()) {
        return OpenFileAnswer::NoOneToAsk;
    }
    const std::optional<std::wstring> answer = virtualPlatform.dialogAnswers.front();
    virtualPlatform.dialogAnswers.pop_front();
    if (!answer) {
        return OpenFileAnswer::Cancelled;
    }
    path = *answer;
    return OpenFileAnswer::Picked;
}

void QuitProgram(int status, const std::wstring& reason) {
    virtualPlatform.quitRequested = true;
    virtualPlatform.quitStatus = status;
    virtualPlatform.quitReason = reason;
}

bool GetExecutablePath(std::wstring& path) {
    constexpr std::size_t MaxPath = 260;
    if (virtualPlatform.executablePath.empty() ||
        virtualPlatform.executablePath.size() >= MaxPath) {
        return false;
    }
    path = virtualPlatform.executablePath;
    return true;
}

LocalTime CurrentLocalTime() {
    return virtualPlatform.localTime;
}

bool MakeFolder(const std::wstring& path) {
    return PosixMakeFolder(path);
}

std::FILE* CreateNewFile(const std::wstring& path) {
    std::FILE* file = PosixCreateNewFile(path);
    if (file == nullptr || !virtualPlatform.diskSpace) {
        return file;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);  // what fitted is on disk at once
    // The stream the program writes passes its bytes on to the file while the disk has room.
    const cookie_io_functions_t functions = {
        .read = nullptr,
        .write = WriteWhileThereIsSpace,
        .seek = nullptr,
        .close = [](void* cookie) { return std::fclose(static_cast<std::FILE*>(cookie)); },
    };
    std::FILE* limited = fopencookie(file, "wb", functions);
    if (limited == nullptr) {
        std::fclose(file);
    }
    return limited;
}
