// Scripted flights for the stand-in: a CSV file of aircraft states by tick, and the row that holds
// at a given tick.
//
// The file: '#' comment lines and blank lines are ignored; the first other line is the header,
// exactly "tick,lat,lon,heading,gs,ra,on_ground,flaps,vs", or that with ",lat_raw,lon_raw,vs_raw"
// (the simulator's raw values, as Tarvik records them); every further line is a row of those
// values (see FlightFileHelp). A row's values hold from its tick until the next row's tick;
// before the first row's tick the first row holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standin/aircraft_values.h"

struct FlightRow {
    std::uint32_t tick = 0;   // >= 1, strictly increasing from row to row
    AircraftValues aircraft;  // what the simulator reports from this tick on
    unsigned line = 0;        // the line of the file it came from
};

constexpr const char* FlightFileHeader = "tick,lat,lon,heading,gs,ra,on_ground,flaps,vs";
constexpr const char* RawFlightFileHeader =
    "tick,lat,lon,heading,gs,ra,on_ground,flaps,vs,lat_raw,lon_raw,vs_raw";

// The aircraft's title the simulator serves (at 0x3D00), from a comment line of the flight file:
// "# aircraft <title>" before the header serves it from the start (tick 0), and
// "# <tick> aircraft <title>" anywhere from that tick on.
struct FlightTitle {
    std::uint32_t tick = 0;
    std::string title;
};

// Reads the flight file at `path` into `rows` (at least one), and its titles, in the order of
// their ticks, into `titles` when given. On failure returns false with `error` as "FILE:LINE:
// what is wrong" (FILE as given; LINE 0 when the file cannot be read).
bool LoadFlightFile(const std::string& path, std::vector<FlightRow>& rows, std::string& error,
                    std::vector<FlightTitle>* titles = nullptr);

// The same for a flight file's text; `name` stands for FILE in the error.
bool ParseFlightText(const std::string& text, const std::string& name, std::vector<FlightRow>& rows,
                     std::string& error, std::vector<FlightTitle>* titles = nullptr);

// Serves the title that holds at `tick` (the last one whose tick is at most `tick`) at 0x3D00;
// before the first one, and without any, the offsets are left alone.
void ServeFlightTitle(SimStandIn& standIn, const std::vector<FlightTitle>& titles,
                      std::uint32_t tick);

// The index of the row that holds at `tick`: the last row whose tick is at most `tick`, or the
// first row before the first row's tick. `rows` must not be empty.
std::size_t RowIndexAt(const std::vector<FlightRow>& rows, std::uint32_t tick);

// The row that holds at `tick`; `rows` must not be empty.
const FlightRow& RowAt(const std::vector<FlightRow>& rows, std::uint32_t tick);

// The format of the flight file, for the tools' --help.
extern const char* const FlightFileHelp;
