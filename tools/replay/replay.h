// The replay: the real monitor and link client on virtual time against the simulator stand-in
// flying a flight file, tick by tick, with every event written as one line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "standin/flight_file.h"

struct RecordedAircraftSection {
    std::string name;  // the words after "Aircraft "
    std::vector<std::string> lines;
};

struct ReplayOptions {
    std::string dir;          // the program folder: settings, runways, callout sound paths
    std::uint32_t until = 0;  // the last tick run
    // Also write each change of phase, each callout turned off, each phrase late or dropped.
    bool trace = false;
    // The section "Callouts" a recording was flown with (ReadRecordedCallouts), used in place of
    // the one in dir's Tarvik.ini.
    std::optional<std::vector<std::string>> recordedCallouts;
    // The aircraft sections a recording was flown with (ReadRecordedAircraft), used in place of
    // those in dir's Tarvik.ini.
    std::optional<std::vector<RecordedAircraftSection>> recordedAircraft;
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
// opened).
int RunReplay(const std::vector<FlightRow>& flight, const ReplayOptions& options, std::FILE* out,
              std::FILE* err);

// The lines "# [Callouts] <line>" of a flight file's header, as the recorder writes them: the
// section "Callouts" the flight was flown with. Nothing when there are none (or the file cannot
// be read).
std::optional<std::vector<std::string>> ReadRecordedCallouts(const std::string& path);

// The lines "# [Aircraft <words>] <line>" of a flight file's header: the aircraft sections the
// flight was flown with, in their order. Nothing when the header keeps no settings at all (no such
// line and no "# [TARV] " line: a recording from before settings were kept, or no recording);
// none when it keeps settings without aircraft sections.
std::optional<std::vector<RecordedAircraftSection>> ReadRecordedAircraft(const std::string& path);
