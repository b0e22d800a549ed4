// Rebuilds the runway list from "r4.csv": the runway ends within 0.2 degrees of the aircraft.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct MonitorState;
struct RunwayRecord;

// Splits a writable, NUL-terminated text in place.
class CStringTokenizer {
  public:
    CStringTokenizer(char* text, const char* delimiters, bool trimTrailing);
    virtual ~CStringTokenizer() = default;

    // The next token, NUL-terminated inside the text; a shared empty string once the text is
    // used up. Callers never write through the result.
    char* NextToken(const char* delimiters);

    char* text;
    const char* delimiters;
    std::int32_t position;
    std::int32_t textLength;
    bool trimTrailing;
};

// Reads a real column as std::atof reads it, to the last bit. Plain decimals ("-122.2240",
// "47") are converted here: those of at most 19 digits, 22 of them after the point, whose digits
// make a whole number up to 2^53 by dividing that exactly held number by an exactly held power of
// ten, one correctly rounded operation; longer ones by std::from_chars, correctly rounded too, as
// std::atof's result is. Everything else (and a plain decimal out of range) goes to std::atof.
double ReadReal(const char* text);

// Reads an integer column as std::atoi reads it. A number beyond 32 bits, for which std::atoi's
// result is undefined, gives the nearest 32-bit value.
std::int32_t ReadInteger(const char* text);

// Sets `number` and `designator` of `record` from the runway-identifier column ("271" is 27 Left).
void DecodeRunwayId(const char* text, RunwayRecord& record);

// A runway load as a flight recording keeps it: the lines of the runway file that the load kept,
// as read, or none with `fileOpened` false when it found no runway file.
struct RecordedRunwayLoad {
    std::uint32_t tick = 0;  // the tick of the load
    unsigned line = 0;       // the recording's line that begins it, for errors
    bool fileOpened = true;
    std::vector<std::string> lines;
};

// Set while a recording that keeps its runway loads is flown again: each load reads the lines it
// returns instead of the runway file. Null when it has none for this load; it has then said why
// and told the program to end.
extern std::function<const RecordedRunwayLoad*()> recordedRunwayLoad;

// Clears the runway list and appends the runway ends of the file near the aircraft. Asks the user
// for another file while none can be opened. Shows "Updated %d runways." when done. Returns false,
// with nothing changed, when no file was read: nobody could pick one and the program was told to
// end. What the advisory logic keeps about the old list is reset by its caller (ReloadRunways).
// While a flight is recorded, the lines the load kept go into the recording.
bool LoadNearbyRunways(MonitorState& state);
