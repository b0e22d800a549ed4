// tarvik-fg: the link between FlightGear and tarvik on Linux. Receives FlightGear's generic UDP
// stream (protocol "tarvik"), serves the newest aircraft values to tarvik as the simulator's
// offsets over the window socket tarvik-sim serves (the same server and stand-in), plays each
// callout tarvik asks for on the audio output, and shows the landing report on FlightGear's
// screen through its telnet property server. The window is open only while FlightGear streams.
#include <sys/epoll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/linux/ipc_transport.h"
#include "platform/linux/sound_player.h"
#include "tools/fg/fg_net.h"
#include "tools/fg/fg_session.h"
#include "tools/sim/sim_server.h"

namespace {

const char* const LinkHelp =
    "Links FlightGear to a running tarvik of the same user. FlightGear sends the aircraft over\n"
    "UDP in the protocol \"tarvik\" (Protocol/tarvik.xml beside this program; tarvik-fgfs.sh\n"
    "starts fgfs so). tarvik-fg serves the newest values to tarvik as the simulator's window\n"
    "does (the socket of the runtime folder, $XDG_RUNTIME_DIR, else /tmp/tarvik-USER), plays\n"
    "each callout tarvik asks for, and sets each message tarvik shows (the landing report)\n"
    "into FlightGear's /sim/messages/copilot, which FlightGear shows on the pilot's screen.\n"
    "The window opens at the first good datagram and closes when FlightGear falls silent, so\n"
    "that tarvik starts afresh when FlightGear comes back. Notes on tarvik's connections go to\n"
    "standard error. Ends on Ctrl-C or SIGTERM with a summary. Exit status: 0 when stopped; 2\n"
    "for a bad command line or capture file; 1 when the UDP port cannot be bound.\n";

const char* const AudioHelp =
    "  --audio OUTPUT        where each requested .wav file is played (a newer one cuts off\n"
    "                        the one still playing): the system's default audio output\n"
    "                        (default); off; a libao driver by name (pulse, alsa, null, ...);\n"
    "                        or wav:FILE, au:FILE, raw:FILE. Without a working output it says\n"
    "                        so once and runs silently.\n";

void Note(const std::string& note) {
    std::fprintf(stderr, "tarvik-fg: %s\n", note.c_str());
}

// Keeps the telnet connection's descriptor in the wait set with the events it waits for.
void WatchTelnet(int epollFd, const TelnetLink& telnet, int& watchedFd) {
    // Between calls watchedFd holds the descriptor now in the wait set, or -1 for none; the caller
    // keeps it but does not change it.
    const short events = TelnetEvents(telnet);
    const auto fd = static_cast<int>(telnet.socket);
    epoll_event wanted{};
    wanted.events =
        (events & TelnetReadable ? EPOLLIN : 0u) | (events & TelnetWritable ? EPOLLOUT : 0u);
    wanted.data.fd = fd;
    // The connection was closed, opened or replaced. A negative fd leaves nothing watched.
    if (watchedFd != fd) {
        if (watchedFd >= 0) {
            epoll_ctl(epollFd, EPOLL_CTL_DEL, watchedFd, nullptr);  // fails once closed: fine
        }
        // Cleared before the add, so that a failed add is tried again on the next pass.
        watchedFd = -1;
        if (fd >= 0 && epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &wanted) == 0) {
            watchedFd = fd;
        }
    } else if (watchedFd >= 0 && epoll_ctl(epollFd, EPOLL_CTL_MOD, watchedFd, &wanted) != 0) {
        // A new connection on the number of one closed meanwhile: closing removed it.
        epoll_ctl(epollFd, EPOLL_CTL_ADD, watchedFd, &wanted);
    }
}

