// The flight phase machine's state shared by the ground and the approach advisories: phases,
// advisory flag bits, the selected runway and the pending landing report.
#pragma once

#include <cstdint>
#include <optional>

struct MonitorState;
struct RunwayRecord;

enum Phase : int {
    PhaseStartup = 0,   // aircraft not yet moving, no runways loaded
    PhaseGround = 1,    // on the ground (or low after take-off), runways loaded
    PhaseAirborne = 2,  // has been above 2000 ft radio altitude
    PhaseApproach = 3,  // below 1200 ft, runways reloaded, no runway chosen yet
    PhaseFinal = 4,     // a runway has been chosen on final approach
};

// One numbering of bits for two words: each runway's `flags` and the global `advisoryFlags`.
enum AdvisoryFlag : std::uint32_t {
    FlagApproachingAnnounced = 0x0001,
    FlagSelectedOnFinal = 0x0002,
    FlagOnRunwayAnnounced = 0x0004,
    FlagOnTaxiwayAnnounced = 0x0008,  // global word
    FlagRemaining4000 = 0x0010,
    FlagRemaining3000 = 0x0020,
    FlagRemaining2000 = 0x0040,
    FlagRemaining1000 = 0x0080,
    FlagRemaining100 = 0x0100,
    FlagCautionTaxiwayAnnounced = 0x0200,  // global word
    FlagDeepLandingAnnounced = 0x0400,
    FlagLandingFlapsWarned = 0x0800,
    FlagShortRunwayChecked = 0x1000,
    FlagTooHighWarned = 0x2000,
    FlagTooFastWarned = 0x4000,
    FlagApproachRechecked = 0x8000,
};

struct LandingReport {
    std::int32_t verticalSpeed = 0;        // feet per minute; 0: no report pending
    std::int32_t centerlineDeviation = 0;  // feet, never negative
    std::int32_t touchdownDistance = 0;    // feet beyond the threshold; negative before it
};

// Where the aircraft was, in degrees.
struct AircraftPosition {
    double latitude = 0.0;
    double longitude = 0.0;
};

struct AdvisoryState {
    RunwayRecord* currentRunway = nullptr;  // a record in RunwayList, or none
    std::uint32_t advisoryFlags = 0;        // the global flag word
    std::int32_t previousGroundSpeed = 0;   // knots, at the last on-runway step above 40 kt
    std::int32_t extendedHoldCounter = 0;   // consecutive stationary steps on the current runway
    LandingReport landingReport;
    // The aircraft's position at the last phase step; none before the first one.
    std::optional<AircraftPosition> previousPosition;
};

extern AdvisoryState advisoryState;

// Aircraft heading minus the runway heading truncated to whole degrees, plus 360 once if negative.
std::int32_t HeadingDifference(std::int32_t aircraftHeading, double runwayHeading);

// True when HeadingDifference is outside 20..340: within 19 whole degrees either side.
bool IsHeadingAligned(std::int32_t aircraftHeading, double runwayHeading);

// The truncated runway heading plus 180, minus 360 once if above 360 (180 gives 360).
std::int32_t ReciprocalHeading(double runwayHeading);

// Reads the flaps control position (offset 0x0BDC) through the simulator link. Empty when no
// value was delivered (the read was refused or the exchange failed): callers then skip their
// flaps check, so a missing value never warns.
std::optional<std::int32_t> ReadFlapsPosition();

// Rebuilds the runway list around the aircraft (LoadNearbyRunways) and, when a file was read,
// forgets what belongs to the old list: callouts not yet played, the current runway, the global
// flags and a landing report not yet shown. The phase machine's only way to load runways.
void ReloadRunways(MonitorState& state);

// A move between two phase steps farther than any aircraft flies between two samples: the
// aircraft was put somewhere else, the start of a new flight. 10 NM, about twice the width of
// the largest airport and more than three times what an aircraft at Mach 3 flies in the 5 s
// between two samples above 2000 ft.
constexpr double NewFlightMoveFt = 10 * 6076.12;

// Horizontal distance in feet between two positions, the shorter way round the earth in
// longitude.
double MoveDistanceFt(const AircraftPosition& from, const AircraftPosition& to);

// The phase a flight seen for the first time is in: on the ground PhaseGround, in the air below
// 1200 ft PhaseApproach (so that the final-approach checks run), higher PhaseAirborne.
Phase PhaseOfNewFlight(bool onGround, std::int32_t radioAltitude);

// One step of the phase machine, run after each aircraft sample. The first movement after the
// program start, and every move farther than NewFlightMoveFt after it, begins a flight: the
// advisory state as at program start, the runways around the aircraft read (which drops the
// callouts still waiting and a landing report not yet shown), the phase PhaseOfNewFlight.
void UpdatePhase(MonitorState& state);
