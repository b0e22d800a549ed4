// tarvik-sim: the live simulator stand-in. Serves the link protocol to tarvik as the simulator's
// window would, flies a flight file in real time from the first request on, prints each callout
// and message it receives as it arrives, and plays each callout on the audio output.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/ipc_transport.h"
#include "platform/linux/sound_player.h"
#include "standin/aircraft_values.h"
#include "standin/flight_file.h"
#include "standin/sim_standin.h"
#include "tools/sim/sim_server.h"
#include "tools/sim/wav_timeline.h"

namespace {

const char* const Usage =
    "usage: tarvik-sim [--until TICK] [--class NAME] [--show SECONDS] [--wav FILE]\n"
    "                  [--audio OUTPUT] FLIGHT\n";

const char* const Help =
    "\n"
    "Stands in for the simulator beside a running tarvik of the same user: serves the link\n"
    "protocol on the window socket of the runtime folder ($XDG_RUNTIME_DIR, else\n"
    "/tmp/tarvik-USER) and flies FLIGHT. The flight starts with the first request of the\n"
    "program; tick N of the flight (200 ms each) begins N x 200 ms later.\n"
    "The clock is set again, by at most half a tick, at the program's second sample, so that\n"
    "the program's ticks fall half-way through the flight's.\n"
    "Before the start and after the last row the aircraft is where the flight file puts it.\n"
    "\n"
    "  --until TICK      the last tick flown; the stand-in ends after it (default: the last\n"
    "                    row's tick)\n"
    "  --class NAME      the window class served, FS98MAIN (default) or UIPCMAIN\n"
    "  --show SECONDS    also show the aircraft every SECONDS of flight time\n"
    "  --wav FILE        at the end, write what the pilot heard into FILE: each requested\n"
    "                    .wav file (16-bit PCM) at its flight time in real time, overlaps\n"
    "                    mixed; sounds whose file is missing are left out\n"
    "  --audio OUTPUT    where each requested .wav file is played as it arrives (a newer one\n"
    "                    cuts off the one still playing): the system's default audio output\n"
    "                    (default); off; a libao driver by name (pulse, alsa, null, ...); or a\n"
    "                    file-writing libao driver and its file, as wav:FILE, au:FILE or\n"
    "                    raw:FILE. Without a working output it says so once and runs silently.\n"
    "  --help            this text\n"
    "\n";

const char* const Output =
    "\n"
    "Output, standard output, one line per thing received, as it arrives:\n"
    "    [MM:SS.S] <tick> callout <id> <name>   a sound request: flight time, flight tick, the\n"
    "                                           callout id and the file name without \".wav\"\n"
    "    [MM:SS.S] <tick> message <text>        an on-screen message (the landing report)\n"
    "    [MM:SS.S] <tick> aircraft <state>      with --show: where the aircraft is, its height,\n"
    "                                           speed, heading and flaps (the lever's share of\n"
    "                                           its full travel, raw 16383 = 100%)\n"
    "Notes (connections, refused requests, malformed records) go to standard error.\n"
    "Ends after the flight's last tick, or on Ctrl-C or SIGTERM, with a one-line summary.\n"
    "Exit status: 0 when the flight was flown or stopped; 2 for a bad command line or flight\n"
    "file; 1 when the window socket cannot be served.\n";

struct Options {
    std::vector<FlightRow> rows;
    std::vector<FlightTitle> titles;
    std::uint32_t until = 0;  // the last tick flown
    std::string className = "FS98MAIN";
    std::string flightPath;
    std::string wavPath;
    bool audio = true;
    SoundOutput audioOutput;      // the system's default unless --audio names one
    std::uint32_t showEvery = 0;  // ticks between two showings of the aircraft; 0: never
};

struct Player {
    Options options;
    bool started = false;
    std::int64_t startUs = 0;
    std::size_t row = 0;
    std::uint32_t tick = 0;  // the flight tick of the request being answered
    unsigned requests = 0;
    unsigned callouts = 0;
    unsigned messages = 0;
    std::vector<HeardSound> sounds;  // for the WAV timeline
};

std::int64_t NowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

std::uint32_t FlightTick(const Player& player, std::int64_t nowUs) {
    return static_cast<std::uint32_t>((nowUs - player.startUs) / 200000);
}

// The flight time of a tick, as [MM:SS.S].
std::string Clock(std::uint32_t tick) {
    const std::int64_t tenths = std::int64_t{tick} * 2;
    char text[32];
    std::snprintf(text, sizeof text, "[%02lld:%02lld.%lld]", static_cast<long long>(tenths / 600),
                  static_cast<long long>(tenths / 10 % 60), static_cast<long long>(tenths % 10));
    return text;
}

// The raw flaps control value of the flaps lever at full travel (0 is flaps up).
constexpr double FullFlaps = 16383;

// What the simulator's window would show of the aircraft at `tick`: the flaps as the pilot reads
// them, the lever's share of its full travel (the flight file keeps the raw value).
void ShowAircraft(const Player& player, std::uint32_t tick) {
    const AircraftValues& aircraft = RowAt(player.options.rows, tick).aircraft;
    std::printf("%s %u aircraft %s, %.0f ft, %.0f kt, heading %03.0f, flaps %ld%%\n",
                Clock(tick).c_str(), tick, aircraft.onGround ? "on the ground" : "in the air",
                aircraft.radioAltitude, aircraft.groundSpeed, aircraft.heading,
                std::lround(aircraft.flaps * 100 / FullFlaps));
    std::fflush(stdout);
}

int Refuse(const std::string& what) {
    std::fprintf(stderr, "tarvik-sim: %s\n%s", what.c_str(), Usage);
    return 2;
}

bool ParseNumber(const char* text, std::uint32_t& value) {
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc{} && stop == end && stop != text;
}

// Reads the command line; false with the exit status when the program is to end here.
bool ParseOptions(int argc, char** argv, Options& options, int& status) {
    bool untilGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--help") {
            std::printf("%s%s\n%s%s", Usage, Help, FlightFileHelp, Output);
            status = 0;
            return false;
        }
        std::string wrong;
        if (argument == "--until" && hasValue) {
            untilGiven = ParseNumber(argv[++i], options.until);
            wrong = untilGiven ? "" : "--until takes a tick number";
        } else if (argument == "--class" && hasValue) {
            options.className = argv[++i];
            if (options.className != "FS98MAIN" && options.className != "UIPCMAIN") {
                wrong = "--class is FS98MAIN or UIPCMAIN";
            }
        } else if (argument == "--show" && hasValue) {
            std::uint32_t seconds = 0;
            if (!ParseNumber(argv[++i], seconds) || seconds < 1 || seconds > 3600) {
                wrong = "--show takes a number of seconds from 1 to 3600";
            }
            options.showEvery = seconds * 5;
        } else if (argument == "--wav" && hasValue) {
            options.wavPath = argv[++i];
        } else if (argument == "--audio" && hasValue) {
            if (!ParseSoundOutput(argv[++i], options.audio, options.audioOutput)) {
                wrong = "--audio takes off, a driver name or DRIVER:FILE";
            }
        } else if (argument.starts_with("-") || !options.flightPath.empty()) {
            wrong = "unexpected argument \"" + argument + "\"";
        } else {
            options.flightPath = argument;
        }
        if (!wrong.empty()) {
            status = Refuse(wrong);
            return false;
        }
    }
    if (options.flightPath.empty()) {
        status = Refuse("no flight file given");
        return false;
    }
    std::string error;
    if (!LoadFlightFile(options.flightPath, options.rows, error, &options.titles)) {
        std::fprintf(stderr, "tarvik-sim: %s\n", error.c_str());
        status = 2;
        return false;
    }
    if (!untilGiven) {
        options.until = options.rows.back().tick;
    }
    return true;
}

