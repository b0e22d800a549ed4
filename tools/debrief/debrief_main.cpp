// tarvik-debrief: flies a flight file through the real program offline, as tarvik-replay does, and
// draws what happened on one SVG page.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "standin/flight_file.h"
#include "tools/debrief/debrief.h"
#include "tools/debrief/desktop.h"

namespace {

const char* const Usage = "usage: tarvik-debrief FLIGHT [--dir DIR] [-o FILE]\n";

const char* const Help =
    "\n"
    "Flies FLIGHT through the real program exactly as tarvik-replay does (same tick, phase\n"
    "machine, advisories and callout queue, on virtual time) and draws one self-contained SVG\n"
    "page of it, for any web browser:\n"
    "  - each airport visited from above: the runways of the runway file with their numbers,\n"
    "    the aircraft's track coloured by flight phase, a marker where each callout was heard;\n"
    "  - each approach from the side: height against distance to the threshold, the 3-degree\n"
    "    path, the too-high limit the program warns above (distance to go / 13 + 50 ft), the\n"
    "    1200, 750, 450 and 300 ft gates, the touchdown and the callouts;\n"
    "  - each landing report, and a table of every callout with its time (a callout turned\n"
    "    off in section [Callouts] of the settings is listed \"(turned off)\", and is not\n"
    "    marked: it was not heard).\n"
    "\n"
    "  --dir DIR  the program folder for this run, for what FLIGHT does not carry: a recording\n"
    "             keeps its settings and the runways it loaded, and is drawn with them from any\n"
    "             folder; one made before Tarvik kept them takes its settings from DIR/Tarvik.ini\n"
    "             (its own section [Callouts], kept in its header, wins) and its runways from\n"
    "             DIR/r4.csv (default: the folder that holds FLIGHT or, when that has no\n"
    "             r4.csv, the folder tarvik-debrief is in, as when it is installed beside\n"
    "             Tarvik and the flights are recorded in a folder of their own; installed on\n"
    "             Linux, the files an installed tarvik uses: ~/.config/tarvik/Tarvik.ini,\n"
    "             ~/.local/share/tarvik/r4.csv, else <prefix>/share/tarvik/r4.csv)\n"
    "  -o FILE    the SVG to write (default: FLIGHT with the extension .svg)\n"
    "  --help     this text\n"
    "\n"
    "On Windows, a flight file dropped on tarvik-debrief.exe (the file alone, no options) is\n"
    "drawn beside itself and opened in the default web browser.\n"
    "\n"
    "The flight file is the one tarvik-replay reads, and the one Tarvik records with\n"
    "RecordFlights=1:\n"
    "\n";

const char* const HelpAfterFlightFile =
    "\n"
    "Errors, standard error: a flight file that cannot be read or is malformed, or a recording\n"
    "whose settings or runway lines are damaged, is reported as FILE:LINE: what is wrong, and\n"
    "nothing is drawn. When DIR/r4.csv cannot be opened,\n"
    "\"Cannot open data file! [r4.csv]\" is written and nothing is drawn.\n"
    "\n"
    "Exit status: 0 when the page was written; 2 for a bad command line, a bad flight file or a\n"
    "missing runway file; 1 when the page cannot be written.\n";

// Returns the exit status of a bad command line, so that main can refuse and leave in one
// statement.
int Refuse(const std::string& what) {
    std::fprintf(stderr, "tarvik-debrief: %s\n%s", what.c_str(), Usage);
    return 2;
}

std::size_t LastSeparator(const std::string& path) {
    return path.find_last_of(PathSeparators());
}

// The folder that holds `path`, "." when it names no folder.
std::string FolderOf(const std::string& path) {
    const std::size_t separator = LastSeparator(path);
    if (separator == std::string::npos) {
        return ".";
    }
    // The root's own separator is kept: "/f.csv" lies in "/", while "runs/f.csv" lies in "runs".
    return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

// A dot before the last separator belongs to a folder's name and is not cut at: "runs.1/flight"
// becomes "runs.1/flight.svg", and "runs/flight.csv" becomes "runs/flight.svg".
std::string WithSvgExtension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t separator = LastSeparator(path);
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) {
        return path + ".svg";
    }
    return path.substr(0, dot) + ".svg";
}

