// Turns an aircraft state in everyday units into the raw offset values the program reads.
#pragma once

#include <cstdint>
#include <optional>

struct SimStandIn;

struct AircraftValues {
    double latitude = 0.0;       // degrees, north positive
    double longitude = 0.0;      // degrees, east positive
    double heading = 0.0;        // degrees true, 0 <= heading < 360
    double groundSpeed = 0.0;    // knots, >= 0
    double radioAltitude = 0.0;  // feet, >= 0
    bool onGround = false;
    std::int32_t flaps = 0;      // raw flaps control position
    double verticalSpeed = 0.0;  // feet per minute, negative descending
    // The simulator's own values, served as they are in the place of latitude, longitude and
    // verticalSpeed when given (a recorded flight): the 64-bit positions (whole units in the
    // high word, the fraction in the low word) and the raw vertical speed.
    std::optional<std::int64_t> latitudeRaw = std::nullopt;
    std::optional<std::int64_t> longitudeRaw = std::nullopt;
    std::optional<std::int32_t> verticalSpeedRaw = std::nullopt;
};

// The simulator's raw 64-bit position of a latitude and of a longitude in degrees, read as one
// signed number: whole units in the high word, the fraction of a unit in the low word (truncated,
// so toward the south and the west). A latitude unit is 90/10001750 degrees, a longitude unit
// 360/2^32 degrees. The high word wraps like the simulator's: 180 degrees east is 180 west.
std::int64_t RawLatitude(double degrees);
std::int64_t RawLongitude(double degrees);

// Sets the offsets so that, after the program's own conversions, heading, ground speed and
// radio altitude equal the whole part of the given values, the position equals the given
// degrees to within the protocol's resolution, and the flaps read gives `flaps`. The raw vertical
// speed is vs x 256 / (60 x 3.28084), rounded to the nearest (halves away from zero). Raw values
// that are given are served exactly.
void SetAircraft(SimStandIn& standIn, const AircraftValues& values);
