/*
 * Turns the aircraft's position into whole-foot offsets across and along one runway, treating the
 * earth as flat nearby; LoadNearbyRunways must have set state.cosLatitude first.
 */
#include "runways/runway_geometry.h"

#include <cmath>

#include "base/settings.h"
#include "numeric/units.h"
#include "runways/runway_list.h"
#include "simlink/aircraft_sample.h"

void RunwayOffsets(const RunwayRecord& runway, const MonitorState& state,
                   std::int32_t& crossTrackFt, std::int32_t& alongTrackFt) {
    constexpr double DegreesPerRadian = 57.29577958;
    const double northDeg = aircraftState.latitude - runway.latitude;
    const double eastDeg = (aircraftState.longitude - runway.longitude) * state.cosLatitude;
    // East is the first argument, so the bearing runs clockwise from north as the heading does.
    const double bearing = std::atan2(eastDeg, northDeg);
    const double angle = runway.heading / DegreesPerRadian - bearing;
    // Whole feet first: both components are taken from the truncated distance.
    const std::int32_t distanceFt = TruncateToInt32(std::hypot(northDeg, eastDeg) * FeetPerDegree);
    crossTrackFt = TruncateToInt32(std::fabs(std::sin(angle)) * distanceFt);
    // With heading 90 and the aircraft due north, the angle is 90 degrees: all cross-track,
    // nothing along.
    alongTrackFt = TruncateToInt32(std::cos(angle) * distanceFt);
}
