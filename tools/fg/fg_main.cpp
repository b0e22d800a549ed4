// tarvik-fg: the link between FlightGear and tarvik on Linux. Receives FlightGear's generic UDP
// stream (protocol "tarvik"), serves the newest aircraft values to tarvik as the simulator's
// offsets over the window socket tarvik-sim serves (the same server and stand-in), plays each
// callout tarvik asks for on the audio output, and shows the landing report on FlightGear's
// screen through its telnet property server. The window is open only while FlightGear streams.
#include <netdb.h>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/ipc_transport.h"
#include "platform/linux/sound_player.h"
#include "standin/aircraft_values.h"
#include "standin/sim_standin.h"
#include "tools/fg/fg_stream.h"
#include "tools/fg/fg_telnet.h"
#include "tools/sim/sim_server.h"

namespace {

const char* const Usage =
    "usage: tarvik-fg [--udp [ADDRESS:]PORT] [--telnet HOST:PORT|off] [--class NAME]\n"
    "                 [--audio OUTPUT] [--timeout SECONDS]\n"
    "       tarvik-fg [--timeout SECONDS] --convert CAPTURE\n";

const char* const Help =
    "\n"
    "Links FlightGear to a running tarvik of the same user. FlightGear sends the aircraft over\n"
    "UDP in the protocol \"tarvik\" (Protocol/tarvik.xml beside this program; tarvik-fgfs.sh\n"
    "starts fgfs so). tarvik-fg serves the newest values to tarvik as the simulator's window\n"
    "does (the socket of the runtime folder, $XDG_RUNTIME_DIR, else /tmp/tarvik-USER), plays\n"
    "each callout tarvik asks for, and sets each message tarvik shows (the landing report)\n"
    "into FlightGear's /sim/messages/copilot, which FlightGear shows on the pilot's screen.\n"
    "The window opens at the first good datagram and closes when FlightGear falls silent, so\n"
    "that tarvik starts afresh when FlightGear comes back.\n"
    "\n"
    "  --udp [ADDRESS:]PORT  where the stream is received (default 127.0.0.1:5510; give\n"
    "                        0.0.0.0:PORT to take it from another machine)\n"
    "  --telnet HOST:PORT    FlightGear's telnet property server, fgfs --telnet=PORT (default\n"
    "                        127.0.0.1:5511); off: messages are only printed\n"
    "  --class NAME          the window class served, FS98MAIN (default) or UIPCMAIN\n"
    "  --audio OUTPUT        where each requested .wav file is played (a newer one cuts off\n"
    "                        the one still playing): the system's default audio output\n"
    "                        (default); off; a libao driver by name (pulse, alsa, null, ...);\n"
    "                        or wav:FILE, au:FILE, raw:FILE. Without a working output it says\n"
    "                        so once and runs silently.\n"
    "  --timeout SECONDS     FlightGear counts as gone after this long without a good\n"
    "                        datagram (1 to 600, default 5): the window is closed\n"
    "  --convert CAPTURE     offline: write the flight file of tarvik-replay (with the raw\n"
    "                        columns) that serves what the bridge would serve from the\n"
    "                        capture file CAPTURE (a FlightGear stream as received: \"# \"\n"
    "                        comment lines, then \"<seconds> <datagram>\" lines); one row per\n"
    "                        200 ms tick with a good datagram, the state after the last of\n"
    "                        them; silences and restarts as comment lines; each datagram the\n"
    "                        bridge would drop is said on standard error\n"
    "  --help                this text\n"
    "\n"
    "The values served, from each datagram (see docs/flightgear.md):\n"
    "    position     latitude-deg, longitude-deg -> the 64-bit raw positions\n"
    "    heading      heading-deg (true) -> the raw fraction of a circle\n"
    "    ground speed groundspeed-kt; radio altitude altitude-agl-ft (below 0 served as 0)\n"
    "    on ground    a main wheel has weight (gear[1] or gear[2] wow; the nose wheel not)\n"
    "    flaps        the lever's 0..1 -> 0..16383\n"
    "    vertical     vertical-speed-fps -> metres per second x 256, as the simulator holds it:\n"
    "    speed        following the aircraft in the air, held on the ground (the touchdown's)\n"
    "A datagram that is not 12 values, or has a value that is not a finite number or out of\n"
    "range, is dropped and said (at most once a second).\n"
    "\n"
    "Output, standard output, one line per event, [MM:SS.S] the time since the start:\n"
    "    [MM:SS.S] status <text>          what the bridge does (FlightGear streaming, paused,\n"
    "                                     silent, restarted; telnet; bad datagrams)\n"
    "    [MM:SS.S] callout <id> <name>    a sound request of tarvik\n"
    "    [MM:SS.S] message <text>         a message of tarvik (the landing report)\n"
    "Notes on tarvik's connections go to standard error. Ends on Ctrl-C or SIGTERM with a\n"
    "summary. Exit status: 0 when stopped; 2 for a bad command line or capture file; 1 when\n"
    "the UDP port cannot be bound.\n";

constexpr const char* MessageProperty = "/sim/messages/copilot";
constexpr std::int64_t RetryWindowMs = 5000;
constexpr std::int64_t BadNoteMs = 1000;

struct Options {
    std::string udp = "127.0.0.1:5510";
    std::string telnet = "127.0.0.1:5511";
    std::string className = "FS98MAIN";
    bool audio = true;
    SoundOutput audioOutput;  // the system's default unless --audio names one
    std::uint32_t timeoutSeconds = 5;
    std::string capturePath;  // --convert
};

struct Bridge {
    Options options;
    std::int64_t startMs = 0;
    SimStandIn standIn;
    SimServer server;
    FgAircraft aircraft;
    bool present = false;  // good datagrams come, none more than the timeout apart
    std::int64_t lastDatagramMs = 0;
    std::int64_t nextWindowTryMs = 0;
    bool windowFailureTold = false;
    bool telnetOn = true;
    TelnetLink telnet;
    unsigned datagrams = 0;
    unsigned bad = 0;
    unsigned badUntold = 0;  // bad datagrams since the last one said
    std::string lastBadWhy;
    std::int64_t lastBadToldMs = -BadNoteMs;
    unsigned callouts = 0;
    unsigned messages = 0;
};

void Say(const Bridge& bridge, const std::string& text) {
    const std::int64_t tenths = (MonotonicMs() - bridge.startMs) / 100;
    std::printf("[%02lld:%02lld.%lld] %s\n", static_cast<long long>(tenths / 600),
                static_cast<long long>(tenths / 10 % 60), static_cast<long long>(tenths % 10),
                text.c_str());
    std::fflush(stdout);
}

int Refuse(const std::string& what) {
    std::fprintf(stderr, "tarvik-fg: %s\n%s", what.c_str(), Usage);
    return 2;
}

bool ParseCount(const std::string& text, std::uint32_t minimum, std::uint32_t maximum,
                std::uint32_t& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && stop == end && !text.empty() && value >= minimum &&
           value <= maximum;
}

// Reads the command line; false with the exit status when the program is to end here.
bool ParseOptions(int argc, char** argv, Options& options, int& status) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--help") {
            std::printf("%s%s", Usage, Help);
            status = 0;
            return false;
        }
        std::string wrong;
        if (argument == "--udp" && hasValue) {
            options.udp = argv[++i];
        } else if (argument == "--telnet" && hasValue) {
            options.telnet = argv[++i];
        } else if (argument == "--class" && hasValue) {
            options.className = argv[++i];
            if (options.className != "FS98MAIN" && options.className != "UIPCMAIN") {
                wrong = "--class is FS98MAIN or UIPCMAIN";
            }
        } else if (argument == "--audio" && hasValue) {
            if (!ParseSoundOutput(argv[++i], options.audio, options.audioOutput)) {
                wrong = "--audio takes off, a driver name or DRIVER:FILE";
            }
        } else if (argument == "--timeout" && hasValue) {
            if (!ParseCount(argv[++i], 1, 600, options.timeoutSeconds)) {
                wrong = "--timeout takes a number of seconds from 1 to 600";
            }
        } else if (argument == "--convert" && hasValue) {
            options.capturePath = argv[++i];
        } else {
            wrong = "unexpected argument \"" + argument + "\"";
        }
        if (!wrong.empty()) {
            status = Refuse(wrong);
            return false;
        }
    }
    return true;
}

