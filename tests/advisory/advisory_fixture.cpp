#include "tests/advisory/advisory_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "base/program.h"
#include "base/settings.h"
#include "callouts/callouts.h"
#include "runways/runway_geometry.h"

namespace {

// The distance (whole feet) and the angle off the runway heading that give the offsets
// (alongFt, crossFt) with alongFt >= 0 and crossFt > 0 once the geometry truncates them: the
// point of the circle of that whole radius that lies deepest inside the square of positions
// that truncate to the target.
void SolveOffPoint(double along, double cross, double& distance, double& angle) {
    double bestMargin = -1.0;
    for (double radius = std::ceil(std::hypot(along, cross));
         radius < std::hypot(along + 1.0, cross + 1.0); radius += 1.0) {
        const double low = std::max(std::acos(std::min(1.0, (along + 1.0) / radius)),
                                    std::asin(std::min(1.0, cross / radius)));
        const double high = std::min(std::acos(std::min(1.0, along / radius)),
                                     std::asin(std::min(1.0, (cross + 1.0) / radius)));
        constexpr int Samples = 64;
        for (int i = 1; i < Samples && low < high; ++i) {
            const double phi = low + (high - low) * i / Samples;
            const double x = radius * std::cos(phi);
            const double y = radius * std::sin(phi);
            const double margin =
                std::min({x - along, along + 1.0 - x, y - cross, cross + 1.0 - y});
            if (margin > bestMargin) {
                bestMargin = margin;
                distance = radius;
                angle = phi;
            }
        }
    }
}

}  // namespace

Position PlaceAt(const RunwayRecord& runway, std::int32_t alongFt, std::int32_t crossFt,
                 double cosLatitude) {
    const double along = std::abs(static_cast<double>(alongFt));
    const double cross = crossFt;
    // On the centre line, or abeam the end, the truncations have nothing to split.
    double distance = crossFt == 0 ? along : cross;
    double angle = crossFt == 0 ? 0.0 : std::numbers::pi / 2;
    if (alongFt != 0 && crossFt != 0) {
        SolveOffPoint(along, cross, distance, angle);
    }
    if (alongFt < 0) {
        angle = std::numbers::pi - angle;
    }
    // Half a foot more: the geometry truncates the distance back to the whole feet.
    const double bearing = runway.heading / 57.29577958 - angle;
    const Position position{
        runway.latitude + (distance + 0.5) * std::cos(bearing) / FeetPerDegree,
        runway.longitude + (distance + 0.5) * std::sin(bearing) / FeetPerDegree / cosLatitude};

    const AircraftState saved = aircraftState;
    aircraftState.latitude = position.latitude;
    aircraftState.longitude = position.longitude;
    MonitorState scale;
    scale.cosLatitude = cosLatitude;
    std::int32_t crossTrackFt = 0;
    std::int32_t alongTrackFt = 0;
    RunwayOffsets(runway, scale, crossTrackFt, alongTrackFt);
    aircraftState = saved;
    EXPECT_TRUE(crossTrackFt == crossFt && alongTrackFt == alongFt)
        << "no position for along " << alongFt << " cross " << crossFt << ": got along "
        << alongTrackFt << " cross " << crossTrackFt;
    return position;
}

AircraftValues On(const RunwayRecord& runway, std::int32_t alongFt, std::int32_t crossFt,
                  AircraftValues values) {
    const Position position = PlaceAt(runway, alongFt, crossFt);
    values.latitude = position.latitude;
    values.longitude = position.longitude;
    return values;
}

std::string RunwayLine(const RunwayRecord& runway) {
    int designatorDigit = 9;  // not decoded: 'X'
    switch (runway.designator) {
        case ' ':
            designatorDigit = 0;
            break;
        case 'L':
            designatorDigit = 1;
            break;
        case 'R':
            designatorDigit = 2;
            break;
        case 'C':
            designatorDigit = 3;
            break;
        default:
            break;
    }
    // The heading is split over columns 6 and 10 as the runway file does (runway heading plus
    // a correction); the loader adds them back.
    char line[256];
    std::snprintf(line, sizeof line, "ZZZZ,%02d%d,%.12f,%.12f,12,%.6f,%d,Asphalt,%d,0,x,x,%d\n",
                  runway.number, designatorDigit, runway.latitude, runway.longitude, runway.heading,
                  static_cast<int>(runway.length), static_cast<int>(runway.halfWidth * 2),
                  static_cast<int>(runway.thresholdOffset));
    return line;
}

void PrintTo(const Queued& queued, std::ostream* out) {
    *out << "+" << queued.delay << " " << queued.name;
}

std::vector<Queued> QueuedCallouts() {
    std::vector<Queued> queued;
    for (const auto& [tick, id] : CalloutQueue) {
        queued.push_back({tick - tickCount, CalloutNames[id]});
    }
    return queued;
}

void AdvisoryStepTest::SetUp() {
    TestWorld::SetUp();
    Start();
    monitorState->cosLatitude = 1.0;
    tickCount = 1000;
}

RunwayRecord& AdvisoryStepTest::AddRunway(const RunwayRecord& runway) {
    AppendRunway(RunwayList, runway);
    return RunwayList.back();
}

void AdvisoryStepTest::Put(const RunwayRecord& runway, std::int32_t alongFt, std::int32_t crossFt,
                           AircraftState state) {
    const Position position = PlaceAt(runway, alongFt, crossFt);
    state.latitude = position.latitude;
    state.longitude = position.longitude;
    aircraftState = state;
}

void AdvisoryStepTest::Serve(std::int32_t flaps, double verticalSpeed) {
    Fly({.flaps = flaps, .verticalSpeed = verticalSpeed});
}
