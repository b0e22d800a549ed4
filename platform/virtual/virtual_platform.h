// The null platform: virtual time and a recorded main window, for the replay tool and the tests.
// Sleeps take no wall time, the timer fires only when the host says so, message boxes and the
// file dialog are answered from a script, and the ini file is read by our own reader (a section
// may be given instead). Files are real; the clock is set by the host, and a full disk can be
// made. The inter-process primitives come from platform/loopback.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

struct VirtualPlatform {
    std::wstring executablePath;  // what GetExecutablePath reports; empty: it fails
    std::uint64_t sleptMs = 0;    // virtual time spent in PlatformSleep

    TimerCallback timerCallback = nullptr;  // set while the timer runs
    std::uintptr_t timerId = 0;

    std::vector<std::wstring> statusTexts;    // every status text set, in order
    std::vector<std::wstring> messageBoxes;   // every message box shown, in order
    std::vector<std::wstring> standardError;  // every TellOnStandardError text, in order
    std::vector<std::string> soundsPlayed;    // every path given to PlaySoundFile, in order
    std::vector<int> soundVolumes;            // the volume given with each, in order
    // Sections that ReadIniSection and ReadIniInt serve, by name, in place of the file's (a
    // flight recording brings the settings it was flown with).
    std::map<std::wstring, std::vector<std::wstring>> iniSections;
    // The section names that ReadIniSectionNames serves in place of the file's, when given (with
    // iniSections, the aircraft sections a recording was flown with).
    std::optional<std::vector<std::wstring>> iniSectionNames;
    // Answers of the file dialog, in order: a path, or nothing for Cancel. When none is left,
    // nobody can answer.
    std::deque<std::optional<std::wstring>> dialogAnswers;
    unsigned dialogsShown = 0;

    // Called as each status text or message box appears (the replay prints them).
    std::function<void(const std::wstring&)> onStatusText;
    std::function<void(const std::wstring&)> onMessageBox;

    // What FindFileFolders gives; none: every folder is the program folder.
    std::optional<FileFolders> fileFolders;

    LocalTime localTime{2026, 6, 1, 12, 0, 0};  // what CurrentLocalTime reports
    // Bytes that still fit on the disk for files made by CreateNewFile; none: no limit. A write
    // beyond fails as on a full disk (what fits is written, then ENOSPC).
    std::optional<std::size_t> diskSpace;

    bool quitRequested = false;
    int quitStatus = 0;
    std::wstring quitReason;
};

extern VirtualPlatform virtualPlatform;

// Back to the state at program start.
void ResetVirtualPlatform();

// Runs the timer callback once, as the platform's timer would every 200 ms. False when no timer
// is running.
bool FireVirtualTimer();
