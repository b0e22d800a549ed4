#include "tools/runway_convert/runway_convert.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
#include <string_view>
#include <vector>

namespace {

enum class CsvResult { Record, End, Error };

// Reads one record of a comma-separated table: fields may be quoted, a quoted field may hold
// commas, line ends and doubled quotes. `line` is the line the record starts on and is moved to
// the line after it. Blank lines are passed over.
CsvResult ReadCsvRecord(std::streambuf& in, std::vector<std::string>& fields, long& line,
                        ConvertError& error) {
    constexpr int End = std::char_traits<char>::eof();
    fields.clear();
    for (;;) {
        const int first = in.sgetc();
        if (first == End) {
            return CsvResult::End;
        }
        if (first == '\n') {
            in.sbumpc();
            ++line;
            continue;
        }
        if (first == '\r' && in.snextc() == '\n') {
            in.sbumpc();
            ++line;
            continue;
        }
        break;
    }
    const long startLine = line;
    std::string field;
    for (;;) {
        int c = in.sbumpc();
        if (c == '"') {
            for (;;) {
                c = in.sbumpc();
                if (c == End) {
                    error = {startLine, "a quoted field is not closed"};
                    return CsvResult::Error;
                }
                if (c == '\n') {
                    ++line;
                }
                if (c == '"') {
                    if (in.sgetc() != '"') {
                        break;
                    }
                    in.sbumpc();  // a doubled quote stands for one
                }
                field += static_cast<char>(c);
            }
            c = in.sbumpc();
            if (c == '\r' && in.sgetc() == '\n') {
                c = in.sbumpc();
            }
            if (c != ',' && c != '\n' && c != End) {
                error = {line, "text after the closing quote of a field"};
                return CsvResult::Error;
            }
        } else {
            while (c != ',' && c != '\n' && c != End) {
                if (!(c == '\r' && in.sgetc() == '\n')) {
                    field += static_cast<char>(c);
                }
                c = in.sbumpc();
            }
        }
        fields.push_back(std::move(field));
        field.clear();
        if (c == '\n') {
            ++line;
            return CsvResult::Record;
        }
        if (c == End) {
            return CsvResult::Record;
        }
    }
}

// The number that makes up the whole of `text`: no blanks, no other text, finite.
bool ParseNumber(const std::string& text, double& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(value);
}

// The shortest text that reads back as the same double.
std::string FormatNumber(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return std::string(text, result.ptr);
}

// A field may not hold the file's separator or end a line.
std::string PlainText(std::string text) {
    for (char& c : text) {
        if (c == ',') {
            c = ';';
        } else if (static_cast<unsigned char>(c) < ' ') {
            c = ' ';
        }
    }
    return text;
}

// The fault of a field that is not a number in [low, high].
std::string NotANumber(const std::string& field, const std::string& text, double low, double high) {
    return field + ": \"" + text + "\" is not a number from " + FormatNumber(low) + " to " +
           FormatNumber(high);
}

// The heading from one end towards the other, to a tenth of a degree, 0 to under 360.
double HeadingTowards(double latitude1, double longitude1, double latitude2, double longitude2) {
    const double heading =
        std::round(InitialBearing(latitude1, longitude1, latitude2, longitude2) * 10.0) / 10.0;
    return heading >= 360.0 ? heading - 360.0 : heading;
}

// One line of the runway file.
struct RunwayEnd {
    std::string airport;
    int code;
    double latitude;
    double longitude;
    long long elevation;  // feet, as every length below
    double heading;
    long long length;
    std::string surface;
    long long width;
    long long displaced;
};

void WriteEnd(std::ostream& out, const RunwayEnd& end) {
    out << PlainText(end.airport) << ',' << end.code << ',' << FormatNumber(end.latitude) << ','
        << FormatNumber(end.longitude) << ',' << end.elevation << ',' << FormatNumber(end.heading)
        << ',' << end.length << ',' << PlainText(end.surface) << ',' << end.width << ",0,0,0,"
        << end.displaced << '\n';
}

// Where each column of the table is.
struct Columns {
    std::size_t airport, length, width, surface, closed;
    struct End {
        std::size_t ident, latitude, longitude, elevation, heading, displaced;
    } ends[2];
    static constexpr std::size_t None = static_cast<std::size_t>(-1);
};

bool FindColumns(const std::vector<std::string>& header, Columns& columns, ConvertError& error) {
    std::map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < header.size(); ++i) {
        index.emplace(header[i], i);
    }
    bool ok = true;
    auto find = [&](const std::string& name, bool required) {
        const auto it = index.find(name);
        if (it != index.end()) {
            return it->second;
        }
        if (required && ok) {
            error = {1, "the header has no column \"" + name + "\""};
            ok = false;
        }
        return Columns::None;
    };
    columns.airport = find("airport_ident", true);
    columns.length = find("length_ft", true);
    columns.width = find("width_ft", true);
    columns.surface = find("surface", false);
    columns.closed = find("closed", false);
    const char* prefixes[2] = {"le_", "he_"};
    for (int e = 0; e < 2; ++e) {
        const std::string p = prefixes[e];
        columns.ends[e] = {
            find(p + "ident", true),         find(p + "latitude_deg", true),
            find(p + "longitude_deg", true), find(p + "elevation_ft", true),
            find(p + "heading_degT", true),  find(p + "displaced_threshold_ft", true)};
    }
    return ok;
}

