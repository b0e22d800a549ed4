// Where the aircraft is relative to one runway end, in whole feet.
#pragma once

#include <cstdint>

struct RunwayRecord;
struct MonitorState;

constexpr double FeetPerDegree = 364566.93;

// Cross-track distance from the extended centre line (never negative) and along-track distance
// from the runway end's position (positive in the direction of the runway heading), for the
// aircraft position in aircraftState and the east-west scale of the last runway load.
void RunwayOffsets(const RunwayRecord& runway, const MonitorState& state,
                   std::int32_t& crossTrackFt, std::int32_t& alongTrackFt);
