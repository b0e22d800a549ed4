/*
 * Turns the text of a recorded or hand-written flight into rows and aircraft titles, and answers
 * which of them hold at a given tick. LoadFlightFile reads the bytes and hands them to
 * ParseFlightText, which walks the lines once: the header fixes how many columns RowParser
 * expects, and comment lines may yield titles. The lookups at the end are binary searches, so they
 * depend on the tick order that a successful parse leaves behind. The first error ends the parse,
 * with its place as name:line in the error text.
 */
#include "standin/flight_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string_view>

#include "standin/sim_standin.h"

// The ranges quoted here are the ones RowParser::Row checks, so a changed limit has to be changed
// here, in the check and in the range text passed to Real.
const char* const FlightFileHelp =
    "Flight file: CSV text; '#' comment lines and blank lines are ignored. The first other line\n"
    "is the header, exactly\n"
    "    tick,lat,lon,heading,gs,ra,on_ground,flaps,vs\n"
    "or, in a flight Tarvik recorded (RecordFlights=1),\n"
    "    tick,lat,lon,heading,gs,ra,on_ground,flaps,vs,lat_raw,lon_raw,vs_raw\n"
    "and every further line is a row of these values:\n"
    "    tick       whole number >= 1, strictly increasing from row to row; the row's values\n"
    "               hold from this tick until the next row's tick (before the first row's\n"
    "               tick, the first row's values hold)\n"
    "    lat, lon   aircraft position in decimal degrees, north and east positive\n"
    "               (-90 <= lat <= 90, -180 <= lon < 180)\n"
    "    heading    true heading in degrees, 0 <= heading < 360\n"
    "    gs         ground speed in knots, 0 <= gs < 32768\n"
    "    ra         radio altitude in feet, 0 <= ra < 32768\n"
    "    on_ground  0 or 1\n"
    "    flaps      the raw flaps control value served at offset 0x0BDC (whole number)\n"
    "    vs         vertical speed in feet per minute, signed (negative descending),\n"
    "               -1000000 <= vs <= 1000000\n"
    "    lat_raw,   the simulator's raw values, served exactly in the place of lat, lon and vs:\n"
    "    lon_raw    the 64-bit positions at offsets 0x0560 and 0x0568 as signed whole numbers\n"
    "               (high word x 2^32 + low word; a latitude unit is 90/10001750 degrees, a\n"
    "               longitude unit 360/2^32 degrees, the low word counts 2^-32 units)\n"
    "    vs_raw     the 32-bit vertical speed at offset 0x030C (signed, 256 = 1 m/s)\n"
    "Decimal degrees cannot carry every position the simulator serves, nor whole feet per\n"
    "minute every vertical speed, so exactly that the program makes the same decisions; the\n"
    "raw columns can. A recorded flight holds a row for every sample Tarvik took, with the\n"
    "flaps and vertical speed it read, and comment lines \"# <tick> callout <id> <name>\" and\n"
    "\"# <tick> message <text>\" for what it said and showed.\n"
    "The aircraft's title, which the stand-ins serve at offset 0x3D00 (up to 256 bytes), comes\n"
    "from a comment line \"# aircraft <title>\" before the header (from the start on) and from\n"
    "lines \"# <tick> aircraft <title>\" (from that tick on: a new flight in another aircraft).\n";

namespace {

constexpr std::size_t ColumnCount = 9;
constexpr std::size_t RawColumnCount = 12;
// Beyond these the program's own conversions cannot give the value back.
constexpr double SpeedAndAltitudeLimit = 32768.0;
// At this limit the raw value, vs x 256 / (60 x 3.28084), is about 1300480, which fits the 32-bit
// offset.
constexpr double VerticalSpeedLimit = 1000000.0;

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    // A blank text must leave here, because substr would throw when asked to start at npos.
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A decimal number that is the whole field; a '+' sign is allowed.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
    // std::from_chars takes '-' but no '+', so the plus is removed first. "+5" gives 5; "+-5" is
    // refused here, since the rest alone would pass as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return false;
        }
    }
    if (text.empty()) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: "12abc" parses without an error but stops at 'a', and a number too
    // large for the type reports an error instead of wrapping.
    return error == std::errc{} && end == text.data() + text.size();
}

