// One runway end near the aircraft, and the program-wide list of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

struct RunwayRecord {
    std::uint8_t number = 0;     // runway number as spoken, e.g. 9 or 27
    char designator = ' ';       // ' ', 'L', 'R', 'C', or 'X' for a code the loader does not know
    double latitude = 0.0;       // degrees, north positive: the runway end's position
    double longitude = 0.0;      // degrees, east positive
    std::int32_t length = 0;     // feet, from the position along `heading`
    double heading = 0.0;        // degrees true
    std::int32_t halfWidth = 0;  // feet
    std::int32_t thresholdOffset = 0;  // feet from the position to the landing threshold
    std::uint32_t flags = 0;           // AdvisoryFlag bits already given for this runway end
};

// Records keep their addresses while they are in the list: the advisory logic points at them.
using RunwayRecords = std::list<RunwayRecord>;

extern RunwayRecords RunwayList;

// The most records the list takes.
constexpr std::size_t RunwayListCapacity = 76695843;

// Appends a copy of `record` with `flags` 0. Throws std::length_error("list<T> too long") when
// the list already holds `capacity` records (std::bad_alloc when memory runs out); the list is
// then left as it was.
void AppendRunway(RunwayRecords& list, const RunwayRecord& record,
                  std::size_t capacity = RunwayListCapacity);
