// The ground step called directly: which runway is approached or entered, taxiway speed, the
// take-off flaps and short-runway checks, the countdown, "100 Remaining", the hold reminder,
// the release of the runway and the landing report.
#include "advisory/ground_advisories.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "advisory/advisory_state.h"
#include "app/monitor.h"
#include "base/settings.h"
#include "callouts/callouts.h"
#include "platform/loopback/loopback_ipc.h"
#include "runways/runway_geometry.h"
#include "simlink/fsuipc_client.h"
#include "tests/advisory/advisory_fixture.h"

namespace {

using GroundTest = AdvisoryStepTest;
using Callouts = std::vector<Queued>;

// Runway 36 whose heading of 359.9 degrees counts as 359.
const RunwayRecord Runway36{.number = 36,
                            .designator = ' ',
                            .latitude = 0.0,
                            .longitude = 0.0,
                            .length = 8000,
                            .heading = 359.9,
                            .halfWidth = 75};

// Runway 18R, whose reciprocal heading is 360.
const RunwayRecord Runway18R{.number = 18,
                             .designator = 'R',
                             .latitude = 0.0,
                             .longitude = 0.0,
                             .length = 8000,
                             .heading = 180.0,
                             .halfWidth = 75};

// The number in each entry is the delay in ticks after the step that queued it. In the flight
// tests "On Runway" at tick 25 is followed by "09" at tick 32, and "Approaching" at tick 10 by
// "09" at tick 16.
const Callouts OnRunway09{{0, "On Runway"}, {7, "09"}};
const Callouts Approaching09{{0, "Approaching"}, {6, "09"}};

// Runs `step` and returns what it queued, leaving the queue empty for the next step.
Callouts Step(const std::function<void()>& step) {
    step();
    // The queue is copied before it is emptied. Without the clear, the callouts of one step would
    // turn up again in the result of the next.
    Callouts queued = QueuedCallouts();
    CalloutQueue.clear();
    return queued;
}

// Off the runways the speed selects the branch: below 40 kt the runways are scanned, from 40 to 79
// kt "On Taxiway" is due, and from 80 kt nothing is said. The callout is held back after its first
// use until a step below 40 kt re-arms it, so 50, 39, 50 speaks twice but 50, 80, 50 only once.
TEST_F(GroundTest, SpeedOffTheRunways) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> speeds;  // one step each
        std::vector<Callouts> said;
    };
    const Callouts taxiway{{0, "On Taxiway"}};
    const Case cases[] = {
        {"39 kt scans", {39}, {{}}},
        {"40 kt is taxiway speed", {40}, {taxiway}},
        {"79 kt is taxiway speed", {79}, {taxiway}},
        {"80 kt says nothing", {80}, {{}}},
        {"said once", {40, 60, 79}, {taxiway, {}, {}}},
        {"below 40 re-arms", {50, 39, 50}, {taxiway, {}, taxiway}},
        {"80 and more does not re-arm", {50, 80, 50}, {taxiway, {}, {}}},
    };
    // One runway serves all the cases. At 2000 ft to its side the aircraft is far outside the 275
    // ft within which the scan reacts, so the 39 kt steps stay silent.
    AddRunway(Runway09);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset the taxiway callout of one case would still count as said in the next
        // and silence it.
        advisoryState = AdvisoryState{};
        std::vector<Callouts> said;
        for (const std::int32_t speed : c.speeds) {
            // Well clear of runway 09, to its side.
            Put(Runway09, 300, 2000, {.heading = 0, .groundSpeed = speed, .onGround = true});
            said.push_back(Step([&] { GroundStep(*monitorState); }));
        }
        EXPECT_EQ(said, c.said);
    }
}