int Convert(const Options& options) {
    std::vector<CaptureLine> lines;
    std::string error;
    if (!ReadCapture(options.capturePath, lines, error)) {
        std::fprintf(stderr, "tarvik-fg: %s\n", error.c_str());
        return 2;
    }
    std::vector<std::string> notes;
    const std::string flight =
        ConvertCapture(lines, options.capturePath, options.timeoutSeconds, notes);
    for (const std::string& note : notes) {
        std::fprintf(stderr, "tarvik-fg: %s\n", note.c_str());
    }
    if (flight.empty()) {
        std::fprintf(stderr, "tarvik-fg: %s: no good datagram\n", options.capturePath.c_str());
        return 2;
    }
    std::fputs(flight.c_str(), stdout);
    return 0;
}

// The UDP socket the stream comes to; -1 with `error` when it cannot be bound.
int BindUdp(const std::string& where, std::string& error) {
    const std::size_t colon = where.rfind(':');
    const std::string host = colon == std::string::npos ? "127.0.0.1" : where.substr(0, colon);
    const std::string port = colon == std::string::npos ? where : where.substr(colon + 1);
    std::uint32_t number = 0;
    if (!ParseCount(port, 1, 65535, number)) {
        error = "--udp takes [ADDRESS:]PORT, PORT from 1 to 65535";
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (const int status = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); status != 0) {
        error = "--udp " + where + ": " + gai_strerror(status);
        return -1;
    }
    const int fd = socket(found->ai_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, found->ai_addr, found->ai_addrlen) != 0) {
        error = "cannot receive on udp " + where + ": " + std::strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        freeaddrinfo(found);
        return -1;
    }
    freeaddrinfo(found);
    return fd;
}

