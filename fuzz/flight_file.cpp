// The flight-file parser on any text: a file either reads into rows that keep its rules or is
// refused with "FILE:LINE: what is wrong". Every row read is then served by the stand-in, and the
// aircraft's titles, in the order of their ticks.
#include "standin/flight_file.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "standin/aircraft_values.h"
#include "standin/sim_standin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<FlightRow> rows;
    std::vector<FlightTitle> titles;
    std::string error;
    if (!ParseFlightText(text, "flight.csv", rows, error, &titles)) {
        if (error.rfind("flight.csv:", 0) != 0) {
            __builtin_trap();
        }
        return 0;
    }
    if (rows.empty() || !error.empty()) {
        __builtin_trap();
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const AircraftValues& aircraft = rows[i].aircraft;
        if (rows[i].tick == 0 || (i > 0 && rows[i].tick <= rows[i - 1].tick) ||
            !std::isfinite(aircraft.latitude) || !std::isfinite(aircraft.longitude) ||
            !(aircraft.heading >= 0.0 && aircraft.heading < 360.0) ||
            RowIndexAt(rows, rows[i].tick) != i) {
            __builtin_trap();
        }
    }
    static SimStandIn standIn;
    InitStandIn(standIn);
    for (const FlightRow& row : rows) {
        SetAircraft(standIn, row.aircraft);
    }
    for (std::size_t i = 1; i < titles.size(); ++i) {
        if (titles[i].tick < titles[i - 1].tick) {
            __builtin_trap();
        }
    }
    ServeFlightTitle(standIn, titles, 0);
    ServeFlightTitle(standIn, titles, UINT32_MAX);
    RowAt(rows, 0);
    RowAt(rows, UINT32_MAX);
    return 0;
}