// One row of the table, with the fault found while reading its numbers.
class Row {
  public:
    Row(const std::vector<std::string>& fields, const std::vector<std::string>& header, long line,
        ConvertError& error)
        : fields_(fields), header_(header), line_(line), error_(error) {}

    const std::string& Text(std::size_t column) const {
        static const std::string none;
        return column == Columns::None ? none : fields_[column];
    }

    // The number in `column`; empty when the field is empty; a fault when it is not a number or
    // outside [low, high].
    bool Number(std::size_t column, double low, double high, bool& present, double& value) {
        const std::string& text = fields_[column];
        present = !text.empty();
        value = 0.0;
        if (!present) {
            return true;
        }
        if (!ParseNumber(text, value) || value < low || value > high) {
            error_ = {line_, NotANumber("column \"" + header_[column] + "\"", text, low, high)};
            return false;
        }
        return true;
    }

    // A whole number of feet, 0 when the field is empty.
    bool Feet(std::size_t column, long long& feet) {
        bool present = false;
        double value = 0.0;
        if (!Number(column, -1e8, 1e8, present, value)) {
            return false;
        }
        feet = std::llround(value);
        return true;
    }

  private:
    const std::vector<std::string>& fields_;
    const std::vector<std::string>& header_;
    long line_;
    ConvertError& error_;
};

// The table writes a water lane's surface in many ways ("WATER", "Water", "WATER-E", "WAT",
// "Summer water"); "lakebed" and "Ice - frozen lake" are land.
bool IsWaterSurface(std::string surface) {
    for (char& c : surface) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return surface.find("WATER") != std::string::npos || surface == "WAT";
}

// A water lane's end may also carry a W after its number ("04W", "4W").
bool HasWaterMark(const std::string& ident) {
    return RunwayIdCode(ident) >= 0 && ident.back() == 'W';
}

}  // namespace

int RunwayIdCode(const std::string& ident) {
    std::size_t digits = 0;
    while (digits < ident.size() && digits < 3 && ident[digits] >= '0' && ident[digits] <= '9') {
        ++digits;
    }
    if (digits == 0 || digits > 2 || ident.size() > digits + 1) {
        return -1;
    }
    const int number = std::atoi(ident.substr(0, digits).c_str());
    if (ident.size() == digits) {
        return number * 10;
    }
    switch (ident[digits]) {
        case 'L':
            return number * 10 + 1;
        case 'R':
            return number * 10 + 2;
        case 'C':
            return number * 10 + 3;
        default:
            return number * 10 + 9;
    }
}

double InitialBearing(double latitude1, double longitude1, double latitude2, double longitude2) {
    constexpr double Radians = std::numbers::pi / 180.0;
    const double phi1 = latitude1 * Radians;
    const double phi2 = latitude2 * Radians;
    const double deltaLambda = (longitude2 - longitude1) * Radians;
    const double y = std::sin(deltaLambda) * std::cos(phi2);
    const double x =
        std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(deltaLambda);
    const double bearing = std::atan2(y, x) / Radians;
    return bearing < 0.0 ? bearing + 360.0 : bearing;
}

