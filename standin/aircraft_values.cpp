#include "standin/aircraft_values.h"

#include <cmath>

#include "numeric/units.h"
#include "standin/sim_standin.h"

namespace {

void PokeWord(SimStandIn& standIn, std::uint32_t offset, std::uint32_t value) {
    PokeOffset(standIn, offset, &value, sizeof value);
}

// Whole units in the high word, the fraction in the low word (see RawLatitude).
std::int64_t RawPosition(double degrees, double degreesPerUnit) {
    // Rounding down keeps the fraction positive for negative positions: -0.25 units become whole
    // -1 and fraction 0.75, which read as one signed number are -0.25 x 2^32.
    const double units = degrees / degreesPerUnit;
    const double whole = std::floor(units);
    const auto low = static_cast<std::uint32_t>(std::floor((units - whole) * 4294967296.0));
    // The step through a signed integer makes negative values wrap; a negative double converted
    // straight to unsigned is undefined.
    const auto high = static_cast<std::uint32_t>(static_cast<std::int64_t>(whole));
    return static_cast<std::int64_t>(std::uint64_t{high} << 32 | low);
}

// The smallest raw value that the program's conversion (raw x factor, truncated, then divided
// by 65536) turns into `whole`.
std::uint32_t RawForWhole(std::int32_t whole, double factor) {
    // The estimate can be one off through rounding, so both loops test it with the conversion
    // itself. For 100 at factor 1.943844 it is 3371464, which gives 100, while 3371463 gives 99.
    // The test for zero keeps raw - 1 from wrapping.
    auto raw = static_cast<std::uint32_t>(std::ceil(whole * 65536.0 / factor));
    while (raw > 0 && TruncateToInt32((raw - 1) * factor) / 65536 >= whole) {
        --raw;
    }
    while (TruncateToInt32(raw * factor) / 65536 < whole) {
        ++raw;
    }
    return raw;
}

// The raw heading whose conversion ((raw >> 16) x 360) >> 16 gives `degrees`.
std::uint32_t RawHeading(std::int32_t degrees) {
    // For 1 degree, 182.04 is rounded up to 183, and 183 x 360 >> 16 is 1; with 182 it would be 0.
    std::uint32_t high = static_cast<std::uint32_t>(std::ceil(degrees * 65536.0 / 360.0));
    while (((high * 360u) >> 16) < static_cast<std::uint32_t>(degrees)) {
        ++high;
    }
    return high << 16;
}

// The raw 64-bit position as it is: low word, then high word.
void PokeRawPosition(SimStandIn& standIn, std::uint32_t lowOffset, std::int64_t raw) {
    const auto bits = static_cast<std::uint64_t>(raw);
    PokeWord(standIn, lowOffset, static_cast<std::uint32_t>(bits));
    PokeWord(standIn, lowOffset + 4, static_cast<std::uint32_t>(bits >> 32));
}

}  // namespace

std::int64_t RawLatitude(double degrees) {
    return RawPosition(degrees, 90.0 / 10001750.0);
}

std::int64_t RawLongitude(double degrees) {
    return RawPosition(degrees, 360.0 / 4294967296.0);
}

void SetAircraft(SimStandIn& standIn, const AircraftValues& values) {
    PokeRawPosition(standIn, 0x0560, values.latitudeRaw.value_or(RawLatitude(values.latitude)));
    PokeRawPosition(standIn, 0x0568, values.longitudeRaw.value_or(RawLongitude(values.longitude)));
    PokeWord(standIn, 0x0580, RawHeading(static_cast<std::int32_t>(values.heading)));
    PokeWord(standIn, 0x02B4, RawForWhole(static_cast<std::int32_t>(values.groundSpeed), 1.943844));
    PokeWord(standIn, 0x31E4,
             RawForWhole(static_cast<std::int32_t>(values.radioAltitude), 3.28084));
    const std::uint16_t onGround = values.onGround ? 1 : 0;
    // This value is two bytes wide, so it is not poked as a word, which would overwrite the two
    // bytes after it.
    PokeOffset(standIn, 0x0366, &onGround, sizeof onGround);
    PokeWord(standIn, 0x0BDC, static_cast<std::uint32_t>(values.flaps));
    // For example, -600 feet per minute give -780.29, served as -780.
    const auto rawVerticalSpeed = values.verticalSpeedRaw.value_or(
        static_cast<std::int32_t>(std::lround(values.verticalSpeed * 256.0 / (60.0 * 3.28084))));
    PokeWord(standIn, 0x030C, static_cast<std::uint32_t>(rawVerticalSpeed));
}
