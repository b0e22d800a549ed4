// tarvik-windriver: drives and reads the windows of a running Tarvik.exe from outside, for the
// end-to-end test under Wine. One command per run; a window is named by its caption, or by its
// class as "class:NAME". Exit status 0 when the command succeeded, 1 when it did not (in time).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Goes to standard error when no command matches both by name and by exact argument count; main
// then returns 2, which sets a mistyped call apart from the 1 of a command that failed. The counts
// tested in main include the program name and the command, so "wait WINDOW SECONDS" is argc 4.
const char* const Usage =
    "usage: tarvik-windriver COMMAND ARGUMENTS\n"
    "  wait WINDOW SECONDS              until WINDOW exists\n"
    "  gone WINDOW SECONDS              until WINDOW no longer exists\n"
    "  text WINDOW CONTROL              print the text of control id CONTROL (WM_GETTEXT)\n"
    "  wait-text WINDOW CONTROL TEXT SECONDS   until that text is TEXT; prints the last text\n"
    "  close WINDOW                     post WM_CLOSE\n"
    "  key WINDOW CONTROL KEY           post a key press (virtual-key code) to control CONTROL\n"
    "  syscommand WINDOW ID             post WM_SYSCOMMAND with ID (hexadecimal or decimal)\n"
    "  command WINDOW ID                post WM_COMMAND for control ID (a button press)\n"
    "  settext WINDOW CONTROL TEXT      set the text of control id CONTROL (WM_SETTEXT), or of\n"
    "                                   the edit field inside it\n"
    "  children WINDOW                  print id, class and text of each child window\n"
    "  resources PROGRAM                print what PROGRAM's resources hold: the version\n"
    "                                   strings, the images of icon 128, string 101 and the\n"
    "                                   manifest's requests\n"
    "WINDOW: a window caption, or class:NAME for a window class.\n";

// Searches the top-level windows afresh on each call, which is what lets the polling commands
// notice a window appearing or vanishing. Each byte of the name becomes one wide character without
// any decoding, so names have to be ASCII to match. Null when there is no such window.
HWND Find(const std::string& window) {
    const std::wstring wide(window.begin(), window.end());
    // rfind with position 0 looks at the very start and nowhere else, so this is a prefix test.
    // "class:FS98MAIN" leaves "FS98MAIN" from index 6 as the class to look for.
    if (wide.rfind(L"class:", 0) == 0) {
        return FindWindowW(wide.substr(6).c_str(), nullptr);
    }
    return FindWindowW(nullptr, wide.c_str());
}

// The control's text as the window itself answers WM_GETTEXT; false when it cannot be read.
bool ControlText(const std::string& window, int control, std::string& text) {
    const HWND parent = Find(window);
    const HWND item = parent != nullptr ? GetDlgItem(parent, control) : nullptr;
    // Covers a missing window as well as a missing control. `text` is left untouched here, so a
    // caller that polls keeps what it read last.
    if (item == nullptr) {
        return false;
    }
    wchar_t buffer[512] = L"";
    DWORD_PTR length = 0;
    // GetWindowText cannot read a control of another process, so the message is sent directly. A
    // return of 0 means failure or no answer within 2 seconds; the text's own length goes to
    // `length`, so an empty text still counts as read. The 512 includes the terminator, so at most
    // 511 characters arrive.
    if (SendMessageTimeoutW(item, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer), SMTO_BLOCK,
                            2000, &length) == 0) {
        return false;
    }
    char narrow[1024] = "";
    WideCharToMultiByte(CP_UTF8, 0, buffer, -1, narrow, sizeof narrow, nullptr, nullptr);
    text = narrow;
    return true;
}

// Polls `done` every 50 ms until it holds or `seconds` have passed.
template <typename Done>
bool WaitFor(double seconds, Done done) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000.0);
    // The condition is tested before the clock, so it is checked at least once even with 0
    // seconds, and once more after the last sleep. The time spent inside `done` is not cut short:
    // a ControlText call that waits its full 2 seconds can run past the deadline.
    while (!done()) {
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(50);
    }
    return true;
}

// Enumeration callbacks (the system's calling convention, hence no lambdas): the first edit
// field, into the HWND that `found` points to; and one line per child window.
BOOL CALLBACK FindEdit(HWND child, LPARAM found) {
    wchar_t className[16] = L"";
    GetClassNameW(child, className, 16);
    // Window class names ignore case, hence the comparison that does too. A longer name cut to 15
    // characters still cannot equal "Edit", so the small buffer is enough.
    if (lstrcmpiW(className, L"Edit") != 0) {
        return TRUE;
    }
    *reinterpret_cast<HWND*>(found) = child;
    // FALSE ends the enumeration, which keeps the first match from being overwritten by a later
    // one. If no edit field turns up, the caller's HWND keeps the value it had.
    return FALSE;
}

