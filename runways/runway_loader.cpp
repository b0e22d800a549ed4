#include "runways/runway_loader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/program.h"
#include "base/settings.h"
#include "platform/platform.h"
#include "runways/runway_list.h"
#include "simlink/aircraft_sample.h"
#include "simlink/flight_recorder.h"

namespace {

constexpr std::size_t MaxLineLength = 1023;
constexpr double ProximityDegrees = 0.2;

// Lines are looked at eight bytes at a time: up to this many bytes past a line's end are read.
constexpr std::size_t WordSlack = 7;

char sharedEmptyToken[1] = "";

// Reads the file (or a text that stands for one) in large pieces and hands out its lines in place,
// NUL-terminated. A line feed
// ends a line and a carriage return right before it is dropped, so CR LF and LF files read
// alike. A line longer than MaxLineLength is skipped whole: cut short, its numbers could read as
// other numbers. Every line is followed by at least WordSlack readable bytes of the buffer.
class LineReader {
  public:
    explicit LineReader(std::FILE* file) : file_(file) {}
    explicit LineReader(std::string_view text) : text_(text) {}

    // The next line, or null at the end of the file or on a read error. A line that a read error
    // cuts short is dropped.
    char* Next() {
        for (;;) {
            auto* feed = static_cast<char*>(std::memchr(next_, '\n', end_ - next_));
            if (feed == nullptr) {
                if (atEnd_) {
                    return LastLine();
                }
                Refill();
                continue;
            }
            char* line = next_;
            next_ = feed + 1;
            if (skipping_) {
                skipping_ = false;  // the end of an overlong line
                continue;
            }
            std::size_t length = static_cast<std::size_t>(feed - line);
            if (length > 0 && line[length - 1] == '\r') {
                --length;
            }
            if (length <= MaxLineLength) {
                line[length] = '\0';
                return line;
            }
        }
    }

  private:
    // What follows the last line feed: a last line without one, unless a read error cut it.
    char* LastLine() {
        const auto length = static_cast<std::size_t>(end_ - next_);
        if (length == 0 || failed_ || skipping_ || length > MaxLineLength) {
            return nullptr;
        }
        char* line = next_;
        *end_ = '\0';  // the buffer has room for it
        next_ = end_;
        return line;
    }

    // Keeps the unfinished line at the front of the buffer and reads on behind it.
    void Refill() {
        auto kept = static_cast<std::size_t>(end_ - next_);
        if (kept > MaxLineLength + 1) {  // no line feed within a line and its CR: overlong
            skipping_ = true;
            kept = 0;
        }
        std::memmove(buffer_, next_, kept);
        std::size_t got = 0;
        if (file_ != nullptr) {
            got = std::fread(buffer_ + kept, 1, ChunkSize - kept, file_);
        } else {
            got = text_.copy(buffer_ + kept, ChunkSize - kept);
            text_.remove_prefix(got);
        }
        next_ = buffer_;
        end_ = buffer_ + kept + got;
        if (got == 0) {
            atEnd_ = true;
            failed_ = file_ != nullptr && std::ferror(file_) != 0;
        }
    }

    static constexpr std::size_t ChunkSize = 64 * 1024;