// What tarvik asked of the simulator: a sound is played, a message is shown on FlightGear's
// screen.
void TellEvent(Bridge& bridge, const SimEvent& event) {
    switch (event.kind) {
        case SimEvent::Kind::Sound:
            ++bridge.callouts;
            PlaySoundInBackground(event.text);
            Say(bridge, "callout " + std::to_string(event.id) + " " + SoundName(event.text));
            break;
        case SimEvent::Kind::Message:
            ++bridge.messages;
            Say(bridge, "message " + event.text);
            if (bridge.telnetOn) {
                QueueTelnet(bridge.telnet, TelnetSetLine(MessageProperty, event.text));
            }
            break;
        case SimEvent::Kind::Error:
            std::fprintf(stderr, "tarvik-fg: %s\n", event.text.c_str());
            break;
    }
}

// Opens the window afresh on the newest values: tarvik connects to a simulator just started.
void OpenWindow(Bridge& bridge, std::int64_t nowMs) {
    InitStandIn(bridge.standIn);
    SetAircraft(bridge.standIn, bridge.aircraft.values);
    std::string error;
    if (OpenServer(bridge.server, bridge.options.className, error)) {
        bridge.windowFailureTold = false;
        Say(bridge, "status FlightGear streaming: window " + bridge.options.className + " open");
        return;
    }
    bridge.nextWindowTryMs = nowMs + RetryWindowMs;
    if (!bridge.windowFailureTold) {
        bridge.windowFailureTold = true;
        Say(bridge, "status FlightGear streaming, but the window cannot open: " + error +
                        "; trying again every " + std::to_string(RetryWindowMs / 1000) + " s");
    }
}

bool WindowOpen(const Bridge& bridge) {
    return bridge.server.listenFd >= 0;
}

// Takes the window away; tarvik's connections end with it.
void CloseWindow(Bridge& bridge) {
    if (!bridge.server.clients.empty()) {
        std::fprintf(stderr, "tarvik-fg: window closed: %zu client(s) cut off\n",
                     bridge.server.clients.size());
    }
    CloseServer(bridge.server);
}

