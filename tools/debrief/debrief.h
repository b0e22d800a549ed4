// The debrief: a flight flown through the real program by the replay, and one self-contained SVG
// page that shows it (airports from above, approach profiles, landing reports, every callout).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runways/runway_list.h"
#include "standin/flight_file.h"
#include "tools/replay/replay.h"

// Where the aircraft was during one tick, as the simulator reported it, and the phase the tick
// left.
struct TrackPoint {
    std::uint32_t tick = 0;
    double latitude = 0.0;
    double longitude = 0.0;
    double heading = 0.0;
    double groundSpeed = 0.0;    // knots
    double radioAltitude = 0.0;  // feet
    bool onGround = false;
    int phase = 0;
};

// A callout heard, or one that fell due while turned off in the settings.
struct HeardCallout {
    std::uint32_t tick = 0;
    int id = 0;
    std::string name;
};

struct ShownMessage {
    std::uint32_t tick = 0;
    std::string text;
};

// The runway the program chose on final, as it held it.
struct ChosenRunway {
    std::uint32_t tick = 0;
    RunwayRecord runway;
};

// One line of the runway file: a runway end of an airport.
struct MappedRunway {
    std::string airport;
    RunwayRecord end;
};

struct DebriefFlight {
    std::string title;  // the flight file's name, for the page
    std::vector<TrackPoint> track;
    std::vector<HeardCallout> callouts;
    std::vector<HeardCallout> turnedOff;  // not heard: turned off in the settings
    std::vector<ShownMessage> messages;
    std::vector<ChosenRunway> choices;
    std::vector<MappedRunway> runways;      // the runway file's ends near the track
    std::int32_t maxTouchdownDistance = 0;  // feet, from the settings of the run
};

// Flies `flight` through the real program as tarvik-replay does (`options`: the program folder,
// ticks 1 to `until`, what the recording carries) and collects what happened into `result`, then
// the runway ends near the track: those a complete recording kept, else those of the program
// folder's r4.csv. The program's complaints
// go to `err`. Returns the replay's exit status (0, or 2 when no runway file could be opened).
int CollectFlight(const std::vector<FlightRow>& flight, ReplayOptions options,
                  DebriefFlight& result, std::FILE* err);

// The page: a top view of each airport visited, a vertical profile of each approach, the landing
// reports and the list of callouts.
std::string DrawDebrief(const DebriefFlight& flight);
