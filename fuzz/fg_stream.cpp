// tarvik-fg's FlightGear stream on any bytes: each line is a datagram, received 0.1 s after the
// one before. A line is either dropped with a reason or taken into values the stand-in serves;
// and the capture of them all converts to a flight file that tarvik-replay reads, whose rows
// serve exactly what the bridge served.
#include "tools/fg/fg_stream.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "standin/flight_file.h"
#include "standin/sim_standin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<CaptureLine> capture;
    std::vector<AircraftValues> served;  // after each tick's last good datagram
    std::size_t servedTick = 0;
    FgAircraft aircraft;
    static SimStandIn standIn;
    InitStandIn(standIn);
    while (!rest.empty() && capture.size() < 2000) {
        const std::size_t end = rest.find('\n');
        CaptureLine line{static_cast<double>(capture.size()) / 10.0,
                         std::string(rest.substr(0, end)), static_cast<unsigned>(capture.size())};
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        FgDatagram datagram;
        std::string why;
        if (!ParseDatagram(line.payload, datagram, why)) {
            if (why.empty()) {
                __builtin_trap();
            }
        } else {
            TakeDatagram(aircraft, datagram);
            SetAircraft(standIn, aircraft.values);
            const std::size_t tick = capture.size() / 2;  // two datagrams in each 200 ms
            if (!served.empty() && servedTick == tick) {
                served.back() = aircraft.values;  // the newer one of the tick holds
            } else {
                served.push_back(aircraft.values);
            }
            servedTick = tick;
        }
        capture.push_back(std::move(line));
    }
    std::vector<std::string> notes;
    const std::string flight = ConvertCapture(capture, "c.fgstream", 5.0, notes);
    if (flight.empty() != served.empty()) {
        __builtin_trap();
    }
    if (flight.empty()) {
        return 0;
    }
    std::vector<FlightRow> rows;
    std::string error;
    if (!ParseFlightText(flight, "f.csv", rows, error) || rows.size() != served.size()) {
        __builtin_trap();
    }
    static SimStandIn fromRow;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        InitStandIn(standIn);
        InitStandIn(fromRow);
        SetAircraft(standIn, served[i]);
        SetAircraft(fromRow, rows[i].aircraft);
        if (standIn.offsets != fromRow.offsets) {
            __builtin_trap();
        }
    }
    return 0;
}
