/*
 * Follows the aircraft on the ground from taxiway to runway and back. GroundStep is the entry:
 * with no current runway it scans the list at low speed or calls out a fast taxi, and with one it
 * hands the step to OnRunwayStep. The scan sets advisoryState.currentRunway on entering a runway,
 * and SelectFinalRunway sets it before a landing. OnRunwayStep clears it on leaving, together with
 * the runway's flags, so that its callouts can be given again. AnnounceDistanceRemaining also
 * serves the final approach and shares those flags.
 */
#include "advisory/ground_advisories.h"

#include "advisory/advisory_state.h"
#include "base/program.h"
#include "base/settings.h"
#include "callouts/callouts.h"
#include "numeric/units.h"
#include "platform/platform.h"
#include "runways/runway_geometry.h"
#include "runways/runway_list.h"
#include "simlink/aircraft_sample.h"

namespace {

constexpr std::int32_t LowSpeedKt = 40;
constexpr std::int32_t TaxiwaySpeedLimitKt = 80;
constexpr std::int32_t GroundStepCeilingFt = 100;
constexpr std::int32_t ApproachingMarginFt = 200;

// The cross-track distance within which a runway is being approached, or still not left.
std::int32_t ApproachingLimit(const RunwayRecord& runway) {
    return Wrap32(std::int64_t{runway.halfWidth} + ApproachingMarginFt);
}

}  // namespace

void GroundStep(MonitorState& state) {
    // After take-off the phase stays PhaseGround until the aircraft is above 2000 ft, so the climb
    // has to be ignored here.
    if (aircraftState.radioAltitude > GroundStepCeilingFt) {
        return;
    }
    if (advisoryState.currentRunway != nullptr) {
        OnRunwayStep(state);
        return;
    }
    if (aircraftState.groundSpeed < LowSpeedKt) {
        // Slowing below 40 kt arms the taxiway callout again for the next fast taxi.
        advisoryState.advisoryFlags &= ~FlagOnTaxiwayAnnounced;
        ScanRunwaysOnGround(state);
        return;
    }
    if (aircraftState.groundSpeed < TaxiwaySpeedLimitKt &&
        (advisoryState.advisoryFlags & FlagOnTaxiwayAnnounced) == 0) {
        advisoryState.advisoryFlags |= FlagOnTaxiwayAnnounced;
        ScheduleCallout(0, CalloutOnTaxiway);
    }
}

void ScanRunwaysOnGround(MonitorState& state) {
    for (RunwayRecord& runway : RunwayList) {
        std::int32_t crossTrackFt = 0;
        std::int32_t alongTrackFt = 0;
        RunwayOffsets(runway, state, crossTrackFt, alongTrackFt);
        // Being on the runway is tested before being near it, because a position on the first half
        // can satisfy both tests. One scan announces at most one runway.
        if (crossTrackFt < runway.halfWidth && alongTrackFt >= 0 && alongTrackFt <= runway.length &&
            IsHeadingAligned(aircraftState.heading, runway.heading) &&
            (runway.flags & FlagOnRunwayAnnounced) == 0) {
            runway.flags |= FlagApproachingAnnounced | FlagOnRunwayAnnounced;
            advisoryState.currentRunway = &runway;
            AnnounceRunwayPhrase(CalloutOnRunway, 0, 7, runway);
            PlatformSleep(1);
            CheckTakeoffFlaps(state);
            return;
        }
        // Only the half nearest this record's start counts: on an 8000 ft runway, 0 to 4000 ft
        // along.
        if (crossTrackFt < ApproachingLimit(runway) && alongTrackFt >= 0 &&
            alongTrackFt <= runway.length / 2 && (runway.flags & FlagApproachingAnnounced) == 0) {
            runway.flags |= FlagApproachingAnnounced;
            AnnounceRunwayPhrase(CalloutApproaching, 0, 6, runway);
            return;
        }
        PlatformSleep(1);
    }
}

void CheckTakeoffFlaps(MonitorState& state) {
    const std::optional<std::int32_t> flaps = ReadFlapsPosition();
    if (flaps && *flaps < state.settings.MinTakeoffFlaps) {
        // Delayed to come after the runway phrase that the scan has just scheduled at 0.
        ScheduleCallout(20, CalloutFlaps);
    }
}

