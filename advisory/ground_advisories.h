// Advisories on the ground: runway approaching or entered, taxiway speed, take-off flaps and
// short runway, the runway remaining, the extended-hold reminder and the landing report.
#pragma once

#include <cstdint>

struct MonitorState;

void GroundStep(MonitorState& state);
void ScanRunwaysOnGround(MonitorState& state);
void CheckTakeoffFlaps(MonitorState& state);
void OnRunwayStep(MonitorState& state);
void ExtendedHoldStep(MonitorState& state);
void ShowLandingReport(MonitorState& state);
void AnnounceDistanceRemaining(MonitorState& state, std::int32_t remainingFt);