// A real number: no infinities, no NaN.
bool ParseReal(std::string_view text, double& value) {
    // std::from_chars accepts "inf" and "nan" for a double. A NaN must not get through, because
    // each range comparison in Real would be false for it and so let it pass.
    return ParseNumber(text, value) && std::isfinite(value);
}

// A whole number within [minimum, maximum].
bool ParseWhole(std::string_view text, std::int64_t minimum, std::int64_t maximum,
                std::int64_t& value) {
    return ParseNumber(text, value) && value >= minimum && value <= maximum;
}

// Holds references to the caller's name and error text, so it must not outlive them.
// ParseFlightText advances the line and sets the columns from the header before the first row is
// parsed.
struct RowParser {
    const std::string& name;
    unsigned line;
    std::string& error;
    std::size_t columns = ColumnCount;  // as the header says

    // Returns false in every case, so that a check can report and fail in one return statement.
    bool Fail(const std::string& what) {
        error = name + ":" + std::to_string(line) + ": " + what;
        return false;
    }

    // The range text serves only the message and has to agree with the limits passed.
    // maximumIncluded is false where the top value is the bottom one again, as with heading 360
    // and longitude 180, and also for the speed and altitude limits.
    bool Real(std::string_view field, const char* column, double minimum, double maximum,
              bool maximumIncluded, const char* range, double& value) {
        if (!ParseReal(field, value)) {
            return Fail(std::string(column) + ": \"" + std::string(field) + "\" is not a number");
        }
        if (value < minimum || value > maximum || (!maximumIncluded && value == maximum)) {
            return Fail(std::string(column) + " " + std::string(field) + " is out of range (" +
                        range + ")");
        }
        return true;
    }

    // Values are parsed as 64-bit whatever the column's final type, so that 4294967296 as a tick
    // is refused by its range and not cut down to 0.
    bool Whole(std::string_view field, const char* column, std::int64_t minimum,
               std::int64_t maximum, std::int64_t& value) {
        if (!ParseWhole(field, minimum, maximum, value)) {
            return Fail(std::string(column) + ": \"" + std::string(field) +
                        "\" is not a whole number from " + std::to_string(minimum) + " to " +
                        std::to_string(maximum));
        }
        return true;
    }

    // May leave the row partly filled when it fails; the caller discards it then.
    bool Row(std::string_view text, FlightRow& row) {
        std::string_view fields[RawColumnCount];
        std::size_t count = 0;
        for (;;) {
            const std::size_t comma = text.find(',');
            // Surplus fields are counted but not stored, which keeps writes inside the array and
            // still lets the message give the true count. A comma at the end adds an empty field:
            // "1,2," counts as 3.
            if (count < columns) {
                fields[count] = Trim(text.substr(0, comma));
            }
            ++count;
            if (comma == std::string_view::npos) {
                break;
            }
            text.remove_prefix(comma + 1);
        }
        if (count != columns) {
            return Fail("expected " + std::to_string(columns) + " values (" +
                        (columns == ColumnCount ? FlightFileHeader : RawFlightFileHeader) +
                        "), found " + std::to_string(count));
        }
        std::int64_t tick = 0;
        std::int64_t onGround = 0;
        std::int64_t flaps = 0;
        AircraftValues& aircraft = row.aircraft;
        // The checks stop at the first failure, so the message names the leftmost bad column.
        // Ticks start at 1, which leaves 0 free for titles given before the header.
        if (!Whole(fields[0], "tick", 1, std::numeric_limits<std::uint32_t>::max(), tick) ||
            !Real(fields[1], "lat", -90.0, 90.0, true, "-90 <= lat <= 90", aircraft.latitude) ||
            !Real(fields[2], "lon", -180.0, 180.0, false, "-180 <= lon < 180",
                  aircraft.longitude) ||
            !Real(fields[3], "heading", 0.0, 360.0, false, "0 <= heading < 360",
                  aircraft.heading) ||
            !Real(fields[4], "gs", 0.0, SpeedAndAltitudeLimit, false, "0 <= gs < 32768",
                  aircraft.groundSpeed) ||
            !Real(fields[5], "ra", 0.0, SpeedAndAltitudeLimit, false, "0 <= ra < 32768",
                  aircraft.radioAltitude) ||
            !Whole(fields[6], "on_ground", 0, 1, onGround) ||
            !Whole(fields[7], "flaps", std::numeric_limits<std::int32_t>::min(),
                   std::numeric_limits<std::int32_t>::max(), flaps) ||
            !Real(fields[8], "vs", -VerticalSpeedLimit, VerticalSpeedLimit, true,
                  "-1000000 <= vs <= 1000000", aircraft.verticalSpeed)) {
            return false;
        }
        // With the short header the raw optionals stay empty, which is how SetAircraft knows to
        // derive the raw values from degrees and feet per minute.
        if (columns == RawColumnCount) {
            constexpr std::int64_t Min64 = std::numeric_limits<std::int64_t>::min();
            constexpr std::int64_t Max64 = std::numeric_limits<std::int64_t>::max();
            std::int64_t latitudeRaw = 0;
            std::int64_t longitudeRaw = 0;
            std::int64_t verticalSpeedRaw = 0;
            if (!Whole(fields[9], "lat_raw", Min64, Max64, latitudeRaw) ||
                !Whole(fields[10], "lon_raw", Min64, Max64, longitudeRaw) ||
                !Whole(fields[11], "vs_raw", std::numeric_limits<std::int32_t>::min(),
                       std::numeric_limits<std::int32_t>::max(), verticalSpeedRaw)) {
                return false;
            }
            aircraft.latitudeRaw = latitudeRaw;
            aircraft.longitudeRaw = longitudeRaw;
            aircraft.verticalSpeedRaw = static_cast<std::int32_t>(verticalSpeedRaw);
        }
        // The narrowing casts lose nothing, because Whole has already held tick and flaps to the
        // ranges of their types.
        row.tick = static_cast<std::uint32_t>(tick);
        aircraft.onGround = onGround == 1;
        aircraft.flaps = static_cast<std::int32_t>(flaps);
        row.line = line;
        return true;
    }
};

