// The approach steps called directly: the choice of a runway on final, "Caution Taxiway", the
// approach check and its re-check, "Deep Landing" with the countdown, and the touchdown values.
#include "advisory/approach_advisories.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "advisory/advisory_state.h"
#include "app/monitor.h"
#include "base/settings.h"
#include "callouts/callouts.h"
#include "platform/loopback/loopback_ipc.h"
#include "runways/runway_geometry.h"
#include "runways/runway_loader.h"
#include "simlink/fsuipc_client.h"
#include "tests/advisory/advisory_fixture.h"

namespace {

using ApproachTest = AdvisoryStepTest;
using Callouts = std::vector<Queued>;

// What a choice of 27L queues with the tick count standing still: three callouts, six ticks apart.
// Warnings of the approach check start at delay 20, behind them.
const Callouts Approaching27L{{0, "Approaching"}, {6, "27"}, {12, "Left"}};

// A fresh world holding only runway 27L with this length and threshold offset: the record in
// the list.
RunwayRecord& OnlyRunway27L(std::int32_t length, std::int32_t thresholdOffset) {
    RunwayList.clear();
    // The state holds a pointer to the current runway, so it is reset together with the list;
    // otherwise it would still refer to a removed record.
    advisoryState = AdvisoryState{};
    RunwayRecord runway = Runway27L;
    runway.length = length;
    runway.thresholdOffset = thresholdOffset;
    AppendRunway(RunwayList, runway);
    return RunwayList.back();
}

// Runs one step and returns what it queued. Emptying the queue afterwards keeps one step's
// callouts out of the next result, and since the tick count does not move here, the delays are
// relative to the moment of the step.
Callouts Step(const std::function<void()>& step) {
    step();
    Callouts queued = QueuedCallouts();
    CalloutQueue.clear();
    return queued;
}

Callouts Join(Callouts a, const Callouts& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Pins each limit of the choice with a pair of cases, one on either side: 20000 ft of distance,
// the runway end, 199 ft beyond the half width of 75 ft (75 + 199 = 274), and 19 degrees off the
// heading. The other values stay well inside their limits, so a failure points at one condition.
TEST_F(ApproachTest, ChoiceOfTheRunwayLinedUpWith) {
    struct Case {
        const char* name;
        std::int32_t along;
        std::int32_t cross;
        std::int32_t heading;
        bool chosen;
    };
    const Case cases[] = {
        {"20000 ft before the end", -20000, 0, 270, true},
        {"20001 ft before the end", -20001, 0, 270, false},
        {"at the end", 0, 0, 270, true},
        {"1 ft past the end", 1, 0, 270, false},
        {"199 ft beyond the half width", -5000, 274, 270, true},
        {"200 ft beyond the half width", -5000, 275, 270, false},
        {"19 degrees right", -5000, 0, 289, true},
        {"20 degrees right", -5000, 0, 290, false},
        {"19 degrees left", -5000, 0, 251, true},
        {"20 degrees left", -5000, 0, 250, false},
    };
    // Flaps 5 keeps the approach check quiet, so that the callouts are exactly those of the
    // choice.
    Serve(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The choice marks the record and the state, so both are rebuilt for each case; a runway
        // chosen once would be skipped in the next one.
        RunwayList.clear();
        advisoryState = AdvisoryState{};
        AddRunway(Runway27L);
        // Low enough never to be too high, too high for "Caution Taxiway".
        Put(Runway27L, c.along, c.cross,
            {.heading = c.heading, .groundSpeed = 140, .radioAltitude = 40});
        bool chosen = false;
        EXPECT_EQ(Step([&] { chosen = SelectFinalRunway(*monitorState); }),
                  c.chosen ? Approaching27L : Callouts{});
        EXPECT_EQ(chosen, c.chosen);
        // Compares addresses: the current runway must be the record in the list, not a copy,
        // because later steps set flags through it.
        EXPECT_EQ(advisoryState.currentRunway, c.chosen ? &RunwayList.front() : nullptr);
        EXPECT_EQ(RunwayList.front().flags, c.chosen ? 0x0007u : 0u);
    }
}

// Calls the choice three times from one spot: the first takes 27L, the second 27R, and the third
// finds no runway left. The order of the two AddRunway calls decides which comes first.
TEST_F(ApproachTest, FirstQualifyingRunwayInListOrderAndNeverTwice) {
    RunwayRecord runway27R = Runway27L;
    runway27R.designator = 'R';
    runway27R.latitude = -300 / FeetPerDegree;  // 300 ft south, parallel
    AddRunway(Runway27L);
    AddRunway(runway27R);
    Serve(5);
    // Between the two centre lines, within reach of both.
    Put(Runway27L, -6000, 100, {.heading = 270, .groundSpeed = 140, .radioAltitude = 400});
    ASSERT_EQ(Step([&] { SelectFinalRunway(*monitorState); }), Approaching27L);
    // A later choice (after a go-around in the same approach) skips the runway chosen before.
    EXPECT_EQ(Step([&] { SelectFinalRunway(*monitorState); }),
              (Callouts{{0, "Approaching"}, {6, "27"}, {12, "Right"}}));
    EXPECT_EQ(advisoryState.currentRunway, &RunwayList.back());
    EXPECT_EQ(Step([&] { EXPECT_FALSE(SelectFinalRunway(*monitorState)); }), Callouts{});
}

// Flies 400 ft beside the centre line, too far out for the runway to be chosen, so that the
// taxiway callout is the sole one possible. The height window runs from 150 to 250 ft, both ends
// included.
TEST_F(ApproachTest, CautionTaxiwayOncePerReload) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> heights;  // one step each
        std::vector<Callouts> said;
    };
    const Callouts caution{{0, "Caution Taxiway"}};
    const Case cases[] = {
        {"251 ft is above the window", {251}, {{}}},
        {"250 ft", {250}, {caution}},
        {"150 ft", {150}, {caution}},
        {"149 ft is below the window", {149}, {{}}},
        {"once on the way down", {300, 250, 200, 150, 100}, {{}, caution, {}, {}, {}}},
    };
    // Written up front for ReloadRunways at the end of the test, which needs a file that gives the
    // same runway again.
    WriteFile("r4.csv", RunwayLine(Runway27L));
    AddRunway(Runway27L);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting the state alone is enough to let the callout speak again: the list keeps the
        // same record through all the cases.
        advisoryState = AdvisoryState{};
        std::vector<Callouts> said;
        for (const std::int32_t height : c.heights) {
            // Over the taxiway beside the runway.
            Put(Runway27L, -500, 400,
                {.heading = 270, .groundSpeed = 130, .radioAltitude = height});
            said.push_back(Step([&] { EXPECT_FALSE(SelectFinalRunway(*monitorState)); }));
        }
        EXPECT_EQ(said, c.said);
    }
    // A second pass says nothing until the runways are loaded again.
    Put(Runway27L, -500, 400, {.heading = 270, .groundSpeed = 130, .radioAltitude = 200});
    // The last case has spoken the caution and the state was not reset since, so 200 ft stays
    // silent although it is inside the window.
    EXPECT_EQ(Step([&] { SelectFinalRunway(*monitorState); }), Callouts{});
    ReloadRunways(*monitorState);
    // Put computes its position for an east-west scale of 1. Setting the same scale again after
    // the reload makes the offsets come out as -500 and 400 once more.
    monitorState->cosLatitude = 1.0;
    EXPECT_EQ(Step([&] { SelectFinalRunway(*monitorState); }), caution);
}

