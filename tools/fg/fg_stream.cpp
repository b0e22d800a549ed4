#include "tools/fg/fg_stream.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "standin/flight_file.h"
#include "standin/sim_standin.h"

namespace {

constexpr std::size_t FieldCount = 12;
constexpr std::size_t TitledFieldCount = 14;  // the aircraft's description and id after them
// The raw scale of the flaps control position the program reads at 0x0BDC: 0 up, 16383 full.
constexpr double FlapsFullRaw = 16383.0;
// The simulator's radio altitude and ground speed must stay below 32768 for the program's own
// conversion (raw x factor in a signed 32-bit number) to give them back.
constexpr double AltitudeLimit = 32767.0;
constexpr double GroundSpeedLimit = 32767.0;
constexpr double VerticalSpeedLimit = 16000.0;  // feet per second; a million feet per minute
constexpr double ElapsedLimit = 1e9;            // seconds, about 30 years
constexpr double AltitudeAglLimit = 1e6;        // feet, either way
// Seconds since a capture began, about three years: the tick of such a time still fits the
// flight file's 32-bit ticks, and its text a few bytes.
constexpr double CaptureLimit = 1e8;

// A number that is the whole field, finite.
bool ParseReal(std::string_view text, double& value) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size() &&
           std::isfinite(value);
}

// FlightGear writes a bool chunk as 0 or 1; true and false are taken as well.
bool ParseBool(std::string_view text, bool& value) {
    if (text == "1" || text == "true") {
        value = true;
        return true;
    }
    if (text == "0" || text == "false") {
        value = false;
        return true;
    }
    return false;
}

struct Field {
    const char* name;
    double* real;  // one of the two
    bool* flag;
    double minimum;
    double maximum;
};

void AppendNumber(std::string& text, double value) {
    char digits[32];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, error == std::errc{} ? end : digits);
}

// The row of a flight file of tarvik-replay that serves `values` as the bridge does. Heading,
// ground speed, radio altitude and vertical speed in their shortest exact form, so that reading
// the row back gives the very same doubles.
std::string FlightFileRow(std::uint32_t tick, const AircraftValues& values) {
    char start[64];
    std::snprintf(start, sizeof start, "%" PRIu32 ",%.9f,%.9f,", tick, values.latitude,
                  values.longitude);
    std::string row = start;
    for (const double number : {values.heading, values.groundSpeed, values.radioAltitude}) {
        AppendNumber(row, number);
        row += ',';
    }
    row += values.onGround ? "1," : "0,";
    row += std::to_string(values.flaps) + ",";
    AppendNumber(row, values.verticalSpeed);
    const std::int64_t raws[] = {values.latitudeRaw.value_or(0), values.longitudeRaw.value_or(0),
                                 values.verticalSpeedRaw.value_or(0)};
    for (const std::int64_t raw : raws) {
        row += ',';
        row += std::to_string(raw);
    }
    row += '\n';
    return row;
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

}  // namespace