void TellBad(Bridge& bridge, std::int64_t nowMs) {
    if (bridge.badUntold == 0 || nowMs - bridge.lastBadToldMs < BadNoteMs) {
        return;
    }
    Say(bridge, bridge.badUntold == 1 ? "status bad datagram: " + bridge.lastBadWhy
                                      : "status " + std::to_string(bridge.badUntold) +
                                            " bad datagrams, the last: " + bridge.lastBadWhy);
    bridge.badUntold = 0;
    bridge.lastBadToldMs = nowMs;
}

void TakeLine(Bridge& bridge, std::string_view line, std::int64_t nowMs) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    FgDatagram datagram;
    std::string why;
    if (!ParseDatagram(line, datagram, why)) {
        ++bridge.bad;
        ++bridge.badUntold;
        bridge.lastBadWhy = why + " (\"" + PrintableExcerpt(line, 60) + "\")";
        TellBad(bridge, nowMs);
        return;
    }
    ++bridge.datagrams;
    const bool wasPresent = bridge.present;
    const bool wasFrozen = bridge.aircraft.frozen;
    const bool restarted = TakeDatagram(bridge.aircraft, datagram);
    bridge.present = true;
    bridge.lastDatagramMs = nowMs;
    if (restarted && WindowOpen(bridge)) {
        CloseWindow(bridge);
        Say(bridge, "status FlightGear restarted (its clock went back): window reopened");
    }
    if (!WindowOpen(bridge) && nowMs >= bridge.nextWindowTryMs) {
        OpenWindow(bridge, nowMs);
    } else if (WindowOpen(bridge)) {
        SetAircraft(bridge.standIn, bridge.aircraft.values);
    }
    if (bridge.aircraft.frozen != (wasPresent && !restarted ? wasFrozen : false)) {
        Say(bridge,
            bridge.aircraft.frozen ? "status FlightGear paused" : "status FlightGear running");
    }
}

void ReceiveStream(Bridge& bridge, int udpFd) {
    char payload[65536];
    for (;;) {
        const ssize_t got = recv(udpFd, payload, sizeof payload, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // nothing more waits
        }
        const std::int64_t now = MonotonicMs();
        std::string_view rest(payload, static_cast<std::size_t>(got));
        if (rest.empty()) {
            TakeLine(bridge, rest, now);  // an empty datagram is a bad one
        }
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            TakeLine(bridge, rest.substr(0, end), now);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
    }
}

// FlightGear fell silent: the window goes, so that tarvik sees the simulator gone.
void CheckSilence(Bridge& bridge, std::int64_t nowMs) {
    const std::int64_t limitMs = std::int64_t{bridge.options.timeoutSeconds} * 1000;
    if (!bridge.present || nowMs - bridge.lastDatagramMs < limitMs) {
        return;
    }
    bridge.present = false;
    bridge.aircraft = {};
    bridge.nextWindowTryMs = 0;
    CloseWindow(bridge);
    CloseTelnet(bridge.telnet);
    Say(bridge, "status FlightGear silent for " + std::to_string(bridge.options.timeoutSeconds) +
                    " s: window closed");
}

// How long the wait may be, in milliseconds (-1: until something comes).
int WaitMs(const Bridge& bridge, std::int64_t nowMs) {
    std::int64_t wakeMs = -1;
    const auto until = [&wakeMs](std::int64_t ms) {
        wakeMs = wakeMs < 0 ? ms : std::min(wakeMs, ms);
    };
    if (bridge.present) {
        until(bridge.lastDatagramMs + std::int64_t{bridge.options.timeoutSeconds} * 1000);
        if (bridge.telnetOn && bridge.telnet.fd < 0) {
            until(bridge.telnet.nextAttemptMs);
        }
    }
    if (bridge.badUntold > 0) {
        until(bridge.lastBadToldMs + BadNoteMs);
    }
    return wakeMs < 0 ? -1 : static_cast<int>(std::clamp<std::int64_t>(wakeMs - nowMs, 0, 60000));
}