    std::FILE* file_ = nullptr;
    std::string_view text_;  // what is still to be read when there is no file
    char* next_ = buffer_;
    char* end_ = buffer_;
    bool atEnd_ = false;
    bool failed_ = false;
    bool skipping_ = false;  // inside an overlong line, up to its line feed
    // Last, so that a read past its end is one past the object's, which the address sanitizer
    // sees.
    char buffer_[ChunkSize + 1 + WordSlack] = {};
};

// Opens the runway file of the program (in its runway folder) unless `programFile` is false, or
// one the user picks while that cannot be opened. Null when nobody can pick one: the program is
// then told to end.
std::FILE* OpenRunwayFile(bool programFile) {
    std::FILE* file = nullptr;
    const char* path = BuildPath(fileFolders.runways.c_str(), "r4.csv", "");
    if (programFile && path != nullptr) {
        file = std::fopen(path, "rb");
    }
    while (file == nullptr) {
        ShowMessageBox(L"Cannot open data file! [r4.csv]");
        std::wstring picked;
        switch (ShowOpenFileDialog(picked)) {
            case OpenFileAnswer::Picked:
                file = std::fopen(WideToNarrow(picked).c_str(), "rb");
                break;
            case OpenFileAnswer::Cancelled:
                break;
            case OpenFileAnswer::NoOneToAsk:
                QuitProgram(2, L"No runway file to read: \"r4.csv\" was looked for in the folder " +
                                   NarrowToWide(fileFolders.runways));
                return nullptr;
        }
    }
    return file;
}

static_assert(std::endian::native == std::endian::little, "bytes counted from a word's low end");

constexpr std::uint64_t EachByte = 0x0101010101010101;

// The eight bytes at `p`, the first in the low byte. The loader reads a line's bytes eight at a
// time, as words, up to WordSlack bytes past its end.
std::uint64_t Word(const char* p) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The first comma or NUL from `p` on. A zero byte of x shows in (x - 1) & ~x & 0x80 per byte;
// bytes past the first zero byte may show falsely, but only the first is used.
const char* FindCommaOrEnd(const char* p) {
    for (;; p += 8) {
        const std::uint64_t word = Word(p);
        const std::uint64_t notComma = word ^ (EachByte * ',');
        const std::uint64_t found = ((word - EachByte) & ~word & (EachByte * 0x80)) |
                                    ((notComma - EachByte) & ~notComma & (EachByte * 0x80));
        if (found != 0) {
            return p + std::countr_zero(found) / 8;
        }
    }
}

// The first byte from `p` on that is no digit. A digit's high half is 3, and stays 3 when 6 is
// added; a carry out of a byte added to only comes from a byte of 0xFA or above, no digit.
const char* SkipDigits(const char* p) {
    for (;; p += 8) {
        const std::uint64_t word = Word(p);
        const std::uint64_t highHalves = EachByte * 0xF0;
        const std::uint64_t notDigit =
            ((word & highHalves) | (((word + EachByte * 6) & highHalves) >> 4)) ^ (EachByte * 0x33);
        if (notDigit != 0) {
            return p + std::countr_zero(notDigit) / 8;
        }
    }
}

// Where the latitude column of a line starts, found without splitting the line, or null for a
// line without a comma (which the loader skips). Read from there, ReadReal gives the value of the
// tokenizer's third token: it stops at the comma that ends the column as at the end of the token,
// and no comma, blank or tab is part of a number. When the second column reaches the line's end,
// that end stands for the tokenizer's empty token: both read as 0.
const char* FindLatitude(const char* line) {
    const char* p = FindCommaOrEnd(line);
    if (*p == '\0') {
        return nullptr;
    }
    p = FindCommaOrEnd(p + 1);
    return *p == ',' ? p + 1 : p;
}

// Whether the number at `text`, as ReadReal reads it, is surely farther than ProximityDegrees
// from `latitude`, known from its whole degrees alone. For a plain decimal ("33.6367", "-84")
// those bound its value, rounded or not, to [whole, whole + 1] (negated when negative), and a
// rounded difference keeps the order of the exact ones. False when unsure: other forms, more
// than four whole digits, a latitude that is no number. Reads up to WordSlack bytes past the
// number's line.
bool SurelyFar(const char* text, double latitude) {
    const char* p = text;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    int whole = 0;
    int count = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++count) {
        if (count == 4) {
            return false;
        }
        whole = whole * 10 + (*p - '0');
    }
    if (count == 0) {
        return false;
    }
    if (*p == '.') {
        p = SkipDigits(p + 1);
    }
    if (*p == 'e' || *p == 'E' || *p == 'x' || *p == 'X') {
        return false;
    }
    const double low = negative ? -(whole + 1.0) : whole;
    const double high = negative ? -whole : whole + 1.0;
    // Without a branch: north or south of the aircraft is a coin toss from line to line.
    return std::max(low - latitude, latitude - high) > ProximityDegrees;
}

}  // namespace

std::function<const RecordedRunwayLoad*()> recordedRunwayLoad;

CStringTokenizer::CStringTokenizer(char* text_, const char* delimiters_, bool trimTrailing_)
    : text(text_),
      delimiters(delimiters_),
      position(0),
      textLength(static_cast<std::int32_t>(std::strlen(text_))),
      trimTrailing(trimTrailing_) {}

char* CStringTokenizer::NextToken(const char* delimiterSet) {
    if (position > textLength) {
        return sharedEmptyToken;
    }
    char* token = text + position;
    std::size_t length = 0;
    if (delimiterSet[0] != '\0' && delimiterSet[1] == '\0') {
        // One delimiter, as the loader's ",": a plain scan beats the general search on the
        // short fields of a runway line.
        const char delimiter = delimiterSet[0];
        while (token[length] != '\0' && token[length] != delimiter) {
            ++length;
        }
    } else {
        length = std::strcspn(token, delimiterSet);
    }
    position += static_cast<std::int32_t>(length);
    text[position] = '\0';
    ++position;
    if (trimTrailing) {
        for (std::size_t n = length; n > 0 && (token[n - 1] == ' ' || token[n - 1] == '\t');) {
            token[--n] = '\0';
        }
    }
    return token;
}

double ReadReal(const char* text) {
    static constexpr double PowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {  // white space of the C locale
        ++p;
    }
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    const char* const number = p;
    std::uint64_t digits = 0;  // may wrap when there are too many: then unused
    int count = 0;
    int afterPoint = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++count) {
        digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    if (*p == '.') {
        for (++p; *p >= '0' && *p <= '9'; ++p, ++count, ++afterPoint) {
            digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
        }
    }
    // Anything but a plain decimal (no digits, an exponent, hexadecimal, "inf", "nan") is
    // std::atof's.
    if (count == 0 || *p == 'e' || *p == 'E' || *p == 'x' || *p == 'X') {
        return std::atof(text);
    }
    double value = 0.0;
    if (count <= 19 && afterPoint <= 22 && digits <= (std::uint64_t{1} << 53)) {
        value = static_cast<double>(digits) / PowersOfTen[afterPoint];
    } else {
        // Longer decimals, such as the 17 significant digits of a converted position: correctly
        // rounded as std::atof's result is. Out of range, std::atof's.
        const std::from_chars_result read = std::from_chars(number, p, value);
        if (read.ec != std::errc{} || read.ptr != p) {
            return std::atof(text);
        }
    }
    return negative ? -value : value;
}