bool ParseDatagram(std::string_view line, FgDatagram& datagram, std::string& why) {
    const Field fields[FieldCount] = {
        {"elapsed-sec", &datagram.elapsedSeconds, nullptr, 0.0, ElapsedLimit},
        {"latitude-deg", &datagram.latitude, nullptr, -90.0, 90.0},
        {"longitude-deg", &datagram.longitude, nullptr, -180.0, 180.0},
        {"heading-deg", &datagram.heading, nullptr, -360.0, 720.0},
        {"groundspeed-kt", &datagram.groundSpeed, nullptr, 0.0, GroundSpeedLimit},
        {"altitude-agl-ft", &datagram.altitudeAgl, nullptr, -AltitudeAglLimit, AltitudeAglLimit},
        {"nose-wow", nullptr, &datagram.noseWow, 0, 0},
        {"left-wow", nullptr, &datagram.leftWow, 0, 0},
        {"right-wow", nullptr, &datagram.rightWow, 0, 0},
        {"flaps-lever", &datagram.flapsLever, nullptr, 0.0, 1.0},
        {"vertical-speed-fps", &datagram.verticalSpeed, nullptr, -VerticalSpeedLimit,
         VerticalSpeedLimit},
        {"freeze", nullptr, &datagram.frozen, 0, 0},
    };
    const std::size_t count = static_cast<std::size_t>(std::count(line.begin(), line.end(), ','));
    if (count + 1 != FieldCount && count + 1 < TitledFieldCount) {
        why = std::to_string(count + 1) + " values, expected " + std::to_string(FieldCount);
        return false;
    }
    datagram.title.clear();
    if (count + 1 >= TitledFieldCount) {
        // The description may hold commas; the id, last, holds none.
        std::size_t end = 0;
        for (std::size_t field = 0; field < FieldCount; ++field) {
            end = line.find(',', end) + 1;
        }
        const std::string_view texts = line.substr(end);
        line = line.substr(0, end - 1);
        const std::size_t last = texts.rfind(',');
        const std::string_view description = texts.substr(0, last);
        const std::string_view id = texts.substr(last + 1);
        datagram.title = std::string(description);
        if (!id.empty()) {
            datagram.title += (description.empty() ? "[" : " [") + std::string(id) + "]";
        }
    }
    for (const Field& field : fields) {
        const std::size_t comma = line.find(',');
        const std::string_view text = line.substr(0, comma);
        line.remove_prefix(comma == std::string_view::npos ? line.size() : comma + 1);
        std::string shown = "\"";
        shown += PrintableExcerpt(text, 24);
        shown += '"';
        if (field.flag != nullptr) {
            if (!ParseBool(text, *field.flag)) {
                why = std::string(field.name) + " " + shown + " is not 0 or 1";
                return false;
            }
        } else if (!ParseReal(text, *field.real)) {
            why = std::string(field.name) + " " + shown + " is not a finite number";
            return false;
        } else if (*field.real < field.minimum || *field.real > field.maximum) {
            why = std::string(field.name) + " " + shown + " is out of range";
            return false;
        }
    }
    return true;
}

AircraftValues ConvertDatagram(const FgDatagram& datagram) {
    AircraftValues values;
    // Position: the simulator's raw 64-bit latitude and longitude, computed from the degrees as
    // the stand-in computes them; 180 degrees east is served (and written) as 180 west.
    values.latitude = datagram.latitude;
    values.longitude = datagram.longitude == 180.0 ? -180.0 : datagram.longitude;
    values.latitudeRaw = RawLatitude(values.latitude);
    values.longitudeRaw = RawLongitude(values.longitude);
    // True heading in degrees, brought into 0 <= heading < 360 (360 itself is north, 0); the
    // stand-in serves its whole degrees as the raw fraction of a circle.
    double heading = std::fmod(datagram.heading, 360.0);
    heading = heading < 0.0 ? heading + 360.0 : heading;
    values.heading = heading >= 360.0 ? 0.0 : heading;
    // Ground speed in knots, served as metres per second x 65536 whose whole knots are these.
    values.groundSpeed = datagram.groundSpeed;
    // Radio altitude: FlightGear's height of the aircraft above the ground under it, in feet.
    // A little below zero on some terrain: the simulator's value cannot be negative.
    values.radioAltitude = std::clamp(datagram.altitudeAgl, 0.0, AltitudeLimit);
    // On the ground while a main wheel carries weight. The nose wheel touches seconds after the
    // mains on a landing and lifts before them on a take-off: counting it would put touchdown late
    // and lift-off early. Either main wheel, so a touchdown on one wheel in a crosswind counts.
    values.onGround = datagram.leftWow || datagram.rightWow;
    // Flaps: the lever's normalized 0..1 onto the control's raw 0..16383, to the nearest.
    values.flaps = static_cast<std::int32_t>(std::lround(datagram.flapsLever * FlapsFullRaw));
    // Vertical speed, feet per second: metres per second x 256 (a foot is 0.3048 m), to the
    // nearest, halves away from zero. TakeDatagram decides which datagram's value is served.
    values.verticalSpeed = datagram.verticalSpeed * 60.0;
    values.verticalSpeedRaw =
        static_cast<std::int32_t>(std::lround(datagram.verticalSpeed * 0.3048 * 256.0));
    return values;
}

bool TakeDatagram(FgAircraft& aircraft, const FgDatagram& datagram) {
    const bool restarted = aircraft.seen && datagram.elapsedSeconds < aircraft.elapsedSeconds - 1.0;
    AircraftValues values = ConvertDatagram(datagram);
    // The simulator's 0x030C holds the vertical speed at touchdown: it follows the aircraft in
    // the air and stays as it was while the aircraft is on the ground. So on the ground the
    // bridge keeps serving the value of the last datagram in the air (the rate at which the
    // wheels met the ground), and 0 when the aircraft has been on the ground since the start.
    if (values.onGround) {
        const bool known = aircraft.seen && !restarted;
        values.verticalSpeed = known ? aircraft.values.verticalSpeed : 0.0;
        values.verticalSpeedRaw = known ? aircraft.values.verticalSpeedRaw.value_or(0) : 0;
    }
    aircraft.seen = true;
    aircraft.elapsedSeconds = datagram.elapsedSeconds;
    aircraft.frozen = datagram.frozen;
    aircraft.values = values;
    aircraft.title = datagram.title;
    return restarted;
}