// Prints what the simulator received, as it arrives.
void TellEvent(Player& player, const SimEvent& event) {
    const std::string clock = Clock(player.tick);
    switch (event.kind) {
        case SimEvent::Kind::Sound:
            ++player.callouts;
            player.sounds.push_back(
                {static_cast<double>(NowUs() - player.startUs) / 1e6, event.text});
            PlaySoundInBackground(event.text);
            std::printf("%s %u callout %d %s\n", clock.c_str(), player.tick, event.id,
                        SoundName(event.text).c_str());
            break;
        case SimEvent::Kind::Message:
            ++player.messages;
            std::printf("%s %u message %s\n", clock.c_str(), player.tick, event.text.c_str());
            break;
        case SimEvent::Kind::Error:
            std::fprintf(stderr, "tarvik-sim: %s %u %s\n", clock.c_str(), player.tick,
                         event.text.c_str());
            break;
    }
    std::fflush(stdout);
}

// Before each request is answered: the aircraft takes on the row that holds at its flight tick.
void FollowFlight(Player& player, SimStandIn& standIn) {
    const std::int64_t now = NowUs();
    ++player.requests;
    if (!player.started) {
        player.started = true;
        player.startUs = now;
        std::fprintf(stderr, "tarvik-sim: flight started\n");
    } else if (player.requests == 3) {
        // The program's third request is its second sample, made right on one of its ticks (the
        // first may follow the connection's handshake pause). From here on its ticks fall
        // half-way through the flight's ticks, whatever delayed the first request: a little
        // lateness of either side then never changes the row a sample sees.
        const double ticks = static_cast<double>(now - player.startUs) / 200000;
        const double half = static_cast<double>(std::max(0LL, std::llround(ticks - 0.5))) + 0.5;
        player.startUs = now - static_cast<std::int64_t>(half * 200000);
    }
    player.tick = FlightTick(player, now);
    ServeFlightTitle(standIn, player.options.titles, player.tick);
    const std::size_t row = RowIndexAt(player.options.rows, player.tick);
    if (row != player.row) {
        player.row = row;
        SetAircraft(standIn, player.options.rows[row].aircraft);
    }
}

