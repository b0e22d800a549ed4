// The flight recorder. With RecordFlights set, each run of the program writes one flight file,
// named by its start time, into the folder "Flights" beside the program: a row for every sample
// the program took, with the raw position and vertical speed it read and the flaps position and
// touchdown vertical speed it used, and a comment line for every callout requested and message
// shown, with its tick. The file is in the flight-file format of tarvik-replay (with the raw
// columns), which flies it to the same callouts and messages on the same ticks.
//
// Recording never changes what the program says or when: when the folder or the file cannot be
// written, recording stops for the rest of the run and the status line says so, once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Set by tools that fly a flight again (the replay): running a flight then records no new one.
extern bool flightRecordingAllowed;

// Opens the run's flight file. Called at start-up when RecordFlights is set. The lines of the
// settings' section "Callouts" go into the file's header, one "# [Callouts] <line>" each, so
// that a replay turns off what this run turned off; so do the lines of each aircraft section
// (aircraftSettings), "# [Aircraft <words>] <line>" (the header alone for one without lines), and
// the title last read, "# aircraft <title>", so that the replay matches them alike.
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
// A title newly read: "# aircraft <title>" in the header of a file not yet begun, else the line
// "# <tick> aircraft <title>", which the stand-ins serve from that tick on.
void RecordAircraftTitle(const std::string& title);
