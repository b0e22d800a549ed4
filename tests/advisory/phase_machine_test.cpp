// One step of the phase machine at a time: every transition and its edges, which steps reload
// the runways, and the moves that begin a new flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "advisory/advisory_state.h"
#include "base/settings.h"
#include "callouts/callouts.h"
#include "runways/runway_geometry.h"
#include "tests/advisory/advisory_fixture.h"

namespace {

using PhaseTest = AdvisoryStepTest;

// Each row starts from a clean state, puts the aircraft in place and runs UpdatePhase once, so a
// result can't come from an earlier row or a second step. Three things are compared: the new
// phase, whether the runway record was replaced, and whether a landing report was captured.
TEST_F(PhaseTest, Transitions) {
    struct Case {
        const char* name;
        Phase from;
        std::int32_t groundSpeed;
        std::int32_t radioAltitude;
        bool onGround;
        Phase to;
        // Whether the step reads r4.csv again. A change of phase alone does not imply it: the step
        // from approach to final leaves the list as it is.
        bool reloaded;
    };
    // The rows stand on both sides of each limit: 2000 ft is not above but 2001 is, 1200 ft is
    // still airborne but 1199 is an approach, 750 ft chooses no runway but 749 does. Being above
    // 2000 ft comes before the first movement: at 2001 ft and 250 kt nothing is loaded, at 2000 ft
    // and 160 kt the runways are.
    const Case cases[] = {
        {"standing still at start", PhaseStartup, 0, 0, true, PhaseStartup, false},
        {"first movement loads the runways", PhaseStartup, 1, 0, true, PhaseGround, true},
        {"first movement in the air below 1200 ft", PhaseStartup, 140, 1199, false, PhaseApproach,
         true},
        {"first movement in the air at 1200 ft", PhaseStartup, 150, 1200, false, PhaseAirborne,
         true},
        {"first movement in the air at 2000 ft", PhaseStartup, 160, 2000, false, PhaseAirborne,
         true},
        {"started above 2000 ft", PhaseStartup, 250, 2001, false, PhaseAirborne, false},
        {"2000 ft is not above", PhaseStartup, 0, 2000, false, PhaseStartup, false},
        {"ground to airborne", PhaseGround, 200, 2001, false, PhaseAirborne, false},
        {"climbing in a circuit", PhaseGround, 200, 2000, false, PhaseGround, false},
        {"approach to airborne", PhaseApproach, 200, 2001, false, PhaseAirborne, false},
        {"final to airborne", PhaseFinal, 200, 2001, false, PhaseAirborne, false},
        {"airborne at 1200 ft", PhaseAirborne, 200, 1200, false, PhaseAirborne, false},
        {"airborne below 1200 ft reloads", PhaseAirborne, 200, 1199, false, PhaseApproach, true},
        {"approach at 750 ft chooses nothing", PhaseApproach, 150, 750, false, PhaseApproach,
         false},
        {"approach below 750 ft chooses", PhaseApproach, 150, 749, false, PhaseFinal, false},
        {"approach on the ground without a runway", PhaseApproach, 20, 0, true, PhaseApproach,
         false},
        {"final in the air", PhaseFinal, 140, 30, false, PhaseFinal, false},
        {"final touching down", PhaseFinal, 130, 0, true, PhaseGround, false},
    };
    // The file holds the same runway that each row adds by hand, so the list has one entry with or
    // without a reload and only the flags tell the two apart.
    WriteFile("r4.csv", RunwayLine(Runway27L));
    Serve(5, -400.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old runway pointer leads into this list, so the state is reset right after clearing
        // it, and a new pointer is taken only once the new record exists. The reset also drops the
        // previous position, without which a row can't count as a new flight.
        RunwayList.clear();
        advisoryState = AdvisoryState{};
        AddRunway(Runway27L).flags = 0x1234;  // a reload gives a fresh record
        // Only the rows on final begin with a chosen runway. The approach rows begin with none, so
        // a pointer found afterwards was set by the step.
        if (c.from == PhaseFinal) {
            advisoryState.currentRunway = &RunwayList.front();
        }
        monitorState->phase = c.from;
        // Lined up 5000 ft before 27L (on final: 1000 ft down it), or beside it on the ground
        // without a runway.
        Put(Runway27L, c.from == PhaseFinal ? 1000 : -5000,
            c.onGround && c.from == PhaseApproach ? 1000 : 0,
            {.heading = 270,
             .groundSpeed = c.groundSpeed,
             .radioAltitude = c.radioAltitude,
             .onGround = c.onGround});
        UpdatePhase(*monitorState);
        EXPECT_EQ(monitorState->phase, c.to);
        // Stops here on an empty list, where front() would be undefined. A reload that added to
        // the list instead of replacing it would give 2.
        ASSERT_EQ(RunwayList.size(), 1u);
        EXPECT_EQ(RunwayList.front().flags == 0, c.reloaded);
        if (c.to == PhaseFinal) {
            EXPECT_EQ(advisoryState.currentRunway, &RunwayList.front());
        }
        // The touchdown step captured the report before the phase became PhaseGround.
        EXPECT_EQ(advisoryState.landingReport.verticalSpeed,
                  c.from == PhaseFinal && c.onGround ? -399 : 0);
    }
}

// Follows the reload on the way from airborne to approach. It clears what refers to the old
// runways, and keeps the speed and the hold counter, which a new flight clears as well.
TEST_F(PhaseTest, ReloadResetsTheAdvisoryState) {
    WriteFile("r4.csv", RunwayLine(Runway27L));
    AddRunway(Runway27L);
    // The reload replaces the records this points to, so a pointer kept across it would dangle.
    advisoryState.currentRunway = &RunwayList.front();
    advisoryState.advisoryFlags = FlagOnTaxiwayAnnounced | FlagCautionTaxiwayAnnounced;
    advisoryState.previousGroundSpeed = 90;
    advisoryState.extendedHoldCounter = 12;
    advisoryState.landingReport = {-300, 4, 1200};
    ScheduleCallout(3, CalloutFlaps);
    monitorState->phase = PhaseAirborne;
    // 1100 ft is below 1200, which causes the reload, but not below 750, so no runway is chosen in
    // the same step and currentRunway stays null. With no previous position set, the reset can't
    // come from a move.
    Put(Runway27L, -20000, 0, {.heading = 270, .groundSpeed = 160, .radioAltitude = 1100});
    UpdatePhase(*monitorState);
    EXPECT_EQ(monitorState->phase, PhaseApproach);
    EXPECT_EQ(advisoryState.currentRunway, nullptr);
    EXPECT_EQ(advisoryState.advisoryFlags, 0u);
    EXPECT_EQ(advisoryState.landingReport.verticalSpeed, 0);
    EXPECT_TRUE(CalloutQueue.empty());
    // Left as they were.
    EXPECT_EQ(advisoryState.previousGroundSpeed, 90);
    EXPECT_EQ(advisoryState.extendedHoldCounter, 12);
}

// Longitude has to shrink with the cosine of the latitude, 0.5 at 60 degrees, and its difference
// has to wrap: from 179.99 to -179.99 is 359.98 degrees by plain subtraction but 0.02 the short
// way.
TEST(MoveDistance, FeetOnTheGroundTheShorterWayRound) {
    // A minute of latitude is 6076 ft, wherever it is.
    EXPECT_NEAR(MoveDistanceFt({47.0, 8.0}, {47.0 + 1.0 / 60, 8.0}), 6076.1, 0.1);
    // A degree of longitude at 60 degrees north is half of one at the equator.
    EXPECT_NEAR(MoveDistanceFt({60.0, 8.0}, {60.0, 9.0}), FeetPerDegree / 2, 2.0);
    // Over the 180th meridian the move is short.
    EXPECT_NEAR(MoveDistanceFt({0.0, 179.99}, {0.0, -179.99}), FeetPerDegree * 0.02, 0.1);
}

// A move beyond the bound makes the step begin again as at program start and settle the phase in
// the same call. Each row plants traces of an old flight, then checks that they are all gone or
// all kept.
TEST_F(PhaseTest, MoveBeyondTheBoundBeginsANewFlight) {
    struct Case {
        const char* name;
        Phase from;
        double moveFt;  // from the previous step's position, due north
        std::int32_t radioAltitude;
        bool onGround;
        Phase to;
        bool newFlight;
    };
    // The first two rows stand 50 ft to either side of the bound. A new flight differs from a
    // plain start in two ways: it reaches PhaseGround even at ground speed 0, and it loads the
    // runways even at 2001 ft.
    const Case cases[] = {
        {"taxiing, a slew just within the bound", PhaseGround, NewFlightMoveFt - 50, 0, true,
         PhaseGround, false},
        {"taxiing, a move just beyond it", PhaseGround, NewFlightMoveFt + 50, 0, true, PhaseGround,
         true},
        {"on final, put on the ground elsewhere", PhaseFinal, NewFlightMoveFt + 50, 0, true,
         PhaseGround, true},
        {"on the ground, put in the air below 1200 ft", PhaseGround, 500000, 1199, false,
         PhaseApproach, true},
        {"on the ground, put on a short final: chosen at once", PhaseGround, 500000, 700, false,
         PhaseFinal, true},
        {"on the ground, put in the air at 1200 ft", PhaseGround, 500000, 1200, false,
         PhaseAirborne, true},
        {"approaching, put above 2000 ft", PhaseApproach, 500000, 2001, false, PhaseAirborne, true},
        {"cruising, a move within the bound", PhaseAirborne, NewFlightMoveFt - 50, 2500, false,
         PhaseAirborne, false},
        {"not started: nothing belongs to a place yet", PhaseStartup, 500000, 0, true, PhaseStartup,
         false},
    };
    WriteFile("r4.csv", RunwayLine(Runway27L));
    Serve(5, -400.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunwayList.clear();
        AddRunway(Runway27L).flags = 0x1234;  // a reload gives a fresh record
        advisoryState = AdvisoryState{};
        advisoryState.currentRunway = &RunwayList.front();
        advisoryState.previousGroundSpeed = 90;
        advisoryState.extendedHoldCounter = 12;
        advisoryState.landingReport = {-300, 4, 1200};
        CalloutQueue.clear();
        ScheduleCallout(3, CalloutFlaps);
        monitorState->phase = c.from;
        // Lined up 5000 ft before 27L, standing on the ground or flying at 140 kt.
        Put(Runway27L, -5000, 0,
            {.heading = 270,
             .groundSpeed = c.onGround ? 0 : 140,
             .radioAltitude = c.radioAltitude,
             .onGround = c.onGround});
        // Must follow Put, which sets the position this is worked out from. Shifting the latitude
        // alone makes the distance exactly moveFt, with no scaling of the longitude.
        advisoryState.previousPosition = AircraftPosition{
            aircraftState.latitude - c.moveFt / FeetPerDegree, aircraftState.longitude};
        UpdatePhase(*monitorState);
        EXPECT_EQ(monitorState->phase, c.to);
        ASSERT_EQ(RunwayList.size(), 1u);
        // A fresh record, chosen on final at most.
        EXPECT_EQ(RunwayList.front().flags != 0x1234, c.newFlight);
        // A new flight starts as the program does: nothing of the old place is said or shown.
        const std::vector<Queued> queued = QueuedCallouts();
        // Looks for this one callout instead of an empty queue, so one that the step itself
        // schedules does no harm.
        EXPECT_EQ(std::find(queued.begin(), queued.end(), Queued{3, "Flaps"}) == queued.end(),
                  c.newFlight);
        EXPECT_EQ(advisoryState.landingReport.verticalSpeed, c.newFlight ? 0 : -300);
        // Without a new flight the 90 stays although the aircraft now does 0 or 140 kt, so
        // UpdatePhase does not store the current speed here.
        EXPECT_EQ(advisoryState.previousGroundSpeed, c.newFlight ? 0 : 90);
        EXPECT_EQ(advisoryState.extendedHoldCounter == 0, c.newFlight);  // or counted on
        // At 700 ft the reload and the choice fall in one step, so the pointer must lead to the
        // reloaded record. In the other new flights no runway is chosen yet.
        if (c.newFlight) {
            EXPECT_EQ(advisoryState.currentRunway,
                      c.to == PhaseFinal ? &RunwayList.front() : nullptr);
        }
        // The next step measures from here.
        ASSERT_TRUE(advisoryState.previousPosition.has_value());
        // Holds in each row, the one that stays in PhaseStartup included. Without it the same move
        // would be measured again on the next step.
        EXPECT_EQ(advisoryState.previousPosition->latitude, aircraftState.latitude);
    }
}

// With no earlier position there is nothing to measure a move from, so the first step keeps its
// phase and its runways wherever the aircraft stands. The flags set here would be lost in a
// reload.
TEST_F(PhaseTest, NoPreviousPositionNoNewFlight) {
    WriteFile("r4.csv", RunwayLine(Runway27L));
    AddRunway(Runway27L).flags = 0x1234;
    monitorState->phase = PhaseGround;
    Put(Runway27L, 100000, 0, {.heading = 270, .onGround = true});
    UpdatePhase(*monitorState);
    EXPECT_EQ(RunwayList.front().flags, 0x1234u);
    EXPECT_EQ(monitorState->phase, PhaseGround);
}

}  // namespace
