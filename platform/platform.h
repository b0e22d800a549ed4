// What Tarvik takes from the operating system, and nothing else.
//
// The core (base/, simlink/, runways/, callouts/, advisory/, app/) includes no operating-system
// header: it reaches the system only through the functions below. Each executable links exactly one
// layer that implements them:
//   platform/win32     the real Win32 API (Tarvik.exe)
//   platform/linux     our own Linux layer: terminal, timerfd, Unix socket + POSIX shared memory
//   platform/virtual   virtual time for the replay tool and the tests, with the in-process
//                      loopback to the simulator stand-in in platform/loopback
// All functions are called on the program's one thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---- Timer and time ------------------------------------------------------------------------

// The timer callback; all four arguments are passed through from the platform and may be ignored.
using TimerCallback = void (*)(void* window, unsigned message, std::uintptr_t timerId,
                               unsigned long time);

// Starts a periodic timer with the given id on the main window. The callback runs on the
// program's thread, through whichever message loop is running at the time. Returns the
// identifier to pass to PlatformKillTimer, 0 on failure.
std::uintptr_t PlatformSetTimer(std::uintptr_t id, unsigned periodMs, TimerCallback callback);

// Stops a timer started by PlatformSetTimer; no callback is made for it afterwards.
void PlatformKillTimer(std::uintptr_t timerId);

// Blocks the thread for the given time (virtual time in the replay: no wall time passes).
void PlatformSleep(unsigned ms);

// ---- The main window -----------------------------------------------------------------------

// Replaces the one-line status text of the main window.
void SetStatusText(const std::wstring& text);

// Shows a modal message box with the text and an OK button; returns when it is dismissed.
void ShowMessageBox(const std::wstring& text);

enum class OpenFileAnswer {
    Picked,     // the user confirmed a file; its full path is in `path`
    Cancelled,  // the user cancelled
    NoOneToAsk  // nobody can answer (no terminal attached, or end of input): give up
};

// The standard Open file dialog with its defaults: all files listed, no default extension, no
// initial file name, the read-only check box hidden.
OpenFileAnswer ShowOpenFileDialog(std::wstring& path);

// Also tells the user on standard error, where the program has one (Linux: "tarvik: <text>");
// nothing on Windows, whose program has none.
void TellOnStandardError(const std::wstring& text);

// Ends the program through its normal shut-down once the running tick has returned, with the
// given exit status; `reason` is told to whoever started the program (standard error).
void QuitProgram(int status, const std::wstring& reason);

// ---- Sound ---------------------------------------------------------------------------------

// Plays the sound file at `path` (a .wav file, narrow as BuildPath makes it) on this computer's
// own audio output and returns at once; a sound still playing from an earlier call is cut off.
// A file or an output that cannot be used is simply not heard. Below 100, `volumePercent` scales
// every sample of the sound (ScaleWaveSamples, platform/common/wave_file.h); at 100 the file plays
// as it is. The layer plays it from a thread of its own where the system's call could wait (a
// private detail of the layer): the caller never waits for the sound system.
void PlaySoundFile(const std::string& path, int volumePercent);

// ---- Files and text ------------------------------------------------------------------------

// GetPrivateProfileIntW's contract: the value of `key` in `[section]` of the ini file at `path`
// as an unsigned integer, or `defaultValue` when the file, the section or the key is missing.
unsigned ReadIniInt(const wchar_t* section, const wchar_t* key, int defaultValue,
                    const wchar_t* path);

// GetPrivateProfileSectionW's contract: the lines of `[section]` of the ini file at `path`, in
// the file's order, each "key=value" as written (blank lines and comments may be left out); none
// when the file or the section is missing.
std::vector<std::wstring> ReadIniSection(const wchar_t* section, const wchar_t* path);

// GetPrivateProfileSectionNamesW's contract: the names of the sections of the ini file at
// `path`, in the file's order, each once; none when the file is missing.
std::vector<std::wstring> ReadIniSectionNames(const wchar_t* path);

enum class PathKind { Missing, File, Folder };