namespace {

// The OurAirports runway table: a header of column names, then one runway per row.
bool ConvertTable(std::istream& in, std::ostream& out, const ConvertOptions& options,
                  ConvertSummary& summary, ConvertError& error) {
    std::streambuf& buffer = *in.rdbuf();
    long line = 1;
    std::vector<std::string> header;
    const CsvResult headerResult = ReadCsvRecord(buffer, header, line, error);
    if (headerResult == CsvResult::Error) {
        return false;
    }
    if (headerResult == CsvResult::End) {
        error = {1, "the table is empty: no header"};
        return false;
    }
    Columns columns;
    if (!FindColumns(header, columns, error)) {
        return false;
    }

    std::vector<std::string> fields;
    for (;;) {
        const long rowLine = line;
        const CsvResult result = ReadCsvRecord(buffer, fields, line, error);
        if (result == CsvResult::Error) {
            return false;
        }
        if (result == CsvResult::End) {
            return true;
        }
        if (fields.size() != header.size()) {
            error = {rowLine, std::to_string(fields.size()) + " fields where the header has " +
                                  std::to_string(header.size())};
            return false;
        }
        Row row(fields, header, rowLine, error);
        const std::string& airport = row.Text(columns.airport);
        if (!options.airports.empty() && options.airports.count(airport) == 0) {
            continue;
        }
        ++summary.runways;
        summary.airportsFound.insert(airport);
        if (row.Text(columns.closed) == "1") {
            ++summary.closedRunways;
            continue;
        }
        if (IsWaterSurface(row.Text(columns.surface)) ||
            HasWaterMark(row.Text(columns.ends[0].ident)) ||
            HasWaterMark(row.Text(columns.ends[1].ident))) {
            ++summary.waterRunways;
            continue;
        }

        // Both positions first: an end without a heading takes it from the other end.
        bool hasPosition[2];
        double latitude[2];
        double longitude[2];
        for (int e = 0; e < 2; ++e) {
            bool hasLatitude = false;
            bool hasLongitude = false;
            if (!row.Number(columns.ends[e].latitude, -90, 90, hasLatitude, latitude[e]) ||
                !row.Number(columns.ends[e].longitude, -180, 180, hasLongitude, longitude[e])) {
                return false;
            }
            hasPosition[e] = hasLatitude && hasLongitude;
        }
        long long length = 0;
        long long width = 0;
        if (!row.Feet(columns.length, length) || !row.Feet(columns.width, width)) {
            return false;
        }
        for (int e = 0; e < 2; ++e) {
            const Columns::End& end = columns.ends[e];
            if (!hasPosition[e]) {
                ++summary.endsWithoutPosition;
                continue;
            }
            const int code = RunwayIdCode(row.Text(end.ident));
            if (code < 0) {
                ++summary.endsWithoutNumber;
                continue;
            }
            bool hasHeading = false;
            double heading = 0.0;
            if (!row.Number(end.heading, -360, 720, hasHeading, heading)) {
                return false;
            }
            if (!hasHeading) {
                const int other = 1 - e;
                if (!hasPosition[other] ||
                    (latitude[e] == latitude[other] && longitude[e] == longitude[other])) {
                    ++summary.endsWithoutHeading;
                    continue;
                }
                heading =
                    HeadingTowards(latitude[e], longitude[e], latitude[other], longitude[other]);
                ++summary.headingsDerived;
            }
            long long elevation = 0;
            long long displaced = 0;
            if (!row.Feet(end.elevation, elevation) || !row.Feet(end.displaced, displaced)) {
                return false;
            }
            WriteEnd(out, {.airport = airport,
                           .code = code,
                           .latitude = latitude[e],
                           .longitude = longitude[e],
                           .elevation = elevation,
                           .heading = heading,
                           .length = length,
                           .surface = row.Text(columns.surface),
                           .width = width,
                           .displaced = displaced});
            ++summary.endsWritten;
        }
    }
}

// apt.dat, the airport file of X-Plane and FlightGear scenery: a line "I" or "A", a line starting
// with the file's version, then one row per line, its fields separated by blanks and its first
// field the row code; the last row is "99". An airport header (row 1 land airport, 16 seaplane
// base, 17 heliport) is followed by its rows; a land runway (row 100) holds both its ends. Water
// runways (101), helipads (102) and every other row are passed over.
constexpr int OldestAptDatVersion = 850;
constexpr double FeetPerMetre = 1.0 / 0.3048;
// The mean radius of the earth: runway lengths are great-circle distances on this sphere.
constexpr double EarthRadiusFeet = 6371008.8 * FeetPerMetre;
constexpr std::size_t LandRunwayFields = 26;

// Splits a line at runs of blanks; a carriage return before the line end is a blank too.
void SplitFields(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    constexpr std::string_view Blanks = " \t\r";
    std::size_t start = line.find_first_not_of(Blanks);
    while (start != std::string_view::npos) {
        const std::size_t end = line.find_first_of(Blanks, start);
        fields.push_back(line.substr(start, end - start));
        start = line.find_first_not_of(Blanks, end);
    }
}

// The first field of a line: what kind of row it is.
std::string_view RowCode(std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        return {};
    }
    return line.substr(start, line.find_first_of(" \t\r", start) - start);
}

