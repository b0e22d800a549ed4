// tarvik-fg.exe: the link between FlightGear and Tarvik.exe on Windows, tarvik-fg's twin (the
// same session, stream and telnet code). Receives FlightGear's generic UDP stream (protocol
// "tarvik"), serves the newest aircraft values to Tarvik.exe through the simulator's window of
// the Win32 link (tarvik-winsim's window), plays each callout Tarvik.exe asks for with the
// system's sound, and shows the landing report on FlightGear's screen through its telnet
// property server. The window is open only while FlightGear streams.
// winsock2.h (through fg_net.h) before windows.h, and windows.h before mmsystem.h.
#include "tools/fg/fg_net.h"
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "tools/fg/fg_session.h"
#include "tools/winsim/ipc_window.h"

namespace {

const char* const LinkHelp =
    "Links FlightGear to Tarvik.exe on this machine. FlightGear sends the aircraft over UDP in\n"
    "the protocol \"tarvik\" (Protocol\\tarvik.xml beside this program; tarvik-fgfs.bat starts\n"
    "fgfs.exe so). tarvik-fg.exe serves the newest values to Tarvik.exe as the simulator's\n"
    "window does (a hidden window of the class below, answering Tarvik.exe's requests), plays\n"
    "each callout Tarvik.exe asks for, and sets each message Tarvik.exe shows (the landing\n"
    "report) into FlightGear's /sim/messages/copilot, which FlightGear shows on the pilot's\n"
    "screen. The window opens at the first good datagram and closes when FlightGear falls\n"
    "silent, so that Tarvik.exe starts afresh when FlightGear comes back. Notes on Tarvik.exe's\n"
    "requests go to standard error. Ends on Ctrl-C, on closing its console, or on WM_CLOSE to\n"
    "its hidden window of class \"TarvikFgBridge\", with a summary. Exit status: 0 when stopped;\n"
    "2 for a bad command line or capture file; 1 when the UDP port cannot be bound.\n";

const char* const AudioHelp =
    "  --audio OUTPUT        default: each requested .wav file is played with the system's\n"
    "                        sound (a newer one cuts off the one still playing); off: none\n";

constexpr const wchar_t* ControlClass = L"TarvikFgBridge";

HWND controlWindow = nullptr;

void Note(const std::string& note) {
    std::fprintf(stderr, "tarvik-fg: %s\n", note.c_str());
}

LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Ctrl-C, Ctrl-Break or the console closed: the bridge ends as on WM_CLOSE.
BOOL WINAPI ConsoleControl(DWORD) {
    PostMessageW(controlWindow, WM_CLOSE, 0, 0);
    return TRUE;
}

// The hidden window that ends the bridge on WM_CLOSE; false when it cannot be made.
bool MakeControlWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ControlProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = ControlClass;
    if (RegisterClassW(&windowClass) == 0) {
        return false;
    }
    controlWindow =
        CreateWindowExW(0, ControlClass, L"tarvik-fg", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, 320, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
    return controlWindow != nullptr;
}

// What the connection is ready for now, without waiting.
short ReadyNow(std::intptr_t socket, short wanted) {
    const auto handle = static_cast<SOCKET>(socket);
    fd_set reads, writes, errors;
    FD_ZERO(&reads);
    FD_ZERO(&writes);
    FD_ZERO(&errors);
    if (wanted & TelnetReadable) {
        FD_SET(handle, &reads);
    }
    if (wanted & TelnetWritable) {
        FD_SET(handle, &writes);
    }
    FD_SET(handle, &errors);  // a connection that could not be made
    timeval none{};
    if (select(0, &reads, &writes, &errors, &none) <= 0) {
        return 0;
    }
    return static_cast<short>((FD_ISSET(handle, &reads) ? TelnetReadable : 0) |
                              (FD_ISSET(handle, &writes) ? TelnetWritable : 0) |
                              (FD_ISSET(handle, &errors) ? TelnetFailed : 0));
}

// Lets go of what `socket` recorded for `event` and resets it. Winsock keeps each network event
// recorded until it is read here (recv lets go of FD_READ only), and Wine sets the event again,
// as the loop goes on using the socket, for as long as one stays recorded: a bare reset would
// leave the loop woken at once, again and again (a connection's FD_CONNECT and FD_WRITE,
// recorded when it was made, are never read else).
void TakeNetworkEvents(std::intptr_t socket, HANDLE event) {
    WSANETWORKEVENTS recorded;
    if (socket == NoSocket ||
        WSAEnumNetworkEvents(static_cast<SOCKET>(socket), event, &recorded) != 0) {
        WSAResetEvent(event);
    }
}

// Serves the window's requests (inside PeekMessage), FlightGear's stream and the telnet
// connection until WM_QUIT; `wakeUps` counts the waits it came back from. `events[0]` is set by
// the UDP socket, `events[1]` by the telnet connection; each only wakes the loop, which then
// looks at everything.
void Run(FgSession& session, std::intptr_t udp, std::string& soundToPlay, unsigned& wakeUps) {
    const HANDLE events[2] = {WSACreateEvent(), WSACreateEvent()};
    WSAEventSelect(static_cast<SOCKET>(udp), events[0], FD_READ);
    std::intptr_t watched = NoSocket;
    for (;;) {
        TakeNetworkEvents(udp, events[0]);
        TakeNetworkEvents(watched, events[1]);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                WSACloseEvent(events[0]);
                WSACloseEvent(events[1]);
                return;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Played once the request is answered, so that Tarvik.exe never waits on the sound.
        if (!soundToPlay.empty()) {
            if (!PlaySoundA(soundToPlay.c_str(), nullptr,
                            SND_FILENAME | SND_ASYNC | SND_NODEFAULT)) {
                Note("cannot play " + soundToPlay);
            }
            soundToPlay.clear();
        }
        ReceiveDatagrams(udp, [&session](std::string_view payload) {
            TakeFgDatagram(session, payload, FgNowMs());
        });
        KeepFgSession(session, FgNowMs());
        TelnetLink& telnet = session.telnet;
        if (telnet.socket != watched && telnet.socket != NoSocket) {
            WSAEventSelect(static_cast<SOCKET>(telnet.socket), events[1],
                           FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE);
        }
        watched = telnet.socket;
        if (telnet.socket != NoSocket) {
            ServeTelnet(telnet, ReadyNow(telnet.socket, TelnetEvents(telnet)), FgNowMs());
        }
        if (telnet.socket == NoSocket) {
            watched = NoSocket;  // closed: a new connection may get its number
        }
        const int waitMs = FgWaitMs(session, FgNowMs());
        MsgWaitForMultipleObjectsEx(2, events, waitMs < 0 ? INFINITE : static_cast<DWORD>(waitMs),
                                    QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        ++wakeUps;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Line ends as on the other systems: the event lines are read by programs too.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    FgSession session;
    FgOptions& options = session.options;
    int status = 0;
    if (!ParseFgOptions(argc, argv, LinkHelp, AudioHelp, options, status)) {
        return status;
    }
    if (!options.audio.empty() && options.audio != "default" && options.audio != "off") {
        return RefuseFgOptions("--audio takes default or off");
    }
    if (!options.capturePath.empty()) {
        return ConvertFgCapture(options);
    }
    std::string error;
    if (!StartNetwork(error)) {
        Note(error);
        return 1;
    }
    if (!StartFgSession(session, error)) {
        return RefuseFgOptions(error);
    }
    bool badArgument = false;
    const std::intptr_t udp = BindUdp(options.udp, error, badArgument);
    if (udp == NoSocket && badArgument) {
        return RefuseFgOptions(error);
    }
    if (udp == NoSocket) {
        Note(error);
        return 1;
    }
    if (!MakeControlWindow()) {
        Note("cannot make the window of class TarvikFgBridge");
        return 1;
    }
    SetConsoleCtrlHandler(ConsoleControl, TRUE);

    IpcWindow ipc;
    bool exchanged = false;  // Tarvik.exe asked since the window opened
    ipc.standIn = &session.standIn;
    ipc.beforeAnswer = [&exchanged] {
        if (!exchanged) {
            exchanged = true;
            Note("client connected");
        }
    };
    ipc.onError = [](const std::string& what) { Note("request refused: " + what); };
    session.host.openWindow = [&ipc, &exchanged](const std::string& className, std::string& why) {
        const std::wstring wide(className.begin(), className.end());
        if (FindWindowW(wide.c_str(), nullptr) != nullptr) {
            why = "another simulator's window of class " + className + " is open";
            return false;
        }
        exchanged = false;
        return OpenIpcWindow(ipc, wide, L"Tarvik FlightGear bridge", why);
    };
    session.host.windowOpen = [&ipc] { return ipc.window != nullptr; };
    session.host.closeWindow = [&ipc, &exchanged] {
        if (exchanged && ipc.window != nullptr) {
            Note("window closed: 1 client(s) cut off");
        }
        CloseIpcWindow(ipc);
    };
    std::string soundToPlay;
    if (options.audio != "off") {
        session.host.playSound = [&soundToPlay](const std::string& path) { soundToPlay = path; };
    }
    SayFg(session, "status waiting for FlightGear on udp " + options.udp);
    unsigned wakeUps = 0;
    const std::int64_t startMs = FgNowMs();
    Run(session, udp, soundToPlay, wakeUps);
    EndFgSession(session);
    // How often the loop woke, against the work it had (the tests read it).
    std::fprintf(stderr, "tarvik-fg: woke %u times in %.1f s\n", wakeUps,
                 static_cast<double>(FgNowMs() - startMs) / 1000);
    PlaySoundA(nullptr, nullptr, 0);
    CloseSocket(udp);
    WSACleanup();
    return 0;
}