// Keeps the telnet connection's descriptor in the wait set with the events it waits for.
void WatchTelnet(int epollFd, const TelnetLink& telnet, int& watchedFd) {
    const short events = TelnetEvents(telnet);
    epoll_event wanted{};
    wanted.events = (events & POLLIN ? EPOLLIN : 0u) | (events & POLLOUT ? EPOLLOUT : 0u);
    wanted.data.fd = telnet.fd;
    if (watchedFd != telnet.fd) {
        if (watchedFd >= 0) {
            epoll_ctl(epollFd, EPOLL_CTL_DEL, watchedFd, nullptr);  // fails once closed: fine
        }
        watchedFd = -1;
        if (telnet.fd >= 0 && epoll_ctl(epollFd, EPOLL_CTL_ADD, telnet.fd, &wanted) == 0) {
            watchedFd = telnet.fd;
        }
    } else if (watchedFd >= 0 && epoll_ctl(epollFd, EPOLL_CTL_MOD, watchedFd, &wanted) != 0) {
        // A new connection on the number of one closed meanwhile: closing removed it.
        epoll_ctl(epollFd, EPOLL_CTL_ADD, watchedFd, &wanted);
    }
}

void Run(Bridge& bridge, int udpFd, int signalFd) {
    const int epollFd = epoll_create1(EPOLL_CLOEXEC);
    for (const int fd : {udpFd, signalFd}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event);
    }
    int telnetFd = -1;
    for (;;) {
        if (bridge.present && bridge.telnetOn) {
            KeepTelnet(bridge.telnet, MonotonicMs());
        }
        WatchTelnet(epollFd, bridge.telnet, telnetFd);
        // The window's traffic is served here; the other descriptors wake it through epollFd.
        ServeOnce(bridge.server, epollFd, WaitMs(bridge, MonotonicMs()));
        epoll_event ready[4];
        const int count = epoll_wait(epollFd, ready, 4, 0);
        for (int i = 0; i < count; ++i) {
            const int fd = ready[i].data.fd;
            if (fd == signalFd) {
                close(epollFd);
                return;
            }
            if (fd == udpFd) {
                ReceiveStream(bridge, udpFd);
            } else if (fd == telnetFd) {
                const std::uint32_t got = ready[i].events;
                ServeTelnet(bridge.telnet,
                            static_cast<short>((got & EPOLLIN ? POLLIN : 0) |
                                               (got & EPOLLOUT ? POLLOUT : 0) |
                                               (got & (EPOLLERR | EPOLLHUP) ? POLLERR : 0)),
                            MonotonicMs());
            }
        }
        const std::int64_t now = MonotonicMs();
        CheckSilence(bridge, now);
        TellBad(bridge, now);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Bridge bridge;
    int status = 0;
    if (!ParseOptions(argc, argv, bridge.options, status)) {
        return status;
    }
    const Options& options = bridge.options;
    if (!options.capturePath.empty()) {
        return Convert(options);
    }
    bridge.telnetOn = options.telnet != "off";
    std::string error;
    if (bridge.telnetOn && !ResolveTelnet(options.telnet, bridge.telnet, error)) {
        return Refuse(error);
    }
    bridge.telnet.onStatus = [&bridge](const std::string& text) { Say(bridge, "status " + text); };
    const int udpFd = BindUdp(options.udp, error);
    if (udpFd < 0) {
        std::fprintf(stderr, "tarvik-fg: %s\n", error.c_str());
        return error.starts_with("--udp") ? Refuse(error) : 1;
    }

    const int signalFd = ClosingSignalFd();

    bridge.startMs = MonotonicMs();
    bridge.standIn.onEvent = [&bridge](const SimEvent& event) { TellEvent(bridge, event); };
    bridge.server.standIn = &bridge.standIn;
    bridge.server.onNote = [](const std::string& note) {
        std::fprintf(stderr, "tarvik-fg: %s\n", note.c_str());
    };
    if (options.audio) {
        StartSoundPlayer(options.audioOutput, [](const std::string& note) {
            std::fprintf(stderr, "tarvik-fg: %s\n", note.c_str());
        });
    }
    Say(bridge, "status waiting for FlightGear on udp " + options.udp);
    Run(bridge, udpFd, signalFd);
    CloseServer(bridge.server);
    CloseTelnet(bridge.telnet);
    StopSoundPlayer(false);
    close(udpFd);
    std::printf("tarvik-fg: stopped: %u datagrams, %u bad, %u callouts, %u messages\n",
                bridge.datagrams, bridge.bad, bridge.callouts, bridge.messages);
    return 0;
}
