// Rebuilds the runway list from "r4.csv": the runway ends within 0.2 degrees of the aircraft.
#pragma once

#include <cstdint>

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

// Clears the runway list and appends the runway ends of the file near the aircraft. Asks the user
// for another file while none can be opened. Shows "Updated %d runways." when done. Returns false,
// with nothing changed, when no file was read: nobody could pick one and the program was told to
// end. What the advisory logic keeps about the old list is reset by its caller (ReloadRunways).
bool LoadNearbyRunways(MonitorState& state);
