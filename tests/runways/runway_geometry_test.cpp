// Where the aircraft is relative to a runway end.
#include "runways/runway_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "base/settings.h"
#include "runways/runway_list.h"
#include "simlink/aircraft_sample.h"

namespace {

struct OffsetCase {
    const char* name;
    double runwayLatitude, runwayLongitude, runwayHeading;
    double cosLatitude;
    double aircraftLatitude, aircraftLongitude;
    std::int32_t crossTrackFt, alongTrackFt;
};

const double cos60 = std::cos(60 * 0.01745329);  // about 0.5

// Heading whose cosine is 0.9 and 0.95, to bring raw values just below whole feet.
const double cos09 = std::acos(0.9) * 57.29577958;
const double cos095 = std::acos(0.95) * 57.29577958;
const double oneAndAHalfFeet = 1.5 / FeetPerDegree;
const double tenAndAHalfFeet = 10.5 / FeetPerDegree;

const OffsetCase cases[] = {
    // The runway end at 60 N, 10 E pointing east.
    {"north and west, before the end", 60, 10, 90, cos60, 60 + 1.0 / 1000, 10 - 1.0 / 500, 364,
     -364},
    {"north and east, beyond the end", 60, 10, 90, cos60, 60 + 1.0 / 2000, 10 + 1.0 / 1000, 181,
     181},
    {"at the end", 60, 10, 90, cos60, 60, 10, 0, 0},
    {"abeam to the south", 60, 10, 90, cos60, 60 - 1.0 / 500, 10, 729, 0},
    {"on the extended centre line before it", 60, 10, 90, cos60, 60, 10 - 1.0 / 200, 0, -911},

    {"one degree due south of a runway pointing north", 0, 0, 0, 1, -1, 0, 0, -364566},
    {"one degree due north of it", 0, 0, 0, 1, 1, 0, 0, 364566},
    {"abeam to the east", 47, 8, 0, 1, 47, 8.01, 3645, 0},
    {"abeam to the west gives the same cross-track distance", 47, 8, 0, 1, 47, 7.99, 3645, 0},

    // Whole feet toward zero on both sides.
    {"raw along-track 0.9 gives 0", 0, 0, cos09, 1, oneAndAHalfFeet, 0, 0, 0},
    {"raw along-track -0.9 gives 0", 0, 0, 180 - cos09, 1, oneAndAHalfFeet, 0, 0, 0},
    {"raw along-track 9.5 gives 9", 0, 0, cos095, 1, tenAndAHalfFeet, 0, 3, 9},
    {"raw along-track -9.5 gives -9", 0, 0, 180 - cos095, 1, tenAndAHalfFeet, 0, 3, -9},

    // The longitude difference is not wrapped: the aircraft is 359.9 degrees east of the end.
    {"no wrap at 180 degrees", 0, -179.95, 90, 1, 0, 179.95, 0, 131207638},
};

TEST(RunwayOffsets, Table) {
    for (const OffsetCase& c : cases) {
        const RunwayRecord runway{.latitude = c.runwayLatitude,
                                  .longitude = c.runwayLongitude,
                                  .heading = c.runwayHeading};
        MonitorState state;
        state.cosLatitude = c.cosLatitude;
        aircraftState.latitude = c.aircraftLatitude;
        aircraftState.longitude = c.aircraftLongitude;
        std::int32_t crossTrackFt = -1;
        std::int32_t alongTrackFt = -1;
        RunwayOffsets(runway, state, crossTrackFt, alongTrackFt);
        EXPECT_EQ(crossTrackFt, c.crossTrackFt) << c.name;
        EXPECT_EQ(alongTrackFt, c.alongTrackFt) << c.name;
    }
    aircraftState = AircraftState{};
}

TEST(RunwayOffsets, TheDistanceIsCutToWholeFeetBeforeItIsSplit) {
    // 2.9 ft due north of an end pointing 40 degrees: 2 ft split gives 1 and 1, where splitting
    // 2.9 ft would give 1 (1.86) and 2 (2.22).
    const RunwayRecord runway{.heading = 40.0};
    MonitorState state;
    state.cosLatitude = 1.0;
    aircraftState.latitude = 2.9 / FeetPerDegree;
    aircraftState.longitude = 0.0;
    std::int32_t crossTrackFt = 0;
    std::int32_t alongTrackFt = 0;
    RunwayOffsets(runway, state, crossTrackFt, alongTrackFt);
    EXPECT_EQ(crossTrackFt, 1);
    EXPECT_EQ(alongTrackFt, 1);
    aircraftState = AircraftState{};
}

}  // namespace