std::int32_t ReadInteger(const char* text) {
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

void DecodeRunwayId(const char* text, RunwayRecord& record) {
    const std::size_t length = std::strlen(text);
    if (length == 0) {
        record.number = 0;
        record.designator = 'X';
        return;
    }
    switch (text[length - 1]) {
        case '0':
            record.designator = ' ';
            break;
        case '1':
            record.designator = 'L';
            break;
        case '2':
            record.designator = 'R';
            break;
        case '3':
            record.designator = 'C';
            break;
        default:
            record.designator = 'X';
            break;
    }
    // Only the low 8 bits are kept, so unsigned (wrapping) arithmetic gives the same number as
    // the signed 32-bit arithmetic it stands for, without overflow.
    std::uint32_t value = 0;
    for (std::size_t i = 0; i + 1 < length; ++i) {
        const auto code = static_cast<std::int32_t>(static_cast<signed char>(text[i]));
        value = value * 10u + static_cast<std::uint32_t>(code - '0');
    }
    record.number = static_cast<std::uint8_t>(value & 0xFF);
}

bool LoadNearbyRunways(MonitorState& state) {
    const RecordedRunwayLoad* recorded = nullptr;
    std::string recordedText;  // the recorded load's lines, read as the file was
    if (recordedRunwayLoad) {
        recorded = recordedRunwayLoad();
        if (recorded == nullptr) {
            return false;
        }
        for (const std::string& line : recorded->lines) {
            recordedText += line + '\n';
        }
    }
    std::FILE* file = nullptr;
    if (recorded == nullptr || !recorded->fileOpened) {
        file = OpenRunwayFile(recorded == nullptr);
        if (file == nullptr) {
            RecordNoRunwayFile();
            return false;
        }
    }
    RunwayList.clear();
    const bool keep = RecordingFlight();
    std::vector<std::string> kept;  // the lines of the records, as read, for the recording

    const double aircraftLatitude = aircraftState.latitude;
    const double aircraftLongitude = aircraftState.longitude;
    state.cosLatitude = std::cos(aircraftLatitude * 0.01745329);

    LineReader reader = file != nullptr ? LineReader(file) : LineReader(recordedText);
    try {
        while (char* line = reader.Next()) {
            // Most lines are far away: the whole degrees of their latitude, looked at before the
            // line is split, rule them out.
            const char* latitude = FindLatitude(line);
            if (latitude == nullptr || SurelyFar(latitude, aircraftLatitude)) {
                continue;  // no comma on this line, or far away
            }
            RunwayRecord record;
            record.latitude = ReadReal(latitude);
            // Written as "not within" so that a position that is no number ("nan") is never near.
            if (!(std::fabs(record.latitude - aircraftLatitude) <= ProximityDegrees)) {
                continue;
            }
            std::string original;
            if (keep) {
                original = line;  // before the tokenizer cuts it up
            }
            CStringTokenizer tokens(line, ",", true);
            tokens.NextToken(tokens.delimiters);
            const char* runwayId = tokens.NextToken(tokens.delimiters);
            tokens.NextToken(tokens.delimiters);  // the latitude, read above
            record.longitude = ReadReal(tokens.NextToken(tokens.delimiters));
            if (!(std::fabs(record.longitude - aircraftLongitude) * state.cosLatitude <=
                  ProximityDegrees)) {
                continue;
            }
            DecodeRunwayId(runwayId, record);
            tokens.NextToken(tokens.delimiters);  // elevation
            const double heading = ReadReal(tokens.NextToken(tokens.delimiters));
            record.length = ReadInteger(tokens.NextToken(tokens.delimiters));
            tokens.NextToken(tokens.delimiters);
            record.halfWidth = ReadInteger(tokens.NextToken(tokens.delimiters)) / 2;
            record.heading = heading + ReadReal(tokens.NextToken(tokens.delimiters));
            tokens.NextToken(tokens.delimiters);
            tokens.NextToken(tokens.delimiters);
            record.thresholdOffset = ReadInteger(tokens.NextToken(tokens.delimiters));
            if (!std::isfinite(record.heading)) {
                continue;  // with no direction every offset would read as 0: on the runway
            }
            AppendRunway(RunwayList, record);
            if (keep) {
                kept.push_back(std::move(original));
            }
        }
    } catch (const std::exception&) {
        // The list is full or memory ran out: keep what was loaded so far.
    }
    if (file != nullptr) {
        std::fclose(file);
    }
    if (keep) {
        RecordRunwayLoad(kept);
    }

    char status[TextBufferSize];
    FormatText(status, "Updated %d runways.", static_cast<int>(RunwayList.size()));
    SetStatusText(NarrowToWide(status));
    return true;
}