double GreatCircleFeet(double latitude1, double longitude1, double latitude2, double longitude2) {
    constexpr double Radians = std::numbers::pi / 180.0;
    const double halfDeltaPhi = (latitude2 - latitude1) * Radians / 2.0;
    const double halfDeltaLambda = (longitude2 - longitude1) * Radians / 2.0;
    const double h = std::sin(halfDeltaPhi) * std::sin(halfDeltaPhi) +
                     std::cos(latitude1 * Radians) * std::cos(latitude2 * Radians) *
                         std::sin(halfDeltaLambda) * std::sin(halfDeltaLambda);
    return 2.0 * EarthRadiusFeet * std::asin(std::sqrt(std::min(h, 1.0)));
}

// The runway table's words for apt.dat's surface codes, so that files of either source read
// alike; any other code is written as it stands.
std::string SurfaceText(std::string_view code) {
    static const std::map<std::string_view, const char*> names = {
        {"1", "ASP"},      {"2", "CON"},    {"3", "TURF"},  {"4", "DIRT"},        {"5", "GRVL"},
        {"12", "LAKEBED"}, {"13", "WATER"}, {"14", "SNOW"}, {"15", "TRANSPARENT"}};
    const auto it = names.find(code);
    return it != names.end() ? it->second : std::string(code);
}

constexpr std::string_view WaterSurface = "13";

struct AptDatAirport {
    std::string ident;
    bool kept = false;    // by the airport filter
    bool closed = false;  // its name starts with "[X]"
    long long elevation = 0;
};

// A row of apt.dat split into its fields, with the fault found while reading its numbers.
class AptDatRow {
  public:
    AptDatRow(const std::vector<std::string_view>& fields, long line, ConvertError& error)
        : fields_(fields), line_(line), error_(error) {}

    // The number in field `index` (counted from 0), which must lie in [low, high].
    bool Number(std::size_t index, const char* what, double low, double high, double& value) {
        const std::string text(fields_[index]);
        if (!ParseNumber(text, value) || value < low || value > high) {
            error_ = {line_, NotANumber("field " + std::to_string(index + 1) + " (" + what + ")",
                                        text, low, high)};
            return false;
        }
        return true;
    }

  private:
    const std::vector<std::string_view>& fields_;
    long line_;
    ConvertError& error_;
};

bool ReadAirportHeader(const std::vector<std::string_view>& fields, long line,
                       const ConvertOptions& options, AptDatAirport& airport, ConvertError& error) {
    if (fields.size() < 5) {
        error = {line,
                 "an airport header needs its elevation, two flags and its ident; this one "
                 "has " +
                     std::to_string(fields.size() - 1) + " fields after its code"};
        return false;
    }
    airport.ident = fields[4];
    airport.kept = options.airports.empty() || options.airports.count(airport.ident) != 0;
    airport.closed = fields.size() > 5 && fields[5].starts_with("[X]");
    double elevation = 0.0;
    if (airport.kept && !AptDatRow(fields, line, error)
                             .Number(1, "airport elevation in feet", -1e8, 1e8, elevation)) {
        return false;
    }
    airport.elevation = std::llround(elevation);
    return true;
}

