// One step of the phase machine at a time: every transition and its edges, and which steps
// reload the runways.
#include <gtest/gtest.h>

#include "advisory/advisory_state.h"
#include "base/settings.h"
#include "callouts/callouts.h"
#include "tests/advisory/advisory_fixture.h"

namespace {

using PhaseTest = AdvisoryStepTest;

TEST_F(PhaseTest, Transitions) {
    struct Case {
        const char* name;
        Phase from;
        std::int32_t groundSpeed;
        std::int32_t radioAltitude;
        bool onGround;
        Phase to;
        bool reloaded;
    };
    const Case cases[] = {
        {"standing still at start", PhaseStartup, 0, 0, true, PhaseStartup, false},
        {"first movement loads the runways", PhaseStartup, 1, 0, true, PhaseGround, true},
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
    WriteFile("r4.csv", RunwayLine(Runway27L));
    Serve(5, -400.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunwayList.clear();
        advisoryState = AdvisoryState{};
        AddRunway(Runway27L).flags = 0x1234;  // a reload gives a fresh record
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

TEST_F(PhaseTest, ReloadResetsTheAdvisoryState) {
    WriteFile("r4.csv", RunwayLine(Runway27L));
    AddRunway(Runway27L);
    advisoryState.currentRunway = &RunwayList.front();
    advisoryState.advisoryFlags = FlagOnTaxiwayAnnounced | FlagCautionTaxiwayAnnounced;
    advisoryState.previousGroundSpeed = 90;
    advisoryState.extendedHoldCounter = 12;
    advisoryState.landingReport = {-300, 4, 1200};
    ScheduleCallout(3, CalloutFlaps);
    monitorState->phase = PhaseAirborne;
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

}  // namespace
