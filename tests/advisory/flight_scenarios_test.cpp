// Whole flights through the running monitor: the stand-in serves the aircraft, the monitor
// samples it on its own cadence, and the timeline is what the stand-in was asked to play or
// show, tick by tick.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "advisory/advisory_state.h"
#include "app/monitor.h"
#include "base/settings.h"
#include "tests/advisory/advisory_fixture.h"

namespace {

// What the simulator serves for a number of ticks.
struct Leg {
    unsigned ticks;
    AircraftValues values;
};

class FlightTest : public TestWorld {
  protected:
    void FlyLegs(std::initializer_list<Leg> legs) {
        for (const Leg& leg : legs) {
            Fly(leg.values);
            Tick(leg.ticks);
        }
    }

    // Above 2000 ft until tick 5, then at 1100 ft until tick 25 (reload, PhaseApproach), then
    // lined up with 27L at 700 ft, 9000 ft out, flaps up: chosen at tick 30.
    void DescendToFinal(std::int32_t flaps = 0) {
        FlyLegs({
            {5,
             On(Runway27L, -30000, 0, {.heading = 270, .groundSpeed = 180, .radioAltitude = 2500})},
            {20,
             On(Runway27L, -12000, 0, {.heading = 270, .groundSpeed = 160, .radioAltitude = 1100})},
            {5, On(Runway27L, -9000, 0,
                   {.heading = 270, .groundSpeed = 150, .radioAltitude = 700, .flaps = flaps})},
        });
    }

