// tarvik-replay: flies a flight file through the real program offline, on virtual time, and
// writes the timeline of what the program said and showed.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "standin/flight_file.h"
#include "tools/replay/replay.h"

namespace {

// Ends in a line end because Refuse prints it last and --help prints Help straight after it, which
// opens with a blank line.
const char* const Usage = "usage: tarvik-replay [--dir DIR] [--until TICK] [--trace] FLIGHT\n";

// The first of two parts around FlightFileHelp, which main prints between them. The default it
// gives for --until, the last row's tick + 300, is worked out in main, so the two must change
// together.
const char* const Help =
    "\n"
    "Runs the real monitor (tick, sampling cadence, phase machine, advisories, callout queue)\n"
    "and the real link client on virtual time against the built-in simulator stand-in, tick by\n"
    "tick, as fast as the machine allows. A tick is 200 ms of flight.\n"
    "\n"
    "  --dir DIR     the program folder for this run: settings from DIR/Tarvik.ini, runways\n"
    "                from DIR/r4.csv, callout sound paths built from DIR, each only where FLIGHT\n"
    "                does not carry its own (default: the folder that holds FLIGHT; for an\n"
    "                installed tarvik-replay and a FLIGHT whose folder holds neither r4.csv nor\n"
    "                Tarvik.ini, the files an installed tarvik uses: ~/.config/tarvik/Tarvik.ini,\n"
    "                ~/.local/share/tarvik/r4.csv, else <prefix>/share/tarvik/r4.csv)\n"
    "  --until TICK  the last tick to run (default: the last row's tick + 300)\n"
    "  --trace       also write each change of flight phase, each callout the settings\n"
    "                turn off, where it would have been heard, and with whole phrases each\n"
    "                phrase begun late or dropped\n"
    "  --help        this text\n"
    "\n"
    "The run makes the program's start-up sequence (tick 0), then ticks 1, 2, ... up to and\n"
    "including TICK. Within tick N the stand-in first takes on the row that holds at N, then the\n"
    "monitor's timer callback runs.\n"
    "\n"
    "Program folder:\n"
    "    r4.csv      the runway ends, one per line, comma-separated as MakeRwys writes them:\n"
    "                column 2 the runway (its number, then 0 for no letter, 1 L, 2 R, 3 C),\n"
    "                3 and 4 latitude and longitude, 6 plus 10 the true heading, 7 the length\n"
    "                in feet, 9 the width in feet, 13 the threshold offset in feet\n"
    "    Tarvik.ini  optional; whole numbers in section [TARV]: MinTakeoffRunwayLength,\n"
    "                MinLandingRunwayLength, MinTakeoffFlaps, MinLandingFlaps, UnitInMeters,\n"
    "                ExtendedHoldOnRunwayTime, ExtendedHoldOnRunwayRepeatTime,\n"
    "                MaxTouchdownDistance, MaxApproachGroundSpeed (RecordFlights is ignored:\n"
    "                the replay records nothing); and section [Callouts], the callouts turned\n"
    "                off (Flaps=0, Runway Numbers=0, ...) and WholePhrases=1\n"
    "\n"
    "A flight Tarvik recorded (RecordFlights=1) carries what its replay needs: the nine values\n"
    "of [TARV] and the section [Callouts] it was flown with, in header lines \"# [TARV]\n"
    "MaxTouchdownDistance=3000\", \"# [Callouts] Flaps=0\" and so on, and at each runway load\n"
    "the lines of the runway file it kept (\"# <tick> runways <count>\", then \"# <tick> runway\n"
    "<line>\" each). It replays from any folder to the same callouts and messages on the same\n"
    "ticks as the recorded run, which its comment lines name; DIR's runways and settings are\n"
    "not used for it (a section header of DIR's Tarvik.ini that Tarvik does not know is still\n"
    "said in the status line). A recording made before Tarvik kept these (no [TARV] lines)\n"
    "replays as it always did, with DIR's runways and settings (its own [Callouts] lines, when\n"
    "it has them, win over DIR's).\n"
    "\n";

// An example of the vertical speed rule: a vs of -700 gives -700 x 256 / 196.8504 = -910.34, so
// the raw value served is -910.
const char* const HelpAfterFlightFile =
    "\n"
    "The stand-in serves each row so that after the program's conversions heading, gs and ra\n"
    "are the whole part of the given values, lat and lon the given degrees, on_ground and flaps\n"
    "exactly as given, and the raw vertical speed is vs x 256 / (60 x 3.28084) rounded to the\n"
    "nearest whole number (halves away from zero); lat_raw, lon_raw and vs_raw, when the file\n"
    "has them, are served as they are instead.\n"
    "\n"
    "Output, standard output, one event per line in the order they happen:\n"
    "    <tick> status <text>          every status-line text set (UTF-8)\n"
    "    <tick> callout <id> <name>    each sound request: the callout id and the file name of\n"
    "                                  the written path without folder and \".wav\"\n"
    "    <tick> message <text>         each on-screen message (the landing report)\n"
    "    <tick> phase <PhaseName>      with --trace: each change of phase (PhaseStartup,\n"
    "                                  PhaseGround, PhaseAirborne, PhaseApproach, PhaseFinal)\n"
    "    <tick> callout-off <id> <name>  with --trace: a callout that fell due but is turned\n"
    "                                  off in section [Callouts]: not requested, not played\n"
    "    <tick> phrase-wait <n> <words>  with --trace and WholePhrases=1 in [Callouts]: a\n"
    "                                  phrase that had to wait begins, n ticks after it fell\n"
    "                                  due (words: \"On Runway, 09, Left\")\n"
    "    <tick> phrase-drop <n> <words>  with --trace and WholePhrases=1: a phrase dropped\n"
    "                                  unheard, n ticks after it fell due\n"
    "\n"
    "Errors, standard error: a flight file that cannot be read or is malformed, or a recording\n"
    "whose [TARV] values or runway lines are damaged, is reported as FILE:LINE: what is wrong,\n"
    "and nothing runs; a recording whose runway loads do not fall where the flight loads\n"
    "runways, or whose lines give other runways, the same way, and the run ends there. When a\n"
    "runway load is due and DIR/r4.csv cannot be opened (or the recorded run found none),\n"
    "\"Cannot open data file! [r4.csv]\" is written and the run ends there.\n"
    "\n"
    "Exit status: 0 after a full run; 2 for a bad command line, a bad flight file or recording,\n"
    "or a missing runway file.\n";

// For faults of the command line only. It returns the exit status so that main can leave with
// "return Refuse(...)". Faults in the flight file are printed by main without the usage line,
// since they already name file and line.
int Refuse(const std::string& what) {
    std::fprintf(stderr, "tarvik-replay: %s\n%s", what.c_str(), Usage);
    return 2;
}

// Takes plain decimal digits and nothing else: from_chars skips no blanks and accepts no sign for
// an unsigned type, and the check that it stopped at the end refuses "12x". 4294967295 is
// accepted, while 4294967296 is out of range and refused. After "12x" the tick already holds 12,
// so a caller must not use it when the result is false.
bool ParseTick(const char* text, std::uint32_t& tick) {
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, tick);
    return error == std::errc{} && stop == end && stop != text;
}