void ServeFgAircraft(SimStandIn& standIn, const FgAircraft& aircraft) {
    SetAircraft(standIn, aircraft.values);
    ServeAircraftTitle(standIn, aircraft.title);
}

bool ReadCapture(const std::string& path, std::vector<CaptureLine>& lines, std::string& error) {
    lines.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ":0: cannot read the capture file";
        return false;
    }
    std::string text;
    unsigned number = 0;
    while (std::getline(file, text)) {
        ++number;
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        if (text.empty() || (lines.empty() && text.starts_with("#"))) {
            continue;
        }
        const std::size_t space = text.find(' ');
        CaptureLine line{0.0, text.substr(space == std::string::npos ? text.size() : space + 1),
                         number};
        const std::string_view time = std::string_view(text).substr(0, space);
        if (space == std::string::npos || time.find('.') == std::string_view::npos ||
            !ParseReal(time, line.seconds) || line.seconds < 0.0) {
            error = path + ":" + std::to_string(number) + ": expected \"<seconds> <datagram>\"";
            return false;
        }
        if (line.seconds > CaptureLimit) {
            error = path + ":" + std::to_string(number) + ": the time \"" +
                    PrintableExcerpt(time, 24) + "\" is out of range (at most " +
                    Seconds(CaptureLimit) + " s)";
            return false;
        }
        if (!lines.empty() && line.seconds < lines.back().seconds) {
            error = path + ":" + std::to_string(number) + ": the time goes back";
            return false;
        }
        lines.push_back(std::move(line));
    }
    if (lines.empty()) {
        error = path + ":" + std::to_string(number) + ": no datagrams";
        return false;
    }
    return true;
}

std::string ConvertCapture(const std::vector<CaptureLine>& lines, const std::string& name,
                           double timeoutSeconds, std::vector<std::string>& notes) {
    std::string rows;
    std::string firstTitle;  // before the header
    FgAircraft aircraft;
    std::uint32_t rowTick = 0;  // the tick of the row not yet written; 0: none
    double lastGood = -1.0;     // when the last good datagram came
    for (const CaptureLine& line : lines) {
        FgDatagram datagram;
        std::string why;
        if (!ParseDatagram(line.payload, datagram, why)) {
            notes.push_back(name + ":" + std::to_string(line.line) + ": bad datagram: " + why);
            continue;
        }
        const auto tick = static_cast<std::uint32_t>(std::llround(line.seconds * 1000.0) / 200 + 1);
        if (rowTick != 0 && tick != rowTick) {
            rows += FlightFileRow(rowTick, aircraft.values);
        }
        if (lastGood >= 0.0 && line.seconds - lastGood >= timeoutSeconds) {
            rows += "# FlightGear silent from " + Seconds(lastGood) + " s to " +
                    Seconds(line.seconds) + " s: tarvik-fg closes its window meanwhile\n";
        }
        const std::string title = aircraft.title;
        if (TakeDatagram(aircraft, datagram)) {
            rows += "# FlightGear restarted at " + Seconds(line.seconds) +
                    " s: tarvik-fg opens its window afresh\n";
        }
        if (rowTick == 0) {
            firstTitle = aircraft.title;
        } else if (aircraft.title != title) {
            rows += "# " + std::to_string(tick) + " aircraft " + aircraft.title + "\n";
        }
        rowTick = tick;
        lastGood = line.seconds;
    }
    if (rowTick == 0) {
        return {};
    }
    rows += FlightFileRow(rowTick, aircraft.values);
    const std::string titleLine = firstTitle.empty() ? "" : "# aircraft " + firstTitle + "\n";
    return "# made by tarvik-fg --convert from " + name + "\n" + titleLine + RawFlightFileHeader +
           "\n" + rows;
}

std::string PrintableExcerpt(std::string_view text, std::size_t limit) {
    std::string shown;
    for (const char c : text.substr(0, limit)) {
        shown += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text.size() > limit ? shown + "..." : shown;
}
