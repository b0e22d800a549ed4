// tarvik-winsim: the simulator stand-in as a Windows program, for running Tarvik.exe without a
// simulator. It serves the simulator link's window (ipc_window: class "FS98MAIN", or "UIPCMAIN"
// with --uipc), flies a flight file in real time from the client's first exchange and logs what
// it receives.
// Not a simulator: nothing moves but the flight file, and sound requests are logged, not played.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "standin/flight_file.h"
#include "standin/sim_standin.h"
#include "tools/winsim/ipc_window.h"

namespace {

const char* const Usage =
    "usage: tarvik-winsim [--uipc] [--speed N] [--check-sounds] [--clock] [--log FILE] FLIGHT\n"
    "\n"
    "Serves the simulator link to Tarvik.exe from a top-level window of class \"FS98MAIN\"\n"
    "(\"UIPCMAIN\" with --uipc), flying FLIGHT: flight tick N holds N x 200 ms after the\n"
    "client's first exchange, or N x 200 / SPEED ms with --speed. The program still samples on\n"
    "its own 200 ms ticks, so a sped-up flight is seen in coarser steps. Runs until its window\n"
    "is closed (WM_CLOSE). With --check-sounds, a sound request whose file is not there is\n"
    "also logged as an error.\n"
    "\n"
    "With --clock, the log's first column is the system time instead, in seconds since\n"
    "1970-01-01 UTC with microseconds, to line its events up with other programs' records (a\n"
    "recording of the sound output, for example).\n"
    "\n"
    "Log (standard output, or FILE), one line per event, the time in seconds since the first\n"
    "exchange and the flight tick first:\n"
    "    <seconds> <tick> connected                 the client's first exchange\n"
    "    <seconds> <tick> callout <id> <name>       a sound request; name: the file name of the\n"
    "                                               written path without \".wav\"\n"
    "    <seconds> <tick> message <text>            an on-screen message\n"
    "    <seconds> <tick> error <what>              a batch or buffer that is not well-formed,\n"
    "                                               or \"sound file missing: PATH\"\n"
    "    <seconds> <tick> end of flight             the flight's last row has been reached\n";

// All the state of one run, kept in a single global that the handlers, the clock and the log
// share. main fills in the options and the flight before the window opens; from then on
// AdvanceFlight moves started, start, rowIndex, endLogged and tick forward.
struct Player {
    SimStandIn standIn;
    std::vector<FlightRow> flight;
    std::vector<FlightTitle> titles;
    double speed = 1.0;
    bool checkSounds = false;
    bool systemClock = false;
    std::FILE* log = stdout;
    bool started = false;
    // Holds a real time only once started is true, so Seconds tests that flag before subtracting.
    std::chrono::steady_clock::time_point start;
    // Index of the row last given to SetAircraft. Its initial 0 matches the row that main sets
    // before the loop.
    std::size_t rowIndex = 0;
    bool endLogged = false;
    // The tick worked out by the latest AdvanceFlight. Log prints it as stored, while the time
    // column is read afresh for each line.
    std::uint32_t tick = 0;
};

Player player;

double Seconds() {
    if (!player.started) {
        return 0.0;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - player.start).count();
}

// The system time in seconds since 1970-01-01 UTC.
double SystemSeconds() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    // The high half must be widened before the shift, since shifting a 32-bit value by 32 bits is
    // undefined.
    const std::uint64_t hundredNs =
        (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr std::uint64_t From1601To1970 = 116444736000000000;  // in 100 ns
    // The epochs are subtracted as integers, so the double only has to hold the smaller difference
    // and its rounding stays below the microsecond that Log prints.
    return static_cast<double>(hundredNs - From1601To1970) / 1e7;
}

void Log(const std::string& text) {
    if (player.systemClock) {
        std::fprintf(player.log, "%.6f", SystemSeconds());
    } else {
        std::fprintf(player.log, "%.3f", Seconds());
    }
    std::fprintf(player.log, " %u %s\n", static_cast<unsigned>(player.tick), text.c_str());
    // Flushed line by line, so the log can be followed during the run and keeps its lines if the
    // process is killed.
    std::fflush(player.log);
}

// The file name of a Windows or Unix path, without its ".wav".
std::string CalloutName(const std::string& path) {
    // Either separator counts, whichever comes last: "C:\snd\gear.wav" and "snd/gear.wav" both
    // give "gear".
    const std::size_t separator = path.find_last_of("\\/");
    std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    // The length test must come first: for a shorter name, size() - 4 would wrap around and
    // compare would throw. The match is case-sensitive, so "gear.WAV" keeps its ending.
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".wav") == 0) {
        name.resize(name.size() - 4);
    }
    return name;
}

