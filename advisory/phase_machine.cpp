#include "advisory/advisory_state.h"
#include "advisory/approach_advisories.h"
#include "advisory/ground_advisories.h"
#include "base/settings.h"
#include "callouts/callouts.h"
#include "runways/runway_loader.h"
#include "simlink/aircraft_sample.h"

void ReloadRunways(MonitorState& state) {
    if (!LoadNearbyRunways(state)) {
        return;
    }
    CalloutQueue.clear();
    advisoryState.currentRunway = nullptr;
    advisoryState.advisoryFlags = 0;
    advisoryState.landingReport.verticalSpeed = 0;
}

void UpdatePhase(MonitorState& state) {
    if (aircraftState.radioAltitude > 2000) {
        state.phase = PhaseAirborne;
    }
    switch (state.phase) {
        case PhaseStartup:
            if (aircraftState.groundSpeed > 0) {
                ReloadRunways(state);
                state.phase = PhaseGround;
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
            if (aircraftState.onGround) {
                state.phase = PhaseGround;
            }
            break;
        default:
            break;
    }
}
