// The Linux platform seam apart from the link: the terminal stands in for the main window (status
// line, message box, Open file dialog as a typed path), a timerfd for the window timer and a
// signalfd for the close box. No About box, no icon, no second timer.
#include "platform/linux/linux_platform.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/common/ini_file.h"
#include "platform/common/posix_files.h"
#include "platform/linux/ipc_transport.h"
#include "platform/linux/sound_player.h"
#include "platform/platform.h"

namespace {

struct Loop {
    int timerFd = -1;
    TimerCallback timerCallback = nullptr;
    std::uintptr_t timerId = 0;
    int signalFd = -1;
    bool watchInput = false;     // standard input is read for q until its end
    bool terminalInput = false;  // standard input is an interactive terminal
    bool singleKey = false;      // the terminal is in single-key mode
    termios savedTerminal{};
    bool statusInPlace = false;  // standard output is a terminal: rewrite the status line
    bool statusOpen = false;     // a status line stands without its line end
    std::string statusText;      // the one shown last
    bool quitRequested = false;
    int quitStatus = 0;
};

Loop loop;

// Ends a status line that is being rewritten in place, so other text starts on a line of its own.
void EndStatusLine() {
    if (loop.statusOpen) {
        std::fputs("\n", stdout);
        std::fflush(stdout);
        loop.statusOpen = false;
    }
}

void SetSingleKey(bool on) {
    if (!loop.terminalInput || on == loop.singleKey) {
        return;
    }
    termios mode = loop.savedTerminal;
    if (on) {
        mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        mode.c_cc[VMIN] = 1;
        mode.c_cc[VTIME] = 0;
    }
    if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0) {
        loop.singleKey = on;
    }
}

void RestoreTerminal() {
    SetSingleKey(false);
}

void RequestQuit(int status) {
    if (!loop.quitRequested) {
        loop.quitRequested = true;
        loop.quitStatus = status;
    }
}

// A signal read from the signalfd asks the program to close, as the close box would.
void TakeSignal() {
    signalfd_siginfo info{};
    if (read(loop.signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        RequestQuit(0);
    }
}

void TakeKeys() {
    char keys[64];
    const ssize_t got = read(STDIN_FILENO, keys, sizeof keys);
    if (got <= 0) {
        if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            loop.watchInput = false;  // end of input: nothing more to watch
        }
        return;
    }
    for (ssize_t i = 0; i < got; ++i) {
        if (keys[i] == 'q' || keys[i] == 'Q') {
            RequestQuit(0);
        }
    }
}

void RunTimer() {
    std::uint64_t expirations = 0;
    // Expirations missed while a tick ran long are not made up: one callback per wake-up.
    if (read(loop.timerFd, &expirations, sizeof expirations) == sizeof expirations &&
        loop.timerCallback != nullptr) {
        loop.timerCallback(nullptr, 0, loop.timerId,
                           static_cast<unsigned long>(MonotonicMs() & 0xFFFFFFFF));
    }
}

