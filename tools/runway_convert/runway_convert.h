// Turns the OurAirports runway table (runways.csv) into the lines of a runway file ("r4.csv"),
// one line per runway end.
//
// Each end with a position gives one line:
//   airport ident, runway number x 10 + designator code (0 none, 1 L, 2 R, 3 C, 9 any other
//   letter), latitude, longitude, elevation ft, true heading, length ft, surface, width ft,
//   0, 0, 0, displaced threshold ft
// An end without a true heading gets the initial great-circle bearing towards the opposite end
// when that end has a position, and is skipped otherwise. Ends whose ident has no runway number
// (helipads "H1", water lanes "NW") and closed runways are skipped.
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
    std::set<std::string> airportsFound;  // airports that gave at least one row
};

struct ConvertError {
    long line = 0;  // line of the table where the fault is (1 is the header)
    std::string message;
};

// Reads the table from `in` and writes the runway ends to `out`, in the order of the table, the
// low-numbered end of each runway first. False, with `error` set, at the first fault of the
// table: a missing column, an unclosed quote, a row with the wrong number of fields, a value
// that is not a number where one is needed.
bool ConvertRunways(std::istream& in, std::ostream& out, const ConvertOptions& options,
                    ConvertSummary& summary, ConvertError& error);

// The runway-file code of an end's ident: "27L" gives 271, "9" gives 90, "02T" gives 29; -1 when
// the ident holds no runway number.
int RunwayIdCode(const std::string& ident);

// Initial great-circle bearing in degrees true, 0 to under 360, from the first position to the
// second.
double InitialBearing(double latitude1, double longitude1, double latitude2, double longitude2);
