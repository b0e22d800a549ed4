#include "tools/runway_convert/runway_convert.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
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
            error_ = {line_, "column \"" + header_[column] + "\": \"" + text +
                                 "\" is not a number from " + FormatNumber(low) + " to " +
                                 FormatNumber(high)};
            return false;
        }
        return true;
    }

    // A whole number of feet, 0 when the field is empty.
    bool Feet(std::size_t column, std::string& text) {
        bool present = false;
        double value = 0.0;
        if (!Number(column, -1e8, 1e8, present, value)) {
            return false;
        }
        text = std::to_string(std::llround(value));
        return true;
    }

  private:
    const std::vector<std::string>& fields_;
    const std::vector<std::string>& header_;
    long line_;
    ConvertError& error_;
};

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

bool ConvertRunways(std::istream& in, std::ostream& out, const ConvertOptions& options,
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
        std::string length;
        std::string width;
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
                heading = std::round(InitialBearing(latitude[e], longitude[e], latitude[other],
                                                    longitude[other]) *
                                     10.0) /
                          10.0;
                if (heading >= 360.0) {
                    heading -= 360.0;
                }
                ++summary.headingsDerived;
            }
            std::string elevation;
            std::string displaced;
            if (!row.Feet(end.elevation, elevation) || !row.Feet(end.displaced, displaced)) {
                return false;
            }
            out << PlainText(airport) << ',' << code << ',' << FormatNumber(latitude[e]) << ','
                << FormatNumber(longitude[e]) << ',' << elevation << ',' << FormatNumber(heading)
                << ',' << length << ',' << PlainText(row.Text(columns.surface)) << ',' << width
                << ",0,0,0," << displaced << '\n';
            ++summary.endsWritten;
        }
    }
}
