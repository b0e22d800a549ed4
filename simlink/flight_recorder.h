// The flight recorder. With RecordFlights set, each run of the program writes one flight file,
// named by its start time, into the folder "Flights" beside the program: a row for every sample
// the program took, with the raw position and vertical speed it read and the flaps position and
// touchdown vertical speed it used, and a comment line for every callout requested and message
// shown, with its tick. The file is in the flight-file format of tarvik-replay (with the raw
// columns), which flies it to the same callouts and messages on the same ticks. It carries what
// that replay needs beside it: the nine values of section [TARV] in its header, and at each runway
// load the lines of the runway file that the load kept.
//
// Recording never changes what the program says or when: when the folder or the file cannot be
// written, recording stops for the rest of the run and the status line says so, once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Set by tools that fly a flight again (the replay): running a flight then records no new one.
extern bool flightRecordingAllowed;

// Opens the run's flight file. Called at start-up when RecordFlights is set. The nine values of
// section [TARV] as read (aircraftSettings.fromTarv, without any aircraft section over them) go
// into the file's header, one "# [TARV] <key>=<value>" each, and the lines of the settings'
// section "Callouts", one "# [Callouts] <line>" each; so do the lines of each aircraft section
// (aircraftSettings), "# [Aircraft <words>] <line>" (the header alone for one without lines), and
// the title last read, "# aircraft <title>": a replay then judges, matches and turns off what this
// run judged, matched and turned off.
void StartFlightRecorder(const std::vector<std::string>& calloutLines);

// For a flight that starts over when the simulator has been lost: the next file is opened at
// the next sample that succeeds (none while no simulator answers), and begins with the start
// values from this tick on, so that it replays as the run went.
void StartFlightRecorderAtFirstSample(const std::vector<std::string>& calloutLines);

// Writes what is still held back and closes the file. Harmless when nothing is being recorded.
void StopFlightRecorder();

// What the program read and did, told as it happens; nothing is done while nothing is recorded.
// A sample's values are taken from aircraftState.
void RecordSample(std::int64_t latitudeRaw, std::int64_t longitudeRaw);
void RecordFailedSample();
void RecordFlaps(std::int32_t position);
void RecordVerticalSpeed(std::int32_t raw, std::int32_t feetPerMinute);
void RecordCallout(std::int32_t id, const char* path);
void RecordMessage(const char* text);

// Whether a flight file is open: a runway load then keeps the lines it uses for it.
bool RecordingFlight();

// A runway load that read the runway file: "# <tick> runways <count>", then the lines it kept, as
// read, one "# <tick> runway <line>" each.
void RecordRunwayLoad(const std::vector<std::string>& keptLines);

// A runway load that found no runway file to read (the program then ends): "# <tick> runways
// none".
void RecordNoRunwayFile();

// A title newly read: "# aircraft <title>" in the header of a file not yet begun, else the line
// "# <tick> aircraft <title>", which the stand-ins serve from that tick on.
void RecordAircraftTitle(const std::string& title);