// The flight as it stands now: the row of the current flight tick.
void AdvanceFlight() {
    // The first call starts the clock. Both fields are set before Log so that the "connected" line
    // is timed from this moment, at tick 0.
    if (!player.started) {
        player.started = true;
        player.start = std::chrono::steady_clock::now();
        Log("connected");
    }
    // Ticks come from elapsed time, not from counting calls, so irregular exchanges cause no
    // drift. At speed 2, 3.05 s gives 3.05 * 1000 * 2 / 200 = 30.5, cut to tick 30.
    const double ticks = Seconds() * 1000.0 * player.speed / 200.0;
    player.tick = static_cast<std::uint32_t>(ticks);
    ServeFlightTitle(player.standIn, player.titles, player.tick);
    const std::size_t index = RowIndexAt(player.flight, player.tick);
    // The aircraft is set only when the row changes. If several rows went by between two calls,
    // just the current one is set.
    if (index != player.rowIndex) {
        player.rowIndex = index;
        SetAircraft(player.standIn, player.flight[index].aircraft);
    }
    // Tests for "at or past", since ticks can be skipped between calls; endLogged keeps it to one
    // line. back() needs a flight with at least one row, as does flight[0] in main.
    if (!player.endLogged && player.tick >= player.flight.back().tick) {
        player.endLogged = true;
        Log("end of flight");
    }
}

// Returns the exit code for main to pass on: 2 for bad arguments, a flight that does not load or a
// log that does not open, 1 when the window cannot be opened.
int Refuse(const std::string& what) {
    std::fprintf(stderr, "tarvik-winsim: %s\n%s", what.c_str(), Usage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::wstring className = L"FS98MAIN";
    std::string flightPath;
    std::string logPath;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help") {
            std::fputs(Usage, stdout);
            std::fputs(FlightFileHelp, stdout);
            return 0;
        }
        if (argument == "--uipc") {
            className = L"UIPCMAIN";
        } else if (argument == "--speed" && i + 1 < argc) {
            char* end = nullptr;
            player.speed = std::strtod(argv[++i], &end);
            // strtod leaves end at the first character it could not use, so "2x" is refused. The
            // range is written as a negated test so that NaN, which fails both comparisons, is
            // refused too.
            if (*end != '\0' || !(player.speed > 0.0 && player.speed <= 1000.0)) {
                return Refuse("--speed needs a number above 0 and at most 1000");
            }
        } else if (argument == "--check-sounds") {
            player.checkSounds = true;
        } else if (argument == "--clock") {
            player.systemClock = true;
        } else if (argument == "--log" && i + 1 < argc) {
            logPath = argv[++i];
        } else if (!argument.empty() && argument[0] == '-') {
            // A "--speed" or "--log" in last place also lands here, because its own branch
            // requires a following argument.
            return Refuse("unknown option or missing value: " + argument);
        } else if (!flightPath.empty()) {
            return Refuse("only one FLIGHT file, please");
        } else {
            flightPath = argument;
        }
    }
    if (flightPath.empty()) {
        return Refuse("no FLIGHT file given");
    }
    std::string error;
    if (!LoadFlightFile(flightPath, player.flight, error, &player.titles)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (!logPath.empty()) {
        // Opening truncates an existing log, which happens only after the flight has loaded, so a
        // bad flight file leaves the old log as it was.
        player.log = std::fopen(logPath.c_str(), "wb");  // LF line ends, as on the test host
        if (player.log == nullptr) {
            std::perror(logPath.c_str());
            return 2;
        }
    }

    InitStandIn(player.standIn);
    // AdvanceFlight calls SetAircraft only when the index differs from rowIndex, so row 0 has to
    // be set here or it would not be set at the start.
    SetAircraft(player.standIn, player.flight[0].aircraft);
    player.standIn.onEvent = [](const SimEvent& event) {
        switch (event.kind) {
            case SimEvent::Kind::Sound:
                Log("callout " + std::to_string(event.id) + " " + CalloutName(event.text));
                // The callout is logged whether or not the file exists. A relative path is looked
                // up from this program's current directory, not the client's.
                if (player.checkSounds &&
                    GetFileAttributesA(event.text.c_str()) == INVALID_FILE_ATTRIBUTES) {
                    Log("error sound file missing: " + event.text);
                }
                break;
            case SimEvent::Kind::Message:
                Log("message " + event.text);
                break;
            case SimEvent::Kind::Error:
                Log("error " + event.text);
                break;
        }
    };

    IpcWindow ipc;
    ipc.standIn = &player.standIn;
    // The flight has no timer of its own: it advances only when this hook is called, so "end of
    // flight" is logged at the first such call after the last row's tick.
    ipc.beforeAnswer = AdvanceFlight;
    ipc.onError = [](const std::string& what) { Log("error " + what); };
    if (!OpenIpcWindow(ipc, className, L"Tarvik simulator stand-in", error)) {
        std::fprintf(stderr, "tarvik-winsim: %s\n", error.c_str());
        return 1;
    }
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on failure; "> 0" ends the loop on both, where a
    // plain truth test would keep going on -1.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (player.log != stdout) {
        std::fclose(player.log);
    }
    return 0;
}
