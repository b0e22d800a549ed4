// FlightGear's side of tarvik-fg: the lines of its generic "tarvik" protocol (Protocol/tarvik.xml),
// the aircraft values the bridge serves from them, and capture files of such streams turned into
// flight files of tarvik-replay. No sockets here: the live bridge and the offline conversion
// share all of it, so that a capture replays to exactly what the bridge served.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "standin/aircraft_values.h"

// One line of the stream, in FlightGear's units, in the order of the protocol file's chunks.
struct FgDatagram {
    double elapsedSeconds = 0.0;  // /sim/time/elapsed-sec: FlightGear's clock since it started
    double latitude = 0.0;        // /position/latitude-deg, north positive
    double longitude = 0.0;       // /position/longitude-deg, east positive
    double heading = 0.0;         // /orientation/heading-deg, true
    double groundSpeed = 0.0;     // /velocities/groundspeed-kt
    double altitudeAgl = 0.0;     // /position/altitude-agl-ft
    bool noseWow = false;         // /gear/gear[0]/wow: weight on the nose wheel (Cessna 172)
    bool leftWow = false;         // /gear/gear[1]/wow: on the left main wheel
    bool rightWow = false;        // /gear/gear[2]/wow: on the right main wheel
    double flapsLever = 0.0;      // /controls/flight/flaps, normalized 0 (up) to 1 (full)
    double verticalSpeed = 0.0;   // /velocities/vertical-speed-fps, feet per second, up positive
    bool frozen = false;          // /sim/freeze/master: FlightGear is paused
    // The aircraft: "<description> [<id>]" from /sim/description (which may hold commas) and
    // /sim/aircraft, the two last chunks; empty in a stream of the protocol without them.
    std::string title;
};

// Reads one protocol line (without its line end). False with `why` for a line that is not
// the protocol's 12 values (or the 12 and the aircraft's two texts after them), or holds a value
// that is not a number, NaN or infinite, or out of its range.
bool ParseDatagram(std::string_view line, FgDatagram& datagram, std::string& why);

// What the bridge serves: the values of the newest good datagram, and the vertical speed the
// simulator's offset 0x030C holds, which is latched at touchdown.
struct FgAircraft {
    bool seen = false;  // a datagram has been taken since the start or the last restart
    double elapsedSeconds = 0.0;
    bool frozen = false;
    AircraftValues values;
    std::string title;  // served at 0x3D00
};

// Serves the aircraft: its values and its title.
void ServeFgAircraft(SimStandIn& standIn, const FgAircraft& aircraft);

// The simulator values of a datagram, every one converted exactly (see the definition).
AircraftValues ConvertDatagram(const FgDatagram& datagram);

// Takes a good datagram into `aircraft`. True when FlightGear was restarted (its clock went back
// by more than a second): the aircraft then starts afresh from this datagram, no touchdown known.
bool TakeDatagram(FgAircraft& aircraft, const FgDatagram& datagram);

// One line of a capture file: the time it was received, in seconds since the capture began, and
// the datagram's payload as received.
struct CaptureLine {
    double seconds = 0.0;
    std::string payload;
    unsigned line = 0;  // in the file
};

// Reads a capture file: leading "# " comment lines, then lines "<seconds> <payload>" (seconds
// with a decimal point, never going back, at most 100000000.000). On failure false with `error`
// as "FILE:LINE: what".
bool ReadCapture(const std::string& path, std::vector<CaptureLine>& lines, std::string& error);

// Turns a capture into the text of a flight file of tarvik-replay with the raw columns: one row
// for each 200 ms tick in which a good datagram was received (tick N holds the datagrams received
// from (N - 1) x 200 ms to N x 200 ms), holding what the bridge served after the last of them, and
// the aircraft's title as "# aircraft <title>" before the header and "# <tick> aircraft <title>"
// where it changes (none for a stream without titles). A
// silence of `timeoutSeconds` or more, or a restart, is written as a comment line. Each line the
// bridge would drop goes to `notes` as "FILE:LINE: why". Empty when no datagram was good.
std::string ConvertCapture(const std::vector<CaptureLine>& lines, const std::string& name,
                           double timeoutSeconds, std::vector<std::string>& notes);

// A datagram's text made safe to show in one line of our own: control characters and bytes
// outside printable ASCII become '?', and at most `limit` characters are kept ("..." follows).
std::string PrintableExcerpt(std::string_view text, std::size_t limit);