// EnumChildWindows also descends into the children of children, so controls nested in a group or
// combo box get their own lines.
BOOL CALLBACK PrintChild(HWND child, LPARAM) {
    wchar_t className[64] = L"";
    wchar_t text[256] = L"";
    GetClassNameW(child, className, 64);
    DWORD_PTR length = 0;
    // The result is not checked: a child that does not answer within 2 seconds is still listed,
    // with empty text.
    SendMessageTimeoutW(child, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 2000,
                        &length);
    std::printf("%d %ls \"%ls\"\n", GetDlgCtrlID(child), className, text);
    return TRUE;
}

// The resource `id` of `type` in `module`, as bytes; empty when there is none.
std::vector<std::uint8_t> Resource(HMODULE module, LPCWSTR type, int id) {
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    // Each step passes null on, so one test below covers a resource that is not found, not loaded
    // or not locked. The memory belongs to the module and needs no release of its own.
    const HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const auto* bytes = static_cast<const std::uint8_t*>(loaded ? LockResource(loaded) : nullptr);
    if (bytes == nullptr) {
        return {};
    }
    // Returns a copy, so the bytes stay valid after the caller's FreeLibrary.
    return {bytes, bytes + SizeofResource(module, found)};
}

// Parts that PROGRAM lacks are left out of the output without an error; the status is 1 when the
// file cannot be loaded for its resources, whatever the version part printed before that.
int PrintResources(const char* program) {
    DWORD ignored = 0;
    // The size is 0 for a file without version information, which leaves the vector empty and
    // skips the block below.
    std::vector<char> version(GetFileVersionInfoSizeA(program, &ignored));
    if (!version.empty() &&
        GetFileVersionInfoA(program, 0, static_cast<DWORD>(version.size()), version.data())) {
        for (const char* key : {"FileVersion", "ProductVersion", "FileDescription", "InternalName",
                                "OriginalFilename"}) {
            // The strings are looked up in the table for language 0409 (US English) and code page
            // 04b0 (Unicode); strings stored under another pair are not found.
            const std::string path = std::string("\\StringFileInfo\\040904b0\\") + key;
            char* value = nullptr;
            UINT length = 0;
            // On success `value` points into the `version` buffer, so it must not be freed or
            // outlive that buffer.
            if (VerQueryValueA(version.data(), path.c_str(), reinterpret_cast<void**>(&value),
                               &length)) {
                std::printf("version %s=%s\n", key, value);
            }
        }
    }
    // Mapped as data, the program's code does not run and its imports are not resolved, but its
    // resources can be read.
    const HMODULE module = LoadLibraryExA(program, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        return 1;
    }
    // An icon group: a 6-byte header with the count, then 14 bytes per image (width, height,
    // colours, reserved, planes, bits per pixel, size, id).
    const std::vector<std::uint8_t> group = Resource(module, MAKEINTRESOURCEW(14), 128);
    if (group.size() >= 6) {
        std::printf("icon 128");
        // Two bytes, low one first: 3 and 0 give 3 images.
        const unsigned count = group[4] | (group[5] << 8);
        // The second condition stops at the end of the data even if the header promises more. With
        // a count of 3 but 34 bytes, the images end at 20, 34 and 48, so two are printed.
        for (unsigned i = 0; i < count && 6 + 14 * (i + 1) <= group.size(); ++i) {
            const std::uint8_t* entry = &group[6 + 14 * i];
            // One byte cannot hold 256, so the icon format writes that size as 0.
            const unsigned width = entry[0] == 0 ? 256 : entry[0];
            const unsigned height = entry[1] == 0 ? 256 : entry[1];
            std::printf(" %ux%ux%u", width, height, entry[6] | (entry[7] << 8));
        }
        std::printf("\n");
    }
    wchar_t about[128] = L"";
    if (LoadStringW(module, 101, about, 128) > 0) {
        std::printf("string 101 %ls\n", about);
    }
    // Type 24 is RT_MANIFEST, and id 1 is where a program's own manifest is kept.
    const std::vector<std::uint8_t> manifest = Resource(module, MAKEINTRESOURCEW(24), 1);
    const std::string text(manifest.begin(), manifest.end());
    std::printf("manifest");
    // These are plain text searches, not XML parsing: the same request written with other spacing,
    // quotes or attribute order is not reported. With no match the line reads just "manifest".
    for (const char* request : {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                                "level=\"asInvoker\"", ">true</dpiAware>"}) {
        if (text.find(request) != std::string::npos) {
            std::printf(" %s", request);
        }
    }
    std::printf("\n");
    FreeLibrary(module);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "wait" && argc == 4) {
        return WaitFor(std::atof(argv[3]), [&] { return Find(argv[2]) != nullptr; }) ? 0 : 1;
    }
    // Succeeds at once if the window never existed, so a test should first see it with "wait".
    if (command == "gone" && argc == 4) {
        return WaitFor(std::atof(argv[3]), [&] { return Find(argv[2]) == nullptr; }) ? 0 : 1;
    }
    if (command == "text" && argc == 4) {
        std::string text;
        if (!ControlText(argv[2], std::atoi(argv[3]), text)) {
            return 1;
        }
        std::printf("%s\n", text.c_str());
        return 0;
    }
    if (command == "wait-text" && argc == 6) {
        std::string text;
        // `text` outlives the polling and a failed read leaves it alone, so the line printed below
        // shows the last text that could be read, which helps explain a timeout.
        const bool seen = WaitFor(std::atof(argv[5]), [&] {
            return ControlText(argv[2], std::atoi(argv[3]), text) && text == argv[4];
        });
        std::printf("%s\n", text.c_str());
        return seen ? 0 : 1;
    }
    if (command == "close" && argc == 3) {
        const HWND window = Find(argv[2]);
        // Success means that the message was queued, not that the window has closed; "gone" can
        // wait for that.
        return window != nullptr && PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
    }
    if (command == "key" && argc == 5) {
        const HWND window = Find(argv[2]);
        const HWND item = window != nullptr ? GetDlgItem(window, std::atoi(argv[3])) : nullptr;
        // Base 0 accepts "0x0D" and "13" alike, but a leading zero means octal: "013" is 11.
        const WPARAM key = std::strtoul(argv[4], nullptr, 0);
        // The last argument mimics a real keyboard: 1 is a repeat count of one, and 0xC0000001
        // adds bits 30 and 31, which mark a key that was down and is now released.
        return item != nullptr && PostMessageW(item, WM_KEYDOWN, key, 1) &&
                       PostMessageW(item, WM_KEYUP, key, 0xC0000001)
                   ? 0
                   : 1;
    }
    if (command == "syscommand" && argc == 4) {
        const HWND window = Find(argv[2]);
        const WPARAM id = std::strtoul(argv[3], nullptr, 0);
        return window != nullptr && PostMessageW(window, WM_SYSCOMMAND, id, 0) ? 0 : 1;
    }
    if (command == "command" && argc == 4) {
        const HWND window = Find(argv[2]);
        const WPARAM id = std::strtoul(argv[3], nullptr, 0);
        // The low word carries the id and the high word BN_CLICKED, as from a button. The last
        // argument, where a real button passes its handle, is 0.
        return window != nullptr && PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0)
                   ? 0
                   : 1;
    }
    if (command == "settext" && argc == 5) {
        const HWND window = Find(argv[2]);
        HWND item = window != nullptr ? GetDlgItem(window, std::atoi(argv[3])) : nullptr;
        // A combo box takes the text in the edit field inside it.
        if (item != nullptr) {
            // FindEdit overwrites `item` itself. A plain edit control has no edit field inside, so
            // `item` stays the control.
            EnumChildWindows(item, FindEdit, reinterpret_cast<LPARAM>(&item));
        }
        wchar_t text[1024] = L"";
        MultiByteToWideChar(CP_UTF8, 0, argv[4], -1, text, 1024);
        DWORD_PTR result = 0;
        // Sent rather than posted, so the control has handled the text by the time this returns.
        // Its reply in `result` is ignored; the status tells whether it answered within 2 seconds.
        return item != nullptr &&
                       SendMessageTimeoutW(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text),
                                           SMTO_BLOCK, 2000, &result) != 0
                   ? 0
                   : 1;
    }
    if (command == "children" && argc == 3) {
        const HWND window = Find(argv[2]);
        if (window == nullptr) {
            return 1;
        }
        EnumChildWindows(window, PrintChild, 0);
        return 0;
    }
    if (command == "resources" && argc == 3) {
        return PrintResources(argv[2]);
    }
    std::fputs(Usage, stderr);
    return 2;
}