// Serves until the flight's last tick has passed (false) or a signal stops it (true).
bool Fly(SimServer& server, Player& player, int signalFd) {
    const Options& options = player.options;
    const auto tickStartUs = [&player](std::int64_t tick) {
        return player.startUs + tick * 200000;
    };
    std::int64_t nextShown = options.showEvery;  // the next tick whose aircraft is shown
    for (;;) {
        int timeoutMs = -1;
        if (player.started) {
            const std::int64_t now = NowUs();
            const std::int64_t endUs = tickStartUs(std::int64_t{options.until} + 1);
            if (now >= endUs) {
                return false;
            }
            std::int64_t wakeUs = endUs;
            if (options.showEvery != 0) {
                for (; now >= tickStartUs(nextShown); nextShown += options.showEvery) {
                    ShowAircraft(player, static_cast<std::uint32_t>(nextShown));
                }
                wakeUs = std::min(wakeUs, tickStartUs(nextShown));
            }
            timeoutMs = static_cast<int>((wakeUs - now + 999) / 1000);
        }
        if (ServeOnce(server, signalFd, timeoutMs)) {
            return true;
        }
    }
}

void WriteTimeline(const Player& player) {
    std::vector<std::string> notes;
    const bool written = WriteWavTimeline(player.sounds, player.options.wavPath, notes);
    for (const std::string& note : notes) {
        std::fprintf(stderr, "tarvik-sim: left out of the timeline: %s\n", note.c_str());
    }
    if (written) {
        std::printf("tarvik-sim: what the pilot heard is in %s\n", player.options.wavPath.c_str());
    } else {
        std::fprintf(stderr, "tarvik-sim: no WAV timeline written: no sound file to use\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    Player player;
    int status = 0;
    if (!ParseOptions(argc, argv, player.options, status)) {
        return status;
    }
    const Options& options = player.options;

    const int signalFd = ClosingSignalFd();  // the socket is cleaned up on the way out

    SimStandIn standIn;
    InitStandIn(standIn);
    SetAircraft(standIn, options.rows.front().aircraft);
    standIn.onEvent = [&player](const SimEvent& event) { TellEvent(player, event); };

    SimServer server;
    server.standIn = &standIn;
    server.onNote = [](const std::string& note) {
        std::fprintf(stderr, "tarvik-sim: %s\n", note.c_str());
    };
    server.beforeAnswer = [&player, &standIn]() { FollowFlight(player, standIn); };
    std::string error;
    if (!OpenServer(server, options.className, error)) {
        std::fprintf(stderr, "tarvik-sim: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(
        stderr, "tarvik-sim: serving %s at %s, %zu rows to tick %u; waiting for the program\n",
        options.className.c_str(), server.socketPath.c_str(), options.rows.size(), options.until);

    if (options.audio) {
        StartSoundPlayer(options.audioOutput, [](const std::string& note) {
            std::fprintf(stderr,
                         "tarvik-sim: %s; choose another output with --audio OUTPUT, or --audio "
                         "off\n",
                         note.c_str());
        });
    }
    const bool stopped = Fly(server, player, signalFd);
    CloseServer(server);
    StopSoundPlayer(!stopped);  // the last callout is heard to its end, unless stopped
    const std::uint32_t lastTick = !player.started ? 0
                                   : stopped       ? FlightTick(player, NowUs())
                                                   : options.until;
    std::printf("tarvik-sim: %s at tick %u: %u callouts, %u messages\n",
                stopped ? "stopped" : "flight over", lastTick, player.callouts, player.messages);
    if (!options.wavPath.empty()) {
        WriteTimeline(player);
    }
    return 0;
}