timespec Duration(unsigned ms) {
    return {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
}

// Reads one typed line from the terminal; false at the end of input or when a signal asks the
// program to close.
bool ReadTypedLine(std::string& line) {
    line.clear();
    for (;;) {
        pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {loop.signalFd, POLLIN, 0}};
        if (poll(waits, loop.signalFd >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (waits[1].revents != 0) {
            TakeSignal();
            return false;
        }
        char c = 0;
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
        line += c;
    }
}

}  // namespace

void InitLinuxPlatform() {
    loop.signalFd = ClosingSignalFd();
    loop.statusInPlace = isatty(STDOUT_FILENO) != 0;
    loop.watchInput = true;
    loop.terminalInput =
        isatty(STDIN_FILENO) != 0 && tcgetattr(STDIN_FILENO, &loop.savedTerminal) == 0;
    if (loop.terminalInput) {
        std::atexit(RestoreTerminal);
        SetSingleKey(true);
    }
}

int RunEventLoop() {
    while (!loop.quitRequested) {
        pollfd waits[3];
        nfds_t count = 0;
        const auto watch = [&](int fd) {
            waits[count] = {fd, POLLIN, 0};
            return count++;
        };
        const nfds_t signalSlot = loop.signalFd >= 0 ? watch(loop.signalFd) : 3;
        const nfds_t timerSlot = loop.timerFd >= 0 ? watch(loop.timerFd) : 3;
        const nfds_t inputSlot = loop.watchInput ? watch(STDIN_FILENO) : 3;
        if (poll(waits, count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::perror("tarvik: poll");
            return 1;
        }
        if (signalSlot < count && waits[signalSlot].revents != 0) {
            TakeSignal();
        }
        if (inputSlot < count && waits[inputSlot].revents != 0) {
            TakeKeys();
        }
        if (!loop.quitRequested && timerSlot < count && waits[timerSlot].revents != 0 &&
            loop.timerFd >= 0) {
            RunTimer();
        }
    }
    return loop.quitStatus;
}

void FinishLinuxPlatform() {
    StopSoundPlayer(false);
    EndStatusLine();
    RestoreTerminal();
}

std::uintptr_t PlatformSetTimer(std::uintptr_t id, unsigned periodMs, TimerCallback callback) {
    PlatformKillTimer(loop.timerId);
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec period{Duration(periodMs), Duration(periodMs)};
    if (fd < 0 || timerfd_settime(fd, 0, &period, nullptr) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return 0;
    }
    loop.timerFd = fd;
    loop.timerCallback = callback;
    loop.timerId = id;
    return id;
}

void PlatformKillTimer(std::uintptr_t timerId) {
    if (loop.timerFd >= 0 && timerId == loop.timerId) {
        close(loop.timerFd);
        loop.timerFd = -1;
        loop.timerCallback = nullptr;
    }
}

void PlatformSleep(unsigned ms) {
    timespec left = Duration(ms);
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void SetStatusText(const std::wstring& text) {
    const std::string narrow = WideToNarrow(text);
    // The same text again changes nothing, unless other text has pushed the line away.
    if (narrow == loop.statusText && (loop.statusOpen || !loop.statusInPlace)) {
        return;
    }
    loop.statusText = narrow;
    if (loop.statusInPlace) {
        std::printf("\r\033[K%s", narrow.c_str());
        loop.statusOpen = true;
    } else {
        std::printf("%s\n", narrow.c_str());
    }
    std::fflush(stdout);
}

void ShowMessageBox(const std::wstring& text) {
    EndStatusLine();
    std::fprintf(stderr, "%s\n", WideToNarrow(text).c_str());
}

void StartLocalSoundPlayer() {
    StartSoundPlayer(
        {}, [](const std::string& note) { std::fprintf(stderr, "tarvik: %s\n", note.c_str()); });
}

void PlaySoundFile(const std::string& path, int volumePercent) {
    StartLocalSoundPlayer();  // unless it runs already
    PlaySoundInBackground(path, volumePercent);
}

std::vector<std::wstring> ReadIniSection(const wchar_t* section, const wchar_t* path) {
    return ReadIniSectionFromFile(section, path);
}

std::vector<std::wstring> ReadIniSectionNames(const wchar_t* path) {
    return ReadIniSectionNamesFromFile(path);
}

OpenFileAnswer ShowOpenFileDialog(std::wstring& path) {
    if (!loop.terminalInput) {
        return OpenFileAnswer::NoOneToAsk;
    }
    EndStatusLine();
    std::fputs("Open file (type its path, or just Enter to cancel): ", stdout);
    std::fflush(stdout);
    SetSingleKey(false);
    std::string line;
    const bool typed = ReadTypedLine(line);
    SetSingleKey(true);
    if (!typed) {
        std::fputs("\n", stdout);
        return OpenFileAnswer::NoOneToAsk;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.empty()) {
        return OpenFileAnswer::Cancelled;
    }
    path = NarrowToWide(line);
    return OpenFileAnswer::Picked;
}

void QuitProgram(int status, const std::wstring& reason) {
    if (loop.quitRequested) {
        return;  // already closing (a signal during the file dialog): keep that status
    }
    SayOnStandardError(WideToNarrow(reason));
    RequestQuit(status);
}

void SayOnStandardError(const std::string& text) {
    EndStatusLine();
    std::fprintf(stderr, "tarvik: %s\n", text.c_str());
}

void TellOnStandardError(const std::wstring& text) {
    SayOnStandardError(WideToNarrow(text));
}

bool GetExecutablePath(std::wstring& path) {
    constexpr std::size_t MaxPath = 260;
    char target[4096];
    const ssize_t length = readlink("/proc/self/exe", target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
        return false;
    }
    const std::wstring wide = NarrowToWide(std::string(target, static_cast<std::size_t>(length)));
    if (wide.size() >= MaxPath) {
        return false;
    }
    path = wide;
    return true;
}

LocalTime CurrentLocalTime() {
    return PosixLocalTime();
}

bool MakeFolder(const std::wstring& path) {
    // The folders above it first, the user's own (0700); each one there already fails harmlessly.
    const std::string narrow = WideToNarrow(path);
    for (std::size_t slash = narrow.find('/', 1); slash != std::string::npos;
         slash = narrow.find('/', slash + 1)) {
        mkdir(narrow.substr(0, slash).c_str(), 0700);
    }
    return PosixMakeFolder(path);
}

std::FILE* CreateNewFile(const std::wstring& path) {
    return PosixCreateNewFile(path);
}
