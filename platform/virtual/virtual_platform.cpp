/*
 * Answers the program's platform calls from one global object, virtualPlatform, which the host
 * fills in beforehand and reads afterwards. Calls that would act on the outside world leave a
 * record there, while questions take their answer from it. For ini data, a value given by the host
 * wins and the real file is the fallback. The state is plain and has no lock, so calls from
 * several threads need their own ordering.
 */
#include "platform/virtual/virtual_platform.h"

#include "platform/common/ini_file.h"

VirtualPlatform virtualPlatform;

void ResetVirtualPlatform() {
    virtualPlatform = VirtualPlatform{};
}

bool FireVirtualTimer() {
    if (virtualPlatform.timerCallback == nullptr) {
        return false;
    }
    // The callback stays set, so the timer repeats until it is killed, which the callback may do
    // itself.
    virtualPlatform.timerCallback(nullptr, 0, virtualPlatform.timerId, 0);
    return true;
}

// There is one timer slot: a second call replaces the first timer, whatever its id. The period is
// ignored.
std::uintptr_t PlatformSetTimer(std::uintptr_t id, unsigned, TimerCallback callback) {
    virtualPlatform.timerCallback = callback;
    virtualPlatform.timerId = id;
    return id;
}

void PlatformKillTimer(std::uintptr_t timerId) {
    // Another id leaves the running timer alone.
    if (timerId == virtualPlatform.timerId) {
        virtualPlatform.timerCallback = nullptr;
    }
}

void PlatformSleep(unsigned ms) {
    virtualPlatform.sleptMs += ms;
}

void SetStatusText(const std::wstring& text) {
    // Recorded before the hook runs, so the hook finds this text already last in the list.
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

void PlaySoundFile(const std::string& path, int volumePercent) {
    virtualPlatform.soundsPlayed.push_back(path);
    virtualPlatform.soundVolumes.push_back(volumePercent);
}

unsigned ReadIniInt(const wchar_t* section, const wchar_t* key, int defaultValue,
                    const wchar_t* path) {
    // A given section replaces the file's as a whole: a key it lacks yields defaultValue, even if
    // the file has that key.
    const auto given = virtualPlatform.iniSections.find(section);
    if (given == virtualPlatform.iniSections.end()) {
        return ReadIniIntFromFile(WideToNarrow(path), WideToNarrow(section), WideToNarrow(key),
                                  defaultValue);
    }
    // Rebuilt as ini text for the parser: section "A" with the line "x=1" becomes "[A]\nx=1\n".
    std::string text = "[";
    text += WideToNarrow(section);
    text += "]\n";
    for (const std::wstring& line : given->second) {
        text += WideToNarrow(line) + "\n";
    }
    return ReadIniIntFromText(text, WideToNarrow(section), WideToNarrow(key), defaultValue);
}

std::vector<std::wstring> ReadIniSection(const wchar_t* section, const wchar_t* path) {
    const auto given = virtualPlatform.iniSections.find(section);
    if (given != virtualPlatform.iniSections.end()) {
        return given->second;
    }
    return ReadIniSectionFromFile(section, path);
}

std::vector<std::wstring> ReadIniSectionNames(const wchar_t* path) {
    if (virtualPlatform.iniSectionNames) {
        return *virtualPlatform.iniSectionNames;
    }
    return ReadIniSectionNamesFromFile(path);
}

OpenFileAnswer ShowOpenFileDialog(std::wstring& path) {
    // Counted even when no answer is left.
    ++virtualPlatform.dialogsShown;
    if (virtualPlatform.dialogAnswers.empty()) {
        return OpenFileAnswer::NoOneToAsk;
    }
    // A copy, since pop_front destroys the element.
    const std::optional<std::wstring> answer = virtualPlatform.dialogAnswers.front();
    virtualPlatform.dialogAnswers.pop_front();
    if (!answer) {
        return OpenFileAnswer::Cancelled;
    }
    path = *answer;
    return OpenFileAnswer::Picked;
}

void TellOnStandardError(const std::wstring& text) {
    virtualPlatform.standardError.push_back(text);
}

// Returns to its caller, and a later call overwrites the status and reason.
void QuitProgram(int status, const std::wstring& reason) {
    virtualPlatform.quitRequested = true;
    virtualPlatform.quitStatus = status;
    virtualPlatform.quitReason = reason;
}

bool GetExecutablePath(std::wstring& path) {
    constexpr std::size_t MaxPath = 260;
    // The limit leaves room for a terminating null: 259 characters pass, 260 fail.
    if (virtualPlatform.executablePath.empty() ||
        virtualPlatform.executablePath.size() >= MaxPath) {
        return false;
    }
    path = virtualPlatform.executablePath;
    return true;
}

FileFolders FindFileFolders(const std::string& programFolder) {
    if (virtualPlatform.fileFolders) {
        return *virtualPlatform.fileFolders;
    }
    return {programFolder, programFolder, programFolder, programFolder, true};
}

LocalTime CurrentLocalTime() {
    return virtualPlatform.localTime;
}