// The height limit of the ground step is inclusive: 101 ft gives silence and 100 ft gives
// callouts, both with a current runway and without one.
TEST_F(GroundTest, NothingAbove100Ft) {
    RunwayRecord& runway = AddRunway(Runway09);
    for (const bool current : {false, true}) {
        SCOPED_TRACE(current ? "runway current" : "no runway current");
        advisoryState.currentRunway = current ? &runway : nullptr;
        // At 100 ft the first pass enters the runway and leaves its flags set on the shared
        // record, so they are cleared before the second pass.
        runway.flags = 0;
        // At low speed in the runway's last 100 ft: "100 Remaining" when on a current runway,
        // "On Runway" otherwise.
        Put(Runway09, 7950, 0, {.heading = 90, .groundSpeed = 20, .radioAltitude = 101});
        EXPECT_EQ(Step([&] { GroundStep(*monitorState); }), Callouts{});
        // Only the altitude changes between the two steps, so nothing else can explain the
        // difference. The two passes say different things at 100 ft, hence the check for any
        // callout and not for a certain one.
        aircraftState.radioAltitude = 100;
        EXPECT_NE(Step([&] { GroundStep(*monitorState); }), Callouts{});
    }
}

// A runway is entered when the aircraft is between its two ends, less than the half width from the
// centre line and less than 20 degrees off its heading. Failing that, it is approached when the
// aircraft is in its first half and less than 200 ft beyond the half width, whatever the heading.
// With a half width of 75 ft, 274 ft still approaches and 275 ft does not.
TEST_F(GroundTest, ScanFindsTheRunwayApproachedOrEntered) {
    struct Case {
        const char* name;
        const RunwayRecord& runway;
        std::int32_t along;
        std::int32_t cross;
        std::int32_t heading;
        Callouts said;
    };
    const Callouts approaching36{{0, "Approaching"}, {6, "36"}};
    const Callouts onRunway36{{0, "On Runway"}, {7, "36"}};
    const Case cases[] = {
        {"taxiing toward it, 150 ft from the centre line", Runway09, 300, 150, 0, Approaching09},
        {"lined up on it", Runway09, 300, 0, 90, OnRunway09},
        {"just inside the half width", Runway09, 300, 74, 90, OnRunway09},
        {"at the half width is not on it", Runway09, 300, 75, 90, Approaching09},
        {"199 ft beyond the half width approaches", Runway09, 300, 274, 0, Approaching09},
        {"200 ft beyond the half width does not", Runway09, 300, 275, 0, {}},
        {"at the runway end", Runway09, 0, 0, 90, OnRunway09},
        {"before the runway end", Runway09, -1, 0, 90, {}},
        {"at the far end", Runway09, 8000, 0, 90, OnRunway09},
        {"beyond the far end", Runway09, 8001, 0, 90, {}},
        {"half way approaches", Runway09, 4000, 20, 0, Approaching09},
        {"past half way does not", Runway09, 4001, 20, 0, {}},
        {"19 degrees right of the heading", Runway09, 300, 0, 109, OnRunway09},
        {"20 degrees right only approaches", Runway09, 300, 0, 110, Approaching09},
        {"19 degrees left of the heading", Runway09, 300, 0, 71, OnRunway09},
        {"20 degrees left only approaches", Runway09, 300, 0, 70, Approaching09},
        {"turned around only approaches", Runway09, 300, 0, 270, Approaching09},
        {"359.9 counts as 359: 18 is 19 off", Runway36, 300, 0, 18, onRunway36},
        {"359.9 counts as 359: 19 is 20 off", Runway36, 300, 0, 19, approaching36},
        {"359.9 counts as 359: 340 is 19 off", Runway36, 300, 0, 340, onRunway36},
        {"359.9 counts as 359: 339 is 20 off", Runway36, 300, 0, 339, approaching36},
    };
    Serve(5);  // flaps set: no take-off flaps warning
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // currentRunway points into RunwayList, so the list and the state are renewed together
        // before the next step can follow an old pointer.
        RunwayList.clear();
        advisoryState = AdvisoryState{};
        AddRunway(c.runway);
        Put(c.runway, c.along, c.cross,
            {.heading = c.heading, .groundSpeed = 15, .onGround = true});
        EXPECT_EQ(Step([&] { GroundStep(*monitorState); }), c.said);
        // The emptiness test comes first because front() on an empty vector is undefined.
        const bool entered = !c.said.empty() && c.said.front().name == "On Runway";
        // The pointer must lead to the record in the list, whose flags the steps update, not to
        // the constant the case was built from.
        EXPECT_EQ(advisoryState.currentRunway, entered ? &RunwayList.front() : nullptr);
        // Bit 0x0001 marks the approach as said. Entering sets 0x0004 and that bit as well, even
        // when no approach was called before.
        EXPECT_EQ(RunwayList.front().flags, entered ? 0x0005u : (c.said.empty() ? 0u : 0x0001u));
    }
}