    // From PhaseFinal at tick 30: the re-check at 440 ft, 6500 ft out, on tick 41 with the
    // given flaps, then touchdown on tick 63, 1000 ft down 27L and 8 ft off its centre line, at
    // -400 fpm.
    void Touchdown(std::int32_t flaps) {
        FlyLegs({
            {10, On(Runway27L, -8000, 0,
                    {.heading = 270, .groundSpeed = 150, .radioAltitude = 600, .flaps = flaps})},
            {1, On(Runway27L, -6500, 0,
                   {.heading = 270, .groundSpeed = 150, .radioAltitude = 440, .flaps = flaps})},
            {19, On(Runway27L, -3000, 0,
                    {.heading = 270, .groundSpeed = 140, .radioAltitude = 200, .flaps = flaps})},
            {2, On(Runway27L, 500, 0,
                   {.heading = 270, .groundSpeed = 135, .radioAltitude = 50, .flaps = flaps})},
            {1, On(Runway27L, 1000, 8,
                   {.heading = 270,
                    .groundSpeed = 130,
                    .onGround = true,
                    .flaps = flaps,
                    .verticalSpeed = -400.0})},
        });
    }
};

TEST_F(FlightTest, TaxiLineUpAndHold) {
    WriteFile("r4.csv", RunwayLine(Runway09));
    Start();
    FlyLegs({
        // Moving on the apron: runways loaded at tick 5.
        {5, On(Runway09, 300, 1000, {.heading = 0, .groundSpeed = 15, .onGround = true})},
        // Taxiing toward the runway, 150 ft from its centre line and 300 ft along it.
        {15, On(Runway09, 300, 150, {.heading = 0, .groundSpeed = 15, .onGround = true})},
        // Lined up and holding with the flaps up, for 61 and then 31 more steps.
        {500, On(Runway09, 300, 0, {.heading = 90, .onGround = true})},
        // The take-off roll: the length is checked at the first step above 40 kt, in silence;
        // no countdown while accelerating.
        {5, On(Runway09, 500, 0, {.heading = 90, .groundSpeed = 50, .onGround = true, .flaps = 5})},
        {5,
         On(Runway09, 1500, 0, {.heading = 90, .groundSpeed = 90, .onGround = true, .flaps = 5})},
        {5,
         On(Runway09, 4500, 0, {.heading = 90, .groundSpeed = 130, .onGround = true, .flaps = 5})},
        {5, On(Runway09, 6500, 0,
               {.heading = 90, .groundSpeed = 150, .radioAltitude = 60, .flaps = 5})},
        {5, On(Runway09, 9500, 0,
               {.heading = 90, .groundSpeed = 160, .radioAltitude = 400, .flaps = 5})},
    });
    EXPECT_EQ(heard, (std::vector<Heard>{
                         {10, "Approaching"},
                         {16, "09"},
                         {25, "On Runway"},
                         {32, "09"},
                         {45, "Flaps"},
                         {330, "On Runway"},
                         {337, "09"},
                         {348, "On Runway"},
                         {355, "09"},
                         {485, "On Runway"},
                         {492, "09"},
                         {503, "On Runway"},
                         {510, "09"},
                     }));
    EXPECT_EQ(monitorState->phase, PhaseGround);
}

TEST_F(FlightTest, RejectedTakeoff) {
    WriteFile("r4.csv", RunwayLine(Runway09));
    WriteFile("Tarvik.ini", "[TARV]\nUnitInMeters=1\n");
    Start();
    FlyLegs({
        {5, On(Runway09, 0, 300, {.heading = 0, .groundSpeed = 10, .onGround = true})},
        {5, On(Runway09, 100, 0, {.heading = 90, .groundSpeed = 10, .onGround = true, .flaps = 5})},
        {5, On(Runway09, 1500, 0, {.heading = 90, .groundSpeed = 70, .onGround = true})},
        {5, On(Runway09, 3200, 0, {.heading = 90, .groundSpeed = 100, .onGround = true})},
        {5, On(Runway09, 4500, 0, {.heading = 90, .groundSpeed = 90, .onGround = true})},
        {5, On(Runway09, 5500, 0, {.heading = 90, .groundSpeed = 70, .onGround = true})},
        {5, On(Runway09, 6300, 0, {.heading = 90, .groundSpeed = 50, .onGround = true})},
        {5, On(Runway09, 7200, 0, {.heading = 90, .groundSpeed = 30, .onGround = true})},
        {5, On(Runway09, 7900, 0, {.heading = 90, .groundSpeed = 5, .onGround = true})},
    });
    EXPECT_EQ(heard, (std::vector<Heard>{
                         {10, "On Runway"},
                         {17, "09"},
                         {25, "1200m Remaining"},
                         {30, "900m Remaining"},
                         {35, "600m Remaining"},
                         {45, "100 Remaining"},
                     }));
}

TEST_F(FlightTest, ApproachLandingAndRollOut) {
    WriteFile("r4.csv", RunwayLine(Runway27L));
    Start();
    DescendToFinal();
    Touchdown(0);  // the flaps still up at the re-check
    EXPECT_EQ(advisoryState.landingReport.verticalSpeed, -399);
    FlyLegs({
        // The roll-out, one step every second from tick 65.
        {4, On(Runway27L, 1500, 2, {.heading = 270, .groundSpeed = 120, .onGround = true})},
        {5, On(Runway27L, 2500, 0, {.heading = 270, .groundSpeed = 110, .onGround = true})},
        {5, On(Runway27L, 5000, 0, {.heading = 270, .groundSpeed = 90, .onGround = true})},
        {5, On(Runway27L, 6500, 0, {.heading = 270, .groundSpeed = 70, .onGround = true})},
        {5, On(Runway27L, 7200, 0, {.heading = 270, .groundSpeed = 50, .onGround = true})},
        {5, On(Runway27L, 7600, 0, {.heading = 270, .groundSpeed = 30, .onGround = true})},
        // Turned off onto the taxiway.
        {5, On(Runway27L, 7700, 400, {.heading = 0, .groundSpeed = 15, .onGround = true})},
        {5, On(Runway27L, 7700, 600, {.heading = 0, .groundSpeed = 15, .onGround = true})},
    });
    EXPECT_EQ(heard, (std::vector<Heard>{
                         {30, "Approaching"},
                         {36, "27"},
                         {41, "Unstable"},
                         {42, "Left"},
                         {50, "Flaps"},
                         {75, "4000 Remaining"},
                         {80, "3000 Remaining"},
                         {85, "2000 Remaining"},
                         {95,
                          "[Tarvik Landing Report] V/S=-399fpm, Centerline Dev.=8ft, "
                          "Touchdown Dist.=1000ft"},
                     }));
    EXPECT_EQ(advisoryState.currentRunway, nullptr);
    EXPECT_EQ(advisoryState.landingReport.verticalSpeed, 0);
}

TEST_F(FlightTest, FlapsSetBeforeTheRecheck) {
    WriteFile("r4.csv", RunwayLine(Runway27L));
    Start();
    DescendToFinal();
    Touchdown(20);
    EXPECT_EQ(heard, (std::vector<Heard>{
                         {30, "Approaching"},
                         {36, "27"},
                         {42, "Left"},
                         {50, "Flaps"},
                     }));
    EXPECT_EQ(monitorState->phase, PhaseGround);
}

TEST_F(FlightTest, TouchAndGoReportShownAtTheNextRelease) {
    WriteFile("r4.csv", RunwayLine(Runway27L));
    Start();
    DescendToFinal(20);
    Touchdown(20);
    FlyLegs({
        // Off again at speed, a circuit below 2000 ft: the runway stays current.
        {2, On(Runway27L, 2000, 0, {.heading = 270, .groundSpeed = 125, .onGround = true})},
        {5, On(Runway27L, 4000, 0, {.heading = 270, .groundSpeed = 140, .radioAltitude = 50})},
        {300,
         On(Runway27L, 20000, 3000, {.heading = 90, .groundSpeed = 140, .radioAltitude = 1500})},
        // Back on 27L, softly, then off it at a taxi speed.
        {5, On(Runway27L, 1500, 0,
               {.heading = 270, .groundSpeed = 110, .onGround = true, .verticalSpeed = -100.0})},
        {5, On(Runway27L, 3000, 0, {.heading = 270, .groundSpeed = 60, .onGround = true})},
        {5, On(Runway27L, 3500, 300, {.heading = 315, .groundSpeed = 20, .onGround = true})},
    });
    // The report of the first touchdown: the second one was never captured.
    EXPECT_EQ(heard, (std::vector<Heard>{
                         {30, "Approaching"},
                         {36, "27"},
                         {42, "Left"},
                         {385,
                          "[Tarvik Landing Report] V/S=-399fpm, Centerline Dev.=8ft, "
                          "Touchdown Dist.=1000ft"},
                     }));
    EXPECT_EQ(monitorState->phase, PhaseGround);
}

TEST_F(FlightTest, ReloadDropsTheReportAndWaitingCallouts) {
    RunwayRecord shortRunway = Runway27L;
    shortRunway.length = 3900;
    WriteFile("r4.csv", RunwayLine(shortRunway));
    Start();
    // Chosen at tick 30 with "Flaps" due at 50 and "Short Runway" at 60; a go-around above
    // 2000 ft at tick 31 and a descent reloading at tick 50 drop them both.
    DescendToFinal();
    FlyLegs({
        {1, On(shortRunway, -8000, 0, {.heading = 270, .groundSpeed = 150, .radioAltitude = 2001})},
        {19,
         On(shortRunway, -8000, 0, {.heading = 270, .groundSpeed = 150, .radioAltitude = 1100})},
    });
    EXPECT_EQ(heard, (std::vector<Heard>{
                         {30, "Approaching"},
                         {36, "27"},
                         {42, "Left"},
                     }));
    EXPECT_EQ(monitorState->phase, PhaseApproach);

    // Chosen again at tick 55 ("Short Runway" due at 75), touchdown at tick 56 with the report
    // pending, a climb above 2000 ft at tick 65 and the reload at tick 75 drop the report and
    // "Short Runway".
    FlyLegs({
        {5, On(shortRunway, -8000, 0,
               {.heading = 270, .groundSpeed = 150, .radioAltitude = 600, .flaps = 20})},
        {5, On(shortRunway, 500, 0,
               {.heading = 270, .groundSpeed = 120, .onGround = true, .verticalSpeed = -300.0})},
    });
    EXPECT_EQ(advisoryState.landingReport.verticalSpeed, -299);
    FlyLegs({
        {5, On(shortRunway, 3000, 0, {.heading = 270, .groundSpeed = 160, .radioAltitude = 2500})},
        {25,
         On(shortRunway, -20000, 0, {.heading = 270, .groundSpeed = 160, .radioAltitude = 1100})},
    });
    EXPECT_EQ(heard, (std::vector<Heard>{
                         {30, "Approaching"},
                         {36, "27"},
                         {42, "Left"},
                         {55, "Approaching"},
                         {61, "27"},
                         {67, "Left"},
                     }));
    EXPECT_EQ(monitorState->phase, PhaseApproach);
    EXPECT_EQ(advisoryState.landingReport.verticalSpeed, 0);
    EXPECT_EQ(advisoryState.currentRunway, nullptr);
}

}  // namespace
