// tarvik-layercheck: checks the edges of the Win32 layer (platform/win32) that the end-to-end
// run does not reach: paths at a drive's root and on a share, a mapping name already taken, a
// send to a window that is gone, atoms, the ini reader's defaults and sections, what a path
// names, characters the code page lacks, and the sound player thread's start and end. Prints
// each failed check; exit status 0 when all hold.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/win32_platform.h"

namespace {

int failures = 0;

void Check(bool holds, const char* what) {
    if (!holds) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

// A scratch ini file in the temporary folder.
std::wstring WriteIni(const char* text) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"tarvik-layercheck.ini";
    std::FILE* file = _wfopen(path.c_str(), L"wb");
    std::fputs(text, file);
    std::fclose(file);
    return path;
}

}  // namespace

int main() {
    const struct {
        const wchar_t* path;
        const wchar_t* folder;
    } paths[] = {
        {L"C:\\Program Files\\Tarvik\\Tarvik.exe", L"C:\\Program Files\\Tarvik"},
        {L"C:\\Tarvik.exe", L"C:"},  // programDir then becomes "C:\", not "C:\\"
        {L"\\\\server\\share\\Tarvik.exe", L"\\\\server\\share"},
    };
    for (const auto& [path, folder] : paths) {
        Check(RemoveFileName(path) == folder, "RemoveFileName");
    }
    Check(PathSeparator() == '\\', "PathSeparator");

    std::wstring executable;
    Check(GetExecutablePath(executable) && executable.size() > 4 &&
              executable.substr(executable.size() - 4) == L".exe",
          "GetExecutablePath names this program");

    bool existed = true;
    const PlatformHandle first = CreateSharedMapping(L"TarvikLayerCheck", 0x8000, existed);
    Check(first != nullptr && !existed, "a new mapping");
    const PlatformHandle second = CreateSharedMapping(L"TarvikLayerCheck", 0x8000, existed);
    Check(second != nullptr && existed, "a mapping whose name is taken reports it");
    std::uint8_t* view = MapSharedView(first);
    Check(view != nullptr, "MapSharedView");
    if (view != nullptr) {
        view[0x7FFF] = 1;  // the whole buffer is writable
        UnmapSharedView(view);
    }
    CloseSharedMapping(second);
    CloseSharedMapping(first);

    const std::uint16_t atom = AddGlobalAtom(L"FsasmLib:IPC:1:1");
    wchar_t name[64] = L"";
    Check(atom != 0 && GlobalGetAtomNameW(atom, name, 64) > 0 &&
              std::wstring(name) == L"FsasmLib:IPC:1:1",
          "AddGlobalAtom");
    DeleteGlobalAtom(atom);
    Check(RegisterIpcMessage(L"FsasmLib:IPC") >= 0xC000, "RegisterIpcMessage");

    // A window that has gone: the send fails at once and leaves an error code behind.
    const HWND gone =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    Check(WindowExists(gone), "WindowExists on a live window");
    DestroyWindow(gone);
    Check(!WindowExists(gone), "WindowExists on a destroyed window");
    std::uintptr_t answer = 7;
    SetLastError(0);
    Check(!SendMessageWithTimeout(gone, RegisterIpcMessage(L"FsasmLib:IPC"), 1, 0, 2000, answer) &&
              answer == 7 && LastErrorCode() != 0,
          "a send to a destroyed window fails with an error code");
    Check(FindTopLevelWindow(L"TarvikNoSuchClass") == nullptr, "FindTopLevelWindow");

    const std::wstring ini =
        WriteIni("[OTHER]\r\nMaxTouchdownDistance=1\r\n[TARV]\r\nUnitInMeters=2\r\n");
    Check(ReadIniInt(L"TARV", L"UnitInMeters", 0, ini.c_str()) == 2, "ini value");
    Check(ReadIniInt(L"TARV", L"MaxTouchdownDistance", 3000, ini.c_str()) == 3000,
          "a key of another section gives the default");
    Check(ReadIniInt(L"TARV", L"UnitInMeters", 0, L"C:\\no such folder\\Tarvik.ini") == 0,
          "a missing file gives the default");
    const std::wstring section = WriteIni(
        "[TARV]\r\nUnitInMeters=1\r\n[Callouts]\r\n; a comment\r\nFlaps=0\r\n"
        "Runway Numbers = 0\r\n\r\nVolume=60 ; quieter\r\n");
    const std::vector<std::wstring> lines = ReadIniSection(L"callouts", section.c_str());
    // Blanks around a key, and a comment line, are the system's to keep or drop.
    const auto lineWith = [&lines](const wchar_t* text) {
        std::size_t at = 0;
        while (at < lines.size() && lines[at].find(text) == std::wstring::npos) {
            ++at;
        }
        return at;
    };
    Check(lineWith(L"Flaps=0") < lineWith(L"Runway Numbers") &&
              lineWith(L"Runway Numbers") < lineWith(L"Volume=60 ; quieter") &&
              lineWith(L"Volume=60 ; quieter") < lines.size() &&
              lineWith(L"UnitInMeters") == lines.size(),
          "ReadIniSection gives the section's lines in order");
    Check(ReadIniSection(L"None", section.c_str()).empty(), "a missing section gives no lines");
    Check(ReadIniSection(L"Callouts", L"C:\\no such folder\\Tarvik.ini").empty(),
          "a missing file gives no lines");
    Check(KindOfPath(section) == PathKind::File, "KindOfPath of a file");
    DeleteFileW(section.c_str());
    // A UTF-8 byte-order mark before the first header, as some editors write it: read past.
    const std::wstring marked = WriteIni(
        "\xEF\xBB\xBF[TARV]\r\nUnitInMeters=3\r\n[Callouts]\r\nVoiceFolder=Voix "
        "\xC3\xA9t\xC3\xA9\r\n");
    Check(ReadIniInt(L"TARV", L"UnitInMeters", 0, marked.c_str()) == 3,
          "a header right after a byte-order mark is read");
    Check(ReadIniSection(L"Callouts", marked.c_str()) ==
              std::vector<std::wstring>{L"VoiceFolder=Voix \u00e9t\u00e9"},
          "a file with a byte-order mark is read as UTF-8");
    DeleteFileW(marked.c_str());
    wchar_t temporary[MAX_PATH];
    GetTempPathW(MAX_PATH, temporary);
    Check(KindOfPath(temporary) == PathKind::Folder, "KindOfPath of a folder, with its backslash");
    Check(KindOfPath(L"C:\\no such folder") == PathKind::Missing, "KindOfPath of nothing");

    Check(NarrowToWide(WideToNarrow(L"Tarvik 27L")) == L"Tarvik 27L", "text round trip");
    CPINFO codePage{};
    if (GetCPInfo(CP_THREAD_ACP, &codePage) && codePage.MaxCharSize == 1) {
        Check(WideToNarrow(L"\x4E2D") == std::string(1, static_cast<char>(codePage.DefaultChar[0])),
              "a character the code page lacks becomes its default character");
    }

    // The player thread: sounds that cannot be heard (no such file, perhaps no sound output) come
    // faster than it plays; it still ends when asked, and starts again for the next sound.
    PrepareSoundOutput();
    for (int i = 0; i < 20; ++i) {
        PlaySoundFile("C:\\no such folder\\Unstable.wav", i % 2 == 0 ? 100 : 50);
    }
    Check(StopSoundOutput(), "the player thread ends at shut-down");
    PlaySoundFile("C:\\no such folder\\Too High.wav", 100);
    Check(StopSoundOutput(), "the player thread starts again and ends");
    Check(StopSoundOutput(), "a shut-down without a player thread");

    std::printf("%s\n", failures == 0 ? "Win32 layer: all checks hold" : "Win32 layer: FAILED");
    return failures == 0 ? 0 : 1;
}