// The calls share one state with no reset between them, so their order matters: each expectation
// depends on the flags left by the earlier scans.
TEST_F(GroundTest, ScanSaysEachRunwayOnceAndStopsAtTheFirstCallout) {
    // Two ends of one strip: 09 and 27 (its far end, heading west).
    const RunwayRecord runway27{.number = 27,
                                .designator = 'L',
                                .latitude = 0.0,
                                .longitude = 8000 / FeetPerDegree,
                                .length = 8000,
                                .heading = 270.0,
                                .halfWidth = 75};
    AddRunway(Runway09);
    AddRunway(runway27);
    Serve(5);
    // Positions are measured along runway 09 for both ends. A point 7000 ft along 09 is 1000 ft
    // along 27L, which starts at the far end.
    const auto scan = [&](std::int32_t along, std::int32_t cross, std::int32_t heading) {
        Put(Runway09, along, cross, {.heading = heading, .groundSpeed = 15, .onGround = true});
        return Step([&] { GroundStep(*monitorState); });
    };
    // Near the far end only 27L is in its first half.
    EXPECT_EQ(scan(7000, 150, 0), (Callouts{{0, "Approaching"}, {6, "27"}, {12, "Left"}}));
    // The same position again is silent, because the approach to 27L is already marked as said.
    EXPECT_EQ(scan(7000, 150, 0), Callouts{});
    // Near the start both ends qualify: 09 comes first in the list.
    EXPECT_EQ(scan(1000, 150, 0), Approaching09);
    EXPECT_EQ(scan(1000, 150, 0), Callouts{});
    // Entering at an angle, then lining up.
    EXPECT_EQ(scan(1000, 0, 45), Callouts{});
    // A heading of 45 is 45 degrees off 90, so the step before did not enter, and the approach to
    // 09 had been said. Heading 80 is 10 degrees off, which enters the runway despite the earlier
    // approach.
    EXPECT_EQ(scan(1000, 0, 80), OnRunway09);
    EXPECT_EQ(advisoryState.currentRunway, &RunwayList.front());
}

// Entering a runway also compares the flap position with MinTakeoffFlaps and queues "Flaps" 20
// ticks after "On Runway" when it is lower. The position has to be read over the link in that
// step. If the read fails, no warning is given, even though the simulator is serving flaps 0.
TEST_F(GroundTest, TakeoffFlapsAtEveryOnRunwayOfTheScan) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Callouts said;
    };
    const Callouts flapsWarning{{0, "On Runway"}, {7, "09"}, {20, "Flaps"}};
    const Case cases[] = {
        {"flaps 0 below 1", [&] { Serve(0); }, flapsWarning},
        {"flaps 1 are enough", [&] { Serve(1); }, OnRunway09},
        {"negative position", [&] { Serve(-1); }, flapsWarning},
        {"higher minimum",
         [&] {
             Serve(2);
             monitorState->settings.MinTakeoffFlaps = 3;
         },
         flapsWarning},
        {"failed exchange gives no warning",
         [&] {
             Serve(0);
             loopback.faults.failingSends = 9;
         },
         OnRunway09},
        {"closed link gives no warning",
         [&] {
             Serve(0);
             simLink.Close();
         },
         OnRunway09},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The link, faults and settings outlive a case, so they are restored here before the next
        // one changes them.
        simLink.Open();  // again, after the closed-link case
        loopback.faults = {};
        monitorState->settings = AdvisorySettings{};
        RunwayList.clear();
        advisoryState = AdvisoryState{};
        AddRunway(Runway09);
        // This runs after the resets, which would otherwise undo the settings, faults or closed
        // link it sets up.
        c.arrange();
        Put(Runway09, 300, 0, {.heading = 90, .groundSpeed = 10, .onGround = true});
        EXPECT_EQ(Step([&] { GroundStep(*monitorState); }), c.said);
    }
}

