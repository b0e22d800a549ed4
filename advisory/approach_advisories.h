// Advisories of the last 750 ft of a descent and the touchdown: runway choice, approach checks,
// "Unstable", "Caution Taxiway", "Deep Landing" and the landing report values.
#pragma once

#include <cstdint>

struct MonitorState;

bool SelectFinalRunway(MonitorState& state);
void CheckApproach(MonitorState& state, std::int32_t alongTrackFt);
void FinalStep(MonitorState& state);