// The folder that holds `path`, "." when it names no folder.
std::string FolderOf(const std::string& path) {
    // "flights/a.txt" gives "flights" and "a.txt" gives ".".
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // For "/a.txt" the slash is at 0 and the part before it would be empty, so the root is named
    // outright.
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// The order matters: the command line is settled first, then both readings of the flight file must
// succeed, and only then are the defaults that depend on that file filled in. RunReplay is reached
// with every option set, so a bad command line or file writes no events.
int main(int argc, char** argv) {
    ReplayOptions options;
    bool dirGiven = false;
    bool untilGiven = false;
    std::string flightPath;
    bool flightGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Acts as soon as it is reached, so a wrong argument before it is still refused and one
        // after it is never looked at.
        if (argument == "--help" || argument == "-h") {
            std::fputs(Usage, stdout);
            std::fputs(Help, stdout);
            std::fputs(FlightFileHelp, stdout);
            std::fputs(HelpAfterFlightFile, stdout);
            return 0;
        }
        if (argument == "--trace") {
            options.trace = true;
        } else if (argument == "--dir" || argument == "--until") {
            // Checked before the index moves on. The next argument is then taken as the value
            // whatever it looks like, so "--dir --trace" names a folder "--trace". When an option
            // is repeated, the last value holds.
            if (i + 1 >= argc) {
                return Refuse(argument + " needs a value");
            }
            const char* value = argv[++i];
            if (argument == "--dir") {
                options.dir = value;
                dirGiven = true;
            } else if (ParseTick(value, options.until)) {
                // A flag of its own is needed because 0 is both the unset value of until and a
                // valid request: "--until 0" runs the start-up sequence alone.
                untilGiven = true;
            } else {
                return Refuse(std::string("--until needs a whole number of ticks, not \"") + value +
                              "\"");
            }
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone "-" does not come here, as the test asks for more than one character; it is
            // taken as the name of the flight file.
            return Refuse("unknown option " + argument);
        } else if (flightGiven) {
            return Refuse("only one FLIGHT file, please");
        } else {
            flightPath = argument;
            flightGiven = true;
        }
    }
    if (!flightGiven) {
        return Refuse("no FLIGHT file given");
    }

    std::vector<FlightRow> flight;
    std::string error;
    if (!LoadFlightFile(flightPath, flight, error, &options.titles)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    // Goes through the same file a second time, now for what its comment lines carry: settings
    // sections and runway loads. Without this step a recorded flight would be replayed with the
    // settings and runways of the program folder.
    if (!ReadRecording(flightPath, options.recorded, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    // A folder given with --dir is never overridden, because the installed folders are looked up
    // only here. When InstalledFolders returns none, dir serves for every kind of file.
    if (!dirGiven) {
        options.dir = FolderOf(flightPath);
        options.folders = InstalledFolders(options.dir);
    }
    if (!untilGiven) {
        // back() needs at least one row in the flight, as RunReplay does. The tick is widened to
        // 64 bits so that the sum below cannot wrap: a last row at 4294967200 gives 4294967500,
        // which is cut to 4294967295, where a 32-bit sum would give 204 and end the run early. The
        // 300 extra ticks are 60 seconds of flight.
        const std::uint64_t last = flight.back().tick;
        options.until = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(last + 300, std::numeric_limits<std::uint32_t>::max()));
    }

    // Static because stdout still uses this memory when it is flushed at exit, after main has
    // returned; a local array would be gone by then.
    static char outputBuffer[1 << 16];
    // setvbuf must come before any other use of the stream, and the help branch, which does print,
    // has already returned. With full buffering, events reach a terminal later than complaints on
    // stderr, so their order there may differ from the order in which they happened.
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    return RunReplay(flight, options, stdout, stderr);
}