// On the current runway 40 kt still belongs to the low-speed branch and 41 kt to the high-speed
// one. Only the latter stores the ground speed for the next comparison and does the length check.
TEST_F(GroundTest, HighAndLowSpeedBranchOnTheRunway) {
    RunwayRecord& runway = AddRunway(Runway09);
    advisoryState.currentRunway = &runway;
    // A value other than 40 is needed here, or a low-speed step that wrongly stored its speed
    // would go unnoticed.
    advisoryState.previousGroundSpeed = 30;
    // 40 kt is the low-speed branch: still on the runway, counts nothing.
    Put(Runway09, 1000, 0, {.heading = 90, .groundSpeed = 40, .onGround = true});
    EXPECT_EQ(Step([&] { GroundStep(*monitorState); }), Callouts{});
    EXPECT_EQ(advisoryState.previousGroundSpeed, 30);
    EXPECT_EQ(runway.flags, 0u);
    // 41 kt is the high-speed branch: the speed is kept and the runway checked for length.
    aircraftState.groundSpeed = 41;
    EXPECT_EQ(Step([&] { GroundStep(*monitorState); }), Callouts{});
    EXPECT_EQ(advisoryState.previousGroundSpeed, 41);
    // The flag records that the check was made, not that the runway was short: with 7000 ft
    // remaining it is set although nothing was said.
    EXPECT_EQ(runway.flags, static_cast<std::uint32_t>(FlagShortRunwayChecked));
}