// The title of a comment line (from its '#', the line end cut off) "# aircraft <title>"
// (before the header) or "# <tick> aircraft <title>", if it is one. The title is kept as
// written, blanks at its end too.
bool TitleLine(std::string_view comment, bool headerSeen, FlightTitle& title) {
    // The comment must begin with '#', as the next step drops one character unseen.
    constexpr std::string_view Mark = "aircraft";
    comment.remove_prefix(1);
    // The search gives npos when nothing but blanks follow the '#'; std::min turns that into the
    // whole length, as removing more than the view holds is undefined.
    comment.remove_prefix(std::min(comment.find_first_not_of(' '), comment.size()));
    std::uint32_t tick = 0;
    const auto [end, error] =
        std::from_chars(comment.data(), comment.data() + comment.size(), tick);
    // A number counts as a tick only when a space follows it. In "# 120 aircraft Baron" the tick
    // is 120 and "aircraft Baron" remains; "# 120aircraft Baron" has no tick.
    const bool timed = error == std::errc{} && end != comment.data() &&
                       end != comment.data() + comment.size() && *end == ' ';
    if (timed) {
        comment.remove_prefix(static_cast<std::size_t>(end - comment.data()) + 1);
    } else if (headerSeen) {
        return false;
    }
    // The word must end here, so "aircrafts" is no title line. "aircraft" with nothing after it is
    // one, with an empty title.
    if (!comment.starts_with(Mark) ||
        (comment.size() > Mark.size() && comment[Mark.size()] != ' ')) {
        return false;
    }
    comment.remove_prefix(std::min(Mark.size() + 1, comment.size()));
    title = {timed ? tick : 0, std::string(comment)};
    return true;
}

}  // namespace