// Runs until the closing signal. Each pass first lets the session do its upkeep, then watches the
// telnet connection as that upkeep left it, then serves the window in ServeOnce with the session's
// own wait, and at last hands out what arrived on the other descriptors.
void Run(FgSession& session, SimServer& server, int udpFd, int signalFd) {
    const int epollFd = epoll_create1(EPOLL_CLOEXEC);
    for (const int fd : {udpFd, signalFd}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event);
    }
    int telnetFd = -1;
    for (;;) {
        KeepFgSession(session, FgNowMs());
        WatchTelnet(epollFd, session.telnet, telnetFd);
        // The window's traffic is served here; the other descriptors wake it through epollFd.
        ServeOnce(server, epollFd, FgWaitMs(session, FgNowMs()));
        // Four places are enough for the three descriptors watched: UDP, signal and telnet. The
        // zero timeout only collects what is ready; waiting here as well would hold up the
        // window's traffic.
        epoll_event ready[4];
        const int count = epoll_wait(epollFd, ready, 4, 0);
        for (int i = 0; i < count; ++i) {
            const int fd = ready[i].data.fd;
            // Leaves at once, without handling the rest of this batch; main then ends the session
            // and closes udpFd.
            if (fd == signalFd) {
                close(epollFd);
                return;
            }
            if (fd == udpFd) {
                // The time is taken for each datagram, not once for the batch.
                ReceiveDatagrams(udpFd, [&session](std::string_view payload) {
                    TakeFgDatagram(session, payload, FgNowMs());
                });
            } else if (fd == telnetFd) {
                // epoll reports errors and hang-ups even though WatchTelnet does not ask for them;
                // they reach ServeTelnet as TelnetFailed, together with any readable or writable
                // flag.
                const std::uint32_t got = ready[i].events;
                ServeTelnet(session.telnet,
                            static_cast<short>((got & EPOLLIN ? TelnetReadable : 0) |
                                               (got & EPOLLOUT ? TelnetWritable : 0) |
                                               (got & (EPOLLERR | EPOLLHUP) ? TelnetFailed : 0)),
                            FgNowMs());
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    FgSession session;
    FgOptions& options = session.options;
    int status = 0;
    // False means that the run ends here with the status the parser chose.
    if (!ParseFgOptions(argc, argv, LinkHelp, AudioHelp, options, status)) {
        return status;
    }
    bool audio = true;
    SoundOutput audioOutput;  // the system's default unless --audio names one
    // Checked before the capture branch, so a bad --audio is refused for a conversion too.
    if (!options.audio.empty() && !ParseSoundOutput(options.audio, audio, audioOutput)) {
        return RefuseFgOptions("--audio takes off, a driver name or DRIVER:FILE");
    }
    // Converting a capture leaves before the port, the window and the sound player are set up.
    if (!options.capturePath.empty()) {
        return ConvertFgCapture(options);
    }
    std::string error;
    if (!StartFgSession(session, error)) {
        return RefuseFgOptions(error);
    }
    bool badArgument = false;
    const auto udpFd = static_cast<int>(BindUdp(options.udp, error, badArgument));
    // A bad address is a mistake in the command line and is refused as such; a port that cannot be
    // bound, already in use for instance, gives status 1.
    if (udpFd < 0 && badArgument) {
        return RefuseFgOptions(error);
    }
    if (udpFd < 0) {
        Note(error);
        return 1;
    }
    const int signalFd = ClosingSignalFd();

    SimServer server;
    server.standIn = &session.standIn;
    server.onNote = Note;
    // The hooks hold server by reference and must be set before Run, where the session gets to
    // work with them. A listenFd of zero or more is what marks the window as open.
    session.host.openWindow = [&server](const std::string& className, std::string& why) {
        return OpenServer(server, className, why);
    };
    session.host.windowOpen = [&server] { return server.listenFd >= 0; };
    session.host.closeWindow = [&server] {
        // Counted before CloseServer, while the client list still stands.
        if (!server.clients.empty()) {
            std::fprintf(stderr, "tarvik-fg: window closed: %zu client(s) cut off\n",
                         server.clients.size());
        }
        CloseServer(server);
    };
    // With audio off neither the player nor the playSound hook is set up here.
    if (audio) {
        StartSoundPlayer(audioOutput, [](const std::string& note) {
            Note(note +
                 "; choose another output with --audio OUTPUT (TARVIK_FG_AUDIO=OUTPUT for "
                 "tarvik-flightgear), or --audio off");
        });
        session.host.playSound = [](const std::string& path) { PlaySoundInBackground(path); };
    }
    SayFg(session, "status waiting for FlightGear on udp " + options.udp);
    Run(session, server, udpFd, signalFd);
    // The session ends while server and the sound player still exist, since its hooks reach both.
    EndFgSession(session);
    StopSoundPlayer(false);
    close(udpFd);
    return 0;
}