// The distance left is judged at the first step above 40 kt and not again. Starting at 4000 ft
// along an 8000 ft runway passes, and the later steps with 3000 and 1000 ft left stay silent.
TEST_F(GroundTest, ShortRunwayCheckedOnceAtTheFirstFastStep) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> alongs;  // one accelerating step each, from 50 kt up
        std::vector<Callouts> said;
    };
    const Callouts shortRunway{{0, "Short Runway"}};
    const Case cases[] = {
        {"4000 ft remaining is long enough", {4000, 5000, 7000}, {{}, {}, {}}},
        {"3999 ft remaining is short", {4001, 5000}, {shortRunway, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunwayList.clear();
        advisoryState = AdvisoryState{};
        advisoryState.currentRunway = &AddRunway(Runway09);
        std::vector<Callouts> said;
        std::int32_t speed = 50;
        for (const std::int32_t along : c.alongs) {
            Put(Runway09, along, 0, {.heading = 90, .groundSpeed = speed, .onGround = true});
            said.push_back(Step([&] { GroundStep(*monitorState); }));
            // Rising speed keeps the distance countdown out of the result, since it speaks only
            // when the speed drops.
            speed += 10;
        }
        EXPECT_EQ(said, c.said);
    }
}

// A callout needs a speed below that of the previous fast step. It names the lowest 1000 ft mark
// not below the distance remaining, up to 4000, and marks passed on the way are dropped. So 3500
// ft says "4000 Remaining", and 1800 ft next says "2000 Remaining" with 3000 skipped. In metres
// the marks stay at the same distances and only the words change: 4000 ft gives "1200m Remaining".
TEST_F(GroundTest, CountdownOnlyWhileDecelerating) {
    struct Case {
        const char* name;
        bool metres;
        std::vector<std::pair<std::int32_t, std::int32_t>> steps;  // ground speed, remaining
        std::vector<Callouts> said;
    };
    const Case cases[] = {
        {"accelerating says nothing", false, {{50, 3500}, {60, 2500}, {70, 1500}}, {{}, {}, {}}},
        {"rejected take-off",
         false,
         {{80, 4500}, {90, 3900}, {70, 3500}, {60, 3200}, {50, 2500}, {42, 1800}},
         {{}, {}, {{0, "4000 Remaining"}}, {}, {{0, "3000 Remaining"}}, {{0, "2000 Remaining"}}}},
        {"same speed does not count",
         false,
         {{80, 4500}, {80, 3500}, {79, 3400}},
         {{}, {}, {{0, "4000 Remaining"}}}},
        {"first call at 2500 says 3000 and never 4000",
         false,
         {{100, 6000}, {90, 2500}, {80, 2100}, {70, 1500}, {60, 900}, {50, 500}},
         {{}, {{0, "3000 Remaining"}}, {}, {{0, "2000 Remaining"}}, {{0, "1000 Remaining"}}, {}}},
        {"3500 then 1800 skips 3000",
         false,
         {{100, 6000}, {90, 3500}, {80, 1800}, {70, 1200}},
         {{}, {{0, "4000 Remaining"}}, {{0, "2000 Remaining"}}, {}}},
        {"beyond the far end", false, {{100, 6000}, {90, -50}}, {{}, {{0, "1000 Remaining"}}}},
        {"in metres",
         true,
         {{100, 6000}, {90, 4000}, {80, 3000}, {70, 2000}, {60, 1000}},
         {{},
          {{0, "1200m Remaining"}},
          {{0, "900m Remaining"}},
          {{0, "600m Remaining"}},
          {{0, "300m Remaining"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunwayList.clear();
        advisoryState = AdvisoryState{};
        advisoryState.currentRunway = &AddRunway(Runway09);
        // Checked for length already, so that only the countdown speaks.
        advisoryState.currentRunway->flags = FlagShortRunwayChecked;
        // Set for every case, so the metric case cannot affect another one.
        monitorState->settings.UnitInMeters = c.metres;
        std::vector<Callouts> said;
        for (const auto& [speed, remaining] : c.steps) {
            // Turns the distance remaining into a position: 3500 ft left is 4500 ft along, and -50
            // is 8050, past the far end.
            Put(Runway09, Runway09.length - remaining, 0,
                {.heading = 90, .groundSpeed = speed, .onGround = true});
            said.push_back(Step([&] { GroundStep(*monitorState); }));
        }
        EXPECT_EQ(said, c.said);
    }
}

// Slowing from 120 to 60 kt with 3000 ft left makes a distance callout due in the same step as the
// first length check. Only "Short Runway" stays in the queue, yet the distance marks count as
// said.
TEST_F(GroundTest, ShortRunwayReplacesTheDistanceCalloutOfTheSameStep) {
    advisoryState.currentRunway = &AddRunway(Runway09);
    advisoryState.previousGroundSpeed = 120;  // from an earlier, faster roll
    Put(Runway09, 5000, 0, {.heading = 90, .groundSpeed = 60, .onGround = true});
    EXPECT_EQ(Step([&] { GroundStep(*monitorState); }), (Callouts{{0, "Short Runway"}}));
    EXPECT_EQ(advisoryState.currentRunway->flags, 0x1030u);  // 4000 and 3000 said, length checked
}

// At low speed a runway is released when the aircraft is more than 200 ft beyond the half width or
// less than 20 degrees from the reciprocal heading. The side limit is inclusive here: 275 ft
// stays, whereas the scan no longer reports an approach at that distance.
TEST_F(GroundTest, StayingOnOrLeavingTheRunwayAtLowSpeed) {
    struct Case {
        const char* name;
        const RunwayRecord& runway;
        std::int32_t cross;
        std::int32_t heading;
        bool stays;
    };
    const Case cases[] = {
        {"on the centre line", Runway09, 0, 90, true},
        {"200 ft beyond the half width", Runway09, 275, 0, true},
        {"201 ft beyond the half width", Runway09, 276, 0, false},
        {"turned around", Runway09, 0, 270, false},
        {"19 degrees from the reciprocal", Runway09, 0, 251, false},
        {"20 degrees from the reciprocal", Runway09, 0, 250, true},
        {"19 degrees the other way", Runway09, 0, 289, false},
        {"20 degrees the other way", Runway09, 0, 290, true},
        {"reciprocal 360: heading 0 is turned around", Runway18R, 0, 0, false},
        {"reciprocal 360: heading 19", Runway18R, 0, 19, false},
        {"reciprocal 360: heading 20", Runway18R, 0, 20, true},
        {"reciprocal 360: heading 340", Runway18R, 0, 340, true},
        {"reciprocal 360: heading 341", Runway18R, 0, 341, false},
    };
    // The reciprocal of 180 is 360 and not 0, so the comparison must wrap around north: heading 19
    // is 19 degrees from it, and so is 341. Fractions are dropped first, which makes 90.9 give
    // 270.
    EXPECT_EQ(ReciprocalHeading(180.0), 360);
    EXPECT_EQ(ReciprocalHeading(90.9), 270);
    EXPECT_EQ(ReciprocalHeading(270.0), 90);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunwayList.clear();
        advisoryState = AdvisoryState{};
        advisoryState.currentRunway = &AddRunway(c.runway);
        // Several flags are set beforehand to show that staying leaves them untouched and leaving
        // clears all of them.
        advisoryState.currentRunway->flags = 0x1075;
        Put(c.runway, 1000, c.cross, {.heading = c.heading, .groundSpeed = 20, .onGround = true});
        // The releasing step is silent even where a scan would find the runway again, as with the
        // aircraft turned around on the centre line. Scanning resumes with the following step.
        EXPECT_EQ(Step([&] { GroundStep(*monitorState); }), Callouts{});
        EXPECT_EQ(advisoryState.currentRunway, c.stays ? &RunwayList.front() : nullptr);
        EXPECT_EQ(RunwayList.front().flags, c.stays ? 0x1075u : 0u);
    }
}

// The callout comes at 150 ft remaining or less, once. A distance past the far end counts too, and
// running off the end does not release the runway.
TEST_F(GroundTest, Remaining100OnceAtLowSpeed) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> remaining;
        std::vector<Callouts> said;
    };
    const Callouts last100{{0, "100 Remaining"}};
    const Case cases[] = {
        {"151 ft is not yet", {151, 150, 100}, {{}, last100, {}}},
        {"rolling off the far end", {-300, -500}, {last100, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunwayList.clear();
        advisoryState = AdvisoryState{};
        advisoryState.currentRunway = &AddRunway(Runway09);
        std::vector<Callouts> said;
        for (const std::int32_t remaining : c.remaining) {
            Put(Runway09, Runway09.length - remaining, 0,
                {.heading = 90, .groundSpeed = 10, .onGround = true});
            said.push_back(Step([&] { GroundStep(*monitorState); }));
        }
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(advisoryState.currentRunway, &RunwayList.front());
    }
}

// Each step at 0 kt counts, and a reminder comes when the count exceeds the limit, hence one step
// more than the setting: 61 for 60, then 31 for 30. Any movement starts the count again: three
// still steps, one at 1 kt and four more still ones remind at step 8 with a hold time of 3.
TEST_F(GroundTest, ExtendedHoldReminder) {
    struct Case {
        const char* name;
        std::int32_t holdTime;
        std::int32_t repeatTime;
        std::vector<std::int32_t> speeds;    // one step each
        std::vector<std::size_t> reminders;  // the steps, from 1, that remind
    };
    const auto still = [](std::size_t steps) { return std::vector<std::int32_t>(steps, 0); };
    // The first vector is taken by value, so it can be extended and returned without changing the
    // caller's.
    const auto join = [](std::vector<std::int32_t> a, const std::vector<std::int32_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"defaults: after 61 steps, then every 31", 60, 30, still(130), {61, 92, 123}},
        {"repeat time 0: every step after the first", 3, 0, still(7), {4, 5, 6, 7}},
        {"1 kt restarts the count", 3, 0, join(join(still(3), {1}), still(4)), {8}},
        {"0 and 0: every step", 0, 0, still(3), {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunwayList.clear();
        advisoryState = AdvisoryState{};
        advisoryState.currentRunway = &AddRunway(Runway09);
        monitorState->settings.ExtendedHoldOnRunwayTime = c.holdTime;
        monitorState->settings.ExtendedHoldOnRunwayRepeatTime = c.repeatTime;
        std::vector<std::size_t> reminders;
        for (std::size_t step = 0; step < c.speeds.size(); ++step) {
            Put(Runway09, 300, 0, {.heading = 90, .groundSpeed = c.speeds[step], .onGround = true});
            const Callouts said = Step([&] { GroundStep(*monitorState); });
            if (!said.empty()) {
                // One reminder says the runway twice, the second time 18 ticks after the first.
                EXPECT_EQ(said,
                          (Callouts{{0, "On Runway"}, {7, "09"}, {18, "On Runway"}, {25, "09"}}));
                reminders.push_back(step + 1);
            }
        }
        EXPECT_EQ(reminders, c.reminders);
    }
}

// With a hold time of 1, the first step says "100 Remaining" and leaves the hold counter at 0. The
// second step counts to 1 in silence and the third exceeds the limit. The designator follows each
// number by 6 ticks.
TEST_F(GroundTest, HoldReminderSaysTheDesignatorAndSkipsTheStepOf100Remaining) {
    advisoryState.currentRunway = &AddRunway(Runway18R);
    monitorState->settings.ExtendedHoldOnRunwayTime = 1;
    Put(Runway18R, 7900, 0, {.heading = 180, .groundSpeed = 0, .onGround = true});
    EXPECT_EQ(Step([&] { GroundStep(*monitorState); }), (Callouts{{0, "100 Remaining"}}));
    EXPECT_EQ(advisoryState.extendedHoldCounter, 0);
    EXPECT_EQ(Step([&] { GroundStep(*monitorState); }), Callouts{});
    EXPECT_EQ(Step([&] { GroundStep(*monitorState); }), (Callouts{{0, "On Runway"},
                                                                  {7, "18"},
                                                                  {13, "Right"},
                                                                  {18, "On Runway"},
                                                                  {25, "18"},
                                                                  {31, "Right"}}));
}

// The report waits in advisoryState until the runway is released, and a vertical speed of 0 means
// that none is waiting. It goes to the simulator as a message and not through the callout queue,
// so the test looks at what was heard.
TEST_F(GroundTest, LandingReportShownWhenTheRunwayIsLeft) {
    struct Case {
        const char* name;
        LandingReport report;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"a landing",
         {-245, 12, 1234},
         {"[Tarvik Landing Report] V/S=-245fpm, Centerline Dev.=12ft, Touchdown Dist.=1234ft"}},
        {"short of the threshold",
         {-88, 0, -310},
         {"[Tarvik Landing Report] V/S=-88fpm, Centerline Dev.=0ft, Touchdown Dist.=-310ft"}},
        {"widest numbers",
         {INT_MIN, INT_MAX, INT_MIN},
         {"[Tarvik Landing Report] V/S=-2147483648fpm, Centerline Dev.=2147483647ft, "
          "Touchdown Dist.=-2147483648ft"}},
        {"0 fpm: nothing pending", {0, 12, 1234}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunwayList.clear();
        heard.clear();
        advisoryState = AdvisoryState{};
        advisoryState.currentRunway = &AddRunway(Runway09);
        advisoryState.landingReport = c.report;
        // Still on the runway: nothing shown yet.
        Put(Runway09, 6000, 100, {.heading = 180, .groundSpeed = 20, .onGround = true});
        // 100 ft from the centre line is within the 275 ft limit, and heading 180 is 90 degrees
        // from the reciprocal, so the runway is kept. The next step, at 300 ft, releases it.
        GroundStep(*monitorState);
        EXPECT_TRUE(heard.empty());
        // Turned off.
        Put(Runway09, 6000, 300, {.heading = 180, .groundSpeed = 20, .onGround = true});
        GroundStep(*monitorState);
        std::vector<std::string> shown;
        for (const Heard& h : heard) {
            shown.push_back(h.what);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(advisoryState.landingReport.verticalSpeed, 0);
        EXPECT_EQ(advisoryState.currentRunway, nullptr);
    }
}

// The report is dropped even if it could not be shown. Left pending, it would appear at a later
// release as if it belonged to that one.
TEST_F(GroundTest, ReportClearedEvenWhenTheMessageCannotBeSent) {
    advisoryState.currentRunway = &AddRunway(Runway09);
    advisoryState.landingReport = {-300, 5, 900};
    simLink.Close();
    Put(Runway09, 6000, 300, {.heading = 180, .groundSpeed = 20, .onGround = true});
    GroundStep(*monitorState);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(advisoryState.landingReport.verticalSpeed, 0);
}

// Releasing a runway clears its flags, which is what lets both of its callouts be heard again.
TEST_F(GroundTest, ReleasedRunwayIsAnnouncedAfresh) {
    RunwayRecord& runway = AddRunway(Runway09);
    Serve(5);
    Put(Runway09, 300, 0, {.heading = 90, .groundSpeed = 10, .onGround = true});
    EXPECT_EQ(Step([&] { GroundStep(*monitorState); }), OnRunway09);
    // Turned around: released, then in its first half and not lined up, approached again.
    Put(Runway09, 300, 0, {.heading = 270, .groundSpeed = 10, .onGround = true});
    EXPECT_EQ(Step([&] { GroundStep(*monitorState); }), Callouts{});
    EXPECT_EQ(runway.flags, 0u);
    // The position is the same as in the step before: that one only released the runway, and this
    // one scans it.
    EXPECT_EQ(Step([&] { GroundStep(*monitorState); }), Approaching09);
    Put(Runway09, 300, 0, {.heading = 90, .groundSpeed = 10, .onGround = true});
    EXPECT_EQ(Step([&] { GroundStep(*monitorState); }), OnRunway09);
}

TEST_F(GroundTest, HostileRunwayValuesWrapInsteadOfOverflowing) {
    // A broken runway file can give any 32-bit width and any heading; whatever the scan then
    // says, its arithmetic stays defined (the sanitizer build checks every step).
    RunwayRecord wide = Runway09;
    // With this width, adding the 200 ft margin goes beyond the 32-bit range.
    wide.halfWidth = INT_MAX;
    wide.heading = -1e12;
    advisoryState.currentRunway = &AddRunway(wide);
    Put(Runway09, 300, 0, {.heading = 359, .groundSpeed = 10, .onGround = true});
    // No result is compared: the step only has to get through these values.
    GroundStep(*monitorState);
    // 359 - INT_MIN + 360, and INT_MAX + 180, in 32 bits.
    EXPECT_EQ(HeadingDifference(359, -1e12), -2147482929);
    // The heading is first limited to the 32-bit range, so 1e12 counts as INT_MAX. Adding 1 wraps
    // to INT_MIN and the other 179 follow. In the line before, 359 - INT_MIN wraps to -2147483289,
    // and 360 more gives -2147482929.
    EXPECT_EQ(ReciprocalHeading(1e12), INT_MIN + 179);
}

}  // namespace