void OnRunwayStep(MonitorState& state) {
    // Needs a current runway; GroundStep has checked that there is one.
    RunwayRecord& runway = *advisoryState.currentRunway;
    std::int32_t crossTrackFt = 0;
    std::int32_t alongTrackFt = 0;
    RunwayOffsets(runway, state, crossTrackFt, alongTrackFt);
    const std::int32_t remaining = Wrap32(std::int64_t{runway.length} - alongTrackFt);

    if (aircraftState.groundSpeed > LowSpeedKt) {
        const std::int32_t change = aircraftState.groundSpeed - advisoryState.previousGroundSpeed;
        advisoryState.previousGroundSpeed = aircraftState.groundSpeed;
        // Distances are called only while slowing down, as after landing or in a rejected
        // take-off: 120 kt followed by 115 gives -5.
        if (change < 0) {
            AnnounceDistanceRemaining(state, remaining);
        }
        if ((runway.flags & FlagShortRunwayChecked) != 0) {
            return;
        }
        // Set whether or not the runway is short, so only the first step above 40 kt is judged.
        // What counts is the length still ahead: 9000 ft entered at 4000 leaves 5000.
        runway.flags |= FlagShortRunwayChecked;
        if (remaining < state.settings.MinTakeoffRunwayLength) {
            ScheduleCallout(0, CalloutShortRunway);
        }
        return;
    }

    // At low speed the aircraft stays on the runway until it moves off to the side or turns to
    // within 19 degrees of the opposite direction; the along-track distance plays no part.
    const std::int32_t fromReciprocal =
        HeadingDifference(aircraftState.heading, ReciprocalHeading(runway.heading));
    // With a runway heading of 90 the reciprocal is 270: aircraft heading 260 gives 350 and ends
    // the stay, while 180 gives 270 and keeps it. The side limit is 200 ft wider than the one for
    // entering, so an aircraft near the edge does not flip between on and off.
    const bool staying =
        crossTrackFt <= ApproachingLimit(runway) && fromReciprocal >= 20 && fromReciprocal <= 340;
    if (staying) {
        // The step that gives this callout is not counted as holding.
        if (remaining <= 150 && (runway.flags & FlagRemaining100) == 0) {
            runway.flags |= FlagRemaining100;
            ScheduleCallout(0, CalloutRemaining100);
        } else {
            ExtendedHoldStep(state);
        }
        return;
    }
    runway.flags = 0;
    advisoryState.currentRunway = nullptr;
    if (advisoryState.landingReport.verticalSpeed != 0) {
        ShowLandingReport(state);
    }
}

void AnnounceDistanceRemaining(MonitorState& state, std::int32_t remainingFt) {
    struct Threshold {
        std::int32_t feet;
        std::uint32_t flag;   // this threshold's flag
        std::uint32_t marks;  // its flag and those of every larger threshold
        CalloutId callout;    // the feet callout
    };
    // Ascending order matters: the smallest threshold reached wins. A first call with 2500 ft left
    // says 3000 and marks both 3000 and 4000; without the mark on 4000 the next call would go on
    // to say that one.
    static constexpr Threshold Thresholds[] = {
        {1000, FlagRemaining1000, 0x00F0, CalloutRemaining1000},
        {2000, FlagRemaining2000, 0x0070, CalloutRemaining2000},
        {3000, FlagRemaining3000, 0x0030, CalloutRemaining3000},
        {4000, FlagRemaining4000, 0x0010, CalloutRemaining4000},
    };
    if (remainingFt > 4000) {
        return;
    }
    RunwayRecord& runway = *advisoryState.currentRunway;
    for (const Threshold& threshold : Thresholds) {
        if (remainingFt <= threshold.feet && (runway.flags & threshold.flag) == 0) {
            runway.flags |= threshold.marks;
            ScheduleCallout(
                0, threshold.callout + (state.settings.UnitInMeters ? CalloutMetresOffset : 0));
            return;
        }
    }
}

void ExtendedHoldStep(MonitorState& state) {
    if (aircraftState.groundSpeed != 0) {
        advisoryState.extendedHoldCounter = 0;
        return;
    }
    // Ground steps come once a second. With a hold time of 90 and a repeat time of 60, the 91st
    // stationary step speaks and sets the counter back to 30, so the next reminder follows 61
    // steps later.
    advisoryState.extendedHoldCounter = Wrap32(std::int64_t{advisoryState.extendedHoldCounter} + 1);
    if (advisoryState.extendedHoldCounter <= state.settings.ExtendedHoldOnRunwayTime) {
        return;
    }
    const RunwayRecord& runway = *advisoryState.currentRunway;
    AnnounceRunwayPhrase(CalloutOnRunway, 0, 7, runway);
    AnnounceRunwayPhrase(CalloutOnRunway, 18, 7, runway);
    advisoryState.extendedHoldCounter =
        Wrap32(std::int64_t{state.settings.ExtendedHoldOnRunwayTime} -
               state.settings.ExtendedHoldOnRunwayRepeatTime);
}

void ShowLandingReport(MonitorState&) {
    const LandingReport& report = advisoryState.landingReport;
    char text[TextBufferSize];
    FormatText(text,
               "[Tarvik Landing Report] V/S=%dfpm, Centerline Dev.=%dft, Touchdown Dist.=%dft",
               static_cast<int>(report.verticalSpeed), static_cast<int>(report.centerlineDeviation),
               static_cast<int>(report.touchdownDistance));
    ShowSimMessage(text);
    // Clearing this field alone is enough: it marks a report as pending, and the next touchdown
    // overwrites the other two.
    advisoryState.landingReport.verticalSpeed = 0;
}
