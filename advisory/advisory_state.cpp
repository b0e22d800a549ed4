/*
 * Compares headings in whole degrees so that the ground and approach checks can tell whether the
 * aircraft points along a runway, and reads the flaps through the simulator link.
 */
#include "advisory/advisory_state.h"

#include "numeric/units.h"
#include "simlink/aircraft_sample.h"
#include "simlink/flight_recorder.h"
#include "simlink/fsuipc_client.h"

AdvisoryState advisoryState;

std::int32_t HeadingDifference(std::int32_t aircraftHeading, double runwayHeading) {
    std::int32_t difference =
        Wrap32(std::int64_t{aircraftHeading} - TruncateToInt32(runwayHeading));
    // Aircraft 5 on runway 350.7 gives 5 - 350 = -345, which becomes 15 and so counts as aligned.
    if (difference < 0) {
        difference += 360;
    }
    return difference;
}

bool IsHeadingAligned(std::int32_t aircraftHeading, double runwayHeading) {
    const std::int32_t difference = HeadingDifference(aircraftHeading, runwayHeading);
    return difference < 20 || difference > 340;
}

std::int32_t ReciprocalHeading(double runwayHeading) {
    std::int32_t reciprocal = Wrap32(std::int64_t{TruncateToInt32(runwayHeading)} + 180);
    if (reciprocal > 360) {
        reciprocal -= 360;
    }
    return reciprocal;
}

std::optional<std::int32_t> ReadFlapsPosition() {
    std::int32_t position = 0;
    if (!simLink.Read(OffsetFlaps, 4, &position) || !simLink.Process()) {
        return std::nullopt;
    }
    // Reached only with a delivered value, so the zero set above is not recorded as a position.
    RecordFlaps(position);
    return position;
}