// Tells by opening for reading, so a file that exists but cannot be read counts as absent.
bool FileExists(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    // Buffered bytes may leave the program only at the close, so both results count. fclose stands
    // first in the return so that a short write still closes the file.
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    std::string flightPath;
    std::string dir;
    std::string output;
    bool optionGiven = false;
    // Options and FLIGHT may come in any order, and a repeated option keeps its last value. --help
    // ends the run at once, but an error in an earlier argument is met first.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(Usage, stdout);
            std::fputs(Help, stdout);
            std::fputs(FlightFileHelp, stdout);
            std::fputs(HelpAfterFlightFile, stdout);
            return 0;
        }
        // The next argument is taken as the value whatever it looks like, even with a leading
        // dash.
        if (argument == "--dir" || argument == "-o") {
            if (i + 1 >= argc) {
                return Refuse(argument + " needs a value");
            }
            (argument == "--dir" ? dir : output) = argv[++i];
            optionGiven = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone "-" is too short to be an option and is taken as the name of FLIGHT.
            return Refuse("unknown option " + argument);
        } else if (!flightPath.empty()) {
            return Refuse("only one FLIGHT file, please");
        } else if (argument.empty()) {
            // Refused here because an empty flightPath is what marks FLIGHT as not given yet.
            return Refuse("FLIGHT is an empty name");
        } else {
            flightPath = argument;
        }
    }
    if (flightPath.empty()) {
        return Refuse("no FLIGHT file given");
    }
    // A file dropped on the program: no console to read, so errors are shown and the page opened.
    const bool dropped = !optionGiven && argc == 2;

    std::vector<FlightRow> flight;
    std::vector<FlightTitle> titles;
    std::string error;
    if (!LoadFlightFile(flightPath, flight, error, &titles)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        if (dropped) {
            TellUser(error);
        }
        return 2;
    }
    ReplayOptions options;
    // The recorded settings and runway lines are read in a pass of their own over the same path;
    // an error there ends the run before anything is flown or written.
    if (!ReadRecording(flightPath, options.recorded, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        if (dropped) {
            TellUser(error);
        }
        return 2;
    }
    // An explicit --dir skips the whole search, InstalledFolders included.
    if (dir.empty()) {
        // A recorded flight lies in a folder of its own beside the program: when that holds no
        // runway file, the runways and settings are those of the folder tarvik-debrief is
        // installed in, beside Tarvik, or, installed on Linux, those of the user's tarvik.
        dir = FolderOf(flightPath);
        const std::string own = ProgramFolder();
        // The flight's own folder wins when it has an r4.csv, and the program's folder replaces it
        // only when it has one itself. In the other cases dir stays the flight's folder and
        // InstalledFolders is asked; a runway folder it gives goes before dir in CollectFlight.
        if (!FileExists(dir + "/r4.csv") && !own.empty() && FileExists(own + "/r4.csv")) {
            dir = own;
        } else {
            options.folders = InstalledFolders(dir);
        }
    }
    if (output.empty()) {
        output = WithSvgExtension(flightPath);
        // WithSvgExtension leaves "flight.svg" unchanged, so its page becomes "flight.svg.svg".
        if (output == flightPath) {
            output += ".svg";  // a flight file named .svg is never written over
        }
    } else if (output == flightPath) {
        return Refuse("-o names the flight file itself");
    }
    // Needs at least one row. The replay runs 300 ticks past the last one, and the sum is made in
    // 64 bits so that it cannot wrap near the top of the 32-bit range: 1000 gives 1300, and
    // 4294967200 gives 4294967295.
    const std::uint64_t last = flight.back().tick;
    const auto until = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(last + 300, std::numeric_limits<std::uint32_t>::max()));

    DebriefFlight debrief;
    // The title is the bare file name, found with the system's own separators.
    const std::size_t name = LastSeparator(flightPath);
    debrief.title = name == std::string::npos ? flightPath : flightPath.substr(name + 1);
    options.dir = dir;
    options.until = until;
    options.titles = titles;
    const int status = CollectFlight(flight, options, debrief, stderr);
    // A nonzero status means that the runway file could not be opened, hence the fixed message.
    // CollectFlight was given stderr for its complaints, so only the user of a dropped file still
    // has to be told.
    if (status != 0) {
        if (dropped) {
            TellUser("Cannot open data file! [r4.csv]\nLooked for it in " + dir);
        }
        return status;
    }
    // Reached only after a successful replay, so a failed run leaves an older page at output
    // untouched.
    if (!WriteFile(output, DrawDebrief(debrief))) {
        const std::string message = "cannot write " + output;
        std::fprintf(stderr, "tarvik-debrief: %s\n", message.c_str());
        if (dropped) {
            TellUser(message);
        }
        return 1;
    }
    // Callouts turned off in the settings are kept in a list of their own and are not in this
    // count.
    std::printf("Wrote %s: %u callouts, %u landing reports.\n", output.c_str(),
                static_cast<unsigned>(debrief.callouts.size()),
                static_cast<unsigned>(debrief.messages.size()));
    if (dropped) {
        OpenInBrowser(output);
    }
    return 0;
}