// Checks the warnings that follow a choice, with values on both sides of each limit. They share
// one run of delays: the first one given takes 20 and each further one comes 10 later, whichever
// they are, so "Short Runway" is at 50 after three others but at 30 after "Too Fast" alone.
TEST_F(ApproachTest, ApproachCheckAtTheChoice) {
    struct Case {
        const char* name;
        std::int32_t along;
        std::int32_t height;
        std::int32_t speed;
        std::int32_t flaps;
        std::int32_t length;
        std::int32_t thresholdOffset;
        Callouts warnings;  // after "Approaching", the number and the designator
    };
    // The height limit is the distance to the offset point divided by 13, truncated, plus 50. From
    // -6512 ft, 6512 / 13 = 500.9 gives 500 and a limit of 550. Past the point the quotient turns
    // negative and truncates towards zero: -25 / 13 gives -1 and a limit of 49, where rounding
    // down would give 48. With an offset of 1000 ft, -5500 counts as 6500 ft. The available length
    // is the length less the offset, so 5000 - 1001 = 3999 is short.
    const Case cases[] = {
        {"stable", -9000, 700, 150, 5, 9000, 0, {}},
        {"worked example: flaps", -9000, 700, 150, 0, 9000, 0, {{20, "Flaps"}}},
        {"limit 6500 / 13 + 50 = 550", -6500, 550, 150, 5, 9000, 0, {}},
        {"551 ft is too high", -6500, 551, 150, 5, 9000, 0, {{20, "Too High"}}},
        {"-6512: the quotient is still 500", -6512, 550, 150, 5, 9000, 0, {}},
        {"-6512: 551 ft is too high", -6512, 551, 150, 5, 9000, 0, {{20, "Too High"}}},
        {"25 ft past the offset point: limit 49", 25, 49, 150, 5, 9000, 0, {}},
        {"25 ft past: 50 ft is too high", 25, 50, 150, 5, 9000, 0, {{20, "Too High"}}},
        {"height measured to the offset point", -5500, 550, 150, 5, 9000, 1000, {}},
        {"offset point: 551 ft too high", -5500, 551, 150, 5, 9000, 1000, {{20, "Too High"}}},
        {"165 kt is not too fast", -9000, 500, 165, 5, 9000, 0, {}},
        {"166 kt is too fast", -9000, 500, 166, 5, 9000, 0, {{20, "Too Fast"}}},
        {"flaps 1 are enough", -9000, 500, 150, 1, 9000, 0, {}},
        {"4000 ft available", -9000, 500, 150, 5, 5000, 1000, {}},
        {"3999 ft available", -9000, 500, 150, 5, 5000, 1001, {{20, "Short Runway"}}},
        {"every warning in its slot",
         -5000,
         700,
         200,
         0,
         3999,
         0,
         {{20, "Too High"}, {30, "Too Fast"}, {40, "Flaps"}, {50, "Short Runway"}}},
        {"fast and short", -9000, 500, 170, 5, 3000, 0, {{20, "Too Fast"}, {30, "Short Runway"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the list and the state, which also clears the warning flags that the case
        // before left on the record.
        const RunwayRecord& runway = OnlyRunway27L(c.length, c.thresholdOffset);
        Serve(c.flaps);
        Put(runway, c.along, 0,
            {.heading = 270, .groundSpeed = c.speed, .radioAltitude = c.height});
        if (c.along > 0) {
            // Not a choice (the runway end is behind): the check itself, as the re-check runs it.
            advisoryState.currentRunway = &RunwayList.front();
            // Called directly, the check queues no "Approaching", so the warnings are expected on
            // their own.
            EXPECT_EQ(Step([&] { CheckApproach(*monitorState, c.along); }), c.warnings);
        } else {
            EXPECT_EQ(Step([&] { SelectFinalRunway(*monitorState); }),
                      Join(Approaching27L, c.warnings));
        }
    }
}

TEST_F(ApproachTest, FlapsCheckSkippedWhenNoPositionIsRead) {
    struct Case {
        const char* name;
        std::function<void()> fault;
    };
    const Case cases[] = {
        {"failed exchange", [] { loopback.faults.failingSends = 9; }},
        {"closed link", [] { simLink.Close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The closed-link case leaves the link shut and the other leaves failures pending, so each
        // case starts by opening the link and clearing the faults.
        simLink.Open();
        loopback.faults = {};
        RunwayList.clear();
        advisoryState = AdvisoryState{};
        AddRunway(Runway27L);
        Serve(0);
        c.fault();
        Put(Runway27L, -9000, 0, {.heading = 270, .groundSpeed = 150, .radioAltitude = 700});
        EXPECT_EQ(Step([&] { SelectFinalRunway(*monitorState); }), Approaching27L);
        // Warned before: no "Unstable" either.
        RunwayList.front().flags |= FlagLandingFlapsWarned;
        // Applied again so that the second read fails as well, however many of the failing sends
        // the first step used up.
        c.fault();
        // Works on the current runway that the choice just above has set. With the flaps flag on
        // the record, flaps read as 0 would give "Unstable" here.
        EXPECT_EQ(Step([&] { CheckApproach(*monitorState, -9000); }), Callouts{});
    }
}

// The re-check runs when the check at the choice left a warning and the height is from 300 to 450
// ft, both included. A fault that was warned before and still stands gives "Unstable" at once; a
// new fault gets its usual callout at delay 20; a corrected one says nothing but still uses up the
// re-check.
TEST_F(ApproachTest, RecheckBetween450And300Ft) {
    struct Case {
        const char* name;
        std::uint32_t warned;  // flags of the check at the choice
        std::int32_t height;
        std::int32_t speed;
        std::int32_t flaps;
        Callouts said;
        bool rechecked;
    };
    const Callouts unstable{{0, "Unstable"}};
    // At 6500 ft before the end the limit is 550 ft: never too high below it.
    const Case cases[] = {
        {"451 ft is too early", FlagLandingFlapsWarned, 451, 150, 0, {}, false},
        {"450 ft: flaps still up", FlagLandingFlapsWarned, 450, 150, 0, unstable, true},
        {"300 ft: flaps still up", FlagLandingFlapsWarned, 300, 150, 0, unstable, true},
        {"299 ft is too late", FlagLandingFlapsWarned, 299, 150, 0, {}, false},
        {"flaps set since: silent", FlagLandingFlapsWarned, 440, 150, 5, {}, true},
        {"still too fast", FlagTooFastWarned, 440, 170, 5, unstable, true},
        {"no warning at the choice: no re-check", 0, 440, 170, 0, {}, false},
        {"too fast for the first time",
         FlagLandingFlapsWarned,
         440,
         170,
         5,
         {{20, "Too Fast"}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunwayList.clear();
        advisoryState = AdvisoryState{};
        advisoryState.currentRunway = &AddRunway(Runway27L);
        // Sets the record up as the choice would leave it, 0x0007 plus the warnings given, so the
        // test can start below the height of the choice.
        advisoryState.currentRunway->flags = 0x0007 | c.warned;
        Serve(c.flaps);
        Put(Runway27L, -6500, 0,
            {.heading = 270, .groundSpeed = c.speed, .radioAltitude = c.height});
        EXPECT_EQ(Step([&] { FinalStep(*monitorState); }), c.said);
        EXPECT_EQ((RunwayList.front().flags & FlagApproachRechecked) != 0, c.rechecked);
        // Once only.
        EXPECT_EQ(Step([&] { FinalStep(*monitorState); }), c.rechecked ? Callouts{} : c.said);
    }
}

// Combines a new fault with a repeated one: 400 ft is above the limit of 2000 / 13 + 50 = 203 ft
// for the first time, while 170 kt was already warned. "Unstable" is queued at delay 0 and so
// sorts before "Too High" at 20.
TEST_F(ApproachTest, RecheckWhereTooHighFiresFirstAndTooFastWasWarned) {
    RunwayRecord runway = Runway27L;
    runway.length = 3000;  // short, but the check ends before the length is looked at
    advisoryState.currentRunway = &AddRunway(runway);
    advisoryState.currentRunway->flags = 0x0007 | FlagTooFastWarned;
    // With flaps 0 a check that went on would have more to report; the expected callouts show that
    // it stops before.
    Serve(0);
    // 2000 ft before the end the limit is 203 ft.
    Put(runway, -2000, 0, {.heading = 270, .groundSpeed = 170, .radioAltitude = 400});
    EXPECT_EQ(Step([&] { FinalStep(*monitorState); }),
              (Callouts{{0, "Unstable"}, {20, "Too High"}}));
    // The flags are compared as a whole, so an extra mark for the flaps or the short runway would
    // fail the test too.
    EXPECT_EQ(RunwayList.front().flags, 0x0007u | 0x8000 | 0x4000 | 0x2000);
}

// Steps one landing through several positions and compares what each step says. "Deep Landing"
// needs more than 3000 ft beyond the offset point at 100 ft or lower, and comes once; the
// countdown speaks when the remaining length has dropped to a further multiple of 1000 ft.
TEST_F(ApproachTest, DeepLandingAndTheCountdown) {
    struct Case {
        const char* name;
        std::int32_t length;
        std::int32_t thresholdOffset;
        std::vector<std::pair<std::int32_t, std::int32_t>> steps;  // height, along-track
        std::vector<Callouts> said;
    };
    const Callouts deep{{0, "Deep Landing"}};
    // On 6000 ft of runway, 3001 ft along leaves 2999 ft, so "3000 Remaining" is due on the same
    // step as "Deep Landing" and wins; at 3200 ft the deep callout is not made up for. On 9000 ft,
    // 4000 along leaves 5000 and is merely deep, 5000 leaves 4000 and starts the countdown, 5500
    // leaves 3500 and is silent, and 6500 leaves 2500 and gives "3000 Remaining".
    const Case cases[] = {
        {"3000 ft down the runway is not deep", 9000, 0, {{50, 3000}}, {{}}},
        {"3001 ft is", 9000, 0, {{50, 3001}, {30, 3500}}, {deep, {}}},
        {"measured from the offset point", 9000, 500, {{50, 3500}, {50, 3501}}, {{}, deep}},
        {"above 100 ft nothing", 9000, 0, {{101, 3500}, {100, 3600}}, {{}, deep}},
        {"the distance callout replaces Deep Landing on its tick",
         6000,
         0,
         {{50, 3001}, {40, 3200}, {0, 4100}, {0, 5100}},
         {{{0, "3000 Remaining"}}, {}, {{0, "2000 Remaining"}}, {{0, "1000 Remaining"}}}},
        {"then the countdown every step",
         9000,
         0,
         {{50, 4000}, {30, 5000}, {10, 5500}, {0, 6500}},
         {deep, {{0, "4000 Remaining"}}, {}, {{0, "3000 Remaining"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunwayRecord& runway = OnlyRunway27L(c.length, c.thresholdOffset);
        // No warning flag is set, so the re-check stays out of these steps.
        runway.flags = 0x0007;
        advisoryState.currentRunway = &runway;
        std::vector<Callouts> said;
        // The state is kept between the steps of a case, because the once-only callouts depend on
        // what earlier steps said.
        for (const auto& [height, along] : c.steps) {
            Put(runway, along, 0, {.heading = 270, .groundSpeed = 130, .radioAltitude = height});
            said.push_back(Step([&] { FinalStep(*monitorState); }));
        }
        EXPECT_EQ(said, c.said);
    }
}

// Runs the final step twice at the same point, first in the air and then on the ground, so the
// change of onGround is what triggers the capture. The distance counts from the offset point: 600
// ft along with an offset of 1000 ft gives -400. When the vertical speed cannot be read it stays
// 0, while the distance is still filled in.
TEST_F(ApproachTest, TouchdownCapturesTheLandingReport) {
    struct Case {
        const char* name;
        std::int32_t thresholdOffset;
        std::int32_t along;
        std::int32_t cross;
        double verticalSpeed;
        bool linkFails;
        LandingReport report;
    };
    // The simulator's raw vertical speed comes back truncated: -400 fpm reads as -399.
    const Case cases[] = {
        {"on the centre line", 0, 1500, 0, -400.0, false, {-399, 0, 1500}},
        {"off the centre line", 0, 1500, 12, -400.0, false, {-399, 12, 1500}},
        {"before the offset point", 1000, 600, 3, -200.0, false, {-199, 3, -400}},
        {"failed read: no report", 0, 1500, 0, -400.0, true, {0, 0, 1500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Failures left over from a previous case would spoil the reads of this one.
        loopback.faults = {};
        RunwayRecord& runway = OnlyRunway27L(Runway27L.length, c.thresholdOffset);
        advisoryState.currentRunway = &runway;
        Serve(5, c.verticalSpeed);
        // In the air nothing is captured.
        Put(runway, c.along, c.cross, {.heading = 270, .groundSpeed = 130, .radioAltitude = 5});
        FinalStep(*monitorState);
        EXPECT_EQ(advisoryState.landingReport.verticalSpeed, 0);
        aircraftState.onGround = true;
        // Set after the airborne step, so that the failure meets the read at touchdown.
        if (c.linkFails) {
            loopback.faults.failingSends = 9;
        }
        FinalStep(*monitorState);
        const LandingReport& report = advisoryState.landingReport;
        EXPECT_EQ(report.verticalSpeed, c.report.verticalSpeed);
        EXPECT_EQ(report.centerlineDeviation, c.report.centerlineDeviation);
        EXPECT_EQ(report.touchdownDistance, c.report.touchdownDistance);
    }
}

// The values are chosen so that the steps would speak if a runway were current: 200 kt and flaps 0
// for the approach check, 4000 ft along at 50 ft for "Deep Landing", and onGround for the report.
// The runway is in the list but was not chosen, and being in the list must not be enough.
TEST_F(ApproachTest, NothingWithoutACurrentRunway) {
    AddRunway(Runway27L);
    Serve(0);
    Put(Runway27L, 4000, 0,
        {.heading = 270, .groundSpeed = 200, .radioAltitude = 50, .onGround = true});
    EXPECT_EQ(Step([&] { CheckApproach(*monitorState, -100); }), Callouts{});
    EXPECT_EQ(Step([&] { FinalStep(*monitorState); }), Callouts{});
    EXPECT_EQ(advisoryState.landingReport.verticalSpeed, 0);
}

// Feeds extreme lengths through the choice, the check and the final step. There are no
// expectations on the results: the test is about the arithmetic getting through, as signed
// overflow is undefined behaviour in C++ and a build with overflow checks would stop on it.
TEST_F(ApproachTest, HostileRunwayValuesWrapInsteadOfOverflowing) {
    RunwayRecord runway = Runway27L;
    runway.halfWidth = INT_MAX;
    runway.thresholdOffset = INT_MIN;
    runway.length = INT_MAX;
    AddRunway(runway);
    // Placed from the plain 27L, which has the same end and heading as the altered record.
    Put(Runway27L, -500, 0,
        {.heading = 270, .groundSpeed = 140, .radioAltitude = 400, .onGround = true});
    SelectFinalRunway(*monitorState);
    // Set by hand, so that the next two calls have a runway whatever the choice made of these
    // values.
    advisoryState.currentRunway = &RunwayList.front();
    // 5 less INT_MIN exceeds INT_MAX, whereas -500 less INT_MIN would still fit, so the positive
    // distance is what reaches the wrap.
    CheckApproach(*monitorState, 5);
    // Brings the height below 100 ft, where the final step looks at the distance for "Deep
    // Landing".
    aircraftState.radioAltitude = 50;
    FinalStep(*monitorState);
}

}  // namespace
