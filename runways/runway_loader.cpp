#include "runways/runway_loader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "advisory/advisory_state.h"
#include "app/monitor.h"
#include "app/settings.h"
#include "callouts/callouts.h"
#include "platform/platform.h"
#include "runways/runway_list.h"
#include "simlink/aircraft_sample.h"

namespace {

constexpr std::size_t LineBufferSize = 1024;  // a line holds at most 1023 characters
constexpr double ProximityDegrees = 0.2;

char sharedEmptyToken[1] = "";

// Reads the file line by line into a fixed buffer. A line feed ends a line and a carriage
// return right before it is dropped, so CR LF and LF files read alike. A line longer than the
// buffer holds is skipped whole: cut short, its numbers could read as other numbers.
class LineReader {
  public:
    explicit LineReader(std::FILE* file) : file_(file) {}

    // The next line into `line` (NUL-terminated); false at the end of the file or on a read
    // error. A line that a read error cuts short is dropped.
    bool Next(char (&line)[LineBufferSize]) {
        for (;;) {
            std::size_t length = 0;
            bool tooLong = false;
            bool sawAnything = false;
            bool endedByLineFeed = false;
            // The buffer is full and one more character came: a carriage return there may still
            // be the one of a CR LF end.
            bool crPastEnd = false;
            for (;;) {
                if (next_ == end_ && !Refill()) {
                    if (!sawAnything || failed_) {
                        return false;
                    }
                    break;  // a last line without a line feed
                }
                sawAnything = true;
                const char c = *next_++;
                if (c == '\n') {
                    endedByLineFeed = true;
                    break;
                }
                if (length < LineBufferSize - 1) {
                    line[length++] = c;
                } else if (c == '\r' && !crPastEnd) {
                    crPastEnd = true;
                } else {
                    tooLong = true;
                }
            }
            if (tooLong || (crPastEnd && !endedByLineFeed)) {
                continue;
            }
            if (endedByLineFeed && !crPastEnd && length > 0 && line[length - 1] == '\r') {
                --length;
            }
            line[length] = '\0';
            return true;
        }
    }

  private:
    bool Refill() {
        if (failed_) {
            return false;
        }
        const std::size_t got = std::fread(chunk_, 1, sizeof chunk_, file_);
        next_ = chunk_;
        end_ = chunk_ + got;
        failed_ = got == 0 && std::ferror(file_) != 0;
        return got > 0;
    }

    std::FILE* file_;
    char chunk_[64 * 1024];
    const char* next_ = chunk_;
    const char* end_ = chunk_;
    bool failed_ = false;
};

// Opens the runway file of the program folder, or one the user picks while that cannot be
// opened. Null when nobody can pick one: the program is then told to end.
std::FILE* OpenRunwayFile() {
    std::FILE* file = nullptr;
    if (const char* path = BuildPath(programDir, "r4.csv", "")) {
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
                                   NarrowToWide(programDir));
                return nullptr;
        }
    }
    return file;
}

}  // namespace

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
    while (text[position] != '\0' && std::strchr(delimiterSet, text[position]) == nullptr) {
        ++position;
    }
    text[position] = '\0';
    ++position;
    if (trimTrailing) {
        std::size_t length = std::strlen(token);
        while (length > 0 && (token[length - 1] == ' ' || token[length - 1] == '\t')) {
            token[--length] = '\0';
        }
    }
    return token;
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

void LoadNearbyRunways(MonitorState& state) {
    std::FILE* file = OpenRunwayFile();
    if (file == nullptr) {
        return;
    }
    CalloutQueue.clear();
    RunwayList.clear();
    advisoryState.currentRunway = nullptr;
    advisoryState.advisoryFlags = 0;
    advisoryState.landingReport.verticalSpeed = 0;

    const double aircraftLatitude = aircraftState.latitude;
    const double aircraftLongitude = aircraftState.longitude;
    state.cosLatitude = std::cos(aircraftLatitude * 0.01745329);

    LineReader reader(file);
    char line[LineBufferSize];
    try {
        while (reader.Next(line)) {
            CStringTokenizer tokens(line, ",", true);
            tokens.NextToken(tokens.delimiters);
            if (tokens.position > tokens.textLength) {
                continue;  // no comma on this line
            }
            const char* runwayId = tokens.NextToken(tokens.delimiters);
            RunwayRecord record;
            record.latitude = std::atof(tokens.NextToken(tokens.delimiters));
            record.longitude = std::atof(tokens.NextToken(tokens.delimiters));
            // Written as "not within" so that a position that is no number ("nan") is never near.
            if (!(std::fabs(record.latitude - aircraftLatitude) <= ProximityDegrees) ||
                !(std::fabs(record.longitude - aircraftLongitude) * state.cosLatitude <=
                  ProximityDegrees)) {
                continue;
            }
            DecodeRunwayId(runwayId, record);
            tokens.NextToken(tokens.delimiters);  // elevation
            const double heading = std::atof(tokens.NextToken(tokens.delimiters));
            record.length = std::atoi(tokens.NextToken(tokens.delimiters));
            tokens.NextToken(tokens.delimiters);
            record.halfWidth = std::atoi(tokens.NextToken(tokens.delimiters)) / 2;
            record.heading = heading + std::atof(tokens.NextToken(tokens.delimiters));
            tokens.NextToken(tokens.delimiters);
            tokens.NextToken(tokens.delimiters);
            record.thresholdOffset = std::atoi(tokens.NextToken(tokens.delimiters));
            if (!std::isfinite(record.heading)) {
                continue;  // with no direction every offset would read as 0: on the runway
            }
            AppendRunway(RunwayList, record);
        }
    } catch (const std::exception&) {
        // The list is full or memory ran out: keep what was loaded so far.
    }
    std::fclose(file);

    char status[TextBufferSize];
    FormatText(status, "Updated %d runways.", static_cast<int>(RunwayList.size()));
    SetStatusText(NarrowToWide(status));
}
