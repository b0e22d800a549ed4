// Fixtures of the advisory tests: runway ends near latitude 0, the aircraft placed relative to
// them in whole feet, their lines in the runway file, and the callouts waiting in the queue.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "runways/runway_list.h"
#include "simlink/aircraft_sample.h"
#include "tests/support/test_world.h"

// Runway 09 for the ground: its end at 0 N 0 E, heading east, 8000 ft long, 150 ft wide.
inline const RunwayRecord Runway09{.number = 9,
                                   .designator = ' ',
                                   .latitude = 0.0,
                                   .longitude = 0.0,
                                   .length = 8000,
                                   .heading = 90.0,
                                   .halfWidth = 75};

// Runway 27L for the landings: its end at 0 N 0 E, heading west, 9000 ft long, approached from
// the east.
inline const RunwayRecord Runway27L{.number = 27,
                                    .designator = 'L',
                                    .latitude = 0.0,
                                    .longitude = 0.0,
                                    .length = 9000,
                                    .heading = 270.0,
                                    .halfWidth = 75};

struct Position {
    double latitude;
    double longitude;
};

// The position whose RunwayOffsets from `runway` are exactly `alongFt` and `crossFt` with the
// east-west scale `cosLatitude`, on the left of the centre line as seen along the runway
// heading. Fails the test when none is found.
Position PlaceAt(const RunwayRecord& runway, std::int32_t alongFt, std::int32_t crossFt,
                 double cosLatitude = 1.0);

// `values` with the position PlaceAt gives: what the stand-in serves for that point.
AircraftValues On(const RunwayRecord& runway, std::int32_t alongFt, std::int32_t crossFt,
                  AircraftValues values);

// The line of "r4.csv" that the loader turns into `runway` (flags aside).
std::string RunwayLine(const RunwayRecord& runway);

// A callout waiting in CalloutQueue: its delay from the current tick and its name.
struct Queued {
    std::uint32_t delay;
    std::string name;

    bool operator==(const Queued&) const = default;
};

void PrintTo(const Queued& queued, std::ostream* out);

// Everything in CalloutQueue, in tick order.
std::vector<Queued> QueuedCallouts();

// The advisory steps called one by one on a running program: the link is open (so the flaps
// and the touchdown vertical speed come from the stand-in), the settings are the defaults, the
// east-west scale is 1 and the tick count is 1000. Tests fill RunwayList and aircraftState
// themselves and look at CalloutQueue.
class AdvisoryStepTest : public TestWorld {
  protected:
    void SetUp() override;

    // Appends a copy of `runway` to RunwayList and returns the record in the list.
    RunwayRecord& AddRunway(const RunwayRecord& runway);

    // Sets aircraftState to `state` at `alongFt`, `crossFt` from `runway`.
    static void Put(const RunwayRecord& runway, std::int32_t alongFt, std::int32_t crossFt,
                    AircraftState state);

    // The flaps position and touchdown vertical speed the stand-in serves.
    void Serve(std::int32_t flaps, double verticalSpeed = 0.0);
};