// What `path` names: a file, a folder, or nothing that can be reached.
PathKind KindOfPath(const std::wstring& path);

// The full path of the running executable. False when there is none or it does not fit in
// 260 wide characters with its terminator (a cut path would name another file).
bool GetExecutablePath(std::wstring& path);

// The path with its last element (the file name) removed, without a trailing separator.
std::wstring RemoveFileName(const std::wstring& path);

// The separator that ends a folder in a path: '\\' on Windows, '/' elsewhere.
char PathSeparator();

// Conversion between wide text and narrow text in the thread's code page; characters the code
// page lacks become its default character.
std::string WideToNarrow(const std::wstring& text);
std::wstring NarrowToWide(const std::string& text);

// ---- Where the program's files are ----------------------------------------------------------

// The folders of the program's files, each narrow and with its trailing separator, as BuildPath
// takes them; an empty one is unknown (every path built from it is refused).
struct FileFolders {
    std::string settings;       // Tarvik.ini
    std::string runways;        // r4.csv
    std::string sounds;         // the callouts' .wav files
    std::string recordings;     // the folder Flights is made in
    bool besideProgram = true;  // all four are the program's folder
};

// Where the program whose folder is `programFolder` (narrow, with its trailing separator) keeps
// its files. Windows and the offline platform: all in the program's folder. Linux: the same when
// that folder holds r4.csv or Tarvik.ini (a folder of its own); otherwise the program is an
// installed one (<prefix>/bin/tarvik), with the user's own folders for settings, runways and
// recordings, and the installation's <prefix>/share/tarvik/ for sounds and runways.
FileFolders FindFileFolders(const std::string& programFolder);

// ---- Files the program writes (flight recordings) ------------------------------------------

struct LocalTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The date and time of day where the program runs.
LocalTime CurrentLocalTime();

// Makes the folder at `path` unless it is there already; the Linux layer also makes the missing
// folders above it (a user's data folder is not there yet in a fresh home). False when there is
// no such folder afterwards.
bool MakeFolder(const std::wstring& path);

// Creates the file at `path` and opens it for writing as a binary stream, which the caller
// closes with std::fclose. Never replaces a file: null when one is there already or the file
// cannot be created.
std::FILE* CreateNewFile(const std::wstring& path);

// ---- Inter-process primitives of the simulator link ----------------------------------------

using PlatformHandle = void*;

// A top-level window of the given class, or null.
PlatformHandle FindTopLevelWindow(const wchar_t* className);

// Whether a window found by FindTopLevelWindow is still there: false once it has been destroyed
// (its program closed or ended). A window that only does not answer is still there.
bool WindowExists(PlatformHandle window);

// The id of the registered window message with this name, 0 on failure.
std::uint32_t RegisterIpcMessage(const wchar_t* name);

// Adds the name to the global atom table; 0 on failure. DeleteGlobalAtom releases it.
std::uint16_t AddGlobalAtom(const wchar_t* name);
void DeleteGlobalAtom(std::uint16_t atom);

// Creates a named, read-write shared mapping of `size` bytes. Returns null on failure; when a
// mapping of that name already existed, returns its handle and sets `alreadyExisted`.
PlatformHandle CreateSharedMapping(const wchar_t* name, std::uint32_t size, bool& alreadyExisted);

// Maps the whole mapping with write access; null on failure.
std::uint8_t* MapSharedView(PlatformHandle mapping);
void UnmapSharedView(std::uint8_t* view);
void CloseSharedMapping(PlatformHandle mapping);

// Sends `message` to `window` and blocks, without handling other messages, until the window
// answers or `timeoutMs` has passed. True with the window's answer in `result`, false on
// failure or time-out (the reason in LastErrorCode).
bool SendMessageWithTimeout(PlatformHandle window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam, unsigned timeoutMs, std::uintptr_t& result);

// The system's last error code of this thread (0 when none was recorded).
std::uint32_t LastErrorCode();

// The id of the running process.
std::uint32_t CurrentProcessId();
