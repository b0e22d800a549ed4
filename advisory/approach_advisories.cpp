/*
 * Picks the runway for a landing, checks the approach to it and watches the touchdown.
 * SelectFinalRunway stores its choice in advisoryState.currentRunway, which CheckApproach and
 * FinalStep then work on; without one they do nothing. Bits in the runway's own flags keep a
 * callout from repeating and turn a second failure of the same check into "Unstable". FinalStep
 * fills the landing report, which the ground step shows once the aircraft has left the runway.
 */
#include "advisory/approach_advisories.h"

#include "advisory/advisory_state.h"
#include "advisory/ground_advisories.h"
#include "base/settings.h"
#include "callouts/callouts.h"
#include "numeric/units.h"
#include "runways/runway_geometry.h"
#include "runways/runway_list.h"
#include "simlink/aircraft_sample.h"

namespace {

constexpr std::int32_t LinedUpMarginFt = 200;
constexpr std::int32_t FarthestChoiceFt = 20000;
constexpr std::uint32_t FirstWarningDelay = 20;
constexpr std::uint32_t WarningSpacing = 10;
constexpr std::uint32_t RecheckMask =
    FlagTooHighWarned | FlagTooFastWarned | FlagLandingFlapsWarned;

// One approach warning: the first time it fires its own callout at the next free slot; when it
// was already given for this runway, "Unstable" at once. False when the check must end.
bool Warn(RunwayRecord& runway, AdvisoryFlag warned, CalloutId callout, std::uint32_t& delay) {
    // The remaining checks are dropped too: an aircraft still too high at the recheck gets only
    // "Unstable", even if it is also too fast.
    if ((runway.flags & warned) != 0) {
        ScheduleCallout(0, CalloutUnstable);
        return false;
    }
    runway.flags |= warned;
    ScheduleCallout(delay, callout);
    // Warnings from one check are spaced out: 20 for the first, 30 for the second, 40 for the
    // third.
    delay += WarningSpacing;
    return true;
}

}  // namespace

bool SelectFinalRunway(MonitorState& state) {
    for (RunwayRecord& runway : RunwayList) {
        if (!IsHeadingAligned(aircraftState.heading, runway.heading)) {
            continue;
        }
        std::int32_t crossTrackFt = 0;
        std::int32_t alongTrackFt = 0;
        RunwayOffsets(runway, state, crossTrackFt, alongTrackFt);
        // Along-track distance counts from the runway's start, so -20000 to 0 means still short of
        // it. With a halfWidth of 75 the side limit is 275 ft. If close parallel runways both fit,
        // the first in the list is taken.
        if (crossTrackFt < Wrap32(std::int64_t{runway.halfWidth} + LinedUpMarginFt) &&
            alongTrackFt >= -FarthestChoiceFt && alongTrackFt <= 0 &&
            (runway.flags & FlagSelectedOnFinal) == 0) {
            runway.flags |= FlagApproachingAnnounced | FlagSelectedOnFinal | FlagOnRunwayAnnounced;
            // Points into RunwayList, so whatever rebuilds the list must clear it, as
            // ReloadRunways does.
            advisoryState.currentRunway = &runway;
            AnnounceRunwayPhrase(CalloutApproaching, 0, 6, runway);
            CheckApproach(state, alongTrackFt);
            return true;
        }
    }
    if (aircraftState.radioAltitude >= 150 && aircraftState.radioAltitude <= 250 &&
        (advisoryState.advisoryFlags & FlagCautionTaxiwayAnnounced) == 0) {
        advisoryState.advisoryFlags |= FlagCautionTaxiwayAnnounced;
        ScheduleCallout(0, CalloutCautionTaxiway);
    }
    return false;
}

void CheckApproach(MonitorState& state, std::int32_t alongTrackFt) {
    if (advisoryState.currentRunway == nullptr) {
        return;
    }
    RunwayRecord& runway = *advisoryState.currentRunway;
    std::uint32_t delay = FirstWarningDelay;

    // Allows 1 ft of height per 13 ft to the landing threshold, plus 50. At 6500 ft out with no
    // offset the limit is 550 ft; a thresholdOffset of 1300 raises it to 650.
    const std::int32_t heightLimit =
        Wrap32(std::int64_t{runway.thresholdOffset} - alongTrackFt) / 13 + 50;
    if (aircraftState.radioAltitude > heightLimit &&
        !Warn(runway, FlagTooHighWarned, CalloutTooHigh, delay)) {
        return;
    }
    if (aircraftState.groundSpeed > state.settings.MaxApproachGroundSpeed &&
        !Warn(runway, FlagTooFastWarned, CalloutTooFast, delay)) {
        return;
    }
    const std::optional<std::int32_t> flaps = ReadFlapsPosition();
    if (flaps && *flaps < state.settings.MinLandingFlaps &&
        !Warn(runway, FlagLandingFlapsWarned, CalloutFlaps, delay)) {
        return;
    }
    // Does not go through Warn, so a repeat stays silent. The flag also stops OnRunwayStep's
    // take-off length check for this runway.
    if (Wrap32(std::int64_t{runway.length} - runway.thresholdOffset) <
            state.settings.MinLandingRunwayLength &&
        (runway.flags & FlagShortRunwayChecked) == 0) {
        runway.flags |= FlagShortRunwayChecked;
        ScheduleCallout(delay, CalloutShortRunway);
    }
}

void FinalStep(MonitorState& state) {
    if (advisoryState.currentRunway == nullptr) {
        return;
    }
    RunwayRecord& runway = *advisoryState.currentRunway;
    std::int32_t crossTrackFt = 0;
    std::int32_t alongTrackFt = 0;
    // One second look per runway, and only after a warning that can be repeated; a short runway
    // alone does not count.
    if ((runway.flags & FlagApproachRechecked) == 0 && (runway.flags & RecheckMask) != 0 &&
        aircraftState.radioAltitude >= 300 && aircraftState.radioAltitude <= 450) {
        runway.flags |= FlagApproachRechecked;
        RunwayOffsets(runway, state, crossTrackFt, alongTrackFt);
        CheckApproach(state, alongTrackFt);
    }
    if (aircraftState.radioAltitude > 100) {
        return;
    }
    RunwayOffsets(runway, state, crossTrackFt, alongTrackFt);
    // Also measured before contact: from 100 ft down, a long float already counts as deep.
    const std::int32_t touchdownFt = Wrap32(std::int64_t{alongTrackFt} - runway.thresholdOffset);
    if (touchdownFt > state.settings.MaxTouchdownDistance) {
        if ((runway.flags & FlagDeepLandingAnnounced) == 0) {
            runway.flags |= FlagDeepLandingAnnounced;
            ScheduleCallout(0, CalloutDeepLanding);
        }
        AnnounceDistanceRemaining(state, Wrap32(std::int64_t{runway.length} - alongTrackFt));
    }
    // UpdatePhase leaves the final phase in this same step, so the report holds the first sample
    // on the ground.
    if (aircraftState.onGround) {
        LandingReport& report = advisoryState.landingReport;
        report.verticalSpeed = ReadTouchdownVerticalSpeed();
        report.centerlineDeviation = crossTrackFt;
        report.touchdownDistance = touchdownFt;
    }
}