// Rows and titles are replaced, not added to. After a failure they may hold what was read before
// the bad line, and the titles are not sorted yet, so use them only when this returns true.
bool ParseFlightText(const std::string& text, const std::string& name, std::vector<FlightRow>& rows,
                     std::string& error, std::vector<FlightTitle>* titles) {
    rows.clear();
    if (titles != nullptr) {
        titles->clear();
    }
    std::string_view rest = text;
    // Left in place, the mark would become part of the first line, and neither a header nor a '#'
    // would be recognised there.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") {
        rest.remove_prefix(3);  // a byte-order mark some editors write
    }
    RowParser parser{name, 0, error};
    bool headerSeen = false;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view content = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // Blank and comment lines count too, so that the number in a message is the line's number
        // in the file.
        ++parser.line;
        if (!content.empty() && content.back() == '\r') {
            content.remove_suffix(1);
        }
        const std::string_view trimmed = Trim(content);
        if (!trimmed.empty() && trimmed.front() == '#' && titles != nullptr) {
            FlightTitle title;
            // Passes the untrimmed content, since blanks at the end belong to the title. The '#'
            // is sure to be found, as the trimmed line begins with it.
            if (TitleLine(content.substr(content.find('#')), headerSeen, title)) {
                titles->push_back(title);
            }
        }
        if (trimmed.empty() || trimmed.front() == '#') {
            continue;
        }
        if (!headerSeen) {
            if (trimmed == RawFlightFileHeader) {
                parser.columns = RawColumnCount;
            } else if (trimmed != FlightFileHeader) {
                return parser.Fail("expected the header \"" + std::string(FlightFileHeader) +
                                   "\" (or with \",lat_raw,lon_raw,vs_raw\" after it)");
            }
            headerSeen = true;
            continue;
        }
        FlightRow row;
        if (!parser.Row(content, row)) {
            return false;
        }
        // Equal ticks are refused as well: RowIndexAt searches by tick and needs one row for each.
        if (!rows.empty() && row.tick <= rows.back().tick) {
            return parser.Fail("tick " + std::to_string(row.tick) + " does not follow tick " +
                               std::to_string(rows.back().tick) +
                               " (ticks must increase from row to row)");
        }
        rows.push_back(row);
    }
    parser.line = std::max(parser.line, 1u);
    if (!headerSeen) {
        return parser.Fail("no header line \"" + std::string(FlightFileHeader) + "\"");
    }
    // A parse that succeeds gives at least one row, which RowAt needs.
    if (rows.empty()) {
        return parser.Fail("no rows after the header");
    }
    if (titles != nullptr) {
        // Title lines may stand in any tick order, but ServeFlightTitle searches them by tick. The
        // sort is stable so that, of two titles with the same tick, the later one in the file is
        // served.
        std::stable_sort(
            titles->begin(), titles->end(),
            [](const FlightTitle& a, const FlightTitle& b) { return a.tick < b.tick; });
    }
    return true;
}

bool LoadFlightFile(const std::string& path, std::vector<FlightRow>& rows, std::string& error,
                    std::vector<FlightTitle>* titles) {
    // Binary mode keeps the line ends as they are in the file; the parser removes a '\r' itself.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::string text;
    bool readable = file != nullptr;
    if (readable) {
        char chunk[64 * 1024];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            text.append(chunk, got);
        }
        // fread returns 0 at the end of the file and on an error alike, so the error flag decides,
        // and it has to be read before the file is closed.
        readable = std::ferror(file) == 0;
        std::fclose(file);
    }
    if (!readable) {
        rows.clear();
        error = path + ":0: cannot read the flight file";
        return false;
    }
    return ParseFlightText(text, path, rows, error, titles);
}

void ServeFlightTitle(SimStandIn& standIn, const std::vector<FlightTitle>& titles,
                      std::uint32_t tick) {
    // Finds the first title later than the tick; the one before it holds. With titles at 0 and
    // 500, tick 499 serves the first and tick 500 the second. When no title has begun yet, nothing
    // is served.
    const auto after = std::upper_bound(
        titles.begin(), titles.end(), tick,
        [](std::uint32_t value, const FlightTitle& title) { return value < title.tick; });
    if (after != titles.begin()) {
        ServeAircraftTitle(standIn, std::prev(after)->title);
    }
}

// With rows at ticks 10 and 20, ticks 5 and 19 give index 0, and 20 and 99 give index 1. Empty
// rows also give 0, which is then no valid index.
std::size_t RowIndexAt(const std::vector<FlightRow>& rows, std::uint32_t tick) {
    const auto after = std::upper_bound(
        rows.begin(), rows.end(), tick,
        [](std::uint32_t value, const FlightRow& row) { return value < row.tick; });
    return after == rows.begin() ? 0 : static_cast<std::size_t>(after - rows.begin() - 1);
}

// The rows must not be empty, and the reference holds only as long as the vector is unchanged.
const FlightRow& RowAt(const std::vector<FlightRow>& rows, std::uint32_t tick) {
    return rows[RowIndexAt(rows, tick)];
}
