/*
 * Holds the callout names and turns a runway into timed entries of the queue. The order of the
 * names matters: an id is an index into them, so runway number 9 is entry 9, "09". AnnounceRunway
 * picks ids and delays, and ScheduleCallout converts each delay to a tick; nothing here plays or
 * removes an entry.
 */
#include "callouts/callouts.h"

#include "base/program.h"
#include "runways/runway_list.h"

// clang-format off
const char* const CalloutNames[CalloutCount] = {
    "00", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12",
    "13", "14", "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "25",
    "26", "27", "28", "29", "30", "31", "32", "33", "34", "35", "36",
    "Approaching",     // 37
    "On Runway",       // 38
    "On Taxiway",      // 39
    "Left",            // 40
    "Right",           // 41
    "Center",          // 42
    "4000 Remaining",  // 43
    "3000 Remaining",  // 44
    "2000 Remaining",  // 45
    "1000 Remaining",  // 46
    "1200m Remaining", // 47
    "900m Remaining",  // 48
    "600m Remaining",  // 49
    "300m Remaining",  // 50
    "100 Remaining",   // 51
    "Caution Taxiway", // 52
    "Deep Landing",    // 53
    "Flaps",           // 54
    "Short Runway",    // 55
    "Too High",        // 56
    "Too Fast",        // 57
    "Unstable",        // 58
};
// clang-format on

std::map<std::uint32_t, CalloutId> CalloutQueue;

void ScheduleCallout(std::uint32_t delay, CalloutId id) {
    // The key has 32 bits and wraps: at tick 4294967290 a delay of 10 lands on tick 4.
    CalloutQueue[tickCount + delay] = id;
}

void AnnounceRunway(std::uint32_t delay, const RunwayRecord& runway) {
    // Numbers above 36 would index the word callouts (or nothing): say only the designator.
    constexpr unsigned HighestRunwayNumber = 36;
    if (runway.number <= HighestRunwayNumber) {
        ScheduleCallout(delay, static_cast<CalloutId>(runway.number));
    }
    // Runway 27L announced with delay 10 at tick 1000 puts "27" on tick 1010 and "Left" on 1016.
    switch (runway.designator) {
        case 'L':
            ScheduleCallout(delay + 6, CalloutLeft);
            break;
        case 'R':
            ScheduleCallout(delay + 6, CalloutRight);
            break;
        case 'C':
            ScheduleCallout(delay + 6, CalloutCenter);
            break;
        default:
            break;
    }
}
