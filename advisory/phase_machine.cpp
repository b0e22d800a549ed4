/*
 * Decides at each step which advisories run. UpdatePhase first looks for a jump in position that
 * means a new flight, then lets height force the airborne phase, and only then runs the step of
 * the phase it has reached. Runways are reloaded when a flight begins and when an airborne
 * aircraft comes below 1200 ft.
 */
#include <cmath>

#include "advisory/advisory_state.h"
#include "advisory/approach_advisories.h"
#include "advisory/ground_advisories.h"
#include "base/settings.h"
#include "callouts/callouts.h"
#include "runways/runway_geometry.h"
#include "runways/runway_loader.h"
#include "simlink/aircraft_sample.h"

void ReloadRunways(MonitorState& state) {
    if (!LoadNearbyRunways(state)) {
        return;
    }
    ClearCallouts();
    // The list has just been rebuilt, so the old pointer must not be used again.
    advisoryState.currentRunway = nullptr;
    advisoryState.advisoryFlags = 0;
    advisoryState.landingReport.verticalSpeed = 0;
}

double MoveDistanceFt(const AircraftPosition& from, const AircraftPosition& to) {
    const double northDeg = to.latitude - from.latitude;
    // The remainder folds the difference into -180..180: from 179.9 to -179.9 is 0.2 degrees, not
    // 359.8. The cosine allows for meridians closing up towards the poles.
    const double eastDeg =
        std::remainder(to.longitude - from.longitude, 360.0) * std::cos(to.latitude * 0.01745329);
    return std::hypot(northDeg, eastDeg) * FeetPerDegree;
}

Phase PhaseOfNewFlight(bool onGround, std::int32_t radioAltitude) {
    if (onGround) {
        return PhaseGround;
    }
    return radioAltitude < 1200 ? PhaseApproach : PhaseAirborne;
}

namespace {

void BeginFlight(MonitorState& state) {
    // Done before the reload, so that the old flight is forgotten even when no runways could be
    // read.
    advisoryState = AdvisoryState{};
    // Perhaps in another aircraft: its settings apply from here on, and are told after the
    // runways' line, so that they stay on the status line.
    const bool tell = FollowAircraftTitle(false);
    ReloadRunways(state);
    if (tell) {
        TellAircraftSettings();
    }
    state.phase = PhaseOfNewFlight(aircraftState.onGround, aircraftState.radioAltitude);
}

}  // namespace

void UpdatePhase(MonitorState& state) {
    const AircraftPosition position{aircraftState.latitude, aircraftState.longitude};
    // In PhaseStartup nothing belongs to a place yet, and the position may still be the zeros
    // of a link not yet connected.
    if (state.phase != PhaseStartup && advisoryState.previousPosition &&
        MoveDistanceFt(*advisoryState.previousPosition, position) > NewFlightMoveFt) {
        BeginFlight(state);
    }
    // Applies in the final phase too: after a go-around above 2000 ft, the next descent reloads
    // the runways and chooses again.
    if (aircraftState.radioAltitude > 2000) {
        state.phase = PhaseAirborne;
    }
    switch (state.phase) {
        case PhaseStartup:
            if (aircraftState.groundSpeed > 0) {
                BeginFlight(state);
            }
            break;
        case PhaseGround:
            GroundStep(state);
            break;
        case PhaseAirborne:
            if (aircraftState.radioAltitude < 1200) {
                ReloadRunways(state);
                state.phase = PhaseApproach;
            }
            break;
        case PhaseApproach:
            if (aircraftState.radioAltitude < 750 && SelectFinalRunway(state)) {
                state.phase = PhaseFinal;
            }
            break;
        case PhaseFinal:
            FinalStep(state);
            // Comes after FinalStep, which stores the landing report. The current runway stays
            // set, so GroundStep carries on with it.
            if (aircraftState.onGround) {
                state.phase = PhaseGround;
            }
            break;
        default:
            break;
    }
    advisoryState.previousPosition = position;
}
