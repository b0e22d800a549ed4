// Turns runway data into the lines of a runway file ("r4.csv"), one line per runway end. Two
// sources are read, told apart by their first line:
//   - the OurAirports runway table (runways.csv): a header of column names, one runway per row;
//   - apt.dat, the airport file of X-Plane and FlightGear scenery (versions 850 on): a first
//     line "I" or "A", then the version, airport headers and their rows; a land runway row
//     (code 100) holds both ends.
//
// Each end with a position gives one line:
//   airport ident, runway number x 10 + designator code (0 none, 1 L, 2 R, 3 C, 9 any other
//   letter), latitude, longitude, elevation ft, true heading, length ft, surface, width ft,
//   0, 0, 0, displaced threshold ft
// An end without a true heading gets the initial great-circle bearing towards the opposite end
// (to a tenth of a degree) when that end has a position, and is skipped otherwise. Ends whose
// ident has no runway number (helipads "H1", water lanes "NW") and closed runways are skipped,
// and so are water runways: those whose surface says water ("WATER", "Water", "WATER-E", "WAT",
// "Summer water", ...) or with an end marked as a water lane by a W after its number ("04W").
//
// apt.dat gives no heading or length: each end's heading is the bearing towards the other end,
// the length the great-circle distance between the ends. Its elevation is the airport's (from
// the airport header), metres become feet, and its surface codes become the table's words (1
// "ASP", 2 "CON", 3 "TURF", ...). Closed runways are those of airports whose name starts with
// "[X]" (apt.dat marks no single runway closed); water runways (row 101 and land rows with the
// water surface) and helipads (row 102) are left out. A negative displaced threshold is taken as
// none.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <set>
#include <string>

struct ConvertOptions {
    std::set<std::string> airports;  // airport idents to keep; empty keeps every airport
};

struct ConvertSummary {
    std::size_t runways = 0;  // rows of the table read (after the airport filter)
    std::size_t endsWritten = 0;
    std::size_t headingsDerived = 0;  // written ends whose heading was worked out from both ends
    std::size_t endsWithoutPosition = 0;
    std::size_t endsWithoutHeading = 0;  // no heading and no opposite end to work it out from
    std::size_t endsWithoutNumber = 0;
    std::size_t closedRunways = 0;
    std::set<std::string> airportsFound;  // airports that gave at least one (land) runway row
    std::size_t waterRunways = 0;
    // apt.dat only:
    int aptDatVersion = 0;     // 0 when the input is the runway table
    std::size_t airports = 0;  // airport headers read (after the airport filter)
    std::size_t helipads = 0;
};

struct ConvertError {
    long line = 0;  // line of the input where the fault is (1 is the first)
    std::string message;
};

// Reads the table or apt.dat from `in` and writes the runway ends to `out`, in the order of the
// input, the first end of each runway first. False, with `error` set, at the first fault of the
// input: a missing column, an unclosed quote, a row with the wrong number of fields, a value
// that is not a number where one is needed; in apt.dat also a missing or too old version, a
// runway row before any airport, and a file cut short before its last row "99".
bool ConvertRunways(std::istream& in, std::ostream& out, const ConvertOptions& options,
                    ConvertSummary& summary, ConvertError& error);

// The runway-file code of an end's ident: "27L" gives 271, "9" gives 90, "02T" gives 29; -1 when
// the ident holds no runway number.
int RunwayIdCode(const std::string& ident);

// Initial great-circle bearing in degrees true, 0 to under 360, from the first position to the
// second.
double InitialBearing(double latitude1, double longitude1, double latitude2, double longitude2);