bool ConvertLandRunway(const std::vector<std::string_view>& fields, long line,
                       const AptDatAirport& airport, std::ostream& out, ConvertSummary& summary,
                       ConvertError& error) {
    if (fields.size() != LandRunwayFields) {
        error = {line, "a land runway row has " + std::to_string(LandRunwayFields) +
                           " fields; this one has " + std::to_string(fields.size())};
        return false;
    }
    ++summary.runways;
    summary.airportsFound.insert(airport.ident);
    if (airport.closed) {
        ++summary.closedRunways;
        return true;
    }
    if (fields[2] == WaterSurface) {
        ++summary.waterRunways;
        return true;
    }
    AptDatRow row(fields, line, error);
    double width = 0.0;
    if (!row.Number(1, "runway width in metres", 0, 1e6, width)) {
        return false;
    }
    // Each end: its number, latitude, longitude, displaced threshold in metres, then five fields
    // this converter does not use.
    static const char* const whats[2][3] = {
        {"latitude of the first end", "longitude of the first end",
         "displaced threshold of the first end in metres"},
        {"latitude of the second end", "longitude of the second end",
         "displaced threshold of the second end in metres"}};
    double latitude[2];
    double longitude[2];
    double displaced[2];
    for (int e = 0; e < 2; ++e) {
        const std::size_t first = 8 + 9 * e;
        if (!row.Number(first + 1, whats[e][0], -90, 90, latitude[e]) ||
            !row.Number(first + 2, whats[e][1], -180, 180, longitude[e]) ||
            !row.Number(first + 3, whats[e][2], -1e6, 1e6, displaced[e])) {
            return false;
        }
    }
    if (latitude[0] == latitude[1] && longitude[0] == longitude[1]) {
        summary.endsWithoutHeading += 2;
        return true;
    }
    const long long length =
        std::llround(GreatCircleFeet(latitude[0], longitude[0], latitude[1], longitude[1]));
    for (int e = 0; e < 2; ++e) {
        const int code = RunwayIdCode(std::string(fields[8 + 9 * e]));
        if (code < 0) {
            ++summary.endsWithoutNumber;
            continue;
        }
        const int other = 1 - e;
        WriteEnd(out, {.airport = airport.ident,
                       .code = code,
                       .latitude = latitude[e],
                       .longitude = longitude[e],
                       .elevation = airport.elevation,
                       .heading = HeadingTowards(latitude[e], longitude[e], latitude[other],
                                                 longitude[other]),
                       .length = length,
                       .surface = SurfaceText(fields[2]),
                       .width = std::llround(width * FeetPerMetre),
                       // A threshold cannot lie before the runway's end: a negative
                       // displacement (scenery files hold a few) is taken as none.
                       .displaced = std::llround(std::max(displaced[e], 0.0) * FeetPerMetre)});
        ++summary.headingsDerived;
        ++summary.endsWritten;
    }
    return true;
}

bool ConvertAptDat(std::istream& in, std::ostream& out, const ConvertOptions& options,
                   ConvertSummary& summary, ConvertError& error) {
    std::string text;
    std::vector<std::string_view> fields;
    std::getline(in, text);  // "I" or "A": the caller has seen it
    long line = 2;
    if (!std::getline(in, text)) {
        error = {line, "the file ends before the line with its version"};
        return false;
    }
    SplitFields(text, fields);
    double version = 0.0;
    if (fields.empty() || !ParseNumber(std::string(fields[0]), version) ||
        version != std::floor(version) || version < 1 || version > 1e6) {
        error = {line, "the second line does not start with the version of the file"};
        return false;
    }
    summary.aptDatVersion = static_cast<int>(version);
    if (summary.aptDatVersion < OldestAptDatVersion) {
        error = {line, "apt.dat version " + std::to_string(summary.aptDatVersion) +
                           ": only versions from " + std::to_string(OldestAptDatVersion) +
                           " on are read (their runways are rows 100)"};
        return false;
    }

    AptDatAirport airport;
    bool inAirport = false;
    while (std::getline(in, text)) {
        ++line;
        const std::string_view code = RowCode(text);
        if (code == "99") {
            return true;
        }
        if (code == "1" || code == "16" || code == "17") {
            SplitFields(text, fields);
            if (!ReadAirportHeader(fields, line, options, airport, error)) {
                return false;
            }
            inAirport = true;
            if (airport.kept) {
                ++summary.airports;
            }
            continue;
        }
        if (code != "100" && code != "101" && code != "102") {
            continue;
        }
        if (!inAirport) {
            error = {line, "a runway or helipad row before the first airport header"};
            return false;
        }
        if (!airport.kept) {
            continue;
        }
        if (code == "101") {
            ++summary.waterRunways;
        } else if (code == "102") {
            ++summary.helipads;
        } else {
            SplitFields(text, fields);
            if (!ConvertLandRunway(fields, line, airport, out, summary, error)) {
                return false;
            }
        }
    }
    error = {line, "the file ends without its last row \"99\": is it cut short?"};
    return false;
}

// apt.dat starts with a line that holds only "I" or "A"; the runway table with its header.
bool StartsLikeAptDat(std::streambuf& in) {
    const int first = in.sgetc();
    if (first != 'I' && first != 'A') {
        return false;
    }
    in.sbumpc();
    const int next = in.sgetc();
    in.sungetc();
    return next == '\n' || next == '\r' || next == ' ' || next == '\t' ||
           next == std::char_traits<char>::eof();
}

}  // namespace

bool ConvertRunways(std::istream& in, std::ostream& out, const ConvertOptions& options,
                    ConvertSummary& summary, ConvertError& error) {
    if (StartsLikeAptDat(*in.rdbuf())) {
        return ConvertAptDat(in, out, options, summary, error);
    }
    return ConvertTable(in, out, options, summary, error);
}
