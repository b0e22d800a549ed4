// The replay: the real monitor and link client on virtual time against the simulator stand-in
// flying a flight file, tick by tick, with every event written as one line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "runways/runway_loader.h"
#include "standin/flight_file.h"

// What a flight recording carries beside its rows (ReadRecording).
struct RecordedRun {
    std::string name;  // the file as given, for errors
    // The settings sections of its header, one "# [Section] <line>" each, in their order: the nine
    // values of [TARV], [Callouts] and any other. They are served in place of DIR's Tarvik.ini.
    std::vector<std::pair<std::string, std::vector<std::string>>> sections;
    // It keeps its settings and runways (a recorder that writes [TARV] writes both): its runway
    // loads are then served to the loader in place of DIR's r4.csv, and a section it lacks is
    // empty, not DIR's. Otherwise it is a recording made before that, replayed as it always was.
    bool complete = false;
    std::vector<RecordedRunwayLoad> runwayLoads;
    unsigned lastLine = 0;  // the file's last line, for errors
};

struct ReplayOptions {
    std::string dir;  // the program folder: settings, runways, callout sound paths
    // The folders of an installed program, in place of dir for each kind of file (see
    // InstalledFolders); none: all of them are dir.
    std::optional<FileFolders> folders;
    std::uint32_t until = 0;  // the last tick run
    // Also write each change of phase, each callout turned off, each phrase late or dropped.
    bool trace = false;
    // What the recording carries (ReadRecording): its sections are used in place of dir's
    // Tarvik.ini, and, when it is complete, its runway loads in place of dir's r4.csv.
    RecordedRun recorded;
    // The aircraft's titles the stand-in serves, by tick (LoadFlightFile).
    std::vector<FlightTitle> titles;

    // For a caller that draws the flight (tarvik-debrief): each event as it is written (kind
    // "status", "callout" with text "<id> <name>", "callout-off" the same way, "phrase-wait" and
    // "phrase-drop" with text "<ticks> <words>", "message"), and the end of each tick with the
    // row the stand-in served in it and the phase the tick left. The program's own state
    // (advisoryState, RunwayList) may be read in onTick.
    std::function<void(std::uint32_t tick, const std::string& kind, const std::string& text)>
        onEvent;
    std::function<void(std::uint32_t tick, const FlightRow& row, int phase)> onTick;
};

// Runs the start-up sequence (tick 0) and ticks 1 to options.until of `flight` (at least one
// row), writing the events to `out` ("<tick> status <text>", "<tick> callout <id> <name>",
// "<tick> message <text>", with trace "<tick> phase <PhaseName>", "<tick> callout-off <id>
// <name>" for a callout turned off in the settings, and with whole phrases "<tick> phrase-wait
// <ticks> <words>" for a phrase that begins <ticks> late and "<tick> phrase-drop <ticks> <words>"
// for one dropped unheard; `out` may be null) and the program's complaints to `err`. Returns the
// exit status: 0, or the status the program asked to end with (2 when no runway file could be
// opened), or 2 when the flight loads runways otherwise than its recording says (FILE:LINE: what
// is wrong, to `err`; the run ends there).
int RunReplay(const std::vector<FlightRow>& flight, const ReplayOptions& options, std::FILE* out,
              std::FILE* err);

// Reads what the flight file at `path` carries in its comment lines: the settings sections of its
// header ("# [Section] <line>") and its runway loads ("# <tick> runways <count>" or "# <tick>
// runways none", then "# <tick> runway <line>" each). Other comment lines are passed over. False,
// with `error` as "FILE:LINE: what is wrong", when a [TARV] value or a runway load is damaged.
bool ReadRecording(const std::string& path, RecordedRun& run, std::string& error);

// The same for a flight file's text; `name` stands for FILE in the error.
bool ReadRecordingText(const std::string& text, const std::string& name, RecordedRun& run,
                       std::string& error);

// The folders an installed tarvik uses (the user's settings and runway file, else
// <prefix>/share/tarvik), for a flight in `flightFolder` replayed without --dir: when the running
// tool is installed (in <prefix>/bin, with <prefix>/share/tarvik) and `flightFolder` holds
// neither r4.csv nor Tarvik.ini. None otherwise, and on Windows.
std::optional<FileFolders> InstalledFolders(const std::string& flightFolder);
